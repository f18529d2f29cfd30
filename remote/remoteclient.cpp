/*
 * Runs one client's lines: each is parsed and becomes a source command, a source query or a
 * request the program answers itself. Source lines are asynchronous: they set busy_, go to the
 * backend and end in finish(), whose ready() tells the owner to pass the next line. Own requests
 * finish inside handleLine() and leave busy_ alone. handleLine() does not check busy_, so the
 * caller must do so to keep answers in order. Failures go into this client's error queue.
 */
#include "remoteclient.h"

#include "cp1252.h"
#include "remotelock.h"
#include "remoterequest.h"
#include "scpitext.h"

namespace {

// STATE,"detail": the form of every state query's answer.
QByteArray stateAnswer(const QString& state, const QString& detail) {
    // The state is a bare keyword, while the detail is free text such as a path or a reason and so
    // goes through scpiString().
    return state.toLatin1() + ',' + scpiString(detail);
}

} // namespace

RemoteClient::RemoteClient(int id, RemoteBackend& backend, RemoteLock& lock,
                           std::function<int()> clientCount, QObject* parent)
    : QObject(parent), id_(id), name_(QStringLiteral("remote %1").arg(id)), backend_(backend),
      lock_(lock), clientCount_(std::move(clientCount)) {}

RemoteClient::~RemoteClient() {
    leave();
}

// May run twice, from the owner and again from the destructor: release() does nothing for a client
// that is not the holder, and holdsPolling_ is false after the first call. name_ must be the name
// given to holdPolling(), as the backend knows the holder by it.
void RemoteClient::leave() {
    lock_.release(id_);
    if (holdsPolling_)
        backend_.resumePolling(name_);
    holdsPolling_ = false;
}

void RemoteClient::handleLine(const LineFramer::Line& line) {
    // The framer kept no text of such a line, so there is nothing to parse. The limit in the
    // messages is the framer's default and holds for a framer built with that default.
    if (line.overlong) {
        emit traffic(QStringLiteral("(a line longer than %1 bytes, thrown away)")
                         .arg(LineFramer::DEFAULT_MAX_LINE),
                     true);
        errors_.push(ScpiCode::TOO_MUCH_DATA, QStringLiteral("a line longer than %1 bytes, not run")
                                                  .arg(LineFramer::DEFAULT_MAX_LINE));
        return;
    }
    const RemoteRequest request = parseRemoteLine(line.text);
    // Leaves before traffic(), so a blank line gives no terminal entry, no error and no answer.
    if (request.kind == RemoteRequest::Kind::Empty)
        return;
    emit traffic(fromCp1252(line.text), true);
    switch (request.kind) {
    case RemoteRequest::Kind::Empty:
        break;
    case RemoteRequest::Kind::Invalid:
        errors_.push(request.errorCode, request.error);
        // A query that cannot be parsed still gets an empty line; otherwise the script would take
        // the next answer for this one.
        if (request.query)
            answer({});
        break;
    case RemoteRequest::Kind::SourceCommand:
        sendCommand(request);
        break;
    case RemoteRequest::Kind::SourceQuery:
        sendQuery(request);
        break;
    case RemoteRequest::Kind::Own:
        handleOwn(request);
        break;
    }
}

// The test run is checked first, so it refuses even the client that holds the lock, and it is the
// error reported when both reasons apply.
bool RemoteClient::refuseCommand(const QString& what) {
    if (backend_.testRunning()) {
        errors_.push(ScpiCode::EXECUTION_ERROR,
                     QStringLiteral("a test run owns the source: %1 not sent").arg(what));
        return true;
    }
    if (lock_.heldByOther(id_)) {
        errors_.push(
            ScpiCode::COMMAND_PROTECTED,
            QStringLiteral("%1 holds the lock: %2 not sent").arg(lock_.holderName(), what));
        return true;
    }
    return false;
}

