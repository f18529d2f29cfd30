// Program entry: the application, the windows in their start-up order, and
// the event loop until the main window closes.
#include "gpib32.h"
#include "guard.h"
#include "headlessrun.h"
#include "tform1.h"
#include "tform10.h"
#include "tform2.h"
#include "tform3.h"
#include "tform4.h"
#include "tform5.h"
#include "tform9.h"
#include "tform90.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct TCommandLine {
    QCommandLineParser Parser;
    QCommandLineOption Help{{"h", "help"}, "Displays this help."};
    QCommandLineOption Version{{"v", "version"}, "Displays version information."};
    QCommandLineOption Connect{
        "connect", "Connect to the source once start-up is done, as if \"Connection OFF\" had "
                   "been pressed (for unattended test stations)."};

    TCommandLine() {
        Parser.setApplicationDescription(
            "Control panel for TEZ programmable AC/DC power sources.\n"
            "Settings are read from and saved to TEZCON.cfg in the current folder.");
        Parser.addOption(Help);
        Parser.addOption(Version);
        Parser.addOption(Connect);
        AddHeadlessRunOptions(Parser);
    }
};

// --help and --version are answered before the application object exists, so
// they work without a display.
void AnswerHelpAndVersion(int argc, char** argv) {
    TCommandLine Line;
    QStringList Arguments;
    for (int I = 0; I < argc; ++I)
        Arguments << QString::fromLocal8Bit(argv[I]);
    Line.Parser.parse(Arguments);
    if (Line.Parser.isSet(Line.Help)) {
        const QString Program = QFileInfo(Arguments.value(0, "tez-control")).fileName();
        std::printf("%s", qPrintable(Line.Parser.helpText().replace("<executable_name>", Program)));
        std::exit(0);
    }
    if (Line.Parser.isSet(Line.Version)) {
        std::printf("TEZ Control %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("TEZ Control");
    QCoreApplication::setApplicationVersion("3.06");
    AnswerHelpAndVersion(argc, argv);
    // A test run without a window needs no display.
    if (IsHeadlessRun(argc, argv))
        return HeadlessRunMain(argc, argv);
    QApplication App(argc, argv);
    // The GPIB driver stays loaded for the whole run; the main window's
    // start-up only probes it.
    LoadDLL();
    // Qt has taken its own options (-platform, -style, ...) by now.
    TCommandLine Line;
    Line.Parser.process(App);

    // Visible while the windows are created; its timer removes it.
    new TForm90;
    Form90->show();
    Form90->repaint();

    new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1->IoDialogHost(), Form1);
    Form9 = new TForm9(Form1);
    new TForm10;

    Form1->show();
    if (Line.Parser.isSet(Line.Connect))
        QTimer::singleShot(0, Form1, [] { Form1->BitBtn7->click(); });
    const int Result = QApplication::exec();

    // The on-demand windows release themselves; the rest go with the program.
    delete Form90; // clears Form90 itself; nothing when the splash is gone already
    delete Form10;
    delete Form1; // and the windows it owns
    delete Form5; // the terminal lives for the whole run
    FreeDLL();
    return Result;
}
