// The drawing area: Button3 draws a circle straight onto the window, and anything that repaints
// the area wipes it. What the screen shows is read from the window's surface.

#include "PanelsHarness.h"

#include <QExposeEvent>

Q_DECLARE_METATYPE(TColor)

namespace {

// The canvas as it was before the window was first shown.
TBrush brushBeforeShow;
TPen penBeforeShow;

constexpr QRgb black = 0xff000000u;

} // namespace

class DrawingTest : public QObject {
    Q_OBJECT

    static QImage box() { return onScreen(Form1->PaintBox1->Widget()); }

    static QRgb windowColour() { return Form1->Color().ToQColor().rgb() | 0xff000000u; }

    static int blackPixels(const QImage& image, const QRect& within = {})
    {
        const QRect area = within.isNull() ? image.rect() : within;
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixel(x, y) == black;
        return count;
    }

    static bool onlyColour(const QImage& image, QRgb colour)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != colour)
                    return false;
        return true;
    }

    // The columns of one row (or rows of one column) where the outline was drawn.
    static QList<int> blackAlongRow(const QImage& image, int y)
    {
        QList<int> xs;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == black)
                xs << x;
        return xs;
    }
    static QList<int> blackAlongColumn(const QImage& image, int x)
    {
        QList<int> ys;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == black)
                ys << y;
        return ys;
    }

    // Checks that `image` shows the circle: a one-pixel black outline whose extents are 2 to
    // 124 in both directions, filled with `fill`, on the window's colour.
    static void verifyCircle(const QImage& image, QRgb fill)
    {
        QVERIFY(!image.isNull());
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == black) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else {
                    // No smoothing: every pixel is the outline, the fill or the background.
                    QVERIFY2(pixel == fill || pixel == windowColour(),
                             qPrintable(
                                 QString("pixel (%1, %2) is %3").arg(x).arg(y).arg(pixel, 8, 16)));
                }
            }
        }
        QCOMPARE(left, 2);
        QCOMPARE(top, 2);
        QCOMPARE(right, 124);
        QCOMPARE(bottom, 124);
        // Through the middle the outline is one pixel thick on each side.
        QCOMPARE(blackAlongRow(image, 63), (QList<int>{2, 124}));
        QCOMPARE(blackAlongColumn(image, 63), (QList<int>{2, 124}));
        // Each row crosses the outline once or twice; the inside is filled, the corners are
        // the window's.
        for (int y = 3; y < 124; ++y) {
            int runs = 0;
            for (int x = 0; x < image.width(); ++x)
                runs += image.pixel(x, y) == black && (x == 0 || image.pixel(x - 1, y) != black);
            QVERIFY2(runs == 2,
                     qPrintable(QString("row %1 crosses the outline %2 times").arg(y).arg(runs)));
        }
        QCOMPARE(image.pixel(63, 63), fill);
        QCOMPARE(image.pixel(20, 63), fill);
        QCOMPARE(image.pixel(3, 3), windowColour());
        QCOMPARE(image.pixel(122, 122), windowColour());
        QCOMPARE(image.pixel(130, 63), windowColour());
        QCOMPARE(image.pixel(63, 127), windowColour());
    }

