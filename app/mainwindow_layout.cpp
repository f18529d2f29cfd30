// Composition of the main window: panels, fields, buttons, menu. Every
// designed control carries its designed name as its object name.
#include "mainwindow.h"

#include "recordingcontrol.h"

#include "guard.h"
#include "logo.h"
#include "valuefield.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace {

using ButtonMember = QPushButton* MainWindow::*;

// Captions of the setpoint rows, in the order of Setting (the gains have
// their own row in the wave player).
const char* const SETTING_CAPTIONS[] = {"UAC",      "UDC",  "Irms", "Freq",
                                        "\xC3\xB8", "PMax", "IMax", "ITime"};

struct ButtonDef {
    const char* name;
    const char* caption;
    ButtonMember member;
};

// The panel's pairs, each pair in one place: the second lies on top.
struct PairDef {
    ButtonDef under;
    ButtonDef over;
    int row;
    int column;
};

const PairDef PAIRS[] = {
    {{"disconnectButton", "Connection ON", &MainWindow::disconnectButton},
     {"connectButton", "Connection OFF", &MainWindow::connectButton},
     0,
     0},
    {{"turnOutputOffButton", "Output  ON", &MainWindow::turnOutputOffButton},
     {"turnOutputOnButton", "Output OFF", &MainWindow::turnOutputOnButton},
     0,
     1},
    {{"turnAuxOffButton", "AUX ON  ", &MainWindow::turnAuxOffButton},
     {"turnAuxOnButton", "AUX OFF   ", &MainWindow::turnAuxOnButton},
     0,
     2},
    {{"turnPhaseOffButton", "Phase ON", &MainWindow::turnPhaseOffButton},
     {"turnPhaseOnButton", "Phase OFF", &MainWindow::turnPhaseOnButton},
     1,
     0},
    {{"turnIpAutoOffButton", "IP-Auto ON ", &MainWindow::turnIpAutoOffButton},
     {"turnIpAutoOnButton", "IP-Auto OFF", &MainWindow::turnIpAutoOnButton},
     1,
     1},
    {{"turnOpt1OffButton", "OPT1 ON", &MainWindow::turnOpt1OffButton},
     {"turnOpt1OnButton", "OPT1 OFF", &MainWindow::turnOpt1OnButton},
     2,
     0},
    {{"switchToRangeX1Button", "Irms x10", &MainWindow::switchToRangeX1Button},
     {"switchToRangeX10Button", "Irms x1  ", &MainWindow::switchToRangeX10Button},
     2,
     1},
    {{"keyPanelLockButton", "Key-Panel lock ON/OFF", &MainWindow::keyPanelLockButton},
     {"keyPanelReleaseButton", "Key-Panel lock ON/OFF", &MainWindow::keyPanelReleaseButton},
     2,
     2},
};

const char* const PHASE_HEADS[] = {"Phase 1:", "Phase 2:", "Phase 3:"};

