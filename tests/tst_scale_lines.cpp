// Every line of a control's frame at every scale: the lines the window's controls draw around
// themselves at one device pixel to the logical one (and the line under the menu bar) are all
// there at 1.25, 1.5, 1.75 and 2, in every column and row of device pixels along each edge.
//
// The window is painted afresh for each picture: rendered into an image of the scale asked
// for, and grabbed at the screen's own scale (which QT_SCALE_FACTOR sets for the suite's other
// runs). Each edge is read across, one device column (or row) at a time, and the colours met on
// the way, from outside the control inwards, are compared with those met at the same logical
// place in the picture at scale 1.

#include "WindowFixture.h"

#include <QGroupBox>
#include <QImage>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <cmath>

namespace {

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Colours a line differs from its neighbours by far more than this; a line drawn with smoothing
// at a fractional scale stays within it of the colour it has at scale 1.
constexpr int Tolerance = 10;

// The window painted afresh at `ratio` device pixels to the logical one, `shift` logical
// pixels right and down from the image's corner. At 1.25, shifts of one to three pixels move
// every line by a quarter, a half and three quarters of a device pixel, as the control's place
// in the window and the window's on the screen do.
QImage Rendered(QWidget* window, qreal ratio, int shift = 0)
{
    QImage image((QSizeF(window->size() + QSize(shift, shift)) * ratio).toSize(),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    window->render(&image, QPoint(shift, shift));
    return image;
}

// The window painted afresh at the screen's scale, as it shows there.
QImage Grabbed(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The rectangle a control's frame goes round, in the window's logical pixels. A group box's
// frame is drawn in the box's frame rectangle below its title: by the title's line or a radio
// button's circle, whichever is taller, and a gap of three pixels.
QRect FrameRect(QWidget* control)
{
    const QPoint at = control->mapTo(control->window(), QPoint(0, 0));
    auto* box = qobject_cast<QGroupBox*>(control);
    if (!box)
        return QRect(at, control->size());
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!box->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    QRect frame =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
    constexpr int Gap = 3;
    frame.setTop(
        frame.top() +
        std::max(box->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, box),
                 box->fontMetrics().height()) +
        Gap);
    return frame.translated(at);
}

enum Side { Top, Bottom, Left, Right };

QString SideName(Side side)
{
    switch (side) {
    case Top:
        return QStringLiteral("top");
    case Bottom:
        return QStringLiteral("bottom");
    case Left:
        return QStringLiteral("left");
    case Right:
        return QStringLiteral("right");
    }
    return {};
}

// How far outside an edge its band reaches, in logical pixels; inside, it reaches as deep as
// the control's frame.
constexpr int Outside = 2;

// The pixels across `side` of `frame` at `along` (a device column for the top and bottom, a
// device row for the sides), from outside inwards, in `image` at its own scale.
QList<QRgb> Across(const QImage& image, const QRect& frame, int depth, Side side, int along)
{
    const qreal ratio = image.devicePixelRatio();
    const bool vertical = side == Top || side == Bottom;
    // The edge's logical coordinate, the outside of the frame being below it for the top and
    // left, above it for the bottom and right.
    const int edge = side == Top      ? frame.top()
                     : side == Bottom ? frame.bottom() + 1
                     : side == Left   ? frame.left()
                                      : frame.right() + 1;
    const bool inwardsUp = side == Bottom || side == Right;
    const int from = int(std::floor((inwardsUp ? edge - depth : edge - Outside) * ratio));
    const int to = int(std::ceil((inwardsUp ? edge + Outside : edge + depth) * ratio));
    QList<QRgb> pixels;
    for (int i = from; i < to; ++i) {
        const QPoint at = vertical ? QPoint(along, i) : QPoint(i, along);
        if (image.rect().contains(at))
            pixels.append(image.pixel(at) & RGB_MASK);
    }
    if (inwardsUp)
        std::reverse(pixels.begin(), pixels.end());
    return pixels;
}

// The colours met one after another, each once however many pixels it lasts.
QList<QRgb> Runs(const QList<QRgb>& pixels)
{
    QList<QRgb> runs;
    for (const QRgb pixel : pixels)
        if (runs.isEmpty() || Distance(runs.last(), pixel) > Tolerance)
            runs.append(pixel);
    return runs;
}

// Whether every colour of `expected` is met in `pixels`, in the same order. Pixels of other
// colours between them (the smoothed edge of a line) do not matter; a line that is missing does.
bool MeetsInOrder(const QList<QRgb>& pixels, const QList<QRgb>& expected)
{
    qsizetype next = 0;
    for (const QRgb pixel : pixels)
        if (next < expected.size() && Distance(pixel, expected.at(next)) <= Tolerance)
            ++next;
    return next == expected.size();
}

QString Colours(const QList<QRgb>& colours)
{
    QStringList names;
    for (const QRgb c : colours)
        names.append(QColor(c).name());
    return names.join(QLatin1Char(' '));
}

struct Control {
    const char* name;
    std::function<QWidget*()> widget;
    // How many logical pixels deep the lines of its frame reach at scale 1.
    int depth;
    // The edges it draws a line along.
    QList<Side> sides = {Top, Bottom, Left, Right};
};

QList<Control> Controls()
{
    return {
        {"progress bar", [] { return static_cast<QWidget*>(Form1->ProgressBar1->Native()); }, 1},
        {"memo", [] { return static_cast<QWidget*>(Form1->Memo1->Native()); }, 1},
        {"list", [] { return static_cast<QWidget*>(Form1->ListBox1->Native()); }, 1},
        {"edit box", [] { return static_cast<QWidget*>(Form1->Edit1->Native()); }, 2},
        {"group box", [] { return static_cast<QWidget*>(Form1->RadioGroup1->Native()); }, 2},
        {"panel", [] { return static_cast<QWidget*>(Form1->Panel1->Native()); }, 2},
        {"bevel", [] { return static_cast<QWidget*>(Form1->Bevel1->Native()); }, 1},
        {"button", [] { return static_cast<QWidget*>(Form1->Button1->Native()); }, 1},
        {"button with a picture", [] { return static_cast<QWidget*>(Form1->BitBtn1->Native()); },
         1},
        // The line under the menu bar, beside its items and under them.
        {"menu bar", [] { return static_cast<QWidget*>(Form1->menuBar()); }, 1, {Bottom}},
    };
}

} // namespace

class TestScaleLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        FReference = Rendered(Form1, 1);
    }

    void frameLinesAtEveryScale_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("shift");
        const QList<Control> controls = Controls();
        for (int i = 0; i < controls.size(); ++i) {
            for (const qreal ratio : {1.25, 1.5, 1.75, 2.0})
                for (const int shift : {0, 1, 2, 3})
                    QTest::addRow("%s, rendered at %g, shifted %d", controls.at(i).name, ratio,
                                  shift)
                        << i << ratio << shift;
            // 0 stands for the screen's own scale.
            QTest::addRow("%s, on the screen", controls.at(i).name) << i << qreal(0) << 0;
        }
    }

    // Each edge read across at every device column or row between its corners, which are
    // rounded in some styles.
    void frameLinesAtEveryScale()
    {
        QFETCH(int, control);
        QFETCH(qreal, ratio);
        QFETCH(int, shift);
        const Control tested = Controls().at(control);
        QWidget* widget = tested.widget();
        const QImage image = ratio > 0 ? Rendered(Form1, ratio, shift) : Grabbed(Form1);
        const qreal scale = image.devicePixelRatio();
        const QRect frame = FrameRect(widget);
        const QRect shown = frame.translated(shift, shift);
        const QRgb background = Form1->palette().color(QPalette::Window).rgb() & RGB_MASK;
        constexpr int Corner = 3;
        QStringList missing;
        for (const Side side : tested.sides) {
            const bool vertical = side == Top || side == Bottom;
            const int first = vertical ? shown.left() + Corner : shown.top() + Corner;
            const int last = vertical ? shown.right() - Corner : shown.bottom() - Corner;
            int lacking = 0;
            QString example;
            for (int along = int(std::ceil(first * scale)); along < int((last + 1) * scale);
                 ++along) {
                const int logical = int(std::floor(along / scale)) - shift;
                const QList<QRgb> expected =
                    Runs(Across(FReference, frame, tested.depth, side, logical));
                // The band shows the frame's lines at scale 1, or it was put in the wrong place.
                QVERIFY2(std::any_of(expected.begin(), expected.end(),
                                     [&](QRgb c) { return Distance(c, background) > Tolerance; }),
                         qPrintable(QStringLiteral("no line at the %1 at %2")
                                        .arg(SideName(side))
                                        .arg(logical)));
                const QList<QRgb> across = Across(image, shown, tested.depth, side, along);
                if (!MeetsInOrder(across, expected)) {
                    if (lacking++ == 0)
                        example = QStringLiteral("at %1: %2 where scale 1 has %3")
                                      .arg(along)
                                      .arg(Colours(across), Colours(expected));
                }
            }
            if (lacking)
                missing.append(QStringLiteral("%1 edge lacks a line in %2 of %3 device %4, %5")
                                   .arg(SideName(side))
                                   .arg(lacking)
                                   .arg(int((last + 1) * scale) - int(std::ceil(first * scale)))
                                   .arg(vertical ? "columns" : "rows", example));
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("at %1: ").arg(scale) + missing.join("; ")));
    }

private:
    QImage FReference;
};

int main(int argc, char** argv)
{
    return runSuite<TestScaleLines>(
        argc, argv, {.window = true, .stopTimers = true, .cLocale = true, .desktopScreen = true});
}

#include "tst_scale_lines.moc"
