// Composition of the main window: panels, fields, buttons, menu. Every
// designed control carries its designed name as its object name.
#include "tform1.h"

#include "guard.h"
#include "valuefield.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <array>

namespace {

using TEditMember = QLineEdit* TForm1::*;
using TButtonMember = QPushButton* TForm1::*;

// Each phase entry pairs an object name with the member that holds the field. The name is also the
// key in FFields, so both must refer to the same control.
struct TMeasureRow {
    const char* Caption;
    std::array<std::pair<const char*, TEditMember>, 3> Phases;
};

// The order here is the order on screen. The field numbers do not run evenly across a row, as in
// Edit4, Edit20, Edit53, so they cannot be computed from the phase.
const TMeasureRow MEASURE_ROWS[] = {
    {"U", {{{"Edit1", &TForm1::Edit1}, {"Edit24", &TForm1::Edit24}, {"Edit31", &TForm1::Edit31}}}},
    {"I", {{{"Edit2", &TForm1::Edit2}, {"Edit25", &TForm1::Edit25}, {"Edit32", &TForm1::Edit32}}}},
    {"PW", {{{"Edit5", &TForm1::Edit5}, {"Edit26", &TForm1::Edit26}, {"Edit33", &TForm1::Edit33}}}},
    {"PVA",
     {{{"Edit6", &TForm1::Edit6}, {"Edit27", &TForm1::Edit27}, {"Edit34", &TForm1::Edit34}}}},
    {"PRW",
     {{{"Edit4", &TForm1::Edit4}, {"Edit20", &TForm1::Edit20}, {"Edit53", &TForm1::Edit53}}}},
    {"IP", {{{"Edit7", &TForm1::Edit7}, {"Edit28", &TForm1::Edit28}, {"Edit35", &TForm1::Edit35}}}},
    {"PF", {{{"Edit8", &TForm1::Edit8}, {"Edit29", &TForm1::Edit29}, {"Edit36", &TForm1::Edit36}}}},
    {"CF", {{{"Edit9", &TForm1::Edit9}, {"Edit30", &TForm1::Edit30}, {"Edit37", &TForm1::Edit37}}}},
};

struct TSettingRow {
    const char* Caption;
    std::pair<const char*, TEditMember> All;
    // Per-phase fields; empty names where the row has none.
    std::array<std::pair<const char*, TEditMember>, 3> Phases;
};

// The last three rows leave Phases empty, which makes their name pointers null; BuildLayout tests
// for that and creates no field. The caption written as two bytes is the UTF-8 form of "ø".
const TSettingRow SETTING_ROWS[] = {
    {"UAC",
     {"Edit14", &TForm1::Edit14},
     {{{"Edit38", &TForm1::Edit38}, {"Edit39", &TForm1::Edit39}, {"Edit40", &TForm1::Edit40}}}},
    {"UDC",
     {"Edit18", &TForm1::Edit18},
     {{{"Edit41", &TForm1::Edit41}, {"Edit42", &TForm1::Edit42}, {"Edit43", &TForm1::Edit43}}}},
    {"Irms",
     {"Edit15", &TForm1::Edit15},
     {{{"Edit44", &TForm1::Edit44}, {"Edit45", &TForm1::Edit45}, {"Edit46", &TForm1::Edit46}}}},
    {"Freq",
     {"Edit17", &TForm1::Edit17},
     {{{"Edit47", &TForm1::Edit47}, {"Edit48", &TForm1::Edit48}, {"Edit49", &TForm1::Edit49}}}},
    {"\xC3\xB8",
     {"Edit22", &TForm1::Edit22},
     {{{"Edit50", &TForm1::Edit50}, {"Edit51", &TForm1::Edit51}, {"Edit52", &TForm1::Edit52}}}},
    {"PMax", {"Edit16", &TForm1::Edit16}, {}},
    {"IMax", {"Edit21", &TForm1::Edit21}, {}},
    {"ITime", {"Edit23", &TForm1::Edit23}, {}},
};

// Name becomes the object name, Caption the visible text, and Member the pointer that receives the
// new button.
struct TButtonDef {
    const char* Name;
    const char* Caption;
    TButtonMember Member;
};

// The panel's pairs, each pair in one place: the second lies on top.
struct TPairDef {
    // Under and Over share one grid cell; while both are visible, only Over can be seen and
    // clicked.
    TButtonDef Under;
    TButtonDef Over;
    int Row;
    int Column;
};

// In the first six pairs the OFF face lies on top. The cell at row 1, column 2 is used by no pair;
// BuildLayout puts "IP-Clear" there.
const TPairDef PAIRS[] = {
    {{"BitBtn8", "Connection ON", &TForm1::BitBtn8},
     {"BitBtn7", "Connection OFF", &TForm1::BitBtn7},
     0,
     0},
    {{"BitBtn2", "Output  ON", &TForm1::BitBtn2},
     {"BitBtn1", "Output OFF", &TForm1::BitBtn1},
     0,
     1},
    {{"BitBtn3", "AUX ON  ", &TForm1::BitBtn3}, {"BitBtn4", "AUX OFF   ", &TForm1::BitBtn4}, 0, 2},
    {{"BitBtn5", "Phase ON", &TForm1::BitBtn5}, {"BitBtn6", "Phase OFF", &TForm1::BitBtn6}, 1, 0},
    {{"BitBtn9", "IP-Auto ON ", &TForm1::BitBtn9},
     {"BitBtn10", "IP-Auto OFF", &TForm1::BitBtn10},
     1,
     1},
    {{"BitBtn21", "OPT1 ON", &TForm1::BitBtn21}, {"BitBtn20", "OPT1 OFF", &TForm1::BitBtn20}, 2, 0},
    {{"BitBtn23", "Irms x10", &TForm1::BitBtn23},
     {"BitBtn22", "Irms x1  ", &TForm1::BitBtn22},
     2,
     1},
    {{"Button2", "Key-Panel lock ON/OFF", &TForm1::Button2},
     {"Button1", "Key-Panel lock ON/OFF", &TForm1::Button1},
     2,
     2},
};

// Shared by the measures and the settings grid; the index is the phase counted from zero.
const char* const PHASE_HEADS[] = {"Phase 1:", "Phase 2:", "Phase 3:"};

// The selectors match dynamic properties, not class names, so a control gets its look from the
// property set on it. Qt does not restyle by itself when such a property changes later, so they
// are set while the controls are being built.
constexpr const char* STYLE = R"(
QWidget#Central { background-color: #0080C0; }
QFrame[panel="true"] { background-color: #F4F4F4; border: 1px solid #00507A; border-radius: 4px; }
QFrame[panel="true"] QLabel { background: transparent; border: none; color: #102030; }
QLabel[title="true"] { font-weight: bold; font-size: 15px; color: #00507A; }
QLabel[head="true"] { font-weight: bold; }
QPushButton[indicator="cc"] { background-color: #F0C000; color: black; font-weight: bold; border: 1px solid #806000; border-radius: 3px; }
QPushButton[indicator="ol"] { background-color: #D02020; color: white; font-weight: bold; border: 1px solid #700000; border-radius: 3px; }
QLineEdit[valueField="true"] { background-color: black; color: white; border: 1px solid #404040; padding: 1px 4px; }
QLineEdit[valueField="true"]:disabled { background-color: #383838; color: #A0A0A0; }
)";

// The "panel" property selects the light frame in STYLE, and through it the plain look of the
// labels inside.
QFrame* MakePanel(const char* Name, QWidget* Parent) {
    auto* P = new QFrame(Parent);
    P->setObjectName(Name);
    P->setProperty("panel", true);
    return P;
}

// Kind is the name of the property to set, "title" or "head" to match STYLE; null leaves a plain
// label.
QLabel* MakeLabel(const QString& Text, QWidget* Parent, const char* Kind = nullptr) {
    auto* L = new QLabel(Text, Parent);
    if (Kind)
        L->setProperty(Kind, true);
    return L;
}

QPixmap MakeLogo() {
    QPixmap Logo(96, 40);
    // A new pixmap has undefined content, so it is cleared first; the area outside the rounded
    // corners stays transparent.
    Logo.fill(Qt::transparent);
    QPainter P(&Logo);
    P.setRenderHint(QPainter::Antialiasing);
    P.setBrush(QColor(0x00, 0x50, 0x7A));
    // No pen while the box is drawn, so it gets no outline; the white pen set further down is for
    // the text.
    P.setPen(Qt::NoPen);
    P.drawRoundedRect(QRectF(0, 0, 96, 40), 6, 6);
    QFont F;
    F.setBold(true);
    F.setPixelSize(24);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRectF(0, 0, 96, 40), Qt::AlignCenter, "TEZ");
    return Logo;
}

// A hidden control keeps its place, so pairs and columns stay put.
void KeepPlaceWhenHidden(QWidget* W) {
    // sizePolicy() returns a copy, so the changed policy has to be written back to take effect.
    QSizePolicy Policy = W->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    W->setSizePolicy(Policy);
}

} // namespace

// Creates every panel from the tables above and fills the member pointers and FFields on the way.
// It must run once, before ConnectHandlers and FormCreate, which use those pointers without
// testing them.
void TForm1::BuildLayout() {
    setStyleSheet(STYLE);
    auto* Central = new QWidget(this);
    Central->setObjectName("Central");
    setCentralWidget(Central);
    auto* Outer = new QVBoxLayout(Central);
    Outer->setContentsMargins(8, 8, 8, 6);
    Outer->setSpacing(8);

    // Registers a field in both ways it is reached later: through its member pointer and by name
    // through Field(). Being in FFields also gives it the Enter handling that ConnectHandlers sets
    // up.
    auto MakeField = [this](const char* Name, TEditMember Member, QWidget* Parent) {
        QLineEdit* E = MakeValueField(Name, Parent);
        this->*Member = E;
        FFields.insert(Name, E);
        KeepPlaceWhenHidden(E);
        return E;
    };
    // Stores the button in its member but connects nothing; the clicks are wired in
    // ConnectHandlers.
    auto MakeButton = [this](const TButtonDef& Def, QWidget* Parent) {
        auto* B = new QPushButton(Def.Caption, Parent);
        B->setObjectName(Def.Name);
        this->*Def.Member = B;
        KeepPlaceWhenHidden(B);
        return B;
    };

    // Header with the maker, the model of the connected source and QUIT.
    auto* Top = new QHBoxLayout;
    Panel7 = MakePanel("Panel7", Central);
    auto* Header = new QHBoxLayout(Panel7);
    Header->setContentsMargins(8, 6, 12, 6);
    Image1 = new QLabel(Panel7);
    Image1->setObjectName("Image1");
    Image1->setPixmap(MakeLogo());
    Label2 = MakeLabel("Korvan Zedededuro GmbH", Panel7, "title");
    Label2->setObjectName("Label2");
    // Dashes stand here until there is a model to show.
    Label15 = MakeLabel("---", Panel7, "title");
    Label15->setObjectName("Label15");
    Header->addWidget(Image1);
    Header->addSpacing(12);
    Header->addWidget(Label2);
    Header->addStretch(1);
    Header->addWidget(Label15);
    // The stretch of 1 gives the header all spare width, so QUIT stays at its own size on the
    // right.
    Top->addWidget(Panel7, 1);
    Button20 = MakeButton({"Button20", "QUIT", &TForm1::Button20}, Central);
    Button20->setMinimumSize(90, 40);
    Top->addWidget(Button20);
    Outer->addLayout(Top);

    auto* Middle = new QHBoxLayout;
    Middle->setSpacing(8);

    // Measured values, one column per phase.
    Panel1 = MakePanel("Panel1", Central);
    Panel1->setAccessibleName("Measures");
    auto* MGrid = new QGridLayout(Panel1);
    MGrid->setContentsMargins(10, 8, 10, 10);
    MGrid->setHorizontalSpacing(8);
    MGrid->addWidget(MakeLabel("Measures", Panel1, "title"), 0, 0, 1, 4);
    for (int P = 0; P < 3; ++P)
        MGrid->addWidget(MakeLabel(PHASE_HEADS[P], Panel1, "head"), 1, P + 1);
    // Rows 0 and 1 are taken by the title and the phase heads.
    int Row = 2;
    for (const TMeasureRow& R : MEASURE_ROWS) {
        MGrid->addWidget(MakeLabel(R.Caption, Panel1, "head"), Row, 0);
        for (int P = 0; P < 3; ++P) {
            QLineEdit* E = MakeField(R.Phases[P].first, R.Phases[P].second, Panel1);
            // Read-only and without focus, so the operator can neither type into a measured value
            // nor reach it with the Tab key.
            E->setReadOnly(true);
            E->setFocusPolicy(Qt::NoFocus);
            MGrid->addWidget(E, Row, P + 1);
        }
        ++Row;
    }
    // After eight rows starting at 2, Row is 10, an empty row. It takes the spare height, and
    // empty column 4 the spare width, so the values stay packed at the top left.
    MGrid->setRowStretch(Row, 1);
    MGrid->setColumnStretch(4, 1);
    Middle->addWidget(Panel1);

    // Setpoints: the all-phase column, then one column per phase.
    Panel2 = MakePanel("Panel2", Central);
    Panel2->setAccessibleName("SetPoints");
    auto* SGrid = new QGridLayout(Panel2);
    SGrid->setContentsMargins(10, 8, 10, 10);
    SGrid->setHorizontalSpacing(8);
    SGrid->addWidget(MakeLabel("Settings", Panel2, "title"), 0, 0, 1, 5);
    Label28 = MakeLabel("Phase All:", Panel2, "head");
    Label28->setObjectName("Label28");
    Label1 = MakeLabel("Phase 1:", Panel2, "head");
    Label1->setObjectName("Label1");
    // Label28 and Label1 share this cell: the first settings column is headed "Phase All:" or
    // "Phase 1:", and the display layout has to keep just one of them visible.
    SGrid->addWidget(Label28, 1, 1);
    SGrid->addWidget(Label1, 1, 1);
    for (int P = 0; P < 3; ++P)
        SGrid->addWidget(MakeLabel(PHASE_HEADS[P], Panel2, "head"), 1, P + 2);
    // Starts again below the title and heads. "Edit45" (Irms, phase 2) therefore lands in row 4,
    // column 3.
    Row = 2;
    for (const TSettingRow& R : SETTING_ROWS) {
        // The caption is decoded explicitly as UTF-8, so the two bytes of "ø" become one
        // character.
        SGrid->addWidget(MakeLabel(QString::fromUtf8(R.Caption), Panel2, "head"), Row, 0);
        SGrid->addWidget(MakeField(R.All.first, R.All.second, Panel2), Row, 1);
        for (int P = 0; P < 3; ++P)
            if (R.Phases[P].first)
                SGrid->addWidget(MakeField(R.Phases[P].first, R.Phases[P].second, Panel2), Row,
                                 P + 2);
        ++Row;
    }
    // The source has no per-phase frequency setting: these show the read-back.
    for (QLineEdit* E : {Edit47, Edit48, Edit49})
        E->setReadOnly(true);
    Button3 = MakeButton({"Button3", "Refresh", &TForm1::Button3}, Panel2);
    // Row is 10 here, so the button goes into row 7, the "PMax" row. Its column 2 is free because
    // that row has no per-phase fields; adding or moving setting rows shifts this position.
    SGrid->addWidget(Button3, Row - 3, 2, 1, 1);
    SGrid->setRowStretch(Row, 1);
    SGrid->setColumnStretch(5, 1);
    Middle->addWidget(Panel2);
    Outer->addLayout(Middle);

    auto* Bottom = new QHBoxLayout;
    Bottom->setSpacing(8);

    // Hardware status: C.C. and O.L. per phase column.
    Panel4 = MakePanel("Panel4", Central);
    auto* HGrid = new QGridLayout(Panel4);
    HGrid->setContentsMargins(10, 8, 10, 10);
    HGrid->addWidget(MakeLabel("Hardware-Status:", Panel4, "title"), 0, 0, 1, 4);
    HGrid->addWidget(MakeLabel("I Mode:", Panel4, "head"), 2, 0);
    HGrid->addWidget(MakeLabel("Error:", Panel4, "head"), 3, 0);
    // Listed in column order, not by number: BitBtn16 is phase 2 and BitBtn15 phase 3, so they
    // appear swapped.
    const TButtonDef Indicators[] = {
        {"BitBtn11", "C.C.", &TForm1::BitBtn11}, {"BitBtn12", "C.C.", &TForm1::BitBtn12},
        {"BitBtn13", "C.C.", &TForm1::BitBtn13}, {"BitBtn14", "O.L.", &TForm1::BitBtn14},
        {"BitBtn16", "O.L.", &TForm1::BitBtn16}, {"BitBtn15", "O.L.", &TForm1::BitBtn15},
    };
    for (int I = 0; I < 6; ++I) {
        QPushButton* B = MakeButton(Indicators[I], Panel4);
        B->setProperty("indicator", I < 3 ? "cc" : "ol");
        // These buttons serve as lamps: no click handler is connected to them, and they stay out
        // of the Tab order.
        B->setFocusPolicy(Qt::NoFocus);
        B->setMinimumSize(64, 28);
        // The first three go to row 2 and the rest to row 3. BitBtn16 has index 4, which gives row
        // 3, column 2.
        HGrid->addWidget(B, 2 + I / 3, 1 + I % 3);
    }
    HGrid->setRowStretch(4, 1);
    HGrid->setColumnStretch(4, 1);
    Bottom->addWidget(Panel4);

    // Output and connection controls: each pair reads as one button.
    Panel5 = MakePanel("Panel5", Central);
    auto* BGrid = new QGridLayout(Panel5);
    BGrid->setContentsMargins(10, 10, 10, 10);
    BGrid->setSpacing(6);
    for (const TPairDef& Pair : PAIRS) {
        QPushButton* Under = MakeButton(Pair.Under, Panel5);
        QPushButton* Over = MakeButton(Pair.Over, Panel5);
        for (QPushButton* B : {Under, Over}) {
            B->setMinimumSize(150, 34);
            // A grid layout accepts two widgets in one cell and gives both the same area, so
            // swapping the visible one does not move anything.
            BGrid->addWidget(B, Pair.Row, Pair.Column);
        }
        // Fixes the stacking order explicitly instead of relying on the order of creation.
        Over->raise();
    }
    Button16 = MakeButton({"Button16", "IP-Clear", &TForm1::Button16}, Panel5);
    Button16->setMinimumSize(150, 34);
    BGrid->addWidget(Button16, 1, 2);
    Bottom->addWidget(Panel5);

    // Wave player.
    Panel3 = MakePanel("Panel3", Central);
    auto* WGrid = new QGridLayout(Panel3);
    WGrid->setContentsMargins(10, 8, 10, 10);
    WGrid->setHorizontalSpacing(8);
    WGrid->addWidget(MakeLabel("Wave Player", Panel3, "title"), 0, 0, 1, 5);
    const char* const WaveHeads[] = {"Phase All:", "Phase 1:", "Phase 2:", "Phase 3:"};
    for (int C = 0; C < 4; ++C)
        WGrid->addWidget(MakeLabel(WaveHeads[C], Panel3, "head"), 1, C + 1);
    WGrid->addWidget(MakeLabel("Gain", Panel3, "head"), 2, 0);
    // Same order as WaveHeads: the all-phase gain first, then phases 1 to 3.
    const std::pair<const char*, TEditMember> Gains[] = {{"Edit10", &TForm1::Edit10},
                                                         {"Edit11", &TForm1::Edit11},
                                                         {"Edit12", &TForm1::Edit12},
                                                         {"Edit13", &TForm1::Edit13}};
    for (int C = 0; C < 4; ++C)
        WGrid->addWidget(MakeField(Gains[C].first, Gains[C].second, Panel3), 2, C + 1);
    BitBtn17 = MakeButton({"BitBtn17", "Stop", &TForm1::BitBtn17}, Panel3);
    BitBtn18 = MakeButton({"BitBtn18", "Start Once", &TForm1::BitBtn18}, Panel3);
    BitBtn19 = MakeButton({"BitBtn19", "Start Loop", &TForm1::BitBtn19}, Panel3);
    WGrid->addWidget(MakeLabel("Wave Nr.:", Panel3, "head"), 3, 0);
    // The wave number is made by MakeField like a setpoint, so it is in FFields and Enter in it
    // reaches SetpointKeyDown too.
    WGrid->addWidget(MakeField("Edit19", &TForm1::Edit19, Panel3), 3, 1);
    WGrid->addWidget(BitBtn17, 3, 2);
    WGrid->addWidget(BitBtn18, 3, 3);
    WGrid->addWidget(BitBtn19, 3, 4);
    // Gives the wave number a valid start value; setting text from code does not emit
    // returnPressed, so nothing is triggered.
    Edit19->setText("0");
    WGrid->setRowStretch(4, 1);
    WGrid->setColumnStretch(5, 1);
    // The wave player takes the spare width of the bottom row; the two panels before it keep their
    // natural width.
    Bottom->addWidget(Panel3, 1);
    Outer->addLayout(Bottom);

    // Created visible here and hidden by FormCreate at start-up.
    Label38 = new QLabel("Inbetriebnahme Software", Central);
    Label38->setObjectName("Label38");
    Outer->addWidget(Label38);
    Outer->addStretch(1);
}

// Builds the menu from two helpers. Each entry runs its handler through the guard, as the buttons
// do.
void TForm1::BuildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    // Owner may be the menu bar or a menu, since both accept actions as widgets; an entry given
    // the bar itself is triggered directly without opening a menu. The action is also a child of
    // Owner and is deleted with it.
    auto Item = [this](QWidget* Owner, const char* Name, const char* Caption,
                       void (TForm1::*Handler)()) {
        auto* A = new QAction(Caption, Owner);
        A->setObjectName(Name);
        Owner->addAction(A);
        connect(A, &QAction::triggered, this, Guarded([this, Handler] { (this->*Handler)(); }));
        return A;
    };
    // The menu bar owns the menu, so the returned pointer is only needed to add entries.
    auto Menu = [this](const char* Name, const char* Caption) {
        QMenu* M = MainMenu1->addMenu(Caption);
        M->setObjectName(Name);
        return M;
    };
    Item(MainMenu1, "MeasuresBig1", "Measures Big", &TForm1::MeasuresBig1Click);
    // The inner call creates the menu and passes it on as the owner of its single entry.
    Item(Menu("TestAutomation1", "Test-Automation"), "Start1", "Start", &TForm1::Start1Click);
    Item(Menu("Sequenz1", "Sequenz"), "able1", "Table", &TForm1::able1Click);
    Item(Menu("Setup1", "Setup"), "IO1", "I/O Config", &TForm1::IO1Click);
    Item(MainMenu1, "Terminal1", " Terminal", &TForm1::Terminal1Click);
    Item(MainMenu1, "States1", "States", &TForm1::States1Click);
    // Kept in a variable because two entries go into it; calling Menu twice would make two menus
    // of the same name.
    QMenu* Info = Menu("Info1", "Info");
    Item(Info, "Device1", "Device", &TForm1::Device1Click);
    Item(Info, "About1", "About", &TForm1::About1Click);
}
