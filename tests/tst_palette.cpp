// The desktop's colour scheme changes while the window is open: everything drawn in a system
// colour repaints in the new scheme at once, and every fixed colour stays as it was.
//
// The pixels are read back from the screen (QScreen::grabWindow), not from QWidget::grab(),
// which would paint the window again and so hide a control that failed to repaint itself.

#include "WindowFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace {

// A dark scheme whose every role differs clearly from the light one and from each other, so a
// pixel tells which role painted it.
QPalette DarkScheme()
{
    struct Role {
        QPalette::ColorRole role;
        QRgb rgb;
    };
    const Role roles[] = {
        {QPalette::Window, qRgb(43, 47, 54)},
        {QPalette::WindowText, qRgb(230, 230, 230)},
        {QPalette::Base, qRgb(24, 28, 36)},
        {QPalette::AlternateBase, qRgb(38, 42, 48)},
        {QPalette::Text, qRgb(240, 240, 240)},
        {QPalette::PlaceholderText, qRgb(140, 140, 140)},
        {QPalette::Button, qRgb(62, 68, 80)},
        {QPalette::ButtonText, qRgb(240, 240, 240)},
        {QPalette::BrightText, qRgb(255, 255, 255)},
        {QPalette::Light, qRgb(96, 112, 140)},
        {QPalette::Midlight, qRgb(76, 84, 100)},
        {QPalette::Mid, qRgb(34, 38, 44)},
        {QPalette::Dark, qRgb(10, 12, 16)},
        {QPalette::Shadow, qRgb(0, 0, 0)},
        {QPalette::Highlight, qRgb(61, 111, 176)},
        {QPalette::HighlightedText, qRgb(255, 255, 255)},
        {QPalette::Link, qRgb(120, 170, 255)},
        {QPalette::LinkVisited, qRgb(190, 140, 255)},
        {QPalette::ToolTipBase, qRgb(60, 60, 40)},
        {QPalette::ToolTipText, qRgb(250, 250, 220)},
    };
    QPalette scheme;
    for (const Role& r : roles)
        scheme.setColor(r.role, QColor(r.rgb));
    return scheme;
}

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QString Hex(QRgb rgb)
{
    return QColor(rgb).name();
}

// What the screen shows of the window now, in the window's own coordinates.
QImage ScreenImage()
{
    QScreen* screen = Form1->screen();
    return screen->grabWindow(Form1->winId()).toImage();
}

// A point of the form's client area in the window's coordinates.
QPoint OnWindow(QPoint clientPoint)
{
    return Form1->Client()->mapTo(Form1, clientPoint);
}

QRgb PixelAt(const QImage& image, QPoint clientPoint)
{
    const QPoint p = OnWindow(clientPoint);
    if (!image.rect().contains(p))
        return 0;
    return image.pixel(p) | 0xff000000u;
}

// How many pixels of a control show exactly the colour given.
int CountColour(const QImage& image, QWidget* control, QRgb colour)
{
    const QRect box(control->mapTo(Form1, QPoint(0, 0)), control->size());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.rect().contains(x, y) &&
                (image.pixel(x, y) & 0xffffffu) == (colour & 0xffffffu))
                ++count;
    return count;
}

