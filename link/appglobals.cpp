/*
 * Storage for two shared strings, both empty until assigned at start-up.
 */
#include "appglobals.h"

QString FILE_PATH;
QString DATE_STR;
