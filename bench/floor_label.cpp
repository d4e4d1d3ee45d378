// The lightest window the toolkit can show at Kelvaro's place and size: one main window
// holding one label. Start-up time and resident memory of Kelvaro are measured against it.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));
    auto* label = new QLabel(QStringLiteral("Kelvaro"), &window);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window.setCentralWidget(label);
    window.move(235, 154);
    window.resize(638, 479);
    window.show();
    return app.exec();
}
