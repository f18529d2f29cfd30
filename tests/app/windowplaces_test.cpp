// Windows come back where they were, opening after opening and run after
// run: the main window, a dialog of the menu and the terminal, as a user
// opens and closes them.
#include "aboutwindow.h"
#include "mainwindow_fixture.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Opens "About" with F1 and closes it once it is up; where it was.
QRect openAbout(MainWindow& f) {
    QRect place;
    QTimer::singleShot(0, [&place] {
        auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!about) {
            ADD_FAILURE() << "About did not open";
            return;
        }
        place = about->geometry();
        about->reject();
    });
    QApplication::setActiveWindow(&f);
    QTest::keyClick(&f, Qt::Key_F1);
    return place;
}

TEST_F(MainWindowTest, PlacesStayPutAcrossOpeningsAndRunsAndAClosedTerminalKeepsItsOwn) {
    const QString places = workDir.filePath("windows.ini");
    const QRect terminalPlace(220, 180, 500, 300);
    QRect mainPlace;
    QRect aboutPlace;
    // Run 0 places the windows; in run 1 the terminal stays closed; run 2
    // opens it again.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        MainWindow& f = create();
        f.rememberPlacesIn(places);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        if (run == 0) {
            f.move(40, 30);
            mainPlace = f.geometry();
        }
        EXPECT_EQ(f.geometry(), mainPlace);
        for (int opening = 0; opening < 2; ++opening) {
            const QRect about = openAbout(f);
            if (run == 0 && opening == 0)
                aboutPlace = about;
            EXPECT_EQ(about, aboutPlace) << "opening " << opening;
        }
        if (run != 1) {
            QApplication::setActiveWindow(&f);
            QTest::keyClick(&f, Qt::Key_T, Qt::ControlModifier);
            ASSERT_TRUE(f.terminal()->isVisible());
            if (run == 0)
                f.terminal()->setGeometry(terminalPlace);
            EXPECT_EQ(f.terminal()->geometry(), terminalPlace);
            f.terminal()->close();
        }
        f.close();
    }
}

// A FIFO in place of the places file is left alone: nothing waits on it.
TEST_F(MainWindowTest, AFifoAsThePlacesFileHangsNothing) {
    const QString places = workDir.filePath("windows.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(places).constData(), 0600), 0);
    MainWindow& f = create();
    f.rememberPlacesIn(places);
    f.show();
    openAbout(f);
    f.close();
    QFileInfo info(places);
    EXPECT_FALSE(info.isFile()) << "still the FIFO";
}

} // namespace