// Runs the event loop until the condition holds or a generous deadline passes.
template <class Condition> bool WaitFor(Condition condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(QPalette::ColorRole)

class tst_Palette : public QObject {
    Q_OBJECT

    QPalette FLight;
    QPalette FDark;

    // Waits until the screen shows, at a point of the client area, a colour within the
    // tolerance of the expected one and nearer to it than to the colour the other scheme gives
    // the same role; true when it does.
    bool WaitForPixel(QPoint at, QRgb expected, int tolerance, QRgb* seen, QRgb other = 0,
                      bool haveOther = false)
    {
        return WaitFor([&] {
            *seen = PixelAt(ScreenImage(), at);
            const int distance = Distance(*seen, expected);
            return distance <= tolerance && (!haveOther || distance < Distance(*seen, other));
        });
    }

    void SwitchScheme(const QPalette& scheme)
    {
        QApplication::setPalette(scheme);
        // The palette change is delivered at once; the repaints it causes are posted.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        Application->CreateForm(Form1);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        FLight = QApplication::palette();
        FDark = DarkScheme();
        // Both schemes must tell every checked role apart, or a pixel proves nothing.
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light, QPalette::Dark})
            QVERIFY2(Distance(FLight.color(role).rgb(), FDark.color(role).rgb()) > 60,
                     qPrintable(QString("role %1 is too alike in both schemes").arg(role)));
    }

    void cleanup()
    {
        SwitchScheme(FLight);
        Form1->SetColor(clBtnFace);
    }

    // Each place is drawn in one system colour of the scheme; "widgetRole" is the role of the
    // control's own palette that must carry that colour (-1: none to check).
    void systemColoursFollowTheScheme_data()
    {
        QTest::addColumn<QPoint>("at"); // in the form's client area
        QTest::addColumn<QPalette::ColorRole>("schemeRole");
        QTest::addColumn<int>("widgetRole");
        QTest::addColumn<int>("tolerance"); // styles shade some faces a little

        const int exact = 0;
        QTest::newRow("form background")
            << QPoint(300, 52) << QPalette::Window << int(QPalette::Window) << exact;
        QTest::newRow("behind the paint box")
            << QPoint(600, 240) << QPalette::Window << int(QPalette::Window) << exact;
        QTest::newRow("behind the track bar")
            << QPoint(200, 377) << QPalette::Window << int(QPalette::Window) << exact;
        QTest::newRow("Edit1 field")
            << QPoint(140, 29) << QPalette::Base << int(QPalette::Base) << exact;
        QTest::newRow("ComboBox1 field")
            << QPoint(200, 74) << QPalette::Base << int(QPalette::Base) << exact;
        QTest::newRow("Memo1 page")
            << QPoint(280, 200) << QPalette::Base << int(QPalette::Base) << exact;
        QTest::newRow("ListBox1 page")
            << QPoint(548, 356) << QPalette::Base << int(QPalette::Base) << exact;
        QTest::newRow("Panel1 face")
            << QPoint(200, 408) << QPalette::Light << int(QPalette::Window) << exact;
        QTest::newRow("Panel1 outer shadow")
            << QPoint(200, 416) << QPalette::Dark << int(QPalette::Dark) << exact;
        QTest::newRow("Bevel1 top line")
            << QPoint(300, 104) << QPalette::Dark << int(QPalette::Dark) << exact;
        QTest::newRow("Bevel1 left line")
            << QPoint(0, 180) << QPalette::Dark << int(QPalette::Dark) << exact;
        QTest::newRow("Bevel1 bottom line")
            << QPoint(300, 272) << QPalette::Light << int(QPalette::Light) << exact;
        QTest::newRow("ProgressBar1 trough")
            << QPoint(100, 356) << QPalette::Window << int(QPalette::Window) << exact;
        QTest::newRow("ProgressBar1 top edge")
            << QPoint(100, 344) << QPalette::Dark << int(QPalette::Dark) << exact;
        // The style shades these from the scheme's colour: lighter and less saturated on a
        // dark scheme, with a gradient.
        const int shaded = 40;
        QTest::newRow("Button1 face")
            << QPoint(181, 28) << QPalette::Button << int(QPalette::Button) << shaded;
        QTest::newRow("Button4 face")
            << QPoint(556, 68) << QPalette::Button << int(QPalette::Button) << shaded;
        QTest::newRow("BitBtn1 face")
            << QPoint(459, 76) << QPalette::Button << int(QPalette::Button) << shaded;
        QTest::newRow("ScrollBar1 trough")
            << QPoint(200, 288) << QPalette::Window << int(QPalette::Window) << shaded;
    }

    void systemColoursFollowTheScheme()
    {
        QFETCH(QPoint, at);
        QFETCH(QPalette::ColorRole, schemeRole);
        QFETCH(int, widgetRole);
        QFETCH(int, tolerance);

        QWidget* control = Form1->Client()->childAt(at);
        if (!control)
            control = Form1->Client();
        QRgb seen = 0;
        for (const QPalette* scheme : {&FLight, &FDark, &FLight}) {
            const char* name = scheme == &FDark ? "dark" : "light";
            SwitchScheme(*scheme);
            const QRgb expected = scheme->color(schemeRole).rgb();
            const QRgb other = (scheme == &FDark ? FLight : FDark).color(schemeRole).rgb();
            if (widgetRole >= 0)
                QVERIFY2(control->palette().color(QPalette::ColorRole(widgetRole)).rgb() ==
                             expected,
                         qPrintable(QString("%1 scheme: %2's palette holds %3, expected %4")
                                        .arg(name, control->metaObject()->className(),
                                             Hex(control->palette()
                                                     .color(QPalette::ColorRole(widgetRole))
                                                     .rgb()),
                                             Hex(expected))));
            QVERIFY2(WaitForPixel(at, expected, tolerance, &seen, other, true),
                     qPrintable(QString("%1 scheme: the screen shows %2 at %3,%4 (%5), expected %6 "
                                        "within %7")
                                    .arg(name, Hex(seen))
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(control->metaObject()->className(), Hex(expected))
                                    .arg(tolerance)));
        }
    }

    // Text drawn in a fixed colour keeps it: the clock's green figures and the random number's
    // red ones, and the colour stays in the label's own palette.
    void fixedTextColoursStay_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("Label2 clock, green") << "Label2" << qRgb(0, 128, 0);
        QTest::newRow("Label9 random number, red") << "Label9" << qRgb(255, 0, 0);
    }

    void fixedTextColoursStay()
    {
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        TLabel* control = label == "Label2" ? Form1->Label2 : Form1->Label9;
        // The labels get their text from the timers; wait for the first ticks.
        QTRY_VERIFY_WITH_TIMEOUT(!control->Caption().isEmpty(), 10000);

        for (const QPalette* scheme : {&FDark, &FLight, &FDark}) {
            SwitchScheme(*scheme);
            const char* name = scheme == &FDark ? "dark" : "light";
            QCOMPARE(Hex(control->Native()->palette().color(QPalette::WindowText).rgb()),
                     Hex(colour));
            QVERIFY2(
                WaitFor([&] { return CountColour(ScreenImage(), control->Widget(), colour) > 10; }),
                qPrintable(
                    QString("%1 scheme: %2 shows no text in %3").arg(name, label, Hex(colour))));
            // The label's background is the form's, which follows the scheme.
            const QRgb background = scheme->color(QPalette::Window).rgb();
            QVERIFY2(WaitFor([&] {
                         return CountColour(ScreenImage(), control->Widget(), background) > 10;
                     }),
                     qPrintable(QString("%1 scheme: %2's background is not the scheme's window "
                                        "colour %3")
                                    .arg(name, label, Hex(background))));
        }
    }

    // A colour chosen for the form stays through a change of scheme, on the form and on every
    // object that takes its colour from it; the controls with a system colour of their own go on
    // following the scheme.
    void chosenFormColourStays()
    {
        const QRgb chosen = qRgb(32, 144, 96);
        Form1->SetColor(TColor::Rgb(32, 144, 96));
        const QPoint formBackground(300, 52), paintBox(600, 240), trackBar(200, 377), edit(140, 29),
            list(548, 356);
        QRgb seen = 0;
        for (const QPalette* scheme : {&FDark, &FLight, &FDark}) {
            const char* name = scheme == &FDark ? "dark" : "light";
            SwitchScheme(*scheme);
            for (QPoint at : {formBackground, paintBox, trackBar})
                QVERIFY2(WaitForPixel(at, chosen, 0, &seen),
                         qPrintable(QString("%1 scheme: %2 at %3,%4, expected the chosen %5")
                                        .arg(name, Hex(seen))
                                        .arg(at.x())
                                        .arg(at.y())
                                        .arg(Hex(chosen))));
            for (QPoint at : {edit, list})
                QVERIFY2(WaitForPixel(at, scheme->color(QPalette::Base).rgb(), 0, &seen),
                         qPrintable(QString("%1 scheme: %2 at %3,%4, expected Base %5")
                                        .arg(name, Hex(seen))
                                        .arg(at.x())
                                        .arg(at.y())
                                        .arg(Hex(scheme->color(QPalette::Base).rgb()))));
            QCOMPARE(Hex(Form1->Client()->palette().color(QPalette::Window).rgb()), Hex(chosen));
        }

        // Back to the system colour: the form follows the scheme again.
        Form1->SetColor(clBtnFace);
        SwitchScheme(FDark);
        QVERIFY2(
            WaitForPixel(formBackground, FDark.color(QPalette::Window).rgb(), 0, &seen),
            qPrintable(QString("form background %1 after going back to clBtnFace").arg(Hex(seen))));
    }

    // The menu bar is drawn by the style from the scheme, like the rest of the window.
    void menuBarFollowsTheScheme()
    {
        QMenuBar* bar = Form1->menuBar();
        QVERIFY(bar);
        const QPoint at = bar->mapTo(Form1, QPoint(bar->width() - 4, bar->height() / 2));
        for (const QPalette* scheme : {&FDark, &FLight}) {
            SwitchScheme(*scheme);
            const QRgb expected = scheme->color(QPalette::Window).rgb();
            QRgb seen = 0;
            const bool ok = WaitFor([&] {
                seen = ScreenImage().pixel(at) | 0xff000000u;
                return Distance(seen, expected) <= 16;
            });
            QVERIFY2(
                ok,
                qPrintable(
                    QString("menu bar shows %1, expected about %2").arg(Hex(seen), Hex(expected))));
        }
    }
};

int main(int argc, char** argv)
{
    return runSuite<tst_Palette>(argc, argv);
}

#include "tst_palette.moc"
