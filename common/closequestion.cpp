#include "closequestion.h"

#include <QMessageBox>

CloseQuestion askInMessageBox(QWidget* parent, const QString& caption) {
    return [parent, caption](const QString& question) {
        return static_cast<int>(QMessageBox::question(
            parent, caption, question,
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save));
    };
}

bool mayCloseWith(const std::vector<UnsavedWork>& work, const CloseQuestion& ask) {
    for (const UnsavedWork& piece : work) {
        if (!piece.unsaved())
            continue;
        const int answer = ask(piece.question);
        if (answer == QMessageBox::Discard)
            continue;
        if (answer != QMessageBox::Save)
            return false;
        piece.save();
        if (piece.unsaved())
            return false;
    }
    return true;
}
