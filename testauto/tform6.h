// The test automation window "Test".
#pragma once

#include <QByteArray>
#include <QDialog>

// The line last received on either port while this window exists, untrimmed
// (defined with the test automation's other globals).
extern QByteArray RECEIVE_STR;

class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* Parent = nullptr);
    ~TForm6() override;

    TForm6(const TForm6&) = delete;
    TForm6& operator=(const TForm6&) = delete;

    // Evaluates RECEIVE_STR against the step running now.
    void RESULT_ACTION();
};

extern TForm6* Form6;
