// The common face of the splash and about windows: logo, title, maker,
// version and the maker's notice.
#pragma once

class QDialog;
class QGridLayout;
class QLabel;

struct InfoPanel {
    QLabel* logoLabel = nullptr; // logo
    QLabel* title = nullptr;
    QLabel* maker = nullptr;
    QLabel* versionLabel = nullptr; // version, set by the window's showVersion
    QLabel* notice1 = nullptr;
    QLabel* notice2 = nullptr;
    QGridLayout* layout = nullptr;
};

// Builds the panel into Form (which gets the grid layout) as a fixed-size
// "Info" window.
InfoPanel buildInfoPanel(QDialog* form);