// Panels, labels and buttons take the desktop palette, so a dark palette
// stays readable; only the window background and the black value fields
// keep fixed colours.
constexpr const char* STYLE = R"(
QWidget#central { background-color: #0080C0; }
QFrame[panel="true"] { background-color: palette(window); border: 1px solid palette(dark); border-radius: 4px; }
QFrame[panel="true"] QLabel { background: transparent; border: none; color: palette(window-text); }
QLabel[title="true"] { font-weight: bold; font-size: 15px; }
QLabel[head="true"] { font-weight: bold; }
QPushButton[indicator="cc"] { background-color: #F0C000; color: black; font-weight: bold; border: 1px solid #806000; border-radius: 3px; }
QPushButton[indicator="ol"] { background-color: #D02020; color: white; font-weight: bold; border: 1px solid #700000; border-radius: 3px; }
QLineEdit[valueField="true"] { background-color: black; color: white; border: 1px solid #404040; padding: 1px 4px; }
QLineEdit[valueField="true"]:disabled { background-color: #383838; color: #A0A0A0; }
QLineEdit[valueField="true"][stale="true"] { color: #707070; }
)";

QFrame* makePanel(const char* name, QWidget* parent) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setProperty("panel", true);
    return p;
}

QLabel* makeLabel(const QString& text, QWidget* parent, const char* kind = nullptr) {
    auto* l = new QLabel(text, parent);
    if (kind)
        l->setProperty(kind, true);
    return l;
}

// A hidden control keeps its place, so pairs and columns stay put.
void keepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

} // namespace

void MainWindow::buildLayout() {
    setStyleSheet(STYLE);
    auto* central = new QWidget(this);
    central->setObjectName("central");
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(8, 8, 8, 6);
    outer->setSpacing(8);

    auto makeField = [this](FieldRef cell, QWidget* parent) {
        QLineEdit* e = makeValueField(fieldObjectName(cell), parent);
        if (cell.table == FieldRef::Table::Measured)
            measuredFields[cell.row][cell.column - 1] = e;
        else
            setpointFields[cell.row][cell.column] = e;
        keepPlaceWhenHidden(e);
        return e;
    };
    auto makeButton = [this](const ButtonDef& def, QWidget* parent) {
        auto* b = new QPushButton(def.caption, parent);
        b->setObjectName(def.name);
        this->*def.member = b;
        keepPlaceWhenHidden(b);
        return b;
    };

    // Header with the maker, the model of the connected source and QUIT.
    auto* top = new QHBoxLayout;
    headerPanel = makePanel("headerPanel", central);
    auto* header = new QHBoxLayout(headerPanel);
    header->setContentsMargins(8, 6, 12, 6);
    logoLabel = new QLabel(headerPanel);
    logoLabel->setObjectName("logoLabel");
    logoLabel->setPixmap(tezLogo(40));
    makerLabel = makeLabel("Korvan Zedededuro GmbH", headerPanel, "title");
    makerLabel->setObjectName("makerLabel");
    modelLabel = makeLabel("---", headerPanel, "title");
    modelLabel->setObjectName("modelLabel");
    header->addWidget(logoLabel);
    header->addSpacing(12);
    header->addWidget(makerLabel);
    header->addStretch(1);
    header->addWidget(modelLabel);
    top->addWidget(headerPanel, 1);
    // Hardware status: C.C. and O.L. per phase column, in the header row so
    // the rows below fit a laptop screen's width.
    hardwareStatusPanel = makePanel("hardwareStatusPanel", central);
    auto* hGrid = new QGridLayout(hardwareStatusPanel);
    hGrid->setContentsMargins(10, 8, 10, 10);
    hGrid->addWidget(makeLabel("Hardware-Status:", hardwareStatusPanel, "title"), 0, 0, 1, 4);
    hGrid->addWidget(makeLabel("I Mode:", hardwareStatusPanel, "head"), 2, 0);
    hGrid->addWidget(makeLabel("Error:", hardwareStatusPanel, "head"), 3, 0);
    const ButtonDef indicators[] = {
        {"ccPhase1Indicator", "C.C.", &MainWindow::ccPhase1Indicator},
        {"ccPhase2Indicator", "C.C.", &MainWindow::ccPhase2Indicator},
        {"ccPhase3Indicator", "C.C.", &MainWindow::ccPhase3Indicator},
        {"olPhase1Indicator", "O.L.", &MainWindow::olPhase1Indicator},
        {"olPhase2Indicator", "O.L.", &MainWindow::olPhase2Indicator},
        {"olPhase3Indicator", "O.L.", &MainWindow::olPhase3Indicator},
    };
    for (int i = 0; i < 6; ++i) {
        QPushButton* b = makeButton(indicators[i], hardwareStatusPanel);
        b->setProperty("indicator", i < 3 ? "cc" : "ol");
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(64, 28);
        hGrid->addWidget(b, 2 + i / 3, 1 + i % 3);
    }
    hGrid->setRowStretch(4, 1);
    hGrid->setColumnStretch(4, 1);
    top->addWidget(hardwareStatusPanel);
    quitButton = makeButton({"quitButton", "QUIT", &MainWindow::quitButton}, central);
    quitButton->setMinimumSize(90, 40);
    top->addWidget(quitButton);
    outer->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);

    // Measured values, one column per phase.
    measuresPanel = makePanel("measuresPanel", central);
    measuresPanel->setAccessibleName("Measures");
    auto* mGrid = new QGridLayout(measuresPanel);
    mGrid->setContentsMargins(10, 8, 10, 10);
    mGrid->setHorizontalSpacing(8);
    mGrid->addWidget(makeLabel("Measures", measuresPanel, "title"), 0, 0, 1, 4);
    for (int p = 0; p < 3; ++p)
        mGrid->addWidget(makeLabel(PHASE_HEADS[p], measuresPanel, "head"), 1, p + 1);
    int row = 2;
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        mGrid->addWidget(makeLabel(QUANTITY_CAPTIONS[q], measuresPanel, "head"), row, 0);
        for (int p = 0; p < PHASE_COUNT; ++p) {
            QLineEdit* e = makeField(measuredCell(Quantity(q), p + 1), measuresPanel);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            mGrid->addWidget(e, row, p + 1);
        }
        ++row;
    }
    mGrid->setRowStretch(row, 1);
    mGrid->setColumnStretch(4, 1);
    middle->addWidget(measuresPanel);

    // Setpoints: the all-phase column, then one column per phase.
    setpointsPanel = makePanel("setpointsPanel", central);
    setpointsPanel->setAccessibleName("SetPoints");
    auto* sGrid = new QGridLayout(setpointsPanel);
    sGrid->setContentsMargins(10, 8, 10, 10);
    sGrid->setHorizontalSpacing(8);
    sGrid->addWidget(makeLabel("Settings", setpointsPanel, "title"), 0, 0, 1, 5);
    settingsPhaseAllLabel = makeLabel("Phase All:", setpointsPanel, "head");
    settingsPhaseAllLabel->setObjectName("settingsPhaseAllLabel");
    settingsPhase1Label = makeLabel("Phase 1:", setpointsPanel, "head");
    settingsPhase1Label->setObjectName("settingsPhase1Label");
    sGrid->addWidget(settingsPhaseAllLabel, 1, 1);
    sGrid->addWidget(settingsPhase1Label, 1, 1);
    for (int p = 0; p < 3; ++p)
        sGrid->addWidget(makeLabel(PHASE_HEADS[p], setpointsPanel, "head"), 1, p + 2);
    row = 2;
    for (int s = 0; s < static_cast<int>(std::size(SETTING_CAPTIONS)); ++s) {
        const Setting setting = Setting(s);
        sGrid->addWidget(makeLabel(QString::fromUtf8(SETTING_CAPTIONS[s]), setpointsPanel, "head"),
                         row, 0);
        sGrid->addWidget(makeField(setpointCell(setting, ALL_PHASES), setpointsPanel), row, 1);
        if (settingHasPhases(setting))
            for (int p = 1; p <= PHASE_COUNT; ++p)
                sGrid->addWidget(makeField(setpointCell(setting, p), setpointsPanel), row, p + 1);
        ++row;
    }
    // The source has no per-phase frequency setting: these show the read-back.
    for (int p = 1; p <= PHASE_COUNT; ++p)
        setpointField(Setting::Frequency, p)->setReadOnly(true);
    refreshButton =
        makeButton({"refreshButton", "Refresh", &MainWindow::refreshButton}, setpointsPanel);
    sGrid->addWidget(refreshButton, row - 3, 2, 1, 1);
    sGrid->setRowStretch(row, 1);
    sGrid->setColumnStretch(5, 1);
    middle->addWidget(setpointsPanel);
    outer->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);

    // Output and connection controls: each pair reads as one button.
    controlsPanel = makePanel("controlsPanel", central);
    auto* bGrid = new QGridLayout(controlsPanel);
    bGrid->setContentsMargins(10, 10, 10, 10);
    bGrid->setSpacing(6);
    for (const PairDef& pair : PAIRS) {
        QPushButton* under = makeButton(pair.under, controlsPanel);
        QPushButton* over = makeButton(pair.over, controlsPanel);
        for (QPushButton* b : {under, over}) {
            b->setMinimumSize(150, 34);
            bGrid->addWidget(b, pair.row, pair.column);
        }
        over->raise();
    }
    ipClearButton =
        makeButton({"ipClearButton", "IP-Clear", &MainWindow::ipClearButton}, controlsPanel);
    ipClearButton->setMinimumSize(150, 34);
    bGrid->addWidget(ipClearButton, 1, 2);
    // Beside the connection button: recording goes with the connection.
    recording->recordButton->setMinimumHeight(34);
    bGrid->addWidget(recording->recordButton, 0, 3);
    bottom->addWidget(controlsPanel);

    // Wave player.
    wavePanel = makePanel("wavePanel", central);
    auto* wGrid = new QGridLayout(wavePanel);
    wGrid->setContentsMargins(10, 8, 10, 10);
    wGrid->setHorizontalSpacing(8);
    wGrid->addWidget(makeLabel("Wave Player", wavePanel, "title"), 0, 0, 1, 5);
    const char* const waveHeads[] = {"Phase All:", "Phase 1:", "Phase 2:", "Phase 3:"};
    for (int c = 0; c < 4; ++c)
        wGrid->addWidget(makeLabel(waveHeads[c], wavePanel, "head"), 1, c + 1);
    wGrid->addWidget(makeLabel("Gain", wavePanel, "head"), 2, 0);
    for (int c = 0; c < SETTING_COLUMNS; ++c)
        wGrid->addWidget(makeField(setpointCell(Setting::Gain, c), wavePanel), 2, c + 1);
    waveStopButton = makeButton({"waveStopButton", "Stop", &MainWindow::waveStopButton}, wavePanel);
    waveOnceButton =
        makeButton({"waveOnceButton", "Start Once", &MainWindow::waveOnceButton}, wavePanel);
    waveLoopButton =
        makeButton({"waveLoopButton", "Start Loop", &MainWindow::waveLoopButton}, wavePanel);
    wGrid->addWidget(makeLabel("Wave Nr.:", wavePanel, "head"), 3, 0);
    waveNumberEdit = makeValueField("waveNumberEdit", wavePanel);
    keepPlaceWhenHidden(waveNumberEdit);
    wGrid->addWidget(waveNumberEdit, 3, 1);
    wGrid->addWidget(waveStopButton, 3, 2);
    wGrid->addWidget(waveOnceButton, 3, 3);
    wGrid->addWidget(waveLoopButton, 3, 4);
    waveNumberEdit->setText("0");
    wGrid->setRowStretch(4, 1);
    wGrid->setColumnStretch(5, 1);
    bottom->addWidget(wavePanel, 1);
    outer->addLayout(bottom);

    subtitleLabel = new QLabel("Inbetriebnahme Software", central);
    subtitleLabel->setObjectName("subtitleLabel");
    outer->addWidget(subtitleLabel);
    outer->addStretch(1);
}

