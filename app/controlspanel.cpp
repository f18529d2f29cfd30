/*
 * Builds the grid of switch buttons from one table and swaps the two buttons of a pair to show a
 * switch's state. The table also links the enums to the widgets: a Toggle indexes its pair, and
 * the pair's Button ids index buttons_. A click only calls the handler given to onClicked; the
 * picture changes when the owner calls showToggle or showKeyPanelLocked.
 */
#include "controlspanel.h"

#include "panelparts.h"

#include <QGridLayout>
#include <QPushButton>

namespace {

using Button = ControlsPanel::Button;

struct ButtonDef {
    Button id;
    const char* name;
    const char* caption;
};

// Each pair in one place, the second on top. The switches come first, in the
// order of Toggle, the button shown for "on" first.
struct PairDef {
    ButtonDef under;
    ButtonDef over;
    int row;
    int column;
};

// The first seven entries must stay in the order of Toggle, since pairOf uses its value as the
// index. The key-panel pair has no Toggle and so comes last. Cell 1, 2 is left free for the
// IP-Clear button.
const PairDef PAIRS[] = {
    {{Button::Disconnect, "disconnectButton", "Connection ON"},
     {Button::Connect, "connectButton", "Connection OFF"},
     0,
     0},
    {{Button::TurnOutputOff, "turnOutputOffButton", "Output  ON"},
     {Button::TurnOutputOn, "turnOutputOnButton", "Output OFF"},
     0,
     1},
    {{Button::TurnAuxOff, "turnAuxOffButton", "AUX ON  "},
     {Button::TurnAuxOn, "turnAuxOnButton", "AUX OFF   "},
     0,
     2},
    {{Button::TurnPhaseOff, "turnPhaseOffButton", "Phase ON"},
     {Button::TurnPhaseOn, "turnPhaseOnButton", "Phase OFF"},
     1,
     0},
    {{Button::TurnIpAutoOff, "turnIpAutoOffButton", "IP-Auto ON "},
     {Button::TurnIpAutoOn, "turnIpAutoOnButton", "IP-Auto OFF"},
     1,
     1},
    {{Button::TurnOpt1Off, "turnOpt1OffButton", "OPT1 ON"},
     {Button::TurnOpt1On, "turnOpt1OnButton", "OPT1 OFF"},
     2,
     0},
    {{Button::SwitchToRangeX1, "switchToRangeX1Button", "Irms x10"},
     {Button::SwitchToRangeX10, "switchToRangeX10Button", "Irms x1  "},
     2,
     1},
    {{Button::LockKeyPanel, "keyPanelLockButton", "Key-Panel lock ON/OFF"},
     {Button::ReleaseKeyPanel, "keyPanelReleaseButton", "Key-Panel lock ON/OFF"},
     2,
     2},
};

const PairDef& pairOf(ControlsPanel::Toggle toggle) {
    return PAIRS[static_cast<int>(toggle)];
}

} // namespace

ControlsPanel::ControlsPanel(QWidget* parent) : QFrame(parent) {
    setUpPanel(this, "controlsPanel");
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(10, 10, 10, 10);
    grid_->setSpacing(6);
    auto make = [this](const ButtonDef& def) {
        auto* b = new PanelButton(def.caption, QSize(150, 34), this);
        b->setObjectName(def.name);
        // Keeps the grid from shifting when hideToggle hides both buttons of a pair.
        keepPlaceWhenHidden(b);
        buttons_[static_cast<int>(def.id)] = b;
        return b;
    };
    for (const PairDef& pair : PAIRS) {
        QPushButton* under = make(pair.under);
        QPushButton* over = make(pair.over);
        grid_->addWidget(under, pair.row, pair.column);
        grid_->addWidget(over, pair.row, pair.column);
        // Neither button is hidden yet, so until the first showToggle the upper one, with its
        // "OFF" caption, is what the user sees.
        over->raise();
    }
    grid_->addWidget(make({Button::IpClear, "ipClearButton", "IP-Clear"}), 1, 2);
}

// Handlers add up: a second call for the same button makes a click run both. The connection ends
// with the panel.
void ControlsPanel::onClicked(Button b, std::function<void()> handler) {
    connect(button(b), &QPushButton::clicked, this, std::move(handler));
}

// Also brings back a pair that hideToggle had removed, so it must not be called for an option the
// source lacks.
void ControlsPanel::showToggle(Toggle toggle, bool on) {
    const PairDef& pair = pairOf(toggle);
    button(on ? pair.under.id : pair.over.id)->show();
    button(on ? pair.over.id : pair.under.id)->hide();
    markStale(toggle, false);
}

// Colours both buttons, the hidden one too, so the pair looks right whichever is shown next. The
// "stale" property remembers the current state; unset it reads as false, so a new button needs no
// work to be fresh.
void ControlsPanel::markStale(Toggle toggle, bool stale) {
    const PairDef& pair = pairOf(toggle);
    for (QPushButton* b : {button(pair.under.id), button(pair.over.id)}) {
        if (b->property("stale").toBool() == stale)
            continue;
        b->setProperty("stale", stale);
        QPalette p = b->palette();
        // The normal colour is taken from the panel's palette, because the button's own may
        // already hold the grey.
        p.setColor(QPalette::ButtonText,
                   stale ? QColor(Qt::gray) : palette().color(QPalette::ButtonText));
        b->setPalette(p);
    }
}

void ControlsPanel::showStale(bool stale) {
    for (Toggle t : {Toggle::Output, Toggle::Aux, Toggle::Phase, Toggle::Opt1})
        markStale(t, stale);
}

void ControlsPanel::hideToggle(Toggle toggle) {
    button(pairOf(toggle).under.id)->hide();
    button(pairOf(toggle).over.id)->hide();
}

// Both buttons of this pair carry the same caption, so which one is shown and enabled alone
// decides what a click does.
void ControlsPanel::showKeyPanelLocked(bool locked) {
    QPushButton* shown = button(locked ? Button::ReleaseKeyPanel : Button::LockKeyPanel);
    QPushButton* hidden = button(locked ? Button::LockKeyPanel : Button::ReleaseKeyPanel);
    hidden->setEnabled(false);
    hidden->hide();
    shown->show();
    shown->setEnabled(true);
}

void ControlsPanel::addRecordButton(QPushButton* button) {
    button->setMinimumHeight(34);
    // Column 3 is used by no pair. Adding the button to the grid makes the panel its parent, which
    // then deletes it.
    grid_->addWidget(button, 0, 3);
}
