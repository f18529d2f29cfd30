#include "seqdownload.h"
#include "seqfile.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(SequenceDownload, CommandWordsMapToTheirCodesOthersGoOutAsTheyStand) {
    EXPECT_EQ(SequenceCommandCode("FREQ"), "1");
    EXPECT_EQ(SequenceCommandCode("UAC"), "4");
    EXPECT_EQ(SequenceCommandCode("RUDC3"), "21");
    EXPECT_EQ(SequenceCommandCode("RPHAS3"), "35");
    EXPECT_EQ(SequenceCommandCode("END"), "255");
    EXPECT_EQ(SequenceCommandCode(""), "");
    EXPECT_EQ(SequenceCommandCode("uac"), "uac");
    EXPECT_EQ(SequenceCommandCode("UAC "), "UAC ");
    EXPECT_EQ(SequenceCommandCode("17"), "17");

    // Every word of the pick list but the empty one has its own code.
    QSet<QString> Codes;
    for (const QString& Word : SequencePickList()) {
        if (Word.isEmpty())
            continue;
        const QString Code = SequenceCommandCode(Word);
        EXPECT_NE(Code, Word);
        EXPECT_FALSE(Codes.contains(Code)) << Code.toStdString();
        Codes.insert(Code);
    }
    EXPECT_EQ(Codes.size(), 31);
    EXPECT_EQ(SequencePickList().size(), 32);
    EXPECT_EQ(SequencePickList()[7], "");
}

TEST(SequenceDownload, CommandsCarryTheirArgumentAsWindows1252) {
    EXPECT_EQ(SequenceCommand("SEQ:GO,", "3"), "SEQ:GO,3\n");
    EXPECT_EQ(SequenceCommand("SEQ:CNT,", ""), "SEQ:CNT,\n");
    EXPECT_EQ(SequenceCommand("SEQ:VAL1,", QString::fromUtf8("1\u00b0")), "SEQ:VAL1,1\xb0\n");
    EXPECT_EQ(SequenceStopCommand(true), "SEQ:STOP,\n");
    EXPECT_EQ(SequenceStopCommand(false), "SEQ:STOP\n");
}

TEST(SequenceDownload, RowClockStartsRowsUpToFiftyThenSendsTheCount) {
    std::int32_t N = 0, N1 = 3;
    EXPECT_EQ(SequenceRowTick(N, N1), TRowTickAction::StartRow);
    EXPECT_EQ(N, 1);
    EXPECT_EQ(N1, 0);
    N = 49;
    EXPECT_EQ(SequenceRowTick(N, N1), TRowTickAction::StartRow);
    EXPECT_EQ(SequenceRowTick(N, N1), TRowTickAction::SendCount);
    EXPECT_EQ(N, 51);
    EXPECT_EQ(SequenceRowTick(N, N1), TRowTickAction::None);
}

TEST(SequenceDownload, CommandClockSendsTheRowInOrderAndStopsAfterTheCode) {
    TCellTable Table(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    FillSequenceDefaults(Table);
    const QStringList Row = {" 2", "00.00.01,5", "RUAC1", " 230 ", "60", ""};
    for (std::int32_t Col = 0; Col < SEQ_COL_COUNT; ++Col)
        Table.SetCells(Col, 2, Row[Col]);

    std::int32_t N = 2, N1 = 0;
    QList<QByteArray> Sent;
    TCommandTick Tick;
    do {
        Tick = SequenceCommandTick(N, N1, Table);
        Sent.append(Tick.Command);
    } while (!Tick.RowDone);
    EXPECT_EQ(Sent, QList<QByteArray>({"SEQ:TIME,00.00.01,5\n", "SEQ:VAL3,60\n", "SEQ:VAL1, 230 \n",
                                       "SEQ:VAL2,\n", "SEQ:SET,13\n"}));
    EXPECT_EQ(N, 2);
    EXPECT_TRUE(SequenceCommandTick(N, N1, Table).Command.isEmpty()); // N1 = 6

    N = 1;
    N1 = 4;
    EXPECT_EQ(SequenceCommandTick(N, N1, Table).Command, "SEQ:SET,255\n"); // "END" in row 1
    EXPECT_EQ(N, 50);
    N = 1;
    N1 = 4;
    Table.SetCells(2, 1, "UAC");
    EXPECT_EQ(SequenceCommandTick(N, N1, Table).Command, "SEQ:NEW,4\n");
    EXPECT_EQ(N, 1);
}

} // namespace
