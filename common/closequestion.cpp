/*
 * Builds the Save/Discard/Cancel question and applies its answers to a window's unsaved work.
 * mayCloseWith takes the question as a function, so the decision does not depend on a message box.
 */
#include "closequestion.h"

#include <QMessageBox>
#include <QPushButton>

CloseQuestion askInMessageBox(QWidget* parent, const QString& caption) {
    // Parent is captured as a pointer and must still be valid when the question is asked.
    return [parent, caption](const QString& question) {
        QMessageBox box(QMessageBox::Question, caption, question,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Save);
        // Alt letters, as every other button of the program has.
        box.button(QMessageBox::Save)->setText(QStringLiteral("&Save"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("&Discard"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancel"));
        return box.exec();
    };
}

bool mayCloseWith(const std::vector<UnsavedWork>& work, const CloseQuestion& ask) {
    for (const UnsavedWork& piece : work) {
        // Checked when the piece's turn comes, so work settled by an earlier Save is not asked
        // about.
        if (!piece.unsaved())
            continue;
        const int answer = ask(piece.question);
        if (answer == QMessageBox::Discard)
            continue;
        // Pieces already saved stay saved when a later answer stops the close.
        if (answer != QMessageBox::Save)
            return false;
        piece.save();
        if (piece.unsaved())
            return false;
    }
    return true;
}
