// The same bare window with the two timers Kelvaro runs: a clock label set once a second
// and a random number set ten times a second. Kelvaro's idle CPU is measured against it,
// so everything it costs beyond these two label updates shows up in the ratio.
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    auto* clock = new QLabel(central);
    clock->move(280, 64);
    auto* number = new QLabel(central);
    number->move(8, 312);
    window.move(235, 154);
    window.resize(638, 479);

    const QLocale locale;
    QTimer clockTimer;
    QObject::connect(&clockTimer, &QTimer::timeout, clock, [clock, &locale] {
        clock->setText(locale.toString(QTime::currentTime(), QLocale::LongFormat));
        clock->adjustSize();
    });
    clockTimer.start(1000);
    QTimer numberTimer;
    QObject::connect(&numberTimer, &QTimer::timeout, number, [number] {
        number->setText(QString::number(QRandomGenerator::global()->bounded(10000)));
        number->adjustSize();
    });
    numberTimer.start(100);

    window.show();
    return app.exec();
}
