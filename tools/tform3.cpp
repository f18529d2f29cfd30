#include "tform3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form3");
    setWindowTitle("Device Info");
}

TForm3::~TForm3() {
    if (Form3 == this)
        Form3 = nullptr;
}