void RemoteClient::sendCommand(const RemoteRequest& request) {
    // A refused command leaves busy_ false and emits no ready(); the caller can go straight on to
    // the next line.
    if (refuseCommand(fromCp1252(request.line.trimmed())))
        return;
    busy_ = true;
    // Passing this as the context lets the callback capture it: the backend drops the callback
    // once the client is destroyed.
    backend_.sendCommand(name_, request.line + '\n', this,
                         [this](const RemoteBackend::Confirmation& confirmation) {
                             using Outcome = RemoteBackend::Confirmation::Outcome;
                             // A command that was sent leaves no trace here. Errors are queued
                             // before finish(), so a SYST:ERR? on the next line already finds
                             // them.
                             if (confirmation.outcome == Outcome::Refused)
                                 errors_.push(ScpiCode::SETTINGS_CONFLICT, confirmation.reason);
                             else if (confirmation.outcome == Outcome::Lost)
                                 errors_.push(ScpiCode::HARDWARE_ERROR, confirmation.reason);
                             finish();
                         });
}

// Does not call refuseCommand(): neither a test run nor another client's lock stops a query here.
void RemoteClient::sendQuery(const RemoteRequest& request) {
    busy_ = true;
    backend_.sendQuery(name_, request.line + '\n', this, [this](const RemoteBackend::Answer& a) {
        using Outcome = RemoteBackend::Answer::Outcome;
        switch (a.outcome) {
        case Outcome::Answered:
            break;
        case Outcome::TimedOut:
            errors_.push(ScpiCode::TIME_OUT);
            break;
        case Outcome::Lost:
            errors_.push(ScpiCode::HARDWARE_ERROR, a.reason);
            break;
        case Outcome::Refused:
            errors_.push(ScpiCode::SETTINGS_CONFLICT, a.reason);
            break;
        }
        // Every outcome but Answered sends an empty line. It goes out before finish(), since
        // ready() may let the next line's answer follow.
        answer(a.outcome == Outcome::Answered ? a.line : QByteArray());
        finish();
    });
}

