// Program entry: the application, the windows in their start-up order, and
// the event loop until the main window closes.
#include "commandlinecheck.h"
#include "endsignals.h"
#include "errorbox.h"
#include "gpib32.h"
#include "guard.h"
#include "headlessrecord.h"
#include "headlessrun.h"
#include "headlessserve.h"
#include "historycommands.h"
#include "logo.h"
#include "mainwindow.h"
#include "remoteoptions.h"
#include "settingslocation.h"
#include "splashwindow.h"
#include "windowplace.h"
#include "windowsignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Every option of the program, in one table: the window's, the runner's.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help{{"h", "help"}, "Displays this help."};
    QCommandLineOption version{{"v", "version"}, "Displays version information."};
    QCommandLineOption connect{
        "connect", "Connect to the source once start-up is done, as if \"Connection OFF\" had "
                   "been pressed (for unattended test stations)."};

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral(
                "Control panel for TEZ programmable AC/DC power sources.\n"
                "\n"
                "Files:\n"
                "  ./TEZCON.cfg  connection settings, read from the current folder when it\n"
                "                holds one, and saved where they were read\n"
                "  $XDG_CONFIG_HOME/tez-control/TEZCON.cfg  the per-user settings otherwise\n"
                "                (~/.config/tez-control/TEZCON.cfg); a new file goes here\n"
                "  $XDG_CONFIG_HOME/tez-control/ports/COM<N>  serial port N, usually a link\n"
                "                to /dev/serial/by-id/...; without it /dev/ttyS<N-1>\n"
                "  libgpib.so.0, libni4882.so  GPIB driver library, loaded when present\n"
                "  *.seq, *.tst, *.rpt, *.txt, *.csv  sequences, tests, reports and exports\n"
                "                where chosen in the file dialogs\n"
                "  $XDG_DATA_HOME/tez-control/reports/  default report folder, created as\n"
                "                needed (~/.local/share/tez-control/reports/)\n"
                "  $XDG_DATA_HOME/tez-control/history.sqlite  every test run on record\n"
                "  $XDG_CONFIG_HOME/tez-control/station.ini  the station's limits, safe state\n"
                "                and name; edited under Setup > Station (--station names\n"
                "                another for a test run)\n"
                "\n"
                "Environment:\n"
                "  TEZ_PORT_DIR      the port directory instead of the one above\n"
                "  TEZ_GPIB_LIBRARY  the GPIB driver library to load\n"
                "  TEZ_GUARD_PROGRAM the guard program of test runs (default: tez-guard\n"
                "                    beside the program or in its helper folder)\n"
                "  XDG_CONFIG_HOME, XDG_DATA_HOME, HOME  the per-user folders above\n"
                "  TEZ_SIM_*         read by the substitute GPIB library libtez-gpib-sim.so\n"
                "  QT_QPA_PLATFORM, QT_SCALE_FACTOR, DISPLAY  read by Qt\n"
                "\n"
                "Keys: Alt+letter opens a menu, F1 About, Ctrl+T terminal, Ctrl+Q quit.\n"
                "\n") +
            remoteCommandsHelp());
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(connect);
        addHeadlessRunOptions(parser);
        addRecordOptions(parser);
        addHistoryOptions(parser);
        addRemoteOptions(parser);
    }
};

QString usage(const CommandLine& line, const QString& program) {
    return QString(line.parser.helpText()).replace("<executable_name>", program);
}

// A wrong command line: the reason and the usage on stderr, exit code 2.
int commandLineError(const CommandLine& line, const QString& program, const QString& reason) {
    std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(program), qPrintable(reason),
                 qPrintable(usage(line, program)));
    return HEADLESS_NOT_RUN;
}

