// The program logo: a badge with the AC wave over the DC line.
#pragma once

#include <QPixmap>

// The logo scaled to Size x Size pixels.
QPixmap tezLogo(int size);
