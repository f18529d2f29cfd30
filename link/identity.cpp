/*
 * Keeps global identity strings; a reset empties them, while SourceIdentity::disconnected() fills
 * in placeholder text.
 */
#include "identity.h"

QString ID_STR;
QString MAN_STR;
QString MOD_STR;
QString SER_STR;
QString REV_STR;
QString OPT_STR;

void resetIdentityGlobals() {
    ID_STR.clear();
    MAN_STR.clear();
    MOD_STR.clear();
    SER_STR.clear();
    REV_STR.clear();
    OPT_STR.clear();
}
