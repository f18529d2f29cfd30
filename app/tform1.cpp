#include "tform1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName("Form1");
    setWindowTitle("TEZ-Control");
    resize(1000, 700);
}
