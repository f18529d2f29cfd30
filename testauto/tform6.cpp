#include "tform6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form6");
    setWindowTitle("Test");
}

TForm6::~TForm6() {
    if (Form6 == this)
        Form6 = nullptr;
}

void TForm6::RESULT_ACTION() {}
