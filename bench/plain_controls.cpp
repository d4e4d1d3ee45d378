// The same window written in plain Qt, as anyone would write it without Kelvaro's own layer:
// the same controls at the same places in the same faces, the menu bar and the pop-up menu,
// and the two timers (a beeping clock that logs each second into the memo, and a random
// number ten times a second). It is not a floor but the reference Kelvaro has to beat: what
// start-up, memory and idle CPU cost when the same window is built the straightforward way.
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTime>
#include <QTimer>

namespace {

// Sizes are in pixels, not points, so the text keeps its height whatever the screen's DPI.
QFont face(const char* family, int pixelSize, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont serif(int pixelSize, bool bold = false)
{
    return face("Liberation Serif", pixelSize, bold);
}

// There is no layout to size a label, so adjustSize() does it. It has to follow setFont(), or the
// box would be measured in the inherited face. The font is copied, so the pointer matters only
// during the call.
QLabel* label(QWidget* parent, const QString& text, int x, int y, const QFont* font = nullptr)
{
    auto* result = new QLabel(text, parent);
    if (font)
        result->setFont(*font);
    result->move(x, y);
    result->adjustSize();
    return result;
}

// Coordinates are relative to the parent. Returning the concrete type lets a caller chain, as
// setPixmap() does below; without a font the widget inherits its parent's.
template <typename Widget>
Widget* place(Widget* widget, int x, int y, int width, int height, const QFont* font = nullptr)
{
    widget->setGeometry(x, y, width, height);
    if (font)
        widget->setFont(*font);
    return widget;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));

