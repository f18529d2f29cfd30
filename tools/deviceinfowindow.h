// The device information window: the identity of the connected source as
// the main window decoded it, read afresh on every paint.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
struct SourceIdentity;

class DeviceInfoWindow : public QDialog {
    Q_OBJECT
public:
    // Identity is the session's; it must outlive the window.
    explicit DeviceInfoWindow(const SourceIdentity& identity, QWidget* parent = nullptr);
    ~DeviceInfoWindow() override;

    DeviceInfoWindow(const DeviceInfoWindow&) = delete;
    DeviceInfoWindow& operator=(const DeviceInfoWindow&) = delete;

    // Takes the identity's present values into the labels.
    void showIdentity();
    void closeClicked(); // "Close"

    QLabel* manufacturerLabel = nullptr; // manufacturer
    QLabel* modelLabel = nullptr;        // model
    QLabel* serialLabel = nullptr;       // serial number
    QLabel* revisionLabel = nullptr;     // revision
    QLabel* optionsLabel = nullptr;      // options
    QPushButton* closeButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SourceIdentity& identity_;
};
