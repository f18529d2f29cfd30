// The windows on a laptop screen and a desktop: every minimum size fits a
// laptop's free 1280 x 660 (ctest runs these at QT_SCALE_FACTOR 1 and 2, so
// 2560 x 1320 at 200 %), the main window with nothing cut off, the menus and
// keys, and a dark palette.
#include "mainwindow_fixture.h"
#include "palettes.h"

#include "aboutwindow.h"
#include "bigmeasureswindow.h"
#include "deviceinfowindow.h"
#include "ioconfigdialog.h"
#include "sequencewindow.h"
#include "stateswindow.h"
#include "stationdialog.h"
#include "terminalwindow.h"
#include "testwindow.h"
#include "trendwindow.h"
#include "windowplace.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace {

using MainWindowFit = MainWindowTest;

} // namespace

TEST_F(MainWindowFit, MinimumSizeFitsALaptopScreenWithNothingCutOff) {
    MainWindow& f = create();
    f.show();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    EXPECT_DOUBLE_EQ(f.devicePixelRatio(), scale.toDouble());
    const QSize minimum = f.minimumSizeHint().expandedTo(f.minimumSize());
    std::cout << "minimum size at scale " << scale.toStdString() << ": " << minimum.width() << " x "
              << minimum.height() << std::endl;
    // A laptop screen's free area, in the scale's own pixels.
    EXPECT_LE(minimum.width(), 1280);
    EXPECT_LE(minimum.height(), 660);

    // At the size it asks for, every panel shows whole.
    f.resize(f.sizeHint());
    QApplication::processEvents();
    QWidget* central = f.findChild<QWidget*>("central");
    ASSERT_NE(central, nullptr);
    QStringList cut;
    const QRect inside = central->rect();
    for (QWidget* w : central->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&f) || w->objectName().isEmpty())
            continue;
        const QRect r(w->mapTo(central, QPoint(0, 0)), w->size());
        if (!inside.contains(r) || w->width() < w->minimumSizeHint().width() ||
            w->height() < w->minimumSizeHint().height())
            cut << w->objectName();
    }
    for (QLabel* l : central->findChildren<QLabel*>())
        if (l->isVisibleTo(&f) && l->pixmap().isNull() &&
            l->width() < l->fontMetrics().horizontalAdvance(l->text()))
            cut << l->text();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();

    // Placed on a 1280 x 660 laptop screen, the window shrinks onto it and
    // the link state in the status bar stays in view; the panels scroll.
    const QRect laptop(0, 0, 1280, 660);
    f.resize(shrunkInto(f.size(), minimum, laptop, QSize(16, 40)));
    QApplication::processEvents();
    EXPECT_TRUE(laptop.contains(QRect(QPoint(0, 0), f.size() + QSize(16, 40))));
    QWidget* status = f.linkStatusButton;
    EXPECT_TRUE(f.rect().contains(QRect(status->mapTo(&f, QPoint(0, 0)), status->size())));

    // Only the height short: the panels scroll up and down, never sideways.
    auto* scroll = f.findChild<QScrollArea*>("centralScroll");
    ASSERT_NE(scroll, nullptr);
    f.resize(f.sizeHint().width(), minimum.height());
    QApplication::processEvents();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

TEST_F(MainWindowFit, EveryWindowFitsALaptopScreenAndShrinksOntoIt) {
    MainWindow& f = create();
    f.show();
    BlockAnchors anchors;
    const auto fits = [](QWidget* w) {
        w->show();
        QApplication::processEvents();
        // A window whose layout sets no constraint takes any size down to
        // its own minimum.
        const bool free = w->layout() && w->layout()->sizeConstraint() == QLayout::SetNoConstraint;
        const QSize minimum =
            free ? w->minimumSize() : w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(minimum.width(), 1280) << w->objectName().toStdString();
        EXPECT_LE(minimum.height(), 660) << w->objectName().toStdString();
        // Placed on a screen smaller than it, a window shrinks onto it.
        const QSize shrunk = shrunkInto(w->size().expandedTo(QSize(1400, 900)), minimum,
                                        QRect(0, 0, 1280, 660), QSize(16, 40));
        EXPECT_LE(shrunk.width(), 1264) << w->objectName().toStdString();
        EXPECT_LE(shrunk.height(), 620) << w->objectName().toStdString();
    };
    fits(&f);
    TestWindow test(f.controller(), &f);
    fits(&test);
    SequenceWindow sequence(f.controller(), anchors, &f);
    fits(&sequence);
    fits(f.terminal());
    StatesWindow states(f.controller(), &f);
    fits(&states);
    IoConfigDialog io(f.session(), f.ioDialogHost(), &f);
    fits(&io);
    f.bigMeasuresTriggered();
    fits(f.bigMeasures());
    f.trendTriggered();
    fits(f.trend());
    AboutWindow about(&f);
    fits(&about);
    DeviceInfoWindow device(f.model().identity(), &f);
    fits(&device);
    StationDialog station(f.session(), &f);
    fits(&station);
}

