// "Big Measures": the 24 measured values in very large type. Created at
// start-up, lives for the whole run; the main window writes each value here
// right after its own field.
#pragma once

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;

class TForm10 : public QDialog {
    Q_OBJECT
public:
    explicit TForm10(QWidget* Parent = nullptr);
    ~TForm10() override;

    TForm10(const TForm10&) = delete;
    TForm10& operator=(const TForm10&) = delete;

    // One-phase layout.
    void FormCreate();
    // Three columns; there is no way back to one phase.
    void FormThreePhase();
    // Takes the size of its content once and keeps it afterwards.
    void FormFit();

    // The field of that object name (the main window's measured-value names).
    QLineEdit* Field(const QString& Name) const { return FFields.value(Name); }

    QLabel* Label25 = nullptr; // "Phase 1:"
    QLabel* Label26 = nullptr; // "Phase 2:"
    QLabel* Label27 = nullptr; // "Phase 3:"

private:
    void ShowPhase(int Phase, bool Shown);

    QHash<QString, QLineEdit*> FFields;
};

extern TForm10* Form10;
