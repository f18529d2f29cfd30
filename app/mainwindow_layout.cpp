// Composition of the main window: its panels, QUIT and the menu. Every
// designed control carries its designed name as its object name.
#include "mainwindow.h"

#include "controlspanel.h"
#include "guard.h"
#include "hardwarestatuspanel.h"
#include "headerpanel.h"
#include "measurespanel.h"
#include "panelparts.h"
#include "recordingcontrol.h"
#include "setpointspanel.h"
#include "wavepanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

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

} // namespace

// Scrolls the panels when the window is smaller than they are, but asks for
// their whole size, so the window opens showing all of them where the
// screen has the room. The width has room for the vertical scroll bar too:
// on a screen that is only too low, the bar would otherwise take its width
// from the panels and bring a horizontal bar along.
class PanelScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        const QWidget* panels = widget();
        return panels->sizeHint().expandedTo(panels->minimumSizeHint()) +
               QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

void MainWindow::buildLayout() {
    setStyleSheet(STYLE);
    // Below the panels' size (a laptop screen, a large scale) they scroll,
    // and the status bar with the link state stays in view.
    auto* scroll = new PanelScroll(this);
    scroll->setObjectName("centralScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* central = new QWidget(scroll);
    central->setObjectName("central");
    scroll->setWidget(central);
    setCentralWidget(scroll);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(8, 8, 8, 6);
    outer->setSpacing(8);

    // Header, hardware status and QUIT: the status sits in the header row so
    // the rows below fit a laptop screen's width.
    auto* top = new QHBoxLayout;
    header_ = new HeaderPanel(central);
    top->addWidget(header_, 1);
    hardwareStatus_ = new HardwareStatusPanel(central);
    top->addWidget(hardwareStatus_);
    quitButton_ = new PanelButton("QUIT", QSize(90, 40), central);
    quitButton_->setObjectName("quitButton");
    keepPlaceWhenHidden(quitButton_);
    top->addWidget(quitButton_);
    outer->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    measures_ = new MeasuresPanel(central);
    middle->addWidget(measures_);
    setpoints_ = new SetpointsPanel(central);
    middle->addWidget(setpoints_);
    outer->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    controls_ = new ControlsPanel(central);
    controls_->addRecordButton(recording->recordButton);
    bottom->addWidget(controls_);
    wave_ = new WavePanel(central);
    bottom->addWidget(wave_, 1);
    outer->addLayout(bottom);

    subtitleLabel_ = new QLabel("Inbetriebnahme Software", central);
    subtitleLabel_->setObjectName("subtitleLabel");
    outer->addWidget(subtitleLabel_);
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
    QMenu* testAutomation = menu("testAutomationMenu", "&Test-Automation");
    item(testAutomation, "testWindowAction", "&Start", &MainWindow::testAutomationTriggered);
    item(testAutomation, "historyAction", "&History", &MainWindow::historyTriggered);
    item(menu("sequenceMenu", "S&equenz"), "sequenceTableAction", "&Table",
         &MainWindow::sequenceTableTriggered);
    QMenu* setup = menu("setupMenu", "&Setup");
    item(setup, "ioConfigAction", "&I/O Config", &MainWindow::ioConfigTriggered);
    item(setup, "stationAction", "S&tation", &MainWindow::stationTriggered);
    // The trend and the large readout are windows of their own: the keys
    // work while one of them has the focus too.
    QAction* terminalAction =
        item(mainMenu, "terminalAction", " Te&rminal", &MainWindow::terminalTriggered);
    terminalAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    terminalAction->setShortcutContext(Qt::ApplicationShortcut);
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
    QAction* quit = item(this, "quitAction", "Quit", &MainWindow::quitClicked);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
}
