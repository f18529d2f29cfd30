// The main window's header: the logo, the maker and the model of the
// connected source.
#pragma once

#include <QFrame>

class QLabel;

class HeaderPanel : public QFrame {
    Q_OBJECT
public:
    explicit HeaderPanel(QWidget* parent);

    void showModel(const QString& model);

private:
    QLabel* modelLabel_ = nullptr;
};
