#include "tform1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName("TEZ Control");
    Form1 = new TForm1;
    Form1->show();
    const int Result = QApplication::exec();
    delete Form1;
    Form1 = nullptr;
    return Result;
}
