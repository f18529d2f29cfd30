/*
 * Checks the text layer under the remote interface, with neither socket nor backend. A table of
 * lines goes through parseRemoteLine(), which decides whether a line is for the source, for the
 * program itself, empty or wrong. The other tests cover how strings, numbers and errors are
 * written in SCPI form, and how the error queue behaves when empty and when it overflows.
 */
#include "remoterequest.h"
#include "scpierrorqueue.h"
#include "scpitext.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Kind = RemoteRequest::Kind;

// Which fields count depends on the kind: command and parameter are compared for Own lines only,
// the error code for Invalid ones only. In other rows they are filler.
struct ParseCase {
    const char* line;
    Kind kind;
    OwnCommand command;
    const char* parameter;
    int errorCode;
};

// A filler for rows whose command isn't compared. It is a real value, SystemError, so in a row of
// kind Own it would be checked as such.
const OwnCommand ANY = OwnCommand::SystemError;

// The rows show that the whole header decides: SYST:ERR? is the program's own, yet SYST:LOCK? goes
// to the source. Mnemonics match in their short or long form only, so TEZC:VALU? is undefined.
// Parameters come out normalised: quotes are removed, a doubled quote inside becomes one
// ('it''s.tst' gives it's.tst), and POLL 1 turns into ON.
const ParseCase PARSE_CASES[] = {
    // The source's own language, whatever its case, goes to the source.
    ParseCase{"SOUR:VOLTAC,230", Kind::SourceCommand, ANY, "", 0},
    ParseCase{"*idn?", Kind::SourceQuery, ANY, "", 0},
    ParseCase{"Sour:voltac?", Kind::SourceQuery, ANY, "", 0},
    ParseCase{"SYST:LOCK?", Kind::SourceQuery, ANY, "", 0},
    ParseCase{"OUTP,1", Kind::SourceCommand, ANY, "", 0},
    ParseCase{"   ", Kind::Empty, ANY, "", 0},
    // The program's own, in short and long form and any case.
    ParseCase{"SYST:ERR?", Kind::Own, OwnCommand::SystemError, "", 0},
    ParseCase{":system:error:next?", Kind::Own, OwnCommand::SystemError, "", 0},
    ParseCase{"SYST:ERR:COUN?", Kind::Own, OwnCommand::SystemErrorCount, "", 0},
    ParseCase{"*CLS", Kind::Own, OwnCommand::ClearStatus, "", 0},
    ParseCase{"*OPC?", Kind::Own, OwnCommand::OperationComplete, "", 0},
    ParseCase{"TEZC:VAL? U1", Kind::Own, OwnCommand::Value, "U1", 0},
    ParseCase{"tezcontrol:value? \"PF2\"", Kind::Own, OwnCommand::Value, "PF2", 0},
    ParseCase{"TEZC:VAL:CAT?", Kind::Own, OwnCommand::ValueCatalog, "", 0},
    ParseCase{"TEZC:AGE? status", Kind::Own, OwnCommand::Age, "status", 0},
    ParseCase{"TEZC:LINK?", Kind::Own, OwnCommand::Link, "", 0},
    ParseCase{"TEZC:LOCK", Kind::Own, OwnCommand::Lock, "", 0},
    ParseCase{"TEZC:LOCK?", Kind::Own, OwnCommand::LockQuery, "", 0},
    ParseCase{"TEZC:UNL", Kind::Own, OwnCommand::Unlock, "", 0},
    ParseCase{"TEZC:TEST:RUN \"burn in.tst\"", Kind::Own, OwnCommand::TestRun, "burn in.tst", 0},
    ParseCase{"TEZC:TEST:RUN 'it''s.tst'", Kind::Own, OwnCommand::TestRun, "it's.tst", 0},
    ParseCase{"TEZC:TEST:STAT?", Kind::Own, OwnCommand::TestStatus, "", 0},
    ParseCase{"TEZC:TEST:ABOR", Kind::Own, OwnCommand::TestAbort, "", 0},
    ParseCase{"TEZC:REC:STAR \"run.csv\"", Kind::Own, OwnCommand::RecordStart, "run.csv", 0},
    ParseCase{"TEZC:REC:STOP", Kind::Own, OwnCommand::RecordStop, "", 0},
    ParseCase{"TEZC:POLL OFF", Kind::Own, OwnCommand::Poll, "OFF", 0},
    ParseCase{"TEZC:POLL 1", Kind::Own, OwnCommand::Poll, "ON", 0},
    ParseCase{"TEZC:CLI?", Kind::Own, OwnCommand::ClientCount, "", 0},
    // Wrong lines of the program's subsystem never reach the source.
    ParseCase{"TEZC:NOPE", Kind::Invalid, ANY, "", ScpiCode::UNDEFINED_HEADER},
    ParseCase{"TEZC:VALU? U1", Kind::Invalid, ANY, "", ScpiCode::UNDEFINED_HEADER},
    ParseCase{"TEZC:VAL?", Kind::Invalid, ANY, "", ScpiCode::MISSING_PARAMETER},
    ParseCase{"TEZC:LINK? now", Kind::Invalid, ANY, "", ScpiCode::PARAMETER_NOT_ALLOWED},
    ParseCase{"TEZC:POLL MAYBE", Kind::Invalid, ANY, "", ScpiCode::ILLEGAL_PARAMETER},
    ParseCase{"TEZC:TEST:RUN \"open.tst", Kind::Invalid, ANY, "", ScpiCode::INVALID_STRING},
};

