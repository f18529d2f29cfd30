// Files written and read where others may have planted something: a saved
// file kept as a symbolic link, set-id bits on a link's target, FIFOs and
// folders in place of files, links in a shared folder, and CSV cells a
// spreadsheet would run as formulas.
#include "atomicfile.h"
#include "csvcell.h"
#include "csvrecorder.h"
#include "textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

mode_t modeOf(const QString& path) {
    struct stat entry {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0);
    return entry.st_mode;
}

// The rights a new file gets under the current umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class FileSafety : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(FileSafety, AtomicSaveGoesThroughALinkChainAndKeepsTheLinks) {
    QDir(dir.path()).mkdir("shared");
    writeFile(path("shared/TEZCON.cfg"), "old");
    ASSERT_TRUE(QFile::link("shared/TEZCON.cfg", path("middle")));
    ASSERT_TRUE(QFile::link("middle", path("TEZCON.cfg")));
    writeFileAtomically(path("TEZCON.cfg"), "new");
    EXPECT_TRUE(S_ISLNK(modeOf(path("TEZCON.cfg"))));
    EXPECT_TRUE(S_ISLNK(modeOf(path("middle"))));
    EXPECT_EQ(readAll(path("shared/TEZCON.cfg")), "new");

    // A link whose target is not there yet creates the target, as editors do.
    ASSERT_TRUE(QFile::link("shared/new.tst", path("new.tst")));
    writeFileAtomically(path("new.tst"), "created");
    EXPECT_TRUE(S_ISLNK(modeOf(path("new.tst"))));
    EXPECT_EQ(readAll(path("shared/new.tst")), "created");

    ASSERT_TRUE(QFile::link("loop", path("loop")));
    EXPECT_THROW(writeFileAtomically(path("loop"), "x"), FileError);
}

TEST_F(FileSafety, AtomicSaveTakesOnlyTheRightsOfTheUsersOwnFile) {
    const QString target = path("target.rpt");
    writeFile(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 04777), 0);
    ASSERT_TRUE(QFile::link("target.rpt", path("report.rpt")));
    writeFileAtomically(path("report.rpt"), "new");
    EXPECT_EQ(modeOf(target) & 07777, 0777u) << "no set-id bit passes on";

    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    writeFileAtomically(target, "again");
    EXPECT_EQ(modeOf(target) & 07777, 0640u) << "a file's own rights are kept";

    // Someone else's file: only root can make one here.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        writeFileAtomically(target, "mine");
        EXPECT_EQ(modeOf(target) & 07777, newFileMode());
    }
}

// Every writer and reader meets a FIFO and a folder where a file belongs;
// none replaces it, none hangs on the FIFO, each says why.
TEST_F(FileSafety, SpecialFilesAreRefusedWithoutHanging) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");
    const struct {
        const char* name;
        std::function<void(const QString&)> use;
    } users[] = {
        {"atomic save", [](const QString& p) { writeFileAtomically(p, "x"); }},
        {"reader", [](const QString& p) { readFileBytes(p); }},
        {"new file", [](const QString& p) { writeNewFile(p, "x"); }},
        {"recorder",
         [](const QString& p) {
             CsvRecorder recorder;
             if (!recorder.start(p, 1, QDateTime::currentDateTime()))
                 throw FileError(recorder.error().toStdString());
         }},
    };
    for (const auto& user : users)
        for (const char* special : {"fifo", "folder"}) {
            try {
                user.use(path(special));
                ADD_FAILURE() << user.name << " used the " << special;
            } catch (const FileError& e) {
                EXPECT_TRUE(QString(e.what()).contains("not a regular file"))
                    << user.name << ", " << special << ": " << e.what();
            }
            EXPECT_FALSE(S_ISREG(modeOf(path(special))))
                << user.name << " replaced the " << special;
        }
}

TEST_F(FileSafety, NewFilesAreNotWrittenThroughAPlantedLink) {
    writeFile(path("notes.txt"), "notes");
    ASSERT_TRUE(QFile::link("notes.txt", path("run1.csv")));

    CsvRecorder recorder;
    EXPECT_FALSE(recorder.start(path("run1.csv"), 1, QDateTime::currentDateTime()));
    EXPECT_TRUE(recorder.error().contains("symbolic link")) << qPrintable(recorder.error());
    EXPECT_THROW(writeNewFile(path("run1.csv"), "time,elapsed_s\n"), FileError);
    EXPECT_EQ(readAll(path("notes.txt")), "notes");

    // A regular file is emptied and written as before.
    writeFile(path("run2.csv"), "a much longer earlier content");
    writeNewFile(path("run2.csv"), "short");
    EXPECT_EQ(readAll(path("run2.csv")), "short");
}

// In a folder others can write, a saved file's link is followed only when it
// is the user's or the folder owner's, as the kernel's protected-symlinks
// rule has it: another user's "unit.xml -> ~victim/.bashrc" writes nothing.
// Entries of other users: only root can make them (CI runs as root).
TEST_F(FileSafety, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    const uid_t me = ::geteuid();
    const uid_t other = 65534;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"own folder, own link", 0755, me, me, true},
        {"sticky shared folder, own link", 01777, me, me, true},
        {"own folder, other's link", 0755, me, other, true},
        {"sticky shared folder of another, own link", 01777, other, me, true},
        {"sticky shared folder, folder owner's link", 01777, other, other, true},
        {"sticky shared folder, other's link", 01777, me, other, false},
        {"group-writable folder, other's link", 0775, me, other, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (me != 0 && (testCase.folderOwner != me || testCase.linkOwner != me))
            continue;
        QTemporaryDir home;
        const QString victim = home.filePath(".bashrc");
        writeFile(victim, "PATH=/usr/bin\n");
        QDir(dir.path()).mkdir("shared");
        const QString shared = path("shared");
        const QString planted = path("shared/unit.xml");
        ASSERT_TRUE(QFile::link(victim, planted));
        ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), testCase.linkOwner, -1), 0);
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), testCase.folderOwner, -1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), testCase.folderMode), 0);
        if (testCase.followed) {
            writeFileAtomically(planted, "<testsuite/>");
            EXPECT_EQ(readAll(victim), "<testsuite/>");
        } else {
            try {
                writeFileAtomically(planted, "<testsuite/>");
                ADD_FAILURE() << "written through";
            } catch (const FileError& e) {
                EXPECT_TRUE(QString(e.what()).contains("symbolic link of another user"))
                    << e.what();
            }
            EXPECT_EQ(readAll(victim), "PATH=/usr/bin\n");
        }
        EXPECT_TRUE(S_ISLNK(modeOf(planted)));
        QFile::remove(planted);
        QDir(shared).removeRecursively();
    }
}

TEST(CsvField, CellsASpreadsheetWouldRunAsFormulasAreNeutralised) {
    const struct {
        const char* cell;
        const char* field;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"+A1", "'+A1"},
        {"-A1*2", "'-A1*2"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"\t=1", "\"'\t=1\""},
        {"\r=1", "\"'\r=1\""},
        {"-5", "-5"},
        {"+3.5", "+3.5"},
        {"-1.5e3", "-1.5e3"},
        {"Output voltage", "\"Output voltage\""},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(csvField(QString::fromLatin1(testCase.cell)), QString::fromLatin1(testCase.field))
            << testCase.cell;
}

} // namespace
