/*
 * Turns table rows into the byte commands of a download and checks them without a window, timer or
 * port. Command words become code numbers, arguments become lines that start with "SEQ:", and two
 * tick functions advance row and step counters owned by the caller. The tests call those ticks by
 * hand, so they check the changed counters as well as the results.
 */
#include "seqdownload.h"
#include "seqfile.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The lookup is exact: a different case or a trailing blank misses, and the text then goes out
// unchanged.
TEST(SequenceDownload, CommandWordsMapToTheirCodesOthersGoOutAsTheyStand) {
    EXPECT_EQ(sequenceCommandCode("FREQ"), "1");
    EXPECT_EQ(sequenceCommandCode("UAC"), "4");
    EXPECT_EQ(sequenceCommandCode("RUDC3"), "21");
    EXPECT_EQ(sequenceCommandCode("RPHAS3"), "35");
    EXPECT_EQ(sequenceCommandCode("END"), "255");
    EXPECT_EQ(sequenceCommandCode(""), "");
    EXPECT_EQ(sequenceCommandCode("uac"), "uac");
    EXPECT_EQ(sequenceCommandCode("UAC "), "UAC ");
    EXPECT_EQ(sequenceCommandCode("17"), "17");

    // Every word of the pick list but the empty one has its own code.
    QSet<QString> codes;
    for (const QString& word : sequencePickList()) {
        if (word.isEmpty())
            continue;
        const QString code = sequenceCommandCode(word);
        EXPECT_NE(code, word);
        EXPECT_FALSE(codes.contains(code)) << code.toStdString();
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 31);
    EXPECT_EQ(sequencePickList().size(), 32);
    EXPECT_EQ(sequencePickList()[7], "");
}

TEST(SequenceDownload, CommandsCarryTheirArgumentAsWindows1252) {
    EXPECT_EQ(sequenceCommand("SEQ:GO,", "3"), "SEQ:GO,3\n");
    EXPECT_EQ(sequenceCommand("SEQ:CNT,", ""), "SEQ:CNT,\n");
    // The degree sign must be one byte here; UTF-8 would send two.
    EXPECT_EQ(sequenceCommand("SEQ:VAL1,", QString::fromUtf8("1\u00b0")), "SEQ:VAL1,1\xb0\n");
    EXPECT_EQ(sequenceStopCommand(true), "SEQ:STOP,\n");
    EXPECT_EQ(sequenceStopCommand(false), "SEQ:STOP\n");
}

TEST(SequenceDownload, RowClockStartsRowsUpToFiftyThenSendsTheCount) {
    // The stale step 3 shows that starting a row resets the step to 0.
    std::int32_t row = 0, step = 3;
    EXPECT_EQ(sequenceRowTick(row, step), RowTickAction::StartRow);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(step, 0);
    row = 49;
    EXPECT_EQ(sequenceRowTick(row, step), RowTickAction::StartRow);
    EXPECT_EQ(sequenceRowTick(row, step), RowTickAction::SendCount);
    EXPECT_EQ(row, 51);
    // Row 51 marks the count as sent, so a further tick cannot send it twice.
    EXPECT_EQ(sequenceRowTick(row, step), RowTickAction::None);
}

TEST(SequenceDownload, CommandClockSendsTheRowInOrderAndStopsAfterTheCode) {
    CellTable table(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    fillSequenceDefaults(table);
    const QStringList cells = {" 2", "00.00.01,5", "RUAC1", " 230 ", "60", ""};
    for (std::int32_t col = 0; col < SEQ_COL_COUNT; ++col)
        table.setCells(col, 2, cells[col]);

    std::int32_t row = 2, step = 0;
    QList<QByteArray> sent;
    CommandTick tick;
    do {
        tick = sequenceCommandTick(row, step, table);
        sent.append(tick.command);
    } while (!tick.rowDone);
    // Column 4 goes out as VAL3, ahead of columns 3 and 5; the command code comes last.
    EXPECT_EQ(sent, QList<QByteArray>({"SEQ:TIME,00.00.01,5\n", "SEQ:VAL3,60\n", "SEQ:VAL1, 230 \n",
                                       "SEQ:VAL2,\n", "SEQ:SET,13\n"}));
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(sequenceCommandTick(row, step, table).command.isEmpty()); // step = 6

    row = 1;
    step = 4;
    EXPECT_EQ(sequenceCommandTick(row, step, table).command, "SEQ:SET,255\n"); // "END" in row 1
    // Row 50 makes the next row tick reach 51 and send the count.
    EXPECT_EQ(row, 50);
    row = 1;
    step = 4;
    table.setCells(2, 1, "UAC");
    EXPECT_EQ(sequenceCommandTick(row, step, table).command, "SEQ:NEW,4\n");
    EXPECT_EQ(row, 1);
}

} // namespace
