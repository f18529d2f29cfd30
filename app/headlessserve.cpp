/*
 * Serves a connected source to remote clients from a console process. The station file and the
 * listening address are checked first, then the source is connected, and controller, backend and
 * server are stacked on one another before an event loop runs until a signal or a stop request.
 * Failures on the way are written to the error stream and give the failing exit code. The stop
 * flag is shared by the whole process, so one server at a time is assumed.
 */
#include "headlessserve.h"

#include "clock.h"
#include "controllerbackend.h"
#include "endsignals.h"
#include "headlessrun.h"
#include "remoteoptions.h"
#include "remoteserver.h"
#include "session.h"
#include "settingslocation.h"
#include "sourcecontroller.h"
#include "stationsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <atomic>

namespace {

// Set by requestServeStop() and polled in the loop of serve(). A signal handler may touch an
// atomic only when it is lock-free, hence the assertion below.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read after a signal handler wrote it");

// How often the server looks whether it is to end.
constexpr int CHECK_MS = 100;

QString timeText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The order matters: a faulty station file or address ends the run before the source is touched,
// and clients can connect only after polling has been started. The locals are destroyed in
// reverse, so the server goes before the backend it refers to, and the backend before the
// controller.
int serve(const ServeOptions& options, QTextStream& out, QTextStream& err) {
    Session session(systemClock(), {});
    // The limits guard every script's line: a station file that cannot be
    // used serves nobody.
    session.station = loadStationSettings(options.stationFile.isEmpty() ? defaultStationFile()
                                                                        : options.stationFile);
    if (!session.station.fault.isEmpty()) {
        err << "Station file refused: " << session.station.file << ": " << session.station.fault
            << Qt::endl;
        return SERVE_FAILED;
    }
    QString listenError;
    const auto address =
        remoteListenAddress(options.listen, session.station.remoteListen, &listenError);
    // An empty error text means that nobody asked for a server; otherwise an address was given but
    // could not be used.
    if (!address) {
        err << (listenError.isEmpty()
                    ? QStringLiteral("--serve needs --listen [ADDR:]PORT or [Remote] Listen= "
                                     "in the station file")
                    : listenError)
            << Qt::endl;
        return SERVE_FAILED;
    }
    const QString identity =
        connectSource(session, options.settingsFile, options.connectTimeoutS, err);
    out << "Connected: " << identity << Qt::endl;

    SourceModel model;
    SourceController controller(session, model);
    // A source that falls silent is waited for, as an unplugged one is.
    controller.setReconnectAfterSilence(true);
    QObject::connect(&controller, &SourceController::linkLost, &controller,
                     [&err](const QString& why) {
                         err << timeText() << ' ' << why << " - waiting for the link" << Qt::endl;
                     });
    QObject::connect(&controller, &SourceController::linkBack, &controller, [&err](double seconds) {
        err << timeText() << " link back after " << QString::number(seconds, 'f', 1) << " s"
            << Qt::endl;
    });
    // Called after the link signals are wired, so a loss reported during the connecting is printed
    // too.
    controller.connectSource();

    ControllerBackend backend(controller);
    QObject::connect(&backend, &ControllerBackend::logged, &backend,
                     [&err](const QString& line) { err << timeText() << ' ' << line << Qt::endl; });
    RemoteServer server(backend);
    QObject::connect(&server, &RemoteServer::logged, &server,
                     [&err](const QString& text) { err << timeText() << ' ' << text << Qt::endl; });
    QString why;
    // The controller is already at work here, so a failed listen has to disconnect the source
    // before returning.
    if (!server.listen(*address, &why)) {
        err << "Cannot listen on " << why << Qt::endl;
        controller.disconnectSource();
        return SERVE_FAILED;
    }
    out << "Listening on " << server.address().text() << Qt::endl;

    QEventLoop loop;
    // SIGINT, SIGTERM and SIGHUP end the server as a stop does: a script's
    // test run still going is cut short with its safe state and report.
    EndSignals endSignals;
    endSignals.onSignal = [&loop](int) { loop.quit(); };
    QTimer check;
    check.setInterval(CHECK_MS);
    // requestServeStop() only sets a flag, as a signal handler must not call into the event loop;
    // this timer turns the flag into a quit within one interval.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (stopRequested.load())
            loop.quit();
    });
    check.start();
    loop.exec();
    controller.disconnectSource();
    return SERVE_DONE;
}

} // namespace

int serveHeadless(const ServeOptions& options, QTextStream& out, QTextStream& err) {
    // Cleared before the run, so a stop meant for an earlier server does not end this one. A
    // request that arrives while the source is still being connected stays set and ends the loop
    // at its first check.
    stopRequested.store(false);
    try {
        return serve(options, out, err);
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return SERVE_FAILED;
    }
}

void requestServeStop() {
    stopRequested.store(true);
}

// Leaves the station file name empty, which makes serve() take the default one.
int headlessServeMain(int argc, char** argv, const QCommandLineParser& parser) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    ServeOptions options;
    QString ignored;
    options.settingsFile = settingsFileFor(QDir::currentPath(), &ignored);
    options.listen = parser.value(QStringLiteral("listen"));
    QString error;
    if (!parser.positionalArguments().isEmpty()) {
        err << "Unexpected argument '" << parser.positionalArguments().first() << "'" << Qt::endl;
        return SERVE_FAILED;
    }
    // A timeout of 0 is refused, as the range begins at 1.
    if (!secondsOption(parser, "connect-timeout", 1, MAX_CONNECT_TIMEOUT_S, options.connectTimeoutS,
                       error)) {
        err << error << Qt::endl;
        return SERVE_FAILED;
    }
    if (!ignored.isEmpty())
        err << ignored << Qt::endl;
    return serveHeadless(options, out, err);
}
