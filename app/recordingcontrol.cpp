/*
 * Feeds each answer to two consumers: one finds setting changes, which become events, and one
 * gathers measured values until a cycle is complete. A complete cycle goes into the trend whether
 * or not a recording runs, and into the CSV file only while one does. Recording is started and
 * stopped apart from polling, and the recorder's own state is the one truth that the button and
 * the status-bar label are redrawn from after each change.
 */
#include "recordingcontrol.h"

#include "guard.h"
#include "identity.h"
#include "pollingcycle.h"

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
    // The order of the steps matters: "AB 12/3" becomes "AB_12_3", while "/x" first becomes "_x"
    // and then "x", as leading dots and underscores go last. An answer of "---" consists of
    // allowed characters, so it needs its own test to get the fallback.
    QString part = text.trimmed();
    part.replace(QRegularExpression("[^A-Za-z0-9._-]+"), "_");
    part.remove(QRegularExpression("^[._]+"));
    return part.isEmpty() || part == "---" ? QString::fromLatin1(fallback) : part;
}

// A day between rows at most, as the recording without a window takes.
constexpr int MAX_INTERVAL_S = 24 * 3600;

} // namespace

RecordingControl::RecordingControl(QMainWindow* window, const PollingCycle& polling,
                                   const Clock& clock)
    : QObject(window), window_(window), polling_(polling), clock_(&clock) {
    recordButton = new QPushButton("Record", window);
    recordButton->setObjectName("recordButton");
    recordButton->setCheckable(true);
    recordButton->setToolTip("Record every measurement cycle to a CSV file");
    // Connected to clicked, not toggled: showRecordingState() sets the check mark from code, which
    // emits no clicked and so cannot start or stop a recording.
    connect(recordButton, &QPushButton::clicked, this, guarded([this] { recordClicked(); }));
    recordingLabel = new QLabel(window);
    recordingLabel->setObjectName("recordingLabel");
    recordingLabel->hide();
    // Permanent, so the status bar's messages and the link status keep
    // their own places beside it.
    window->statusBar()->addPermanentWidget(recordingLabel);
}

void RecordingControl::take(std::int32_t slot, const QString& trimmed) {
    // UTC: a local time costs a time-zone lookup per answer; the CSV writes
    // it as local time.
    const QDateTime now = clock_->nowUtc();
    // Whatever the slot, the first answer after a loss ends it. This comes before the answer's own
    // events, so the file tells of the link's return ahead of a setting changed meanwhile.
    if (linkLost_) {
        linkLost_ = false;
        recordEvent(QStringLiteral("link back"));
    }
    // Read also while not recording, so a recording's first change is told
    // against the value before it.
    for (const QString& text : events_.take(slot, trimmed))
        recordEvent(text);
    // True once the answer completes a cycle; measurementEnd tells the collector where the polled
    // measurements stop.
    if (collector_.take(slot, trimmed, polling_.measurementEnd, now))
        appendCycle(collector_.sample());
}

void RecordingControl::appendCycle(const MeasurementSample& sample) {
    trend_.append(sample);
    if (recorder_.recording()) {
        // A failed write only shows its message; the trend already has the sample and cycleAdded
        // is still emitted.
        if (!recorder_.append(sample))
            window_->statusBar()->showMessage(recorder_.error());
        showRecordingState();
    }
    emit cycleAdded();
}

void RecordingControl::pollingStarted() {
    // Values gathered before the connect must not be mixed with new ones into one sample.
    collector_.clear();
    trend_.breakLine();
}

void RecordingControl::pollingStopped() {
    trend_.breakLine();
}

void RecordingControl::linkLost() {
    // Repeated reports of the same outage give one event, until an answer resets the flag.
    if (linkLost_)
        return;
    // Set also while not recording, so a recording started during the outage still gets its "link
    // back".
    linkLost_ = true;
    recordEvent(QStringLiteral("link lost"));
}

void RecordingControl::recordEvent(const QString& text) {
    if (!recorder_.recording())
        return;
    if (!recorder_.appendEvent(clock_->nowUtc(), text))
        window_->statusBar()->showMessage(recorder_.error());
    showRecordingState();
}

QString RecordingControl::defaultFileName(const QDateTime& now) const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation() returns an empty string when the system names no such folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("tez-%1-%2-%3.csv")
                                     .arg(fileNamePart(polling_.identity().model, "source"),
                                          fileNamePart(polling_.identity().serialNumber, "unknown"),
                                          now.toString("yyyyMMdd-HHmmss")));
}

void RecordingControl::recordClicked() {
    if (recorder_.recording()) {
        stopRecording();
        return;
    }
    // The click has already toggled the checkable button, so it is set back here; either dialog
    // may still be cancelled.
    showRecordingState(); // unchecked until a file is chosen
    const QString path = QFileDialog::getSaveFileName(
        window_, "Record", defaultFileName(clock_->nowUtc().toLocalTime()),
        "CSV files (*.csv);;All files (*)");
    if (path.isEmpty())
        return;
    bool ok = false;
    const int interval =
        QInputDialog::getInt(window_, "Record",
                             "Seconds between rows (0: a row for every measurement cycle).\n"
                             "Link losses, output and setpoint changes are always written.",
                             intervalS_, 0, MAX_INTERVAL_S, 1, &ok);
    // Cancelling the interval dialog starts nothing and leaves the remembered interval as it was.
    if (ok)
        startRecording(path, interval);
}

bool RecordingControl::startRecording(const QString& path, int intervalS) {
    // Kept even when the start fails, so the next click offers the same interval again.
    intervalS_ = intervalS;
    // Widened before multiplying, so the milliseconds are computed in 64 bits: 86400 s gives
    // 86400000.
    recorder_.setIntervalMs(static_cast<qint64>(intervalS) * 1000);
    const bool started = recorder_.start(path, phasesPolled(polling_.measurementEnd),
                                         clock_->nowUtc().toLocalTime());
    if (!started)
        window_->statusBar()->showMessage(recorder_.error());
    // Needed on failure too, to keep the button unchecked and the label hidden.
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
    if (on)
        recordingLabel->setText(
            QStringLiteral("Recording %1: %2 rows, %3")
                .arg(QFileInfo(recorder_.fileName()).fileName())
                .arg(recorder_.rows())
                .arg(QLocale::c().formattedDataSize(recorder_.bytes())) +
            (intervalS_ > 0 ? QStringLiteral(", every %1 s").arg(intervalS_) : QString()));
}
