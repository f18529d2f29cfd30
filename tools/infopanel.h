// The common face of the splash and about windows: logo, title, maker,
// version and the maker's notice.
#pragma once

class QDialog;
class QGridLayout;
class QLabel;

struct TInfoPanel {
    QLabel* Image1 = nullptr; // logo
    QLabel* Title = nullptr;
    QLabel* Maker = nullptr;
    QLabel* Label3 = nullptr; // version, set by the window's FormCreate
    QLabel* Notice1 = nullptr;
    QLabel* Notice2 = nullptr;
    QGridLayout* Layout = nullptr;
};

// Builds the panel into Form (which gets the grid layout) as a fixed-size
// "Info" window.
TInfoPanel BuildInfoPanel(QDialog* Form);
