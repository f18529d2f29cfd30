#include "logo.h"

// Outside any namespace, as the resource initialiser requires. Referencing
// it also keeps the resource in a program that links this static library.
static void InitToolsResources() {
    Q_INIT_RESOURCE(tools);
}

QPixmap TezLogo(int Size) {
    static const bool Ready = (InitToolsResources(), true);
    (void)Ready;
    return QPixmap(QStringLiteral(":/tools/tez-logo.png"))
        .scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
