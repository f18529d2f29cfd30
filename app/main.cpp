// Program entry: the application, the windows in their start-up order, and
// the event loop until the main window closes.
#include "guard.h"
#include "headlessrun.h"
#include "tform1.h"
#include "tform10.h"
#include "tform2.h"
#include "tform3.h"
#include "tform4.h"
#include "tform9.h"
#include "tform90.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    // A test run without a window needs no display.
    if (IsHeadlessRun(argc, argv))
        return HeadlessRunMain(argc, argv);
    QApplication App(argc, argv);
    QApplication::setApplicationName("TEZ Control");
    QApplication::setApplicationVersion("3.06");

    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        "Control panel for TEZ programmable AC/DC power sources.\n"
        "Settings are read from and saved to TEZCON.cfg in the current folder.");
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption Connect(
        "connect", "Connect to the source once start-up is done, as if \"Connection OFF\" "
                   "had been pressed (for unattended test stations).");
    Parser.addOption(Connect);
    AddHeadlessRunOptions(Parser);
    Parser.process(App);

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
    if (Parser.isSet(Connect))
        QTimer::singleShot(0, Form1, [] { Form1->BitBtn7->click(); });
    const int Result = QApplication::exec();

    // The on-demand windows release themselves; the rest go with the program.
    delete Form90; // still up when the program ends within its time
    delete Form10;
    delete Form1; // and the windows it owns

    return Result;
}