    QMenu* options = window.menuBar()->addMenu(QStringLiteral("Опции"));
    // Declared after the window that is its parent, so it is destroyed first and leaves the
    // window's child list before the window deletes its children.
    QMenu popup(&window);
    for (QMenu* menu : {options, &popup}) {
        menu->addAction(QStringLiteral("Изменить цвет формы"));
        menu->addAction(QStringLiteral("Изменить заголовок формы"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Выход"), &window, &QWidget::close);
    }

    // Created without a parent because setCentralWidget() takes ownership. Children given no font
    // of their own inherit this 11-pixel face.
    auto* client = new QWidget;
    client->setFont(face("DejaVu Sans Condensed", 11));
    window.setCentralWidget(client);

    // Created before the siblings it overlaps: later siblings stack above it, so the frame neither
    // covers the memo and the group nor takes their clicks.
    auto* bevel = place(new QFrame(client), 0, 104, 625, 169);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    const QFont bold16 = serif(16, true), plain16 = serif(16), plain19 = serif(19),
                bold15 = serif(15, true), clockFace = serif(24, true);
    label(client, QStringLiteral("Стиль формы"), 8, 64, &bold16);
    QLabel* clock = label(client, QString(), 280, 64, &clockFace);
    // A modified copy of the label's own palette, so only the text colour changes.
    QPalette green = clock->palette();
    green.setColor(QPalette::WindowText, Qt::darkGreen);
    clock->setPalette(green);
    for (int i = 0; i < 5; ++i)
        label(client, QStringLiteral("?"), 104, 136 + 24 * i);

    QPixmap picture(129, 129);
    picture.fill(Qt::darkCyan);
    place(new QLabel(client), 344, 120, 129, 129)->setPixmap(picture);
    place(new QWidget(client), 480, 120, 137, 129);
    label(client, QStringLiteral("- прозрачность формы"), 328, 280);
    QLabel* number = label(client, QString(), 8, 312, &plain19);
    QPalette red = number->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    number->setPalette(red);

    auto* group =
        place(new QGroupBox(QStringLiteral("Вычислить"), client), 8, 112, 89, 145, &plain16);
    // Being children of the group, these buttons exclude one another but not the nine further
    // down. The group starts at y 112, so the third button is at 112 + 20 + 48 = 180, beside the
    // question mark at 184.
    const char* sums[] = {" 2 + 3 = ", " 1 + 5 =", " 4 + 7 =", " 9 + 2 =", " 1 + 4 ="};
    for (int i = 0; i < 5; ++i)
        place(new QRadioButton(QString::fromLatin1(sums[i]), group), 8, 20 + 24 * i, 73, 20);

    place(new QLineEdit(QStringLiteral("Форма"), client), 8, 16, 153, 27, &bold16);
    place(new QPushButton(QStringLiteral("Изменить заголовок формы"), client), 176, 16, 217, 25,
          &bold16);
    place(new QPushButton(QStringLiteral("Изменить цвет формы"), client), 408, 16, 185, 25,
          &bold16);
    auto* styles = place(new QComboBox(client), 120, 64, 145, 21);
    styles->addItems({QStringLiteral("bsDialog"), QStringLiteral("bsNone"),
                      QStringLiteral("bsSingle"), QStringLiteral("bsSizeToolWin"),
                      QStringLiteral("bsSizeable"), QStringLiteral("bsToolWindow")});
    styles->setEditable(true);
    // Filling an empty combo box selects its first item; this clears the choice, so it must come
    // after addItems().
    styles->setCurrentIndex(-1);
    auto* memo = place(new QPlainTextEdit(client), 144, 120, 185, 137);
    // Read-only stops typing only; the clock's appendPlainText() still works.
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* exitButton =
        place(new QPushButton(QStringLiteral("&Выход"), client), 368, 64, 97, 25, &plain19);
    exitButton->setIcon(exitButton->style()->standardIcon(QStyle::SP_DialogCloseButton));
    QObject::connect(exitButton, &QPushButton::clicked, &window, &QWidget::close);
    auto* bar = place(new QScrollBar(Qt::Horizontal, client), 8, 280, 305, 17);
    // The range goes first: under the default 0 to 99, a value of 255 would be clamped to 99 and
    // then raised to just 200.
    bar->setRange(200, 255);
    bar->setValue(255);
    place(new QPushButton(QStringLiteral("Рисовать"), client), 472, 64, 73, 25, &bold15);
    auto* digits = place(new QListWidget(client), 480, 296, 137, 121);
    for (int i = 1; i <= 9; ++i)
        digits->addItem(QString::number(i));
    digits->setLayoutDirection(Qt::RightToLeft);
    digits->setToolTip(QStringLiteral("ListBox"));
    // Numbered down the columns: i = 5 is button 6, in column 1 and row 2, at x 368, y 360. The
    // last column is wider, 41 instead of 33.
    for (int i = 0; i < 9; ++i)
        place(new QRadioButton(QString::number(i + 1), client), 328 + 40 * (i / 3),
              312 + 24 * (i % 3), i < 6 ? 33 : 41, 17);
    auto* panel = place(new QLabel(client), 8, 400, 441, 17);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    place(new QPushButton(QStringLiteral("Очичтить"), client), 552, 64, 73, 25, &bold15);
    auto* progress = place(new QProgressBar(client), 8, 344, 305, 25);
    progress->setValue(0);
    progress->setTextVisible(false);
    auto* track = place(new QSlider(Qt::Horizontal, client), 0, 376, 321, 20);
    track->setRange(0, 100);
    track->setTickPosition(QSlider::TicksBelow);

    window.move(235, 154);
    window.resize(638, 479);

    // Both timers are declared after the window, so they are gone before the labels and memo their
    // lambdas use. Each first fires a full interval after the event loop can serve it, and until
    // then its label is empty.
    QTimer clockTimer;
    QObject::connect(&clockTimer, &QTimer::timeout, clock, [clock, memo] {
        QApplication::beep();
        const QString now = QTime::currentTime().toString(u"HH:mm:ss");
        clock->setText(now);
        // The label was sized for its previous text, at first an empty one, and would cut off a
        // longer one.
        clock->adjustSize();
        memo->appendPlainText(now);
    });
    clockTimer.start(1000);
    QTimer numberTimer;
    QObject::connect(&numberTimer, &QTimer::timeout, number, [number] {
        // Yields 0 to 9999, so the width varies between one and four digits and is fitted again
        // each time.
        number->setText(QString::number(QRandomGenerator::global()->bounded(10000)));
        number->adjustSize();
    });
    numberTimer.start(100);

    window.show();
    // Returns once the last window is closed, by the exit button or either menu's last entry as
    // well.
    return app.exec();
}
