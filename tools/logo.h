// The program logo: a badge with the AC wave over the DC line.
#pragma once

#include <QIcon>
#include <QPixmap>

// The logo scaled to Size x Size pixels.
QPixmap tezLogo(int size);
// The logo as the icon of every window (the menu entry's icon is the same
// logo, installed in the icon theme).
QIcon tezWindowIcon();