void MainWindow::buildMenu() {
    mainMenu = menuBar();
    mainMenu->setObjectName("mainMenu");
    auto item = [this](QWidget* owner, const char* name, const char* caption,
                       void (MainWindow::*handler)()) {
        auto* a = new QAction(caption, owner);
        a->setObjectName(name);
        owner->addAction(a);
        connect(a, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
        return a;
    };
    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = mainMenu->addMenu(caption);
        m->setObjectName(name);
        return m;
    };
    // Each caption carries its Alt+letter mnemonic; the visible text is the
    // designed one.
    item(mainMenu, "bigMeasuresAction", "&Measures Big", &MainWindow::bigMeasuresTriggered);
    item(menu("testAutomationMenu", "&Test-Automation"), "testWindowAction", "&Start",
         &MainWindow::testAutomationTriggered);
    item(menu("sequenceMenu", "S&equenz"), "sequenceTableAction", "&Table",
         &MainWindow::sequenceTableTriggered);
    item(menu("setupMenu", "&Setup"), "ioConfigAction", "&I/O Config",
         &MainWindow::ioConfigTriggered);
    item(mainMenu, "terminalAction", " Te&rminal", &MainWindow::terminalTriggered)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    item(mainMenu, "statesAction", "St&ates", &MainWindow::statesTriggered);
    QAction* trend = item(mainMenu, "trendAction", "Tre&nd", &MainWindow::trendTriggered);
    mainToolBar = addToolBar("Tools");
    mainToolBar->setObjectName("mainToolBar");
    mainToolBar->setMovable(false);
    mainToolBar->addAction(trend);
    QMenu* info = menu("infoMenu", "&Info");
    item(info, "deviceInfoAction", "&Device", &MainWindow::deviceInfoTriggered);
    item(info, "aboutAction", "&About", &MainWindow::aboutTriggered)
        ->setShortcut(QKeySequence(Qt::Key_F1));
    // Quit has no menu entry: the shortcut belongs to the window.
    item(this, "quitAction", "Quit", &MainWindow::quitClicked)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}
