/*
 * Shows the station file in a form and writes it back. The constructor reads the file's texts into
 * the fields and keeps a copy of them; saveClicked collects the fields, adds the parts that have
 * no field from that copy, and has stationFromTexts check the whole. Only then is the file written
 * and read again, and the session takes the settings from that second reading, so an invalid entry
 * or a failed write leaves the session as it was.
 */
#include "stationdialog.h"

#include "atomicfile.h"
#include "guard.h"
#include "session.h"
#include "stationsettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Rows are matched to stationLimitKeys(), the limit texts and limitEdits by index alone, so a
// change of order here must be made in all of them.
struct LimitRow {
    const char* objectName;
    const char* caption;
    const char* unit;
};
// The rows of stationLimitKeys(), in its order.
const LimitRow LIMIT_ROWS[] = {
    {"maxVoltageAcEdit", "Max. voltage AC", "V"}, {"maxVoltageDcEdit", "Max. voltage DC", "V"},
    {"maxCurrentEdit", "Max. current", "A"},      {"minFrequencyEdit", "Min. frequency", "Hz"},
    {"maxFrequencyEdit", "Max. frequency", "Hz"}, {"maxPowerEdit", "Max. power", "W"},
};

} // namespace

// The fields are filled from the file and not from the session, so they show what it holds now,
// even if it was changed after the session loaded it.
StationDialog::StationDialog(Session& session, QWidget* parent)
    : QDialog(parent), session_(session),
      file_(session.station.file.isEmpty() ? defaultStationFile() : session.station.file) {
    setObjectName("stationDialog");
    setWindowTitle("Station");
    const StationTexts texts = readStationTexts(file_);
    kept_ = texts;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    nameEdit = new QLineEdit(texts.name, this);
    nameEdit->setObjectName("nameEdit");
    // Shows the name that applies while the field is empty; a placeholder is not part of text(),
    // so saving does not write the host name into the file.
    nameEdit->setPlaceholderText(QSysInfo::machineHostName());
    nameEdit->setToolTip("The name reports and the run history give this station; empty: the "
                         "host name.");
    top->addRow("Name:", nameEdit);
    layout->addLayout(top);

    auto* limits = new QGroupBox("Limits (empty: no limit)", this);
    limits->setObjectName("limitsGroup");
    auto* limitForm = new QFormLayout(limits);
    const QStringList keys = stationLimitKeys();
    for (int i = 0; i < 6; ++i) {
        // value() gives an empty text for an entry that is absent, which the form shows as "no
        // limit".
        auto* edit = new QLineEdit(texts.limits.value(i), limits);
        edit->setObjectName(LIMIT_ROWS[i].objectName);
        edit->setPlaceholderText("no limit");
        edit->setToolTip(QStringLiteral("[Limits] %1").arg(keys[i]));
        limitEdits[static_cast<std::size_t>(i)] = edit;
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* unit = new QLabel(LIMIT_ROWS[i].unit, limits);
        // One width for every unit, so the fields line up.
        unit->setFixedWidth(unit->fontMetrics().horizontalAdvance(QStringLiteral("Hz")) + 4);
        row->addWidget(unit);
        limitForm->addRow(QStringLiteral("%1:").arg(LIMIT_ROWS[i].caption), row);
    }
    layout->addWidget(limits);

    auto* safe = new QGroupBox("Safe state", this);
    safe->setObjectName("safeStateGroup");
    auto* safeLayout = new QVBoxLayout(safe);
    safeLayout->addWidget(
        new QLabel("Commands sent when a run is interrupted, one per line:", safe));
    safeStateEdit = new QPlainTextEdit(texts.safeStateLines, safe);
    safeStateEdit->setObjectName("safeStateEdit");
    // Tab moves on to the next widget; otherwise it would put a tab character into a command line.
    safeStateEdit->setTabChangesFocus(true);
    // Room for four lines plus 12 pixels for frame and margins: a line spacing of 16 gives 76.
    // Longer lists scroll.
    safeStateEdit->setFixedHeight(safeStateEdit->fontMetrics().lineSpacing() * 4 + 12);
    safeLayout->addWidget(safeStateEdit);
    guardCheck = new QCheckBox("Guard: send them if the program dies during a run", safe);
    guardCheck->setObjectName("guardCheck");
    guardCheck->setChecked(texts.guard);
    safeLayout->addWidget(guardCheck);
    onStopCheck = new QCheckBox("Send them on the test window's Stop as well", safe);
    onStopCheck->setObjectName("onStopCheck");
    onStopCheck->setChecked(texts.safeStateOnStop);
    safeLayout->addWidget(onStopCheck);
    layout->addWidget(safe);

    fileLabel = new QLabel(QStringLiteral("File: %1").arg(file_), this);
    fileLabel->setObjectName("fileLabel");
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLabel->setWordWrap(true);
    layout->addWidget(fileLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveButton = new QPushButton("Save", this);
    saveButton->setObjectName("saveButton");
    // Enter in one of the single-line fields presses Save; in the safe-state box it begins a new
    // line.
    saveButton->setDefault(true);
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(saveButton, &QPushButton::clicked, this, guarded([this] { saveClicked(); }));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void StationDialog::saveClicked() {
    StationTexts texts;
    for (int i = 0; i < 6; ++i)
        texts.limits[i] = limitEdits[static_cast<std::size_t>(i)]->text();
    texts.safeStateLines = safeStateEdit->toPlainText();
    texts.guard = guardCheck->isChecked();
    texts.safeStateOnStop = onStopCheck->isChecked();
    texts.name = nameEdit->text();
    // These three have no field in the dialog. Without the copy they would go to the check and the
    // file at their defaults, and the operator's entries would be lost.
    texts.remoteListen = kept_.remoteListen;
    texts.historyServer = kept_.historyServer;
    texts.historyKeyFile = kept_.historyKeyFile;
    // Work on a copy: the session's settings stay in force, unchanged, if the check below refuses
    // a value.
    StationSettings settings = session_.station;
    const QString fault = stationFromTexts(texts, settings);
    if (!fault.isEmpty()) {
        // The dialog stays open with the operator's input.
        tezReportError(QStringLiteral("Not saved: %1").arg(fault));
        return;
    }
    settings.file = file_;
    // A failed write raises, is shown by the guard, and the dialog stays.
    saveStationSettings(file_, settings);
    // In force as the program reads the file, by the same rules.
    QString error;
    // Reached only when the write did not raise, so the session never takes over settings that
    // could not be saved.
    session_.station = loadStationSettings(file_, &error);
    if (!error.isEmpty())
        tezReportError(QStringLiteral("Station file refused: %1").arg(error));
    accept();
}
