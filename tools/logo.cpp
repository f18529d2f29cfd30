#include "logo.h"

// Outside any namespace, as the resource initialiser requires. Referencing
// it also keeps the resource in a program that links this static library.
static void initToolsResources() {
    Q_INIT_RESOURCE(tools);
}

QPixmap tezLogo(int size) {
    static const bool ready = (initToolsResources(), true);
    (void)ready;
    return QPixmap(QStringLiteral(":/tools/tez-logo.png"))
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon tezWindowIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(tezLogo(size));
    return icon;
}
