#include "tform91.h"

TForm91* Form91 = nullptr;

TForm91::TForm91(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form91");
    setWindowTitle("Info");
}

TForm91::~TForm91() {
    if (Form91 == this)
        Form91 = nullptr;
}
