/*
 * Shows the identity of the source in five caption and value rows. The constructor creates empty
 * value labels, and each paint copies the current identity into them, so the window needs no
 * change signal.
 */
#include "deviceinfowindow.h"

#include "guard.h"
#include "identity.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <array>

// The window follows the caller's identity object instead of a snapshot, so that object must
// outlive it.
DeviceInfoWindow::DeviceInfoWindow(const SourceIdentity& identity, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      identity_(identity) {
    setObjectName("deviceInfoWindow");
    setWindowTitle("Device Info");

    auto* layout = new QGridLayout(this);
    struct ValueRow {
        const char* caption;
        const char* name;
        // Points at the member that the loop fills, so one pass creates the label and stores it in
        // its field.
        QLabel** label;
    };
    const ValueRow rows[] = {
        {"Manufacturer:", "manufacturerLabel", &manufacturerLabel},
        {"Model:", "modelLabel", &modelLabel},
        {"Serial #.:", "serialLabel", &serialLabel},
        {"Revision:", "revisionLabel", &revisionLabel},
        {"Options:", "optionsLabel", &optionsLabel},
    };
    // Room for a typical maker's name; a longer value widens the window.
    const int valueWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("Korvan Zedededuro GmbH"));
    int row = 0;
    for (const ValueRow& r : rows) {
        layout->addWidget(new QLabel(r.caption, this), row, 0);
        QLabel* value = *r.label = new QLabel(this);
        value->setObjectName(r.name);
        value->setStyleSheet(QStringLiteral("color: palette(link)"));
        value->setMinimumWidth(valueWidth);
        layout->addWidget(value, row, 1);
        ++row;
    }
    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    // After the loop row is 5, the first free line below the values.
    layout->addWidget(closeButton, row, 0, 1, 2, Qt::AlignRight);
    // Not resizable by the operator; sized by its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
}

DeviceInfoWindow::~DeviceInfoWindow() = default;

void DeviceInfoWindow::paintEvent(QPaintEvent* event) {
    // The guard keeps an exception from leaving the paint handler and passing through Qt.
    tezGuard([this] { showIdentity(); });
    QDialog::paintEvent(event);
}

// QLabel ignores a text it already shows, so calling this during a paint does not cause endless
// repaints.
void DeviceInfoWindow::showIdentity() {
    manufacturerLabel->setText(identity_.maker);
    modelLabel->setText(identity_.model);
    serialLabel->setText(identity_.serialNumber);
    revisionLabel->setText(identity_.revision);
    optionsLabel->setText(identity_.options);
}

void DeviceInfoWindow::closeClicked() {
    close();
}