TEST(RemoteLineParse, SortsEachLineForTheSourceOrTheProgram) {
    for (const ParseCase& c : PARSE_CASES) {
        // All rows share one loop, so the trace adds the line under test to a failure message;
        // without it only the differing values would show.
        SCOPED_TRACE(c.line);
        const RemoteRequest request = parseRemoteLine(c.line);
        EXPECT_EQ(request.kind, c.kind);
        if (c.kind == Kind::Own) {
            EXPECT_EQ(request.command, c.command);
            EXPECT_EQ(request.parameter, QString::fromUtf8(c.parameter));
        }
        if (c.kind == Kind::Invalid) {
            EXPECT_EQ(request.errorCode, c.errorCode);
        }
    }
}

TEST(ScpiText, StringsNumbersAndErrorsInScpiForm) {
    // A quote inside the text is doubled and the whole is put in quotes, so say "hi" becomes "say
    // ""hi""".
    EXPECT_EQ(scpiString(QStringLiteral("say \"hi\"")), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(scpiNumber(230.5), "230.5");
    EXPECT_EQ(scpiNumber(0.0125), "0.0125");
    // Not-a-number and infinity are both sent as 9.91E+37, so a reader can't tell them apart but
    // always gets a number.
    EXPECT_EQ(scpiNumber(std::numeric_limits<double>::quiet_NaN()), "9.91E+37");
    EXPECT_EQ(scpiNumber(std::numeric_limits<double>::infinity()), "9.91E+37");
    // The degree sign is one byte on the socket, as on the source's wire.
    EXPECT_EQ(scpiString(QStringLiteral("30\u00b0")), "\"30\xb0\"");
}

TEST(ScpiErrorQueue, OldestFirstAndOverflowMarked) {
    ScpiErrorQueue queue;
    // Popping an empty queue is allowed and gives the "No error" entry, which is what lets a
    // script read until it sees code 0.
    EXPECT_EQ(scpiErrorAnswer(queue.pop()), "0,\"No error\"");
    for (int i = 0; i < 30; ++i)
        queue.push(ScpiCode::UNDEFINED_HEADER, QStringLiteral("line %1").arg(i));
    ASSERT_EQ(queue.size(), ScpiErrorQueue::CAPACITY);
    EXPECT_EQ(scpiErrorAnswer(queue.pop()), "-113,\"Undefined header;line 0\"");
    for (std::size_t i = 1; i < ScpiErrorQueue::CAPACITY - 1; ++i)
        queue.pop();
    // The last place holds the overflow mark instead of a pushed line, so a reader learns that
    // errors were lost. The next pop finds the queue empty.
    EXPECT_EQ(queue.pop().code, ScpiCode::QUEUE_OVERFLOW);
    EXPECT_EQ(queue.pop().code, ScpiCode::NO_ERROR);
}

} // namespace
