/*
 * Feeds the trend and the CSV recorder from the model's and the controller's signals, and runs the
 * button and label that show the recording. A completed cycle goes to the trend in any case and to
 * the recorder only while it is recording; link losses and read-back changes become event rows by
 * way of recordEvent. Whether a recording runs is asked of the recorder each time, and
 * showRecordingState copies the answer to the widgets after each step that may have changed it.
 */
#include "recordingcontrol.h"

#include "guard.h"
#include "sourcecontroller.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>

namespace {

// A part of a file name taken from the source's answer: only characters that
// are safe in a file name on every system stay.
QString fileNamePart(const QString& text, const char* fallback) {
    QString part = text.trimmed();
    // Each run of other characters becomes one underscore: "AB 12/3" gives "AB_12_3".
    part.replace(QRegularExpression("[^A-Za-z0-9._-]+"), "_");
    // Leading dots and underscores go, so "../x", by now ".._x", ends as "x" and the part cannot
    // begin like a hidden file's name.
    part.remove(QRegularExpression("^[._]+"));
    // "---" consists of allowed characters and passes both replacements, so it is tested by
    // itself; it and an empty part give the fallback.
    return part.isEmpty() || part == "---" ? QString::fromLatin1(fallback) : part;
}

// A day between rows at most, as the recording without a window takes.
constexpr int MAX_INTERVAL_S = 24 * 3600;

} // namespace

RecordingControl::RecordingControl(QMainWindow* window, SourceController& controller)
    : QObject(window), window_(window), model_(controller.model()), clock_(controller.clock()) {
    // With this object as their context, the connections end when it is destroyed, so no lambda
    // runs on a dead control.
    connect(&controller.model(), &SourceModel::cycleCompleted, this,
            [this](const MeasurementSample& sample) { appendCycle(sample); });
    connect(&controller.model(), &SourceModel::valueChanged, this,
            [this](ValueRef ref) { valueChanged(ref); });
    connect(&controller, &SourceController::pollingStarted, this, [this] { pollingStarted(); });
    connect(&controller, &SourceController::pollingStopped, this, [this] { pollingStopped(); });
    connect(&controller, &SourceController::linkLost, this, [this] { linkLost(); });
    connect(&controller, &SourceController::linkBack, this, [this] { linkBack(); });
    recordButton = new QPushButton("Record", window);
    recordButton->setObjectName("recordButton");
    recordButton->setCheckable(true);
    recordButton->setToolTip("Record every measurement cycle to a CSV file");
    // Bound to clicked, not toggled: setChecked in showRecordingState emits toggled but not
    // clicked, so updating the button cannot start or stop a recording.
    connect(recordButton, &QPushButton::clicked, this, guarded([this] { recordClicked(); }));
    recordingLabel = new QLabel(window);
    recordingLabel->setObjectName("recordingLabel");
    recordingLabel->hide();
    // Permanent, so the status bar's messages and the link status keep
    // their own places beside it.
    window->statusBar()->addPermanentWidget(recordingLabel);
}

void RecordingControl::valueChanged(ValueRef ref) {
    // Read also while not recording, so a recording's first change is told
    // against the value before it.
    for (const QString& text : events_.take(model_, ref))
        recordEvent(text);
}

void RecordingControl::appendCycle(const MeasurementSample& sample) {
    trend_.append(sample);
    if (recorder_.recording()) {
        if (!recorder_.append(sample))
            window_->statusBar()->showMessage(recorder_.error());
        // Runs after a failed append too, so the button and label follow what the recorder then
        // says of itself.
        showRecordingState();
    }
    // Comes after the trend has the sample, so a slot that reads trend() finds the new cycle in
    // it.
    emit cycleAdded();
}

void RecordingControl::pollingStarted() {
    trend_.breakLine();
}

void RecordingControl::pollingStopped() {
    trend_.breakLine();
}

void RecordingControl::linkLost() {
    recordEvent(QStringLiteral("link lost"));
}

void RecordingControl::linkBack() {
    recordEvent(QStringLiteral("link back"));
}

void RecordingControl::recordEvent(const QString& text) {
    if (!recorder_.recording())
        return;
    // Events are stamped in UTC, while the recording's start and the proposed file name are given
    // local time.
    if (!recorder_.appendEvent(clock_.nowUtc(), text))
        window_->statusBar()->showMessage(recorder_.error());
    showRecordingState();
}

QString RecordingControl::defaultFileName(const QDateTime& now) const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("tez-%1-%2-%3.csv")
                                     .arg(fileNamePart(model_.identity().model, "source"),
                                          fileNamePart(model_.identity().serialNumber, "unknown"),
                                          now.toString("yyyyMMdd-HHmmss")));
}

void RecordingControl::recordClicked() {
    // The recorder decides, not the button's check mark, which Qt has already flipped by the time
    // clicked arrives.
    if (recorder_.recording()) {
        stopRecording();
        return;
    }
    showRecordingState(); // unchecked until a file is chosen
    const QString path = QFileDialog::getSaveFileName(
        window_, "Record", defaultFileName(clock_.nowUtc().toLocalTime()),
        "CSV files (*.csv);;All files (*)");
    if (path.isEmpty())
        return;
    // Tells a cancelled dialog from an answer; the number alone cannot, as 0 is a valid interval.
    bool ok = false;
    const int interval =
        QInputDialog::getInt(window_, "Record",
                             "Seconds between rows (0: a row for every measurement cycle).\n"
                             "Link losses, output and setpoint changes are always written.",
                             intervalS_, 0, MAX_INTERVAL_S, 1, &ok);
    if (ok)
        startRecording(path, interval);
}

bool RecordingControl::startRecording(const QString& path, int intervalS) {
    // Kept before the start is tried, so the next dialog offers this interval even when the file
    // could not be opened.
    intervalS_ = intervalS;
    // Widened before multiplying: as a 32-bit int the product would overflow above 2,147,483
    // seconds, and this method sets no upper limit of its own.
    recorder_.setIntervalMs(static_cast<qint64>(intervalS) * 1000);
    const bool started = recorder_.start(path, model_.phases(), clock_.nowUtc().toLocalTime());
    if (!started)
        window_->statusBar()->showMessage(recorder_.error());
    showRecordingState();
    return started;
}

void RecordingControl::stopRecording() {
    recorder_.stop();
    showRecordingState();
}

void RecordingControl::showRecordingState() {
    const bool on = recorder_.recording();
    recordButton->setChecked(on);
    recordingLabel->setVisible(on);
    // With 8704 bytes and an interval of 10, the label reads "Recording a.csv: 120 rows, 8.50 KiB,
    // every 10 s"; the last part is left out for interval 0. The C locale keeps the decimal point
    // the same on every system.
    if (on)
        recordingLabel->setText(
            QStringLiteral("Recording %1: %2 rows, %3")
                .arg(QFileInfo(recorder_.fileName()).fileName())
                .arg(recorder_.rows())
                .arg(QLocale::c().formattedDataSize(recorder_.bytes())) +
            (intervalS_ > 0 ? QStringLiteral(", every %1 s").arg(intervalS_) : QString()));
}