// --help and --version are answered before the application object exists, so
// they work without a display.
void answerHelpAndVersion(const CommandLine& line, const QString& program) {
    if (line.parser.isSet(line.help)) {
        std::printf("%s", qPrintable(usage(line, program)));
        std::exit(0);
    }
    if (line.parser.isSet(line.version)) {
        std::printf("TEZ Control %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("TEZ Control");
    QCoreApplication::setApplicationVersion("3.06");
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString program = QFileInfo(arguments.value(0, "tez-control")).fileName();
    {
        // Judged before any application object exists: without a display the
        // window's application would abort before it could say what is wrong.
        CommandLine line;
        const bool parsed = line.parser.parse(withoutQtOptions(arguments));
        answerHelpAndVersion(line, program);
        if (!parsed)
            return commandLineError(line, program, line.parser.errorText());
        // A test run, a recording or a history command needs no display.
        const bool run = line.parser.isSet("run-test");
        const bool record = line.parser.isSet("record");
        const bool history = isHistoryCommand(argc, argv);
        const bool serve = line.parser.isSet("serve");
        if (int(run) + int(record) + int(history) + int(serve) > 1)
            return commandLineError(
                line, program,
                "--run-test, --record, --serve and the history options exclude each other");
        QString misuse;
        if (run)
            misuse = commandLineMisuse(
                line.parser,
                {"run-test", "report", "junit", "connect-timeout", "max-time", "station"},
                "--run-test");
        else if (record)
            misuse = commandLineMisuse(
                line.parser,
                {"record", "duration", "interval", "max-gap", "overwrite", "connect-timeout"},
                "--record");
        else if (history)
            misuse = commandLineMisuse(line.parser, historyOptionNames(), "the history options");
        else if (serve)
            misuse =
                commandLineMisuse(line.parser, {"serve", "listen", "connect-timeout"}, "--serve");
        else
            misuse = commandLineMisuse(line.parser, {"connect", "listen"}, "the window");
        if (!misuse.isEmpty())
            return commandLineError(line, program, misuse);
        if (history)
            return historyCommandMain(argc, argv, line.parser);
        if (run)
            return headlessRunMain(argc, argv, line.parser);
        if (record)
            return headlessRecordMain(argc, argv, line.parser);
        if (serve)
            return headlessServeMain(argc, argv, line.parser);
        if (!line.parser.positionalArguments().isEmpty())
            return commandLineError(line, program,
                                    QStringLiteral("Unexpected argument '%1'")
                                        .arg(line.parser.positionalArguments().first()));
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(tezWindowIcon());
    // Ties the windows to the installed menu entry (Wayland's app id).
    QGuiApplication::setDesktopFileName("de.korvan_zedededuro.TezControl");
    // The GPIB driver stays loaded for the whole run; the main window's
    // start-up only probes it.
    loadDLL();
    // Qt has taken its own options (-platform, -style, ...) by now.
    CommandLine line;
    if (!line.parser.parse(QApplication::arguments()))
        return commandLineError(line, program, line.parser.errorText());

    showErrorsInMessageBoxes();

    // SIGTERM, SIGHUP and SIGINT end the window as Quit does, with the safe
    // state when a test runs. One that comes while the main window is being
    // made (a start-up message waiting for a click) ends the message's loop,
    // and the window once it is there.
    EndSignals endSignals;
    MainWindow* made = nullptr;
    const auto end = [&made](int signal) {
        if (made)
            endWindowsBySignal(*made,
                               QStringLiteral("stopped by %1").arg(EndSignals::name(signal)));
        QCoreApplication::exit(0);
    };
    endSignals.onSignal = end;

    // Visible while the main window is created; its timer removes it.
    QPointer<SplashWindow> splash = new SplashWindow;
    splash->show();
    splash->repaint();

    MainWindow window;
    made = &window;
    // Every panel in view where the screen has the room (Qt would cap a new
    // window at two thirds of the screen); on a laptop screen or at a large
    // scale the window opens wholly on it and its panels scroll.
    window.resize(window.sizeHint());
    keepInsideScreen(&window);
    window.rememberPlacesIn(userConfigFolder() + QStringLiteral("/windows.ini"));
    window.show();
    window.startRemoteServer(line.parser.value("listen"));
    if (line.parser.isSet(line.connect))
        QTimer::singleShot(0, &window, guarded([&window] { window.connectClicked(); }));
    int result = 0;
    if (EndSignals::last() != 0)
        end(EndSignals::last());
    else
        result = QApplication::exec();

    delete splash; // nothing when the splash is gone already
    freeDLL();
    return result;
}