void RemoteClient::handleOwn(const RemoteRequest& request) {
    const QString& parameter = request.parameter;
    // The backend returns an empty reason for success, so its result can be passed in unchecked.
    auto failed = [this](int code, const QString& why) {
        if (!why.isEmpty())
            errors_.push(code, why);
    };
    auto unknownName = [&] {
        errors_.push(ScpiCode::ILLEGAL_PARAMETER,
                     QStringLiteral("no quantity '%1' (TEZC:VAL:CAT? lists them)").arg(parameter));
        answer({});
    };
    switch (request.command) {
    case OwnCommand::SystemError:
        answer(scpiErrorAnswer(errors_.pop()));
        break;
    case OwnCommand::SystemErrorCount:
        answer(QByteArray::number(static_cast<qulonglong>(errors_.size())));
        break;
    case OwnCommand::ClearStatus:
        errors_.clear();
        break;
    case OwnCommand::OperationComplete:
        // Lines are handled in order, each once its command was confirmed.
        answer("1");
        break;
    case OwnCommand::Value:
        // An unknown name gives an error and an empty line; a known quantity without a fresh value
        // gives SCPI_NOT_A_NUMBER and no error.
        if (const auto reading = backend_.reading(parameter))
            answer(reading->value ? scpiNumber(*reading->value) : SCPI_NOT_A_NUMBER);
        else
            unknownName();
        break;
    case OwnCommand::Age:
        // Tests the age and not the value, so a quantity whose value has gone stale can still tell
        // how old it is.
        if (const auto reading = backend_.reading(parameter))
            answer(reading->ageSeconds ? scpiNumber(*reading->ageSeconds) : SCPI_NOT_A_NUMBER);
        else
            unknownName();
        break;
    case OwnCommand::ValueCatalog: {
        QByteArrayList names;
        for (const QString& name : backend_.readingNames())
            names << scpiString(name);
        answer(names.join(','));
        break;
    }
    case OwnCommand::Link: {
        const RemoteBackend::LinkState link = backend_.linkState();
        answer(stateAnswer(link.state, link.reason));
        break;
    }
    case OwnCommand::Lock:
        // Taking the lock again while holding it succeeds and changes nothing.
        if (!lock_.take(id_, name_))
            errors_.push(ScpiCode::COMMAND_PROTECTED,
                         QStringLiteral("%1 holds the lock").arg(lock_.holderName()));
        break;
    case OwnCommand::Unlock:
        // release() fails both for a free lock and for another's; holder() being 0 tells the two
        // apart for the message.
        if (!lock_.release(id_))
            errors_.push(ScpiCode::EXECUTION_ERROR,
                         lock_.holder() == 0
                             ? QStringLiteral("the lock is free")
                             : QStringLiteral("%1 holds the lock").arg(lock_.holderName()));
        break;
    case OwnCommand::LockQuery:
        answer(lock_.holder() == 0     ? stateAnswer(QStringLiteral("FREE"), {})
               : lock_.holder() == id_ ? stateAnswer(QStringLiteral("MINE"), name_)
                                       : stateAnswer(QStringLiteral("HELD"), lock_.holderName()));
        break;
    case OwnCommand::TestRun:
        // With the lock held by another client, refuseCommand() is sure to refuse and is called
        // for the error it queues.
        if (!lock_.heldByOther(id_))
            failed(ScpiCode::EXECUTION_ERROR, backend_.startTest(parameter, name_));
        else
            refuseCommand(QStringLiteral("TEZC:TEST:RUN"));
        break;
    case OwnCommand::TestAbort:
        if (!lock_.heldByOther(id_))
            failed(ScpiCode::EXECUTION_ERROR, backend_.abortTest(name_));
        else
            refuseCommand(QStringLiteral("TEZC:TEST:ABOR"));
        break;
    case OwnCommand::TestStatus: {
        const RemoteBackend::TestState test = backend_.testState();
        answer(stateAnswer(test.state, test.reportPath));
        break;
    }
    case OwnCommand::RecordStart:
        // Recording is not subject to the lock: a client may start or stop it while another holds
        // the lock.
        failed(ScpiCode::EXECUTION_ERROR, backend_.startRecording(parameter, name_));
        break;
    case OwnCommand::RecordStop:
        failed(ScpiCode::EXECUTION_ERROR, backend_.stopRecording(name_));
        break;
    case OwnCommand::RecordStatus: {
        const RemoteBackend::RecordingState recording = backend_.recordingState();
        answer(stateAnswer(recording.on ? QStringLiteral("ON") : QStringLiteral("OFF"),
                           recording.file));
        break;
    }
    case OwnCommand::Poll:
        if (lock_.heldByOther(id_)) {
            errors_.push(
                ScpiCode::COMMAND_PROTECTED,
                QStringLiteral("%1 holds the lock: TEZC:POLL not run").arg(lock_.holderName()));
        } else if (parameter == QLatin1String("OFF")) {
            const QString why = backend_.holdPolling(name_);
            // A failed hold must not clear an earlier one, because leave() resumes polling by this
            // flag: true with a non-empty reason stays true.
            holdsPolling_ = holdsPolling_ || why.isEmpty();
            failed(ScpiCode::EXECUTION_ERROR, why);
        } else {
            const QString why = backend_.resumePolling(name_);
            // Cleared when the resume worked; after a failure the flag stays, so leave() tries
            // again.
            holdsPolling_ = holdsPolling_ && !why.isEmpty();
            failed(ScpiCode::EXECUTION_ERROR, why);
        }
        break;
    case OwnCommand::PollQuery: {
        // No holder means the polling runs, so the answer is ON with an empty detail; otherwise it
        // is OFF with the holder's name.
        const QString holder = backend_.pollingHolder();
        answer(
            stateAnswer(holder.isEmpty() ? QStringLiteral("ON") : QStringLiteral("OFF"), holder));
        break;
    }
    case OwnCommand::ClientCount:
        answer(QByteArray::number(clientCount_()));
        break;
    }
}

void RemoteClient::answer(const QByteArray& line) {
    emit traffic(fromCp1252(line), false);
    emit reply(line);
}

void RemoteClient::finish() {
    // Must come before ready(): a slot that runs at once and checks busy() would otherwise stop,
    // with no later signal to restart it.
    busy_ = false;
    emit ready();
}
