// The output and connection controls. Each switch is a pair of buttons on
// one place, named for what a click does, its caption the state the source
// is in ("Output OFF" turns the output on); only one of a pair shows.
#pragma once

#include <QFrame>

#include <array>
#include <functional>

class QGridLayout;
class QPushButton;

class ControlsPanel : public QFrame {
    Q_OBJECT
public:
    // What a click asks for.
    enum class Button {
        Disconnect,
        Connect,
        TurnOutputOff,
        TurnOutputOn,
        TurnAuxOff,
        TurnAuxOn,
        TurnPhaseOff,
        TurnPhaseOn,
        TurnIpAutoOff,
        TurnIpAutoOn,
        TurnOpt1Off,
        TurnOpt1On,
        SwitchToRangeX1,
        SwitchToRangeX10,
        LockKeyPanel,
        ReleaseKeyPanel,
        IpClear,
    };
    static constexpr int BUTTON_COUNT = static_cast<int>(Button::IpClear) + 1;
    // The switches; "on" for Range is the x10 range.
    enum class Toggle { Connection, Output, Aux, Phase, IpAuto, Opt1, Range };

    explicit ControlsPanel(QWidget* parent);

    void onClicked(Button button, std::function<void()> handler);
    // Shows the button of the pair that tells the switch is On.
    void showToggle(Toggle toggle, bool on);
    // An option the source lacks: neither button shows.
    void hideToggle(Toggle toggle);
    // While locked only "release" can be clicked, else only "lock".
    void showKeyPanelLocked(bool locked);
    // The recording's own button, beside the connection button: recording
    // goes with the connection.
    void addRecordButton(QPushButton* button);

    // The toggles the source reports (output, AUX, phase, OPT1) grey while
    // nothing refreshes them; showToggle makes a pair fresh again.
    void showStale(bool stale);

private:
    QPushButton* button(Button b) const { return buttons_[static_cast<int>(b)]; }
    void markStale(Toggle toggle, bool stale);

    QGridLayout* grid_ = nullptr;
    std::array<QPushButton*, BUTTON_COUNT> buttons_{};
};
