/*
 * Checks and loads what a test run without a window needs, and drives such a run tick by tick.
 * loadTest, hasGpibSteps and checkWritable serve the time before the run; the first and last of
 * them report trouble by throwing ENotRun through notRun. headlessTick is then called repeatedly
 * until it returns true, and passes a failure on through a flag instead of an exception.
 */
#include "headlessparts.h"

#include "atomicfile.h"
#include "testfile.h"
#include "testlanguage.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

// The text is stored as UTF-8, so what() has to be decoded as UTF-8.
[[noreturn]] void notRun(const QString& reason) {
    throw ENotRun(reason.toStdString());
}

CellTable loadTest(const QString& testFile, TestHeader& header, QTextStream& err) {
    // exists() follows links and is false for a dangling one; such a link is let through, and the
    // read below deals with it.
    if (!QFileInfo::exists(testFile) && !QFileInfo(testFile).isSymLink())
        notRun(QStringLiteral("Test file \"%1\" not found").arg(testFile));
    if (testFile.endsWith(QLatin1String(".rpt"), Qt::CaseInsensitive))
        notRun(QStringLiteral("\"%1\" is a test report (.rpt), not a test").arg(testFile));
    QByteArray bytes;
    try {
        bytes = readFileBytes(testFile, MAX_TEST_FILE_BYTES);
    } catch (const FileError& e) {
        notRun(QString::fromLocal8Bit(e.what()));
    }
    const QString problem = testFileProblem(bytes);
    if (!problem.isEmpty())
        notRun(QStringLiteral("Test file \"%1\" refused: %2").arg(testFile, problem));
    CellTable steps(TEST_COL_COUNT, TEST_ROW_COUNT);
    fillTestDefaults(steps);
    const TestFileContent content = parseTestFile(bytes);
    loadTestSteps(content, steps,
                  [&err](const QString& message) { err << "Test file: " << message << Qt::endl; });
    // Set last, so a refused file leaves the caller's header untouched.
    header = content.header;
    return steps;
}

bool hasGpibSteps(const CellTable& steps) {
    for (std::int32_t row = 1; row < steps.gridRowCount(); ++row) {
        const QString command = steps.cells(COL_COMMAND, row);
        if (command == QLatin1String("END"))
            break;
        if (isGpibCell(command))
            return true;
    }
    return false;
}

void checkWritable(const QString& fileName, const char* what) {
    const QFileInfo info(fileName);
    // The name must leave room for the "_1", "_2", ... of a free name.
    const long nameMax =
        ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    // The limit counts encoded bytes, not characters, and six are kept spare: with a limit of 255,
    // a name of 249 bytes passes and one of 250 is refused. When pathconf gives no limit, NAME_MAX
    // stands in.
    if (QFile::encodeName(info.fileName()).size() + 6 > (nameMax > 0 ? nameMax : NAME_MAX))
        notRun(QStringLiteral("The %1 \"%2\" cannot be written: %3")
                   .arg(QLatin1String(what), fileName,
                        QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));
    // The process number keeps simultaneous runs apart, and NewOnly makes the open fail rather
    // than overwrite an existing file.
    QFile probe(info.absoluteDir().filePath(
        QStringLiteral(".tez-probe-%1.tmp").arg(QCoreApplication::applicationPid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        notRun(QStringLiteral("The %1 \"%2\" cannot be written: %3")
                   .arg(QLatin1String(what), fileName, probe.errorString()));
    probe.close();
    probe.remove();
    // A FIFO or a folder there would only fail the save after the run.
    if (info.exists() && !info.isFile())
        notRun(QStringLiteral("The %1 \"%2\" is not a regular file")
                   .arg(QLatin1String(what), fileName));
    if (info.exists() && !info.isWritable())
        notRun(
            QStringLiteral("The %1 \"%2\" cannot be written").arg(QLatin1String(what), fileName));
}

bool headlessTick(TestEngine& engine, HeadlessView& view, bool& lost) {
    try {
        if (view.timer && !engine.ended())
            engine.tick();
    } catch (const std::exception&) {
        // Only ever set here, never cleared, so the caller must start it as false.
        lost = true;
    }
    if (engine.ended())
        return true;
    if (!view.timer && engine.state().paused)
        engine.continueRun();
    return false;
}
