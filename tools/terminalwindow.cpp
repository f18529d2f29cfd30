#include "terminalwindow.h"

#include "atomicfile.h"
#include "cp1252.h"
#include "guard.h"
#include "link.h"
#include "radiogroup.h"
#include "session.h"
#include "sourcecontroller.h"
#include "sourcegate.h"
#include "textfile.h"
#include "windowplace.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps the table's order, so that a radio button's item index is also the row index
// applySelection expects.
template <std::size_t N, class Item> QStringList captions(const std::array<Item, N>& table) {
    QStringList list;
    for (const Item& item : table)
        list << QString::fromLatin1(item.caption);
    return list;
}

// In table order too, for the same reason: the combo box index is the row in MODEL_TABLE.
QStringList modelNames() {
    QStringList list;
    for (const ModelRating& m : MODEL_TABLE)
        list << QString::fromLatin1(m.name);
    return list;
}

QPushButton* makeButton(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

RadioGroup* makeRadioGroup(const char* name, const char* caption, const QStringList& items,
                           QWidget* parent) {
    auto* g = new RadioGroup(caption, items, parent);
    g->setObjectName(name);
    return g;
}

} // namespace

TerminalWindow::TerminalWindow(SourceController& controller, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), controller_(controller),
      session_(controller.session()) {
    setObjectName("terminalWindow");
    setWindowTitle("Tool");
    resize(495, 617);

    logFlushTimer_ = new QTimer(this);
    logFlushTimer_->setSingleShot(true);
    logFlushTimer_->setInterval(LOG_FLUSH_MS);
    connect(logFlushTimer_, &QTimer::timeout, this, guarded([this] { flushLog(); }));
    logMemo = new TranscriptView(transcript_, this);
    logMemo->setObjectName("logMemo");
    commandEdit = new QLineEdit("*idn?", this);
    commandEdit->setObjectName("commandEdit");
    sendCommandButton = makeButton("sendCommandButton", "Send Comand", this);
    closeButton = makeButton("closeButton", "Close", this);
    saveLogButton = makeButton("SaveLogButton", "Save Log", this);
    modelCombo = new QComboBox(this);
    modelCombo->setObjectName("modelCombo");
    modelCombo->addItems(modelNames());
    voltageOptionGroup =
        makeRadioGroup("voltageOptionGroup", "Voltage", captions(VOLTAGE_OPTIONS), this);
    frequencyOptionGroup =
        makeRadioGroup("frequencyOptionGroup", "Frequency", captions(FREQUENCY_OPTIONS), this);
    hardwareOptionGroup =
        makeRadioGroup("hardwareOptionGroup", "Option", captions(HARDWARE_OPTIONS), this);
    sendConfigButton = makeButton("sendConfigButton", "Send Config", this);
    gpibLogLabel = new QLabel("GPIB Logs:", this);
    gpibLogLabel->setObjectName("gpibLogLabel");
    gpibLogLabel->hide();
    errBox = new QListWidget(this);
    errBox->setObjectName("errBox");
    errBox->hide();
    configTimer = new QTimer(this);
    configTimer->setObjectName("configTimer");
    configTimer->setInterval(1200);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logMemo, 1);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(commandEdit, 1);
    sendRow->addWidget(sendCommandButton);
    layout->addLayout(sendRow);
    layout->addWidget(modelCombo);
    auto* groups = new QHBoxLayout;
    groups->addWidget(voltageOptionGroup);
    groups->addWidget(frequencyOptionGroup);
    groups->addWidget(hardwareOptionGroup);
    layout->addLayout(groups);
    layout->addWidget(sendConfigButton);
    layout->addWidget(gpibLogLabel);
    layout->addWidget(errBox);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(saveLogButton);
    bottomRow->addStretch(1);
    bottomRow->addWidget(closeButton);
    layout->addLayout(bottomRow);

    connect(closeButton, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
    connect(sendCommandButton, &QPushButton::clicked, this,
            guarded([this] { sendCommandClicked(); }));
    connect(sendConfigButton, &QPushButton::clicked, this,
            guarded([this] { sendConfigClicked(); }));
    connect(saveLogButton, &QPushButton::clicked, this, guarded([this] { saveLogClicked(); }));
    connect(configTimer, &QTimer::timeout, this, guarded([this] { configTick(); }));
    connect(&session_, &Session::diagnostic, this,
            [this](const QString& line) { addDiagnostic(line); });
    resetForm();
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::resetForm() {
    clearLog();
    errBox->clear();
    modelCombo->setCurrentIndex(0);
    for (RadioGroup* g : {voltageOptionGroup, frequencyOptionGroup, hardwareOptionGroup})
        g->setItemIndex(0);
    // Back to the default texts, not those of the first items: the power is 400 here, and becomes
    // the first model's 500 when Send Config applies the selection.
    values = ConfigValues();
    buildConfigCommands(configCommands, values, modelCombo->itemText(0));
}

void TerminalWindow::addDiagnostic(const QString& line) {
    errBox->addItem(line);
    // takeItem hands over ownership of the item, so it has to be deleted here.
    while (errBox->count() > ERR_BOX_MAX_LINES)
        delete errBox->takeItem(0);
}

void TerminalWindow::showEvent(QShowEvent* event) {
    // Centred once, unless its remembered place was restored; after that the
    // window stays where the operator puts it.
    if (!placed_ && !testAttribute(Qt::WA_Moved)) {
        centerOnMainWindow(this);
        placed_ = true;
    }
    flushLog();
    QDialog::showEvent(event);
}

void TerminalWindow::closeClicked() {
    hide();
}

void TerminalWindow::logLine(const QString& text) {
    transcript_.append(text);
    if (isVisible() && !logFlushTimer_->isActive())
        logFlushTimer_->start();
}

void TerminalWindow::flushLog() {
    logMemo->sync();
}

QString TerminalWindow::logText() {
    return transcript_.text();
}

void TerminalWindow::clearLog() {
    transcript_.clear();
    logMemo->reset();
}

void TerminalWindow::sendCommandClicked() {
    const QString command = commandEdit->text();
    Link& link = session_.command();
    // What the gate to the source would refuse is not sent; the log says
    // why. The gate judges the line again when it goes.
    const QByteArray line = toCp1252(command + "\n");
    if (const QString why = session_.gate().refusal(line); !why.isEmpty()) {
        logLine(why);
        return;
    }
    // A link that cannot take the line: the line is only logged.
    if (!link.isOpen()) {
        logLine(command);
        return;
    }
    if (link.readsBack()) {
        // Queued behind the calls before it; the answer is logged first,
        // then the command, once the write and read have come back (an
        // empty line when nothing was read).
        controller_.submitQuery(line, QStringLiteral("terminal"), this,
                                [this, command](const LinkAnswer& answer) {
                                    logLine(fromCp1252(answer.line));
                                    logLine(command);
                                });
        return;
    }
    logLine(command);
    if (command.trimmed().endsWith(QLatin1Char('?'))) {
        // Paced and matched as any query: its answer comes here, never into
        // a field of the panel.
        controller_.submitQuery(
            line, QStringLiteral("terminal"), this,
            [this, command](const LinkAnswer& answer) {
                if (answer.answered())
                    logLine("> " + fromCp1252(answer.line).trimmed());
                else if (answer.outcome == LinkAnswer::Outcome::Refused)
                    logLine(answer.reason);
                else
                    logLine("# " + command + ": no answer");
            },
            QUERY_TIMEOUT_MS);
        return;
    }
    controller_.submitCommand(line, QStringLiteral("terminal"), this,
                              [this, command](const CommandResult& result) {
                                  if (!result.sent())
                                      logLine("# " + command + " not sent: " + result.reason);
                              });
}

void TerminalWindow::sendConfigClicked() {
    // The choices are read once, here; changing them during a download does not alter the commands
    // already built.
    applySelection(values, {modelCombo->currentIndex(), voltageOptionGroup->itemIndex(),
                            frequencyOptionGroup->itemIndex(), hardwareOptionGroup->itemIndex()});
    buildConfigCommands(configCommands, values, modelCombo->currentText());
    // buildConfigCommands stops at the entry before this one.
    configCommands[CONFIG_IDN_ENTRY] = QStringLiteral("*idn?\n");
    configLast = CONFIG_SEND_LAST;
    // Nothing sent yet: the first tick raises this to 1, the first entry. A click during a
    // download therefore starts it over.
    configSent = 0;
    configTimer->start();
}

void TerminalWindow::configTick() {
    // A tick with nothing left to send (the timer started by hand) ends it.
    if (configSent < 0 || configSent >= configLast || configLast >= CONFIG_LIST_SIZE) {
        configTimer->stop();
        return;
    }
    ++configSent;
    const QString& command = configCommands[static_cast<std::size_t>(configSent)];
    // Only over the serial port, whatever the link to the source.
    Link& serial = session_.serial();
    if (serial.isOpen()) {
        try {
            serial.send(toCp1252(command));
        } catch (const GateRefusal& refusal) {
            // The rest of the model's settings would go without this one.
            configTimer->stop();
            logLine(refusal.message());
            return;
        }
    }
    logLine(command);
    if (configSent == configLast) {
        configTimer->stop();
        logLine(QStringLiteral("Transfer done!"));
    }
}

void TerminalWindow::saveLogClicked() {
    const QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Log"), QString(),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    // The name is empty when the dialog was cancelled; nothing is written then.
    if (!fileName.isEmpty())
        saveLog(withDefaultSuffix(fileName, QStringLiteral("txt")));
}

void TerminalWindow::saveLog(const QString& fileName) {
    QString text = logText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The view's text has no line end after its last line, so one is added: two lines a and b
    // become a CR LF b CR LF. An empty log stays an empty file.
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    writeFileAtomically(fileName, toCp1252(text));
}
