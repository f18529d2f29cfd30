#include "infopanel.h"

#include "logo.h"
#include "programinfo.h"

#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* MakeLabel(const char* Name, const QString& Text, QWidget* Parent) {
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(Name);
    return L;
}

} // namespace

TInfoPanel BuildInfoPanel(QDialog* Form) {
    Form->setWindowTitle(QStringLiteral("Info"));
    TInfoPanel P;
    P.Image1 = MakeLabel("Image1", QString(), Form);
    P.Image1->setPixmap(TezLogo(64));
    P.Title = MakeLabel("LabelTitle", PROGRAM_TITLE, Form);
    QFont TitleFont(QStringLiteral("Arial"));
    TitleFont.setPixelSize(21);
    TitleFont.setBold(true);
    P.Title->setFont(TitleFont);
    P.Maker = MakeLabel("LabelMaker", MAKER_NAME, Form);
    QFont MakerFont = P.Maker->font();
    MakerFont.setBold(true);
    P.Maker->setFont(MakerFont);
    P.Maker->setStyleSheet(QStringLiteral("color: blue"));
    P.Label3 = MakeLabel("Label3", QString(), Form);
    P.Notice1 = MakeLabel("LabelNotice1", NOTICE_LINE1, Form);
    P.Notice2 = MakeLabel("LabelNotice2", NOTICE_LINE2, Form);

    P.Layout = new QGridLayout(Form);
    P.Layout->addWidget(P.Image1, 0, 0, 3, 1, Qt::AlignTop);
    P.Layout->addWidget(P.Title, 0, 1);
    P.Layout->addWidget(P.Maker, 1, 1);
    P.Layout->addWidget(P.Label3, 2, 1);
    P.Layout->addWidget(P.Notice1, 4, 0, 1, 2);
    P.Layout->addWidget(P.Notice2, 5, 0, 1, 2);
    // Row 6 is the about window's button row; spare height goes below it.
    P.Layout->setRowStretch(7, 1);
    return P;
}