#define VERIFY_CIRCLE(image, fill)                                                                 \
    do {                                                                                           \
        verifyCircle(image, fill);                                                                 \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

    void draw()
    {
        QTest::mouseClick(Form1->Button3->Widget(), Qt::LeftButton);
    }
    void clear()
    {
        QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
    }

    // Waits until the area shows nothing but the window's colour.
    static bool wiped()
    {
        return onlyColour(box(), windowColour());
    }

    static bool waitWiped()
    {
        return QTest::qWaitFor([] { return wiped(); }, 5000);
    }

    // Tells the window, as the desktop does when something that covered it moves away, that
    // `area` (in the window's coordinates) is to be shown again.
    static void expose(const QRect& area)
    {
        QExposeEvent event{QRegion(area)};
        QCoreApplication::sendEvent(Form1->windowHandle(), &event);
    }

    static QRect boxOnWindow()
    {
        return QRect(Form1->PaintBox1->Native()->mapTo(Form1, QPoint(0, 0)),
                     Form1->PaintBox1->Native()->size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showWindow());
        settle();
    }

    void canvasStartsWithBlackPenAndWhiteBrush()
    {
        QCOMPARE(penBeforeShow.Style, TPenStyle::Solid);
        QCOMPARE(penBeforeShow.Color, clBlack);
        QCOMPARE(penBeforeShow.Width, 1);
        QCOMPARE(brushBeforeShow.Style, TBrushStyle::Solid);
        QCOMPARE(brushBeforeShow.Color, clWhite);
        // Shown, the area was painted, and its brush took the window's colour.
        TCanvas* canvas = Form1->PaintBox1->Canvas();
        QCOMPARE(canvas->Brush().Color, Form1->Color());
        QCOMPARE(canvas->Brush().Style, TBrushStyle::Solid);
        QCOMPARE(canvas->Pen().Color, clBlack);
        QCOMPARE(canvas->Pen().Width, 1);
        QCOMPARE(canvas->Pen().Style, TPenStyle::Solid);
    }

    void areaStartsEmpty()
    {
        QCOMPARE(box().size(), QSize(137, 129));
        QVERIFY(wiped());
    }

    void clearingNothingChangesNothing()
    {
        const QImage before = box();
        clear();
        settle();
        QCOMPARE(box(), before);
        QVERIFY(wiped());
    }

    void drawShowsCircleAtOnce()
    {
        draw();
        // Shown straight away, before any other event is delivered.
        VERIFY_CIRCLE(box(), windowColour());
        settle();
        VERIFY_CIRCLE(box(), windowColour());
    }

    void drawingTwiceChangesNothing()
    {
        const QImage once = box();
        VERIFY_CIRCLE(once, windowColour());
        draw();
        settle();
        QCOMPARE(box(), once);
    }

    void clearWipes()
    {
        VERIFY_CIRCLE(box(), windowColour());
        clear();
        // The repaint is immediate.
        QVERIFY(wiped());
        settle();
        QVERIFY(wiped());
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        clear();
        QVERIFY(wiped());
    }

    void colourChangeWipesAndSetsFill_data()
    {
        QTest::addColumn<TColor>("colour");
        QTest::newRow("red") << clRed;
        QTest::newRow("green") << clGreen;
        QTest::newRow("back to the button face") << clBtnFace;
    }

    void colourChangeWipesAndSetsFill()
    {
        QFETCH(TColor, colour);
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        Form1->SetColor(colour);
        QVERIFY(waitWiped());
        QCOMPARE(Form1->PaintBox1->Canvas()->Brush().Color, colour);
        const QRgb fill = colour.ToQColor().rgb() | 0xff000000u;
        QCOMPARE(windowColour(), fill);
        draw();
        VERIFY_CIRCLE(box(), fill);
        clear();
        QVERIFY(wiped());
    }

    void borderStyleChangeWipes_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("dialog") << int(bsDialog);
        QTest::newRow("single") << int(bsSingle);
        QTest::newRow("tool window") << int(bsToolWindow);
    }

    void borderStyleChangeWipes()
    {
        QFETCH(int, style);
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        Form1->SetBorderStyle(TFormBorderStyle(style));
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(waitWiped());
        // The brush keeps the window's colour, and drawing works in the new frame.
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        Form1->SetBorderStyle(bsSizeable);
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(waitWiped());
    }

    void uncoveringWipesWhatItUncovers()
    {
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        const QRect area = boxOnWindow();

        // Something that lay elsewhere on the window leaves the circle alone.
        expose(QRect(area.left() - 100, area.top(), 60, 60));
        settle();
        VERIFY_CIRCLE(box(), windowColour());

        // The left half uncovered is repainted; the right half keeps its outline, as nothing
        // repainted it.
        expose(QRect(area.left(), area.top(), 60, area.height()));
        QVERIFY(
            QTest::qWaitFor([] { return blackPixels(box(), QRect(0, 0, 60, 129)) == 0; }, 5000));
        QVERIFY(blackPixels(box(), QRect(70, 0, 67, 129)) > 0);

        expose(area);
        QVERIFY(waitWiped());

        // The whole window shown again, as after being restored from the taskbar, wipes too.
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        expose(Form1->rect());
        QVERIFY(waitWiped());
    }

    void resizingAloneKeepsCircle()
    {
        draw();
        VERIFY_CIRCLE(box(), windowColour());
        const QSize size = Form1->size();
        Form1->resize(size + QSize(40, 30));
        QTRY_COMPARE(Form1->size(), size + QSize(40, 30));
        settle();
        VERIFY_CIRCLE(box(), windowColour());
        Form1->resize(size);
        QTRY_COMPARE(Form1->size(), size);
        settle();
        VERIFY_CIRCLE(box(), windowColour());
        clear();
        QVERIFY(wiped());
    }
};

int main(int argc, char** argv)
{
    return runSuite<DrawingTest>(argc, argv, {.window = true, .prepare = [] {
                                                  brushBeforeShow =
                                                      Form1->PaintBox1->Canvas()->Brush();
                                                  penBeforeShow = Form1->PaintBox1->Canvas()->Pen();
                                              }});
}

#include "tst_panels_drawing.moc"
