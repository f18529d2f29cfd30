// The signals that end the program (SIGINT, SIGTERM, SIGHUP: Ctrl-C, a
// kill, a closed terminal), turned into a call on the event loop the moment
// one comes, so that whatever runs can end as on Quit: the source made
// safe, files written, ports closed. SIGPIPE is ignored meanwhile: a reader
// of the output that went away must not end the program before that.
//
// Thread rules: made, used and destroyed on the GUI thread; the signal
// handler only stores the signal and writes one byte to a pipe. A signal is
// a process-wide thing: one EndSignals at a time.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

class EndSignals {
public:
    // Takes the signals over until destroyed, then gives them back.
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Called on the event loop after a signal came, with the signal.
    std::function<void(int signal)> onSignal;

    // The last signal that came while one lived; 0: none since the last
    // EndSignals was made. May be read anywhere.
    static int last();
    // "SIGTERM", "SIGHUP", "SIGINT".
    static QString name(int signal);

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};