TEST_F(MainWindowFit, EveryMenuHasItsOwnAltLetterAndTheKeysWork) {
    MainWindow& f = create();
    const QStringList designed{"Measures Big", "Test-Automation", "Sequenz", "Setup",
                               " Terminal",    "States",          "Trend",   "Info"};
    QStringList visible;
    std::set<QChar> letters;
    for (QAction* a : f.menuBar()->actions()) {
        const QString text = a->text();
        const int amp = text.indexOf('&');
        ASSERT_GE(amp, 0) << text.toStdString();
        letters.insert(text.at(amp + 1).toLower());
        visible << QString(text).remove(amp, 1);
    }
    EXPECT_EQ(visible, designed);
    EXPECT_EQ(letters.size(), static_cast<size_t>(designed.size()));
    for (QMenu* m : f.menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            EXPECT_TRUE(a->text().contains('&')) << a->text().toStdString();

    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(window->terminal()->isVisible());
    window->terminal()->hide();
    QApplication::setActiveWindow(&f);
    // About is modal: close it as soon as it is up.
    bool aboutShown = false;
    QTimer::singleShot(0, [&] {
        auto* aboutWindow = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        aboutShown = aboutWindow != nullptr;
        if (aboutWindow)
            aboutWindow->reject();
    });
    QTest::keyClick(&f, Qt::Key_F1);
    EXPECT_TRUE(aboutShown);
    QApplication::setActiveWindow(&f);
    QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(MainWindowFit, PanelsFollowADarkPaletteAndStayReadable) {
    const QPalette previous = QApplication::palette();
    for (const QPalette& palette : {previous, darkPalette()}) {
        QApplication::setPalette(palette);
        MainWindow& f = create();
        f.show();
        QApplication::processEvents();
        QFrame* panel = child<QFrame>("measuresPanel");
        const QImage image = panel->grab().toImage();
        // Inside the border, clear of the rounded corner.
        const QColor background = image.pixelColor(6, panel->height() - 6);
        EXPECT_LT(contrast(background, palette.color(QPalette::Window)), 1.1);
        // The darkest or brightest pixel of the title is its text.
        QLabel* title = panel->findChild<QLabel*>();
        const QRect r(title->mapTo(panel, QPoint(0, 0)), title->size());
        double best = 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        EXPECT_GE(best, 7.0) << title->text().toStdString();
        owned.reset();
        window = nullptr;
    }
    QApplication::setPalette(previous);
}

// No button's caption is cut off, whatever the palette and font, even with
// the window at its smallest and the panels at theirs.
TEST_F(MainWindowFit, ButtonCaptionsStayWholeAtAnyPaletteAndFont) {
    const QPalette previousPalette = QApplication::palette();
    const QFont previousFont = QApplication::font();
    QFont large = previousFont;
    large.setPointSizeF(previousFont.pointSizeF() * 1.4);
    const struct {
        const char* name;
        QPalette palette;
        QFont font;
    } cases[] = {{"light", previousPalette, previousFont},
                 {"dark", darkPalette(), previousFont},
                 {"dark, large font", darkPalette(), large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        QApplication::setFont(c.font);
        MainWindow& f = create();
        f.show();
        f.resize(f.minimumSizeHint());
        QApplication::processEvents();
        QWidget* central = f.findChild<QWidget*>("central");
        for (QPushButton* b : central->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(&f))
                continue;
            // What a plain button needs for the caption in this font.
            QPushButton plain(b->text());
            plain.setFont(b->font());
            plain.ensurePolished();
            EXPECT_GE(b->width(), plain.sizeHint().width()) << b->objectName().toStdString();
            EXPECT_GE(b->height(), plain.sizeHint().height()) << b->objectName().toStdString();
        }
        owned.reset();
        window = nullptr;
    }
    QApplication::setPalette(previousPalette);
    QApplication::setFont(previousFont);
}
