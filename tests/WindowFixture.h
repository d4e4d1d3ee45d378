#pragma once
// What the suites that drive the window share: starting a suite's process as the program's
// entry starts the program, the window's nine radio buttons, giving the window the keyboard
// back, and counting the events that reach it.

#include "Application.h"
#include "TestSupport.h"
#include "Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <initializer_list>

// How a suite's process starts. Suites that look at the window while it is being made (its
// timers before they are stopped, the settings folder before anything is read) create it
// themselves in initTestCase and leave `window` off.
struct SuiteStart {
    // The window, created as the program's entry creates it, before the tests run.
    bool window = false;
    // Both timers stopped right after the window is created, before any event is processed, so
    // that their ticks change nothing under the checks.
    bool stopTimers = false;
    // The C locale whatever the shell's, as CTest runs every suite, so that the suite run by
    // hand sees the same clock lines.
    bool cLocale = false;
    // A screen as large as a desktop's for Qt's offscreen platform, so that the whole window and
    // its menus fit on it.
    bool desktopScreen = false;
    // Runs once the application (and the window) exist, before anything else.
    std::function<void()> prepare = {};
    // Runs in place of the tests and gives the exit code: the work of a child process that the
    // suite starts of itself.
    std::function<int()> instead = {};
};

// Starts the application as the program's entry does, then runs the test object `Test` (or
// `start.instead`). Every suite's main goes through here.
template <class Test> int runSuite(int argc, char** argv, const SuiteStart& start = {})
{
    if (start.cLocale) {
        qputenv("LC_ALL", "C.UTF-8");
        qputenv("LANG", "C.UTF-8");
    }
    // The screen's description must outlive the application, which reads it when it starts.
    const QTemporaryDir screenDir;
    if (start.desktopScreen && qEnvironmentVariable("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM",
                ("offscreen:configfile=" + writeScreenConfig(screenDir)).toLocal8Bit());
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvaro");
    if (start.window) {
        Application->CreateForm(Form1);
        if (start.stopTimers) {
            Form1->Timer1->SetEnabled(false);
            Form1->Timer2->SetEnabled(false);
        }
    }
    if (start.prepare)
        start.prepare();
    if (start.instead)
        return start.instead();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The nine radio buttons on the window, RadioButton1 first.
inline std::array<TRadioButton*, 9> radioButtons()
{
    return {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3,
            Form1->RadioButton4, Form1->RadioButton5, Form1->RadioButton6,
            Form1->RadioButton7, Form1->RadioButton8, Form1->RadioButton9};
}

// Gives the window the keyboard again after a menu or a dialog, with the focus on `widget`.
// Waits for a child process a test has started to end by itself, and kills it when it does not
// in good time; returns whether it ended by itself.
inline bool finishedByItself(QProcess& child)
{
    if (!child.waitForStarted(60000))
        return false;
    if (child.waitForFinished(120000))
        return true;
    child.kill();
    child.waitForFinished();
    return false;
}

inline void refocus(QWidget* widget)
{
    Form1->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focusedControl(), widget);
}

// Counts events of the given types reaching the window or any widget in it, and notes each as
// "<class> <event type>".
class EventCounter : public QObject {
public:
    explicit EventCounter(std::initializer_list<QEvent::Type> types) : FTypes(types)
    {
        qApp->installEventFilter(this);
    }
    ~EventCounter() override { qApp->removeEventFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;
    int Count() const { return FCount; }
    QStringList Seen() const { return FSeen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (FTypes.contains(event->type()) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->window() == Form1) {
                ++FCount;
                FSeen << QString("%1 %2").arg(w->metaObject()->className()).arg(int(event->type()));
            }
        }
        return false;
    }

private:
    QList<QEvent::Type> FTypes;
    int FCount = 0;
    QStringList FSeen;
};
