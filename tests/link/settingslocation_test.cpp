// Where TEZCON.cfg is read and saved: the current folder's file when there
// is one, else the per-user file; saved where read; an unwritable folder
// gives one message and the per-user file.
#include "guard.h"
#include "settings.h"
#include "settingslocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// One row of the table: the first fields set up the folders, the environment and the change, the
// last three say what must come of it. The messages are counted over both saves of a run.
struct LocationCase {
    const char* name;
    bool fileInCurrentFolder;
    bool currentFolderWritable;
    // "absolute", "unset" or "relative".
    const char* xdgConfigHome;
    bool changeSettings;
    // Where the file is read from and where it is afterwards saved:
    // "current", "xdg" or "home" (~/.config).
    const char* readFrom;
    const char* savedTo;
    int messages;
};

// Runs each row in a temporary folder of its own. The current folder, HOME and the error reporter
// belong to the whole process, so SetUp() notes the old folder and HOME before changing them, and
// TearDown() puts them back.
class SettingsFileLocation : public ::testing::TestWithParam<LocationCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("current");
        QDir(root.path()).mkpath("home");
        previousDir = QDir::currentPath();
        previousHome = qgetenv("HOME");
        QDir::setCurrent(folder("current"));
        setenv("HOME", folder("home").toLocal8Bit().constData(), 1);
        setTezErrorReporter([this](const QString& m) { messages << m; });
    }
    void TearDown() override {
        // A row may have taken the write permission away; without it the files inside could not be
        // deleted with the temporary folder.
        QFile::setPermissions(folder("current"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The reporter holds a pointer to this fixture and must not outlive it.
        setTezErrorReporter({});
        QDir::setCurrent(previousDir);
        setenv("HOME", previousHome.constData(), 1);
    }

    QString folder(const QString& name) const { return root.filePath(name); }
    // Turns a word of the table into a path; whatever is neither "current" nor "xdg" means the
    // file under HOME.
    QString file(const QString& where) const {
        if (where == "current")
            return folder("current") + "/TEZCON.cfg";
        if (where == "xdg")
            return folder("xdg") + "/tez-control/TEZCON.cfg";
        return folder("home") + "/.config/tez-control/TEZCON.cfg";
    }

    QTemporaryDir root;
    QString previousDir;
    QByteArray previousHome;
    QStringList messages;
};

TEST_P(SettingsFileLocation, ReadsAndSavesWhereTheTableSays) {
    const LocationCase& c = GetParam();
    // Compared as std::string, because == on two char pointers would compare addresses. The
    // "unset" rows give the variable an empty value.
    const QString xdg = c.xdgConfigHome == std::string("absolute")   ? folder("xdg")
                        : c.xdgConfigHome == std::string("relative") ? QString("xdg")
                                                                     : QString();
    setenv("XDG_CONFIG_HOME", xdg.toLocal8Bit().constData(), 1);
    // Written before the folder loses its write permission. Port 7 differs from the default, so
    // reading it back proves that this file was used.
    if (c.fileInCurrentFolder) {
        ConnectionSettings saved;
        saved.port = "7";
        saveSettingsFile("TEZCON.cfg", saved);
    }
    if (!c.currentFolderWritable)
        QFile::setPermissions(folder("current"), QFile::ReadOwner | QFile::ExeOwner);

    ::SettingsLocation location;
    ConnectionSettings settings;
    EXPECT_EQ(location.locate(), file(c.readFrom));
    loadSettingsFile(location.file(), settings);
    if (c.changeSettings)
        settings.port = "9";
    // Root ignores folder permissions: the writer refuses the folder itself.
    const SettingsWriter write = [&](const QString& target, ConnectionSettings& written) {
        if (!c.currentFolderWritable && target.startsWith(folder("current")))
            throw std::runtime_error(
                ("Cannot write " + target + ": Permission denied").toStdString());
        saveSettingsFile(target, written);
    };
    // In the unwritable row with a change, the writer throws for the current folder, one message
    // is given and the XDG file is written. The second save must add no message, so the count
    // stays at 1.
    location.save(settings, write);
    location.save(settings, write); // a second end of the same run

    EXPECT_EQ(location.file(), file(c.savedTo));
    ConnectionSettings readBack;
    loadSettingsFile(file(c.savedTo), readBack);
    // The change wins over the file, and the file over the default: 9 if changed, else 7 if the
    // current folder had a file, else 2.
    EXPECT_EQ(readBack.port, c.changeSettings ? "9" : c.fileInCurrentFolder ? "7" : "2");
    // ASSERT, because messages[0] is read next and must exist.
    ASSERT_EQ(messages.size(), c.messages);
    if (c.messages > 0) {
        EXPECT_TRUE(messages[0].contains(file("current")));
        EXPECT_TRUE(messages[0].contains(file(c.savedTo)));
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFileLocation,
    ::testing::Values(
        LocationCase{"CurrentFolderHasOne", true, true, "absolute", true, "current", "current", 0},
        LocationCase{"NoneHereGoesToXdg", false, true, "absolute", false, "xdg", "xdg", 0},
        LocationCase{"NoneHereWithoutXdgGoesToHome", false, true, "unset", true, "home", "home", 0},
        LocationCase{"RelativeXdgCountsAsUnset", false, true, "relative", true, "home", "home", 0},
        LocationCase{"UnwritableHereSavesToXdgAndTellsOnce", true, false, "absolute", true,
                     "current", "xdg", 1},
        LocationCase{"UnwritableButUnchangedWritesNothing", true, false, "absolute", false,
                     "current", "current", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLocationFailure, NoWritableFileRaisesOncePerRun) {
    ::SettingsLocation location;
    // Already the per-user file, so there is no other place left to fall back to when the writer
    // refuses.
    location.setFile(userSettingsFile());
    ConnectionSettings settings;
    settings.port = "5";
    const SettingsWriter refuse = [](const QString& target, ConnectionSettings&) {
        throw std::runtime_error(
            ("Cannot write " + target + ": Read-only file system").toStdString());
    };
    try {
        location.save(settings, refuse);
        // Reached only when save() returns normally, which would hide the failure from the user.
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains(userSettingsFile()));
    }
    EXPECT_NO_THROW(location.save(settings, refuse));
    // A record that cannot be built is reported every time.
    settings.port = "COM5";
    // The writer's refusal was silent on the second save, so an exception here must come from the
    // port's text and not from writing.
    EXPECT_THROW(location.save(settings, refuse), std::runtime_error);
}

} // namespace

// A TEZCON.cfg planted in a shared folder must not redirect the connection.
TEST(SettingsLocationTrust, AFileOthersCouldHavePlantedIsPassedOverWithANote) {
    QTemporaryDir here;
    const QString file = here.filePath("TEZCON.cfg");
    const QByteArray name = QFile::encodeName(file);
    ConnectionSettings saved;
    saveSettingsFile(file, saved);
    // Set explicitly, so the result does not depend on the umask. Only the owner can write, and
    // the file is accepted without a note.
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    QString note;
    EXPECT_EQ(settingsFileFor(here.path(), &note), file);
    EXPECT_TRUE(note.isEmpty());

    ASSERT_EQ(::chmod(name.constData(), 0666), 0);
    EXPECT_EQ(settingsFileFor(here.path(), &note), userSettingsFile()) << "others can write it";
    EXPECT_TRUE(note.contains(file)) << qPrintable(note);
    // Back to the accepted mode, so that the next refusal can only be due to the owner.
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);

    // Files of someone else: only root can make them here.
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    // Otherwise the note from the writable file would satisfy the check below.
    note.clear();
    EXPECT_EQ(settingsFileFor(here.path(), &note), userSettingsFile()) << "someone else's file";
    EXPECT_TRUE(note.contains(file)) << qPrintable(note);
    ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
    // Someone else's link to a file of the user's: saving through it would
    // overwrite whatever file the link names.
    ASSERT_TRUE(QFile::rename(file, here.filePath("mine.cfg")));
    // The target is relative and is looked up in the link's own folder. Owned by the user, such a
    // link is accepted.
    ASSERT_TRUE(QFile::link("mine.cfg", file));
    EXPECT_EQ(settingsFileFor(here.path()), file);
    // lchown changes the link and not the file behind it. That file still belongs to the user, so
    // the refusal rests on the link's owner alone.
    ASSERT_EQ(::lchown(name.constData(), 65534, 65534), 0);
    EXPECT_EQ(settingsFileFor(here.path()), userSettingsFile());
}

// Trusted when it was read is not enough at the end of the run: a file
// swapped meanwhile for someone else's link (to a file of the user's) or for
// a file others can write is not written; the settings go to the per-user
// file with one message. Someone else's link: only root can make one.
TEST(SettingsLocationTrust, AFileSwappedAfterItWasReadIsNotWrittenAtTheEnd) {
    const struct {
        const char* name;
        bool link;   // a link to "victim", else a regular file
        uid_t owner; // of the new entry
        mode_t mode; // of the link's target or the file
    } cases[] = {
        {"someone else's link", true, 65534, 0644},
        {"a file others can write", false, ::geteuid(), 0666},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.owner != ::geteuid() && ::geteuid() != 0)
            continue;
        QTemporaryDir here;
        const QString file = here.filePath("TEZCON.cfg");
        const QString victim = here.filePath("victim");
        ConnectionSettings settings;
        saveSettingsFile(file, settings);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        ::SettingsLocation location;
        location.setFile(settingsFileFor(here.path()));
        ASSERT_EQ(location.file(), file);

        QFile::remove(file);
        {
            QFile planted(testCase.link ? victim : file);
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            planted.write("victim's own bytes");
        }
        const QByteArray entry = QFile::encodeName(testCase.link ? victim : file);
        ASSERT_EQ(::chmod(entry.constData(), testCase.mode), 0);
        if (testCase.link) {
            ASSERT_TRUE(QFile::link(victim, file));
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), testCase.owner, -1), 0);
        }
        QStringList messages;
        setTezErrorReporter([&messages](const QString& m) { messages << m; });
        settings.port = "9";
        location.save(settings);
        setTezErrorReporter({});

        QFile kept(testCase.link ? victim : file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "victim's own bytes");
        EXPECT_EQ(location.file(), userSettingsFile());
        ConnectionSettings readBack;
        loadSettingsFile(userSettingsFile(), readBack);
        EXPECT_EQ(readBack.port, "9");
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("replaced after it was read")) << qPrintable(messages[0]);
        QFile::remove(userSettingsFile());
    }
}
