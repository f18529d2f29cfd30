/*
 * Lays the measured values out as a grid of read-only fields, one row per quantity and one column
 * per phase, and keeps their text as large as the window allows. A resize asks textPixelsFor for
 * the largest text height that fits, which in turn tests candidate heights against sizeFor, and
 * setTextPixels then applies the result to the fields and captions. The two layout methods reset
 * the fields and set threePhase_, which decides how many columns sizeFor counts. fitToContent goes
 * the other way: it picks the text height first and sizes the window from it.
 */
#include "bigmeasureswindow.h"

#include "valuefield.h"
#include "windowplace.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {

// The main window's measured-value rows; reverse power reads "PRev" here.
const char* const ROW_CAPTIONS[QUANTITY_COUNT] = {"U", "I", "PW", "PVA", "PRev", "IP", "PF", "CF"};

// The designed value text height; captions are about half of it.
constexpr int BIG_TEXT_PIXELS = 83;
constexpr int SMALLEST_TEXT_PIXELS = 10;
constexpr int LARGEST_TEXT_PIXELS = 200;
constexpr QSize MINIMUM_SIZE(240, 200);

// Scales with the value text: 83 pixels give a caption of 40, 10 give 4 and 200 give 96 by integer
// division. The floor of 1 is there because QFont takes no pixel size of 0.
QFont captionFont(QFont f, int valuePixels) {
    f.setBold(true);
    f.setPixelSize(std::max(1, valuePixels * 40 / BIG_TEXT_PIXELS));
    return f;
}

} // namespace

BigMeasuresWindow::BigMeasuresWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("bigMeasuresWindow");
    setWindowTitle("Big Measures");
    setStyleSheet("QDialog { background-color: #0080C0; } QLabel { color: white; }");
    resize(1032, 797);
    // The text scales with the window, so the content sets no minimum.
    setMinimumSize(MINIMUM_SIZE);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    QLabel** heads[] = {&phase1Label, &phase2Label, &phase3Label};
    const char* const headNames[] = {"phase1Label", "phase2Label", "phase3Label"};
    for (int p = 0; p < 3; ++p) {
        *heads[p] = new QLabel(QString("Phase %1:").arg(p + 1), this);
        (*heads[p])->setObjectName(headNames[p]);
        grid->addWidget(*heads[p], 0, p + 1);
        captions_ << *heads[p];
    }
    int row = 1;
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        captions_ << new QLabel(ROW_CAPTIONS[q], this);
        grid->addWidget(captions_.last(), row, 0);
        for (int p = 0; p < PHASE_COUNT; ++p) {
            // The loop counts phases from 0 while measuredCell takes them from 1. Grid column 0
            // holds the captions, so the field also lands in column p + 1.
            QLineEdit* e = makeValueField(fieldObjectName(measuredCell(Quantity(q), p + 1)), this,
                                          BIG_TEXT_PIXELS);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            fields_[q][p] = e;
            grid->addWidget(e, row, p + 1);
        }
        ++row;
    }
    setTextPixels(BIG_TEXT_PIXELS);
    showOnePhaseLayout();
}

BigMeasuresWindow::~BigMeasuresWindow() {}

// Phase is the zero-based column in fields_, so 1 means "Phase 2:" and 2 means "Phase 3:". Column
// 0 must not be passed: it would switch the third heading.
void BigMeasuresWindow::showPhase(int phase, bool shown) {
    (phase == 1 ? phase2Label : phase3Label)->setVisible(shown);
    for (auto& quantityRow : fields_) {
        QLineEdit* e = quantityRow[phase];
        e->setEnabled(shown);
        e->setVisible(shown);
    }
}

void BigMeasuresWindow::setTextPixels(int pixels) {
    // textPixels_ starts at 0, so the constructor's first call gets past this test; later it
    // spares restyling every field on resizes that don't change the height.
    if (pixels == textPixels_)
        return;
    textPixels_ = pixels;
    for (auto& quantityRow : fields_)
        for (QLineEdit* e : quantityRow)
            setValueFieldPixelSize(e, pixels);
    for (QLabel* caption : std::as_const(captions_))
        caption->setFont(captionFont(font(), pixels));
}

// What the grid needs at a text height: the caption column and the shown
// value columns side by side, the heading row and the eight value rows.
QSize BigMeasuresWindow::sizeFor(int pixels) const {
    const QSize fieldSize = valueFieldSize(font(), pixels);
    const QFontMetrics captionMetrics(captionFont(font(), pixels));
    const int columns = threePhase_ ? PHASE_COUNT : 1;
    const auto* grid = qobject_cast<const QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    // A negative spacing counts as none, so it can't shrink the computed size.
    const int across = std::max(grid->horizontalSpacing(), 0);
    const int down = std::max(grid->verticalSpacing(), 0);
    const int captionWidth = captionMetrics.horizontalAdvance(QStringLiteral("PRev"));
    return {margins.left() + margins.right() + captionWidth +
                columns * (across + fieldSize.width()),
            margins.top() + margins.bottom() + captionMetrics.height() +
                QUANTITY_COUNT * (down + fieldSize.height())};
}

// Binary search between 10 and 200, relying on sizeFor not shrinking as the text grows. When even
// 10 doesn't fit, 10 is still returned.
int BigMeasuresWindow::textPixelsFor(QSize size) const {
    int low = SMALLEST_TEXT_PIXELS;
    int high = LARGEST_TEXT_PIXELS;
    while (low < high) {
        // Rounding up keeps the loop moving: with low 10 and high 11 the middle is 11, so either
        // low rises or high falls. Rounding down would try 10 forever.
        const int middle = (low + high + 1) / 2;
        const QSize needed = sizeFor(middle);
        if (needed.width() <= size.width() && needed.height() <= size.height())
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void BigMeasuresWindow::resizeEvent(QResizeEvent* event) {
    setTextPixels(textPixelsFor(event->size()));
    QDialog::resizeEvent(event);
}

void BigMeasuresWindow::showOnePhaseLayout() {
    for (auto& quantityRow : fields_)
        for (QLineEdit* e : quantityRow)
            e->setText("0.000");
    // Has to change before textPixelsFor runs below, since sizeFor reads it for the column count.
    threePhase_ = false;
    showPhase(1, false);
    showPhase(2, false);
    // A hidden window needs no fitting here, because Qt delivers a pending resize event before the
    // window is shown.
    if (isVisible())
        setTextPixels(textPixelsFor(size()));
}

void BigMeasuresWindow::showThreePhaseLayout() {
    for (auto& quantityRow : fields_)
        for (QLineEdit* e : quantityRow)
            e->setText("0.000");
    threePhase_ = true;
    showPhase(1, true);
    showPhase(2, true);
    if (isVisible())
        setTextPixels(textPixelsFor(size()));
}

void BigMeasuresWindow::fitToContent() {
    // The frame comes on top of the client area; allow for it even before
    // the window manager has framed the window.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect free = shown->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    // Before framing, both geometries are equal and the difference is 0, so at least 16 by 48
    // pixels are set aside. A free area of 1920 by 1080 then leaves 1904 by 1032.
    const QSize room(free.width() - std::max(frame.width(), 16),
                     free.height() - std::max(frame.height(), 48));
    const int pixels = std::min(BIG_TEXT_PIXELS, textPixelsFor(room));
    resize(sizeFor(pixels).expandedTo(MINIMUM_SIZE));
    // Set after the resize on purpose: in a visible window the resize event may already have
    // chosen a larger text, for instance when MINIMUM_SIZE widened the window.
    setTextPixels(pixels);
    keepInsideScreen(this);
}
