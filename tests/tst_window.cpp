// The window as it opens: every object where and as the definition puts it, the menus, the
// keyboard order, the context menu, the hint, the error catcher and the ways out.
//
// The window is created the way the program creates it. Both timers are stopped right after
// creation, before any event is processed: what the clock and the random number show is tested
// elsewhere, and here their ticks would change labels and the memo under the checks.

#include "ModalWatcher.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

using Probe = std::function<QVariant()>;
// Declared as a metatype so that a row of test data can hold the function itself. The data
// functions store probes without running them; each is called in the test body, so it reads the
// window as it stands when its own row runs.
Q_DECLARE_METATYPE(Probe)
using Action = std::function<void()>;
// The same for functions that do something and return nothing: the ways to wake a caret, and the
// ways out of the window.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Qt::CursorShape)

namespace {

// Code holding a control reaches only the control's own properties and events. Qt's API of the
// widget inside, whose setters would bypass the control's rules (Qt's setValue raises OnChange
// where SetPosition is silent), is out of its reach, and the widget is no public base.
template <class... Controls>
constexpr bool QtSideHidden = (!std::is_convertible_v<Controls*, QObject*> && ...);
// The fold is true only if no listed control pointer converts to QObject*. Giving one of these
// controls a public Qt base stops the build here, before any test runs.
static_assert(
    QtSideHidden<TEdit, TButton, TBitBtn, TLabel, TComboBox, TListBox, TMemo, TScrollBar, TTrackBar,
                 TProgressBar, TRadioButton, TRadioGroup, TPanel, TBevel, TImage, TPaintBox>);
// True when the call compiles from outside the class. Access is checked as part of the
// requirement, so a setter that exists but sits behind a non-public base counts as absent, and no
// error is raised.
template <class Control>
concept SetsValueQtsWay = requires(Control* c)
{
    c->setValue(0);
};
// Scroll bar, track bar and progress bar are the controls here that wrap a Qt widget with a value
// of its own, so they are the ones held to having no setValue in reach.
static_assert(!SetsValueQtsWay<TScrollBar> && !SetsValueQtsWay<TTrackBar> &&
              !SetsValueQtsWay<TProgressBar>);
// The text counterpart of SetsValueQtsWay, for controls whose caption or text has to go through
// the control's own setter.
template <class Control>
concept SetsTextQtsWay = requires(Control* c)
{
    c->setText(QString());
};
static_assert(!SetsTextQtsWay<TEdit> && !SetsTextQtsWay<TButton> && !SetsTextQtsWay<TLabel> &&
              !SetsTextQtsWay<TRadioButton>);
// The checks see those setters where they are public, on the Qt widgets themselves.
static_assert(SetsValueQtsWay<QScrollBar> && SetsTextQtsWay<QLineEdit>);
// The toolkit and the tests still reach it, through the one door meant for them.
static_assert(std::is_same_v<decltype(std::declval<TScrollBar&>().Native()), QScrollBar*>);

// The definition's own rule: positions scale with the window font's height over 13.
int scaled(int value)
{
    // Read on each call, so the expected geometry follows the font the window has at that moment.
    // Form1 must already exist.
    const int height = QFontMetrics(Form1->Font()).height();
    // Adding 6 before dividing by 13 rounds to the nearest whole pixel for values of zero and up.
    // At a font height of 13 a value stays as it is: 104 gives 1358 / 13 = 104. At height 16, 21
    // gives 342 / 13 = 26, for an exact 25.8.
    return (value * height + 6) / 13;
}

QRect scaled(int left, int top, int width, int height)
{
    // Each of the four numbers is rounded on its own, so a right edge is the sum of two rounded
    // values. At font height 16, left 328 and width 33 give 404 + 41 = 445, whereas 361 scaled in
    // one step gives 444. Expected values must be built this way too, or they can be a pixel off.
    return QRect(scaled(left), scaled(top), scaled(width), scaled(height));
}

// A font as the definition gives it.
struct FontSpec {
    // Compared with the family QFontInfo reports, which is the font really in use, so a machine
    // that substitutes another font fails the row.
    QString family;
    // In pixels, after scaling. QFont reports -1 for a font sized in points, so a control whose
    // font was set that way cannot match.
    int pixelSize = 0;
    bool bold = false;
};

// One object on the window, as the definition places and dresses it.
struct Shown {
    // Doubles as the name of the test row and as what nameOf returns, so the expected lists in the
    // keyboard tests must spell it exactly like this.
    const char* name = nullptr;
    // Borrowed from the window; the table owns nothing and is valid as long as the window's
    // controls are.
    QWidget* widget = nullptr;
    // Where it stands in the client area; a label's size follows its caption, so only a
    // label's top-left is given.
    QRect bounds;
    // A label's caption; nothing for the other objects.
    QVariant caption;
    // Family, size and weight are each compared separately in objects(); italics have no field
    // here because that test expects none anywhere.
    FontSpec font;
    // The colour its text is drawn in.
    QColor text;
    // Whether it takes the window's colour; if not, the role of the scheme that colours it.
    bool followsWindow = true;
    // Also compared when the object follows the window, and then it has to stay Window, which is
    // why that is the default.
    QPalette::ColorRole background = QPalette::Window;
    // What a screen reader reads for it.
    QString accessibleName;
};

// Every object on the window in the order it is created.
QList<Shown> shownObjects()
{
    // The window has to exist before this is called. Qt Test runs initTestCase before the data
    // functions, which makes the calls from there valid.
    TForm1* f = Form1;
    // The size is a plain 11 pixels, not passed through scaled(): this is the font the scale is
    // measured from, so scaling it would be circular.
    const FontSpec windowFont{"DejaVu Sans Condensed", 11, false};
    // The definition's Times, at a height in its own units.
    auto times = [](int height, bool bold) {
        // The height goes through the same rule as positions. With a window font 13 high, 16 stays
        // 16 pixels; with one 16 high it becomes 262 / 13 = 20.
        return FontSpec{"Liberation Serif", scaled(height), bold};
    };
    // Taken from the application's palette and not written as a fixed colour, so the table holds
    // under whichever colour scheme the tests run in.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // Either the window's colour or one of the scheme's own.
    struct Colour {
        bool followsWindow;
        QPalette::ColorRole role;
    };
    const Colour follows{true, QPalette::Window};
    // For an object that keeps a colour of its own. The role may still be Window, as for
    // ProgressBar1: the colour then looks like the window's, but ParentColor is expected to be
    // false.
    auto own = [](QPalette::ColorRole role) { return Colour{false, role}; };

    QList<Shown> objects;
    // Adds one object that is not a label. The caption stays an invalid QVariant, and objects()
    // uses exactly that to tell the two kinds of row apart.
    auto control = [&](const char* name, TControl* control, QRect bounds, FontSpec font,
                       Colour colour, const char* accessibleName) {
        // Designated initialisers have to follow the order in which Shown declares its members, so
        // moving a member there means moving it here and in the label helper.
        objects << Shown{.name = name,
                         .widget = control->Widget(),
                         .bounds = bounds,
                         .caption = QVariant(),
                         .font = font,
                         .text = text,
                         .followsWindow = colour.followsWindow,
                         .background = colour.role,
                         .accessibleName = accessibleName};
    };
    // Adds one label. Text colour is a parameter here and not in the other helper, because Label2
    // and Label9 have colours outside the scheme.
    auto label = [&](const char* name, TLabel* widget, int left, int top, const char* caption,
                     FontSpec font, QColor colour, const char* accessibleName) {
        // The size is left invalid on purpose. objects() measures the caption in the label's real
        // font and fills it in before comparing.
        const QRect topLeft(QPoint(scaled(left), scaled(top)), QSize());
        // An empty caption is still stored as a QString, so the QVariant is valid even for Label2
        // and Label9, and they are checked as labels.
        objects << Shown{.name = name,
                         .widget = widget->Widget(),
                         .bounds = topLeft,
                         .caption = QString(caption),
                         .font = font,
                         .text = colour,
                         .followsWindow = true,
                         .background = QPalette::Window,
                         .accessibleName = accessibleName};
    };
    control("Bevel1", f->Bevel1, scaled(0, 104, 625, 169), windowFont, follows, "Рамка");
    label("Label1", f->Label1, 8, 64, "Стиль формы", times(16, true), text, "Стиль формы");
    // The accessible name stands alone here because the label is empty. Once the clock has ticked,
    // the name is followed by the time, so this row depends on the timers being stopped before
    // their first tick.
    label("Label2", f->Label2, 280, 64, "", times(24, true), QColor(0, 128, 0), "Часы");
    // Label3 to Label7 have no name of their own, so a screen reader gets the caption. They stand
    // 24 units apart, in step with the five items of RadioGroup1.
    label("Label3", f->Label3, 104, 136, "?", windowFont, text, "?");
    label("Label4", f->Label4, 104, 160, "?", windowFont, text, "?");
    label("Label5", f->Label5, 104, 184, "?", windowFont, text, "?");
    label("Label6", f->Label6, 104, 208, "?", windowFont, text, "?");
    label("Label7", f->Label7, 104, 232, "?", windowFont, text, "?");
    control("Image1", f->Image1, scaled(344, 120, 129, 129), windowFont, follows, "Картинка");
    control("PaintBox1", f->PaintBox1, scaled(480, 120, 137, 129), windowFont, follows,
            "Область рисования");
    label("Label8", f->Label8, 328, 280, "- прозрачность формы", windowFont, text,
          "- прозрачность формы");
    // The second label that opens empty. Its font is the definition's Times at 19 and not bold,
    // unlike the clock's, and its red is fixed, whatever the scheme.
    label("Label9", f->Label9, 8, 312, "", times(19, false), QColor(255, 0, 0), "Случайное число");
    control("RadioGroup1", f->RadioGroup1, scaled(8, 112, 89, 145), times(16, false), follows,
            "Вычислить");
    control("Edit1", f->Edit1, scaled(8, 16, 153, 27), times(16, true), own(QPalette::Base),
            "Заголовок формы");
    control("Button1", f->Button1, scaled(176, 16, 217, 25), times(16, true), own(QPalette::Button),
            "Изменить заголовок формы");
    control("Button2", f->Button2, scaled(408, 16, 185, 25), times(16, true), own(QPalette::Button),
            "Изменить цвет формы");
    // No name of its own: Label1 names it through the labelled-by relation.
    control("ComboBox1", f->ComboBox1, scaled(120, 64, 145, 21), windowFont, own(QPalette::Base),
            "");
    control("Memo1", f->Memo1, scaled(144, 120, 185, 137), windowFont, own(QPalette::Base),
            "Журнал времени");
    control("BitBtn1", f->BitBtn1, scaled(368, 64, 97, 25), times(19, false), own(QPalette::Button),
            "Выход");
    // Named by its caption, Label8.
    control("ScrollBar1", f->ScrollBar1, scaled(8, 280, 305, 17), windowFont, own(QPalette::Window),
            "- прозрачность формы");
    control("Button3", f->Button3, scaled(472, 64, 73, 25), times(15, true), own(QPalette::Button),
            "Рисовать");
    control("ListBox1", f->ListBox1, scaled(480, 296, 137, 121), windowFont, own(QPalette::Base),
            "Цифра");
    // The nine buttons run down the columns, 1 to 3, then 4 to 6, then 7 to 9. The columns start
    // 40 units apart and the last one is 41 wide where the others are 33.
    control("RadioButton1", f->RadioButton1, scaled(328, 312, 33, 17), windowFont, follows, "1");
    control("RadioButton2", f->RadioButton2, scaled(328, 336, 33, 17), windowFont, follows, "2");
    control("RadioButton3", f->RadioButton3, scaled(328, 360, 33, 17), windowFont, follows, "3");
    control("RadioButton4", f->RadioButton4, scaled(368, 312, 33, 17), windowFont, follows, "4");
    control("RadioButton5", f->RadioButton5, scaled(368, 336, 33, 17), windowFont, follows, "5");
    control("RadioButton6", f->RadioButton6, scaled(368, 360, 33, 17), windowFont, follows, "6");
    control("RadioButton7", f->RadioButton7, scaled(408, 312, 41, 17), windowFont, follows, "7");
    control("RadioButton8", f->RadioButton8, scaled(408, 336, 41, 17), windowFont, follows, "8");
    control("RadioButton9", f->RadioButton9, scaled(408, 360, 41, 17), windowFont, follows, "9");
    control("Panel1", f->Panel1, scaled(8, 400, 441, 17), windowFont, own(QPalette::Light),
            "Выбранные цифры");
    control("Button4", f->Button4, scaled(552, 64, 73, 25), times(15, true), own(QPalette::Button),
            "Очичтить");
    // ScrollBar1 and ProgressBar1 are given the Window role as a colour of their own. The shade is
    // the same as the window's, so the difference shows in ParentColor and not on screen.
    control("ProgressBar1", f->ProgressBar1, scaled(8, 344, 305, 25), windowFont,
            own(QPalette::Window), "Индикатор");
    control("TrackBar1", f->TrackBar1, scaled(0, 376, 321, 20), windowFont, follows, "Ползунок");
    return objects;
}

// Turns a widget into a name that can be compared and read in a failure message. It looks among
// the window's objects, then among the radio group's items, and falls back on the Qt class name.
// The table is rebuilt on each call, which is fine for tests but not for a tight loop.
QString nameOf(QWidget* widget)
{
    // No focus at all is a normal answer in the focus tests, and it should read as a mismatch
    // there instead of crashing.
    if (!widget)
        return QStringLiteral("(none)");
    for (const Shown& object : shownObjects()) {
        if (object.widget == widget)
            return QString::fromLatin1(object.name);
    }
    // The items are children of the group and are not in shownObjects, so they get names made from
    // their index. The index counts from 0: "RadioGroup1.item2" is the third item, " 4 + 7 =".
    for (int i = 0; i < Form1->RadioGroup1->Items()->Count(); ++i) {
        if (widget == Form1->RadioGroup1->Buttons(i)->Widget())
            return QStringLiteral("RadioGroup1.item%1").arg(i);
    }
    // Not unique: two unknown widgets of one class get the same name, so a comparison by name
    // tells objects apart only where one of the two searches above finds them.
    return QString::fromLatin1(widget->metaObject()->className());
}

// In the widget's own coordinates; callers pass it through inWindow before sending events to the
// window. An even width has no middle pixel, and Qt then takes the left one of the two.
QPoint centreOf(QWidget* widget)
{
    return widget->rect().center();
}

// A point of `widget` in the coordinates of the top-level window it is in.
QPoint inWindow(QWidget* widget, QPoint local)
{
    // Events sent to the QWindow need this form, since no widget is named there to be relative to.
    // For the top-level window itself the point comes back unchanged.
    return widget->mapTo(widget->window(), local);
}

// Closes the open menu and asks again, because closing one can leave another showing. A check that
// fails in here marks the test as failed but returns only from this function, so the caller
// carries on after it.
void closeMenus()
{
    while (QMenu* menu = visibleMenu())
        menu->close();
    QTRY_VERIFY(!visibleMenu());
}

// Chooses `item` in `menu` once the menu is open, with the pointer as a user would.
void chooseFromMenu(QMenu* menu, TMenuItem* item)
{
    (void)QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000);
    // The geometry is relative to the menu, and it is read after the wait so that the menu has
    // been laid out. If the menu did not open in 20 seconds the click is sent all the same, and
    // the caller's own check reports that nothing happened.
    const QPoint at = menu->actionGeometry(item->Action()).center();
    // The pointer arrives before the button goes down, as it would by hand, so the menu can make
    // the item under it the active one first.
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
}

// A way out of the window, taken as the user takes it.
struct WayOut {
    // Serves as the row name, as the argument given to the child process and as the key takeWayOut
    // searches by. It has to be unique, since the first match wins, and plain ASCII, since one
    // side reads it as UTF-8 and the other compares it as Latin-1.
    const char* name;
    // Run with the window shown and active. It may return before the application has been told to
    // terminate, as a signal does, or a button pressed through its accelerator.
    Action take;
    // A signal is handled once the loop gets to it; every other way tells the application to
    // terminate before it returns.
    bool bySignal = false;
};

// One list serves both the refusal test and the child processes, so a new way out added here is
// tested in both. The two groups differ only by bySignal.
const QList<WayOut>& allWaysOut()
{
    // Built once and kept for the life of the program, because takeWayOut holds an iterator into
    // it until the loop has run. The lambdas capture nothing and look up Form1 when they are
    // called, so the list may be built before the window exists.
    static const QList<WayOut> ways = {
        {"BitBtn1 click", [] { QTest::mouseClick(Form1->BitBtn1->Widget(), Qt::LeftButton); }},
        {"BitBtn1 Space",
         [] {
             // The key goes to the button widget directly, but the button should have the focus as
             // it would after tabbing to it.
             Form1->BitBtn1->Native()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(Form1->BitBtn1->Widget(), Qt::Key_Space);
         }},
        {"BitBtn1 Enter",
         [] {
             // Return pressing a button that is not the default one is the window's own behaviour;
             // enterPressesFocusedButton tests the same for the other four buttons.
             Form1->BitBtn1->Native()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(Form1->BitBtn1->Widget(), Qt::Key_Return);
         }},
        {"BitBtn1 accelerator",
         [] {
             // Sent to the window and not to a widget, so that it passes through the shortcut
             // handling that looks for mnemonics. The key is the capital letter after the "&" in
             // the button's caption, the text is the small letter a keyboard would deliver with
             // Alt held.
             QTest::sendKeyEvent(QTest::Click, Form1->windowHandle(), Qt::Key(0x0412),
                                 QStringLiteral("в"), Qt::AltModifier);
         }},
        {"N2 triggered", [] { Form1->N2->Action()->trigger(); }},
        {"N9 triggered", [] { Form1->N9->Action()->trigger(); }},
        {"N2 from the menu bar",
         [] {
             // Two steps, as by hand: a click on the bar opens the menu, then the item is chosen
             // in it. The triggered row for the same item skips the pointer and goes straight to
             // the action.
             QMenuBar* bar = Form1->menuBar();
             QTest::mouseClick(bar, Qt::LeftButton, {},
                               bar->actionGeometry(Form1->N1->Action()).center());
             chooseFromMenu(Form1->N1->Action()->menu(), Form1->N2);
         }},
        {"N9 from the context menu",
         [] {
             // A point inside the memo, one of the widgets for which Qt has a context menu of its
             // own. Press and release both go to the window so that the request comes about
             // whether the platform makes it on the press or on the release.
             const QPoint inForm = inWindow(Form1->Memo1->Widget(), QPoint(30, 30));
             QTest::mousePress(Form1->windowHandle(), Qt::RightButton, {}, inForm);
             QTest::mouseRelease(Form1->windowHandle(), Qt::RightButton, {}, inForm);
             chooseFromMenu(Form1->PopupMenu1->Menu(), Form1->N9);
         }},
        {"close request", [] { Form1->close(); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }, true},
        {"SIGINT", [] { std::raise(SIGINT); }, true},
        {"SIGHUP", [] { std::raise(SIGHUP); }, true},
    };
    return ways;
}

} // namespace

// The macro specialises a template in the global namespace, so it has to stand outside the unnamed
// namespace that holds Shown, and before the first column of that type.
Q_DECLARE_METATYPE(Shown)

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test treats these names specially: this one runs once before everything else, and if it
    // fails the tests are not run. cleanup runs after each test function and, for those with data,
    // after each row.
    void initTestCase();
    void cleanup();

    // The slots run in the order they are declared, and a slot takes its rows from the one with
    // the same name and "_data". The order matters: the start state is checked before other tests
    // touch the window.
    void startState_data();
    void startState();
    void loadsNoImagePlugin();
    void groupBoxFrameAsFusion_data();
    void groupBoxFrameAsFusion();
    void caretRests_data();
    void caretRests();
    void windowSettings_data();
    void windowSettings();
    void objects_data();
    void objects();
    void radioGroupItems_data();
    void radioGroupItems();
    void settings_data();
    void settings();
    void accessibleLiveLabels_data();
    void accessibleLiveLabels();
    void accessibleCaptionsLabelTheirControls_data();
    void accessibleCaptionsLabelTheirControls();
    void accessibleComboBoxKeepsItsLabel();
    void accessibleTextIsWhatIsShown_data();
    void accessibleTextIsWhatIsShown();
    void labelsSizeToCaption_data();
    void labelsSizeToCaption();
    void windowScrollsWhenSmall();

    void tabOrderAtStart_data();
    void tabOrderAtStart();
    void checkedRadioIsTabStop_data();
    void checkedRadioIsTabStop();

    void menus_data();
    void menus();
    void separatorsCannotBeChosen_data();
    void separatorsCannotBeChosen();

    void contextMenuByMouse_data();
    void contextMenuByMouse();
    void contextMenuEventOpensWindowMenu_data();
    void contextMenuEventOpensWindowMenu();
    void contextMenuByKeyboard_data();
    void contextMenuByKeyboard();
    void menuBarByF10_data();
    void menuBarByF10();

    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void escapeDoesNothing_data();
    void escapeDoesNothing();
    void listHint();

    void closeQueryCanRefuse_data();
    void closeQueryCanRefuse();
    void errorInHandlerIsShown();
    void waysOut_data();
    void waysOut();
    // Last: the application stays told to terminate.
    void closeRequestEndsTheLoop();

private:
    // What the timers were like on creation. initTestCase stops them, after which Enabled() would
    // be false, so the windowSettings rows report these copies instead of asking the timers.
    bool FTimer1Enabled = false;
    int FTimer1Interval = 0;
    bool FTimer2Enabled = false;
    int FTimer2Interval = 0;
    // Whether a handler was attached to the timer's event. A timer that runs with nothing bound
    // would pass the other two checks.
    bool FTimer1Bound = false;
    bool FTimer2Bound = false;
};

void TestWindow::initTestCase()
{
    // Fills the global Form1, which nearly every function below uses without a check of its own.
    Application->CreateForm(Form1);
    QVERIFY(Form1);
    // The readings have to come before the two SetEnabled calls below, or the rows about the
    // timers would describe what this function did to them.
    FTimer1Enabled = Form1->Timer1->Enabled();
    FTimer1Interval = Form1->Timer1->Interval();
    FTimer1Bound = bool(Form1->Timer1->OnTimer());
    FTimer2Enabled = Form1->Timer2->Enabled();
    FTimer2Interval = Form1->Timer2->Interval();
    FTimer2Bound = bool(Form1->Timer2->OnTimer());
    // No event loop has run since the window was created, so neither timer has been able to fire
    // yet. A wait placed above this line would let them tick and fill Label2, Label9 and the memo.
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
    // Creating the window must not show it; in this suite the explicit Show() does.
    QVERIFY(!Form1->isVisible());
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Being on screen is not enough. Without an active window there is no focus widget, and the
    // rows about Edit1 and the keyboard tests would fail for that reason alone.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // The outer frame is fitted once the frame's extents are known.
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
}

// A failed check leaves no menu or dialog open for the next one.
void TestWindow::cleanup()
{
    // A modal dialog blocks input to the window, so it is closed before the menus and before the
    // focus is put back. The loop handles a dialog opened on top of another.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    closeMenus();
    // closeQueryCanRefuse binds a handler that holds references to its local variables. When one
    // of its checks fails it returns early, and this line removes the handler before anything can
    // call it.
    Form1->OnCloseQuery = nullptr;
    // Focus that is still somewhere in the window is left alone; a test that cares sets its own
    // starting point.
    if (QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() != Form1)
        refocus(Form1->Edit1->Widget());
}

// ---------------------------------------------------------------------------------------------
// What the window shows when it opens.

void TestWindow::startState_data()
{
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");
    // Streams the values in the order of the two columns above. Each row pairs a function with the
    // value it should return.
    auto row = [](const char* name, Probe probe, QVariant expected) {
        QTest::newRow(name) << probe << expected;
    };
    row(
        "caption", [] { return QVariant(Form1->Caption()); }, QString("Form1"));
    // The title as the platform window has it, next to the caption the form reports. A caption
    // stored but not passed on would satisfy the first row and fail this one.
    row(
        "title shown", [] { return QVariant(Form1->windowHandle()->title()); }, QString("Form1"));
    row(
        "application title", [] { return QVariant(Application->Title()); }, QString("Kelvaro"));
    row(
        "Edit1 text", [] { return QVariant(Form1->Edit1->Text()); }, QString("Форма"));
    row(
        "Edit1 focused",
        [] { return QVariant(QApplication::focusWidget() == Form1->Edit1->Widget()); }, true);
    row(
        "Edit1 active control",
        [] { return QVariant(Form1->ActiveControl() == Form1->Edit1->Widget()); }, true);
    // The whole text is selected when the window opens, so typing replaces it.
    row(
        "Edit1 text selected", [] { return QVariant(Form1->Edit1->Native()->selectedText()); },
        QString("Форма"));
    // The first pair is spelled out so that the list gets its type from it; the others follow in
    // plain braces. The second part is a pointer to member, applied to Form1 when the probe runs.
    for (auto [name, label] : {std::pair{"Label3", &TForm1::Label3},
                               {"Label4", &TForm1::Label4},
                               {"Label5", &TForm1::Label5},
                               {"Label6", &TForm1::Label6},
                               {"Label7", &TForm1::Label7}}) {
        // newRow copies the name, so the temporary string behind qPrintable only has to live to
        // the end of this call.
        row(
            qPrintable(QString("%1 caption").arg(name)),
            [label] { return QVariant((Form1->*label)->Caption()); }, QString("?"));
        // The property and the text of the Qt label are asked separately, to catch a caption that
        // is remembered but not shown.
        row(
            qPrintable(QString("%1 shows").arg(name)),
            [label] { return QVariant((Form1->*label)->Native()->text()); }, QString("?"));
    }
    row(
        "Label2 empty", [] { return QVariant(Form1->Label2->Caption()); }, QString());
    row(
        "Label9 empty", [] { return QVariant(Form1->Label9->Caption()); }, QString());
    row(
        "Memo1 no lines", [] { return QVariant(Form1->Memo1->Lines()->Count()); }, 0);
    row(
        "Memo1 empty", [] { return QVariant(Form1->Memo1->toPlainText()); }, QString());
    row(
        "Panel1 empty", [] { return QVariant(Form1->Panel1->Caption()); }, QString());
    row(
        "ComboBox1 nothing chosen", [] { return QVariant(Form1->ComboBox1->ItemIndex()); }, -1);
    row(
        "ComboBox1 empty text", [] { return QVariant(Form1->ComboBox1->Text()); }, QString());
    row(
        "ListBox1 nothing chosen", [] { return QVariant(Form1->ListBox1->ItemIndex()); }, -1);
    row(
        "ListBox1 nothing selected",
        [] { return QVariant(int(Form1->ListBox1->Native()->selectedItems().size())); }, 0);
    row(
        "RadioGroup1 nothing chosen", [] { return QVariant(Form1->RadioGroup1->ItemIndex()); }, -1);
    row(
        "RadioGroup1 items unchecked",
        [] {
            // With no items at all this would answer true; radioGroupItems is what makes sure
            // there are five.
            for (int i = 0; i < Form1->RadioGroup1->Items()->Count(); ++i)
                if (Form1->RadioGroup1->Buttons(i)->Checked())
                    return QVariant(false);
            return QVariant(true);
        },
        true);
    row(
        "radio buttons unchecked",
        [] {
            for (TRadioButton* r : radioButtons())
                if (r->Checked())
                    return QVariant(false);
            return QVariant(true);
        },
        true);
    // 200 is also the minimum of the bar, whose range is 200 to 255, so it opens at its left end.
    row(
        "ScrollBar1 position", [] { return QVariant(Form1->ScrollBar1->Position()); }, 200);
    row(
        "TrackBar1 position", [] { return QVariant(Form1->TrackBar1->Position()); }, 0);
    row(
        "ProgressBar1 position", [] { return QVariant(Form1->ProgressBar1->Position()); }, 0);
    row(
        "AlphaBlend off", [] { return QVariant(Form1->AlphaBlend()); }, false);
    // The value is kept while blending is off. Fully opaque here, and the row below asks Qt for
    // the opacity that actually applies.
    row(
        "AlphaBlendValue", [] { return QVariant(Form1->AlphaBlendValue()); }, 255);
    row(
        "opaque", [] { return QVariant(Form1->windowOpacity()); }, 1.0);
    row(
        "ColorDialog1 colour", [] { return QVariant(Form1->ColorDialog1->Color() == clBlack); },
        true);
    row(
        "ColorDialog1 custom colours unset",
        [] {
            // All sixteen slots have to read as white, which is how an unset custom colour is
            // reported.
            for (int i = 0; i < 16; ++i)
                if (Form1->ColorDialog1->CustomColor(i) != qRgb(255, 255, 255))
                    return QVariant(false);
            return QVariant(true);
        },
        true);
    row(
        "paint box blank",
        [] {
            // Nothing of its own on screen: every pixel is the window's colour.
            const QRect area(Form1->PaintBox1->Native()->mapTo(Form1, QPoint(0, 0)),
                             Form1->PaintBox1->Native()->size());
            // Taken from the screen and not by rendering the widget, so anything drawn over the
            // area, or left there by another object, is seen as well. The rectangle is relative to
            // the window, matching the window id it is given with.
            const QImage shown =
                Form1->screen()
                    ->grabWindow(Form1->winId(), area.x(), area.y(), area.width(), area.height())
                    .toImage();
            const QRgb face = QApplication::palette().color(QPalette::Window).rgb();
            // Every pixel has to match exactly. Alpha is forced to opaque on both sides, since a
            // screen grab may come in a format without a meaningful alpha and would then differ
            // from the palette colour in that byte alone.
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if ((shown.pixel(x, y) | 0xff000000u) != (face | 0xff000000u))
                        return QVariant(false);
            // A grab that failed is a null image of size 0 by 0, for which the loops above do not
            // run. Without this check a failed grab would pass as a blank paint box.
            return QVariant(!shown.isNull());
        },
        true);
    row(
        "not terminated", [] { return QVariant(Application->Terminated()); }, false);
    row(
        "main form", [] { return QVariant(Application->MainForm() == Form1); }, true);
}

void TestWindow::startState()
{
    // The rows turn enumerations into int on both sides, so that the two variants hold the same
    // type when they are compared.
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);
    QCOMPARE(probe(), expected);
}

// Opening the window reads its pictures and icons as the formats they are: no image plugin
// is loaded to be asked whether it knows them, which would cost the start-up its libraries.
void TestWindow::loadsNoImagePlugin()
{
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Paints now and not at some later event, so that a picture decoded as late as its first
    // painting has been read before the libraries are listed.
    Form1->repaint();
    // Linux lists here every file mapped into the process, shared libraries included, and Qt's
    // image plugins live in a directory called imageformats. The list covers everything since the
    // program started, so a test placed before this one that loads an unusual picture would make
    // it fail.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/imageformats/"), "an image plugin was loaded");
}

// The group box frame is drawn from Qt's own picture, read by the style here; it must look
// exactly as Qt's style draws it.
void TestWindow::groupBoxFrameAsFusion_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QSize>("size");
    // The size RadioGroup1 has when the window font is 13 high. The other rows go where the real
    // window does not: no title, a check box in the title, and a box smaller than its own frame
    // and text.
    QTest::newRow("titled, as RadioGroup1") << QString("Вычислить") << false << QSize(89, 145);
    QTest::newRow("untitled") << QString() << false << QSize(89, 145);
    QTest::newRow("checkable") << QString("Вычислить") << true << QSize(120, 60);
    QTest::newRow("tiny") << QString("x") << false << QSize(8, 8);
}

void TestWindow::groupBoxFrameAsFusion()
{
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    QFETCH(QSize, size);
    // The program's style has to be a proxy around another style. Anything else is a failure and
    // not a reason to skip, because then the frame drawing under test is not in use at all.
    const auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(proxy);
    // The reference picture below is drawn by Fusion, so comparing makes sense only if the proxy
    // passes its drawing on to Fusion too.
    if (proxy->baseStyle()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QSKIP("the desktop's style is not Fusion");
    // The factory hands over ownership, and setStyle does not take it. The pointer therefore has
    // to outlive the widgets drawn with this style, which live only inside the lambda below.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("fusion"));
    QVERIFY(fusion);
    // Draws a group box into an image without showing it. A null style means the application's
    // own; in everything else the two boxes are alike, so any difference in the pictures comes
    // from the style.
    auto box = [&](QStyle* style) {
        auto widget = std::make_unique<QGroupBox>(title);
        if (style)
            widget->setStyle(style);
        widget->setCheckable(checkable);
        // The group's own font, set after the style so that polishing by the style cannot leave a
        // different one in place.
        widget->setFont(Form1->RadioGroup1->Native()->font());
        widget->resize(size);
        return widget->grab().toImage();
    };
    const QImage ours = box(nullptr);
    QVERIFY(!ours.isNull());
    // Images compare by size and by pixel, so a frame shifted or shaded by one step fails.
    QCOMPARE(ours, box(fusion.get()));
}

// A caret blinks while the user works and rests, shown, once nothing has been done for a
// while; any key, click or change of focus sets it blinking again. Resting is every caret's
// blinking time set to none, which is how Qt is told to show carets steadily.
void TestWindow::caretRests_data()
{
    QTest::addColumn<Action>("wake");
    QTest::newRow("key") << Action([] { QTest::keyClick(Form1->Edit1->Widget(), Qt::Key_End); });
    QTest::newRow("click") << Action(
        [] { QTest::mouseClick(Form1->Edit1->Widget(), Qt::LeftButton, {}, QPoint(5, 5)); });
    // A label takes no focus, so here the click alone has to count as activity.
    QTest::newRow("click elsewhere")
        << Action([] { QTest::mouseClick(Form1->Label1->Widget(), Qt::LeftButton); });
    QTest::newRow("focus moves") << Action(
        [] { Form1->Memo1->Native()->setFocus(Qt::TabFocusReason); });
}

void TestWindow::caretRests()
{
    QFETCH(Action, wake);
    QStyleHints* hints = QGuiApplication::styleHints();
    // The normal blinking time, remembered to recognise waking. It must not be 0 already, or a
    // resting caret could not be told from a blinking one.
    const int blinking = hints->cursorFlashTime();
    QVERIFY(blinking > 0);
    const int rest = TApplication::CaretRestMs;
    // Runs on every way out of the function, including a failed check. The normal wait is put back
    // first; the key click after it then counts as activity and sets the caret blinking again for
    // the tests that follow.
    const auto restore = qScopeGuard([&] {
        TApplication::CaretRestMs = rest;
        QTest::keyClick(Form1, Qt::Key_Shift);
        refocus(Form1->Edit1->Widget());
    });
    // 200 ms in place of the program's own wait keeps the test short, and is far inside the time
    // QTRY_COMPARE allows for the caret to come to rest.
    TApplication::CaretRestMs = 200;
    // A change of focus counts as something done, and starts the shorter wait.
    Form1->Button1->Native()->setFocus(Qt::OtherFocusReason);
    // Button1 had the focus for a moment, so this is a real change of focus even if Edit1 had it
    // before.
    refocus(Form1->Edit1->Widget());
    QTRY_COMPARE(hints->cursorFlashTime(), 0);

    wake();
    // Compared at once and not with a retry: the caret has to be awake by the time the event has
    // been handled.
    QCOMPARE(hints->cursorFlashTime(), blinking);
    // And it rests again when left alone once more.
    QTRY_COMPARE(hints->cursorFlashTime(), 0);
}

void TestWindow::windowSettings_data()
{
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");
    auto row = [](const char* name, Probe probe, QVariant expected) {
        QTest::newRow(name) << probe << expected;
    };
    // The form's own four properties, then Qt's frame geometry in the next row. Both have to give
    // the same outer rectangle, frame included.
    row(
        "outer bounds",
        [] {
            return QVariant(QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()));
        },
        QRect(235, 154, 638, 479));
    row(
        "frame on screen", [] { return QVariant(Form1->frameGeometry()); },
        QRect(235, 154, 638, 479));
    row(
        "colour clBtnFace", [] { return QVariant(Form1->Color() == clBtnFace); }, true);
    row(
        "client painted in clBtnFace",
        [] { return QVariant(Form1->Client()->palette().color(QPalette::Window)); },
        QApplication::palette().color(QPalette::Window));
    row(
        "client fills its background",
        [] { return QVariant(Form1->Client()->autoFillBackground()); }, true);
    row(
        "font family", [] { return QVariant(QFontInfo(Form1->Font()).family()); },
        QString("DejaVu Sans Condensed"));
    row(
        "font pixel size", [] { return QVariant(Form1->Font().pixelSize()); }, 11);
    row(
        "font not bold", [] { return QVariant(Form1->Font().bold()); }, false);
    row(
        "font not italic", [] { return QVariant(Form1->Font().italic()); }, false);
    // This height makes scaled() leave numbers as they are. If the row fails, the expected
    // positions elsewhere move with the font, so look here first.
    row(
        "font height 13", [] { return QVariant(QFontMetrics(Form1->Font()).height()); }, 13);
    row(
        "font colour clWindowText",
        [] { return QVariant(Form1->Client()->palette().color(QPalette::WindowText)); },
        QApplication::palette().color(QPalette::WindowText));
    row(
        "border style", [] { return QVariant(int(Form1->BorderStyle())); }, int(bsSizeable));
    row(
        "normal state", [] { return QVariant(int(Form1->windowState())); }, int(Qt::WindowNoState));
    // A window of fixed size has equal minimum and maximum sizes, so any difference means it can
    // be resized.
    row(
        "resizable", [] { return QVariant(Form1->minimumSize() != Form1->maximumSize()); }, true);
    row(
        "title-bar buttons",
        [] {
            const Qt::WindowFlags f = Form1->windowFlags();
            return QVariant(f.testFlag(Qt::Window) && !f.testFlag(Qt::FramelessWindowHint) &&
                            !f.testFlag(Qt::Tool));
        },
        true);
    row(
        "quits on close", [] { return QVariant(Form1->testAttribute(Qt::WA_QuitOnClose)); }, true);
    // The client area may not become smaller than this, whatever the size of the window;
    // windowScrollsWhenSmall relies on it to bring up the scroll bars.
    row(
        "content extent", [] { return QVariant(Form1->Client()->minimumSize()); },
        QSize(scaled(625), scaled(417)));
    row(
        "menu bar shown", [] { return QVariant(Form1->menuBar()->isVisible()); }, true);
    row(
        "menu bar in the window", [] { return QVariant(Form1->menuBar()->isNativeMenuBar()); },
        false);
    // Just the one title, Form1->N1; the items behind it are checked in menus().
    row(
        "main menu items", [] { return QVariant(int(Form1->menuBar()->actions().size())); }, 1);
    row(
        "context menu", [] { return QVariant(Form1->PopupMenu() == Form1->PopupMenu1); }, true);
    row(
        "program icon", [] { return QVariant(!Form1->windowIcon().isNull()); }, true);
    row(
        "icon 32 px",
        [] { return QVariant(Form1->windowIcon().availableSizes().contains(QSize(32, 32))); },
        true);
    // These rows read the copies made in initTestCase. The probe captures the test object, which
    // outlives its rows.
    row(
        "timer 1 enabled", [this] { return QVariant(FTimer1Enabled); }, true);
    row(
        "timer 1 interval", [this] { return QVariant(FTimer1Interval); }, 1000);
    row(
        "timer 1 bound", [this] { return QVariant(FTimer1Bound); }, true);
    row(
        "timer 2 enabled", [this] { return QVariant(FTimer2Enabled); }, true);
    row(
        "timer 2 interval", [this] { return QVariant(FTimer2Interval); }, 100);
    row(
        "timer 2 bound", [this] { return QVariant(FTimer2Bound); }, true);
}

void TestWindow::windowSettings()
{
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);
    QCOMPARE(probe(), expected);
}

// One row for every object on the window: where the definition puts it, its font, its colours
// and the name a screen reader reads for it.
void TestWindow::objects_data()
{
    // The whole description travels as one value, so a new property of Shown needs no new column.
    QTest::addColumn<Shown>("object");
    for (const Shown& object : shownObjects())
        QTest::newRow(object.name) << object;
}

void TestWindow::objects()
{
    QFETCH(Shown, object);
    QWidget* widget = object.widget;
    // The objects are siblings directly in the client area. That includes the nine radio buttons,
    // which are not children of RadioGroup1.
    QCOMPARE(widget->parentWidget(), Form1->Client());
    QVERIFY(widget->isVisible());
    // Goes back from the Qt widget to the control that owns it. The test needs both: Qt's side for
    // what is shown, the control's side for what the program reads.
    TControl* control = TControl::From(widget);
    QVERIFY(control);

    QRect bounds = object.bounds;
    // The kind of the control decides the branch, and both branches check it against the row. An
    // object listed with the wrong helper in shownObjects fails here instead of being compared
    // with half a description.
    if (auto* label = dynamic_cast<TLabel*>(TControl::From(widget))) {
        const QString caption = object.caption.toString();
        QVERIFY(object.caption.isValid());
        QCOMPARE(label->Caption(), caption);
        QCOMPARE(label->Native()->text(), caption);
        // Sized to the caption, an empty caption as one blank; single line, left-aligned.
        const QFontMetrics metrics(label->Native()->font());
        // An empty label is still one blank wide and one line high. A size of zero would leave
        // nothing to click on or to point a screen reader at.
        const QString measured = caption.isEmpty() ? QStringLiteral(" ") : caption;
        bounds.setSize(QSize(metrics.horizontalAdvance(measured), metrics.height()));
        QVERIFY(!label->Native()->wordWrap());
        // Masked because the alignment also carries a vertical part, which is not checked here.
        QCOMPARE(label->Native()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(label->Native()->textFormat(), Qt::PlainText);
        QVERIFY(label->Native()->autoFillBackground());
    } else {
        QVERIFY(!object.caption.isValid());
    }
    // The row has its scaled rectangle, or for a label the measured size at a scaled corner. The
    // next line asks the control for the same numbers, so that the two sides cannot drift apart.
    QCOMPARE(widget->geometry(), bounds);
    QCOMPARE(QRect(control->Left(), control->Top(), control->Width(), control->Height()), bounds);

    QCOMPARE(QFontInfo(widget->font()).family(), object.font.family);
    QCOMPARE(widget->font().pixelSize(), object.font.pixelSize);
    QCOMPARE(widget->font().bold(), object.font.bold);
    QVERIFY(!widget->font().italic());
    QCOMPARE(widget->palette().color(QPalette::WindowText), object.text);

    // The expected colour comes from the application's palette in the role the row names, so a
    // control that put the right role in the wrong colour fails.
    const QColor background = QApplication::palette().color(object.background);
    QCOMPARE(control->ParentColor(), object.followsWindow);
    QCOMPARE(widget->palette().color(object.background), background);
    // The resolve mask records which colours were set on the widget itself. A widget with its own
    // copy of the window's colour would look right now and stay behind when the window changes
    // colour.
    if (object.followsWindow) {
        // Nothing of its own: the window's colour reaches it through the client area.
        QCOMPARE(widget->palette().resolveMask() & (quint64(1) << QPalette::Window), quint64(0));
    }

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    // For ComboBox1 the expected name is empty; its label is checked through the relation in
    // accessibleComboBoxKeepsItsLabel.
    QCOMPARE(iface->text(QAccessible::Name), object.accessibleName);
}

void TestWindow::radioGroupItems_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    // The uneven blanks belong to the captions: the first has one after the equals sign and the
    // others do not. Tidying them would break the comparison.
    const char* captions[] = {" 2 + 3 = ", " 1 + 5 =", " 4 + 7 =", " 9 + 2 =", " 1 + 4 ="};
    for (int i = 0; i < 5; ++i)
        QTest::addRow("item %d", i) << i << QString(captions[i]);
}

void TestWindow::radioGroupItems()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QCOMPARE(Form1->RadioGroup1->Items()->Count(), 5);
    QCOMPARE(Form1->RadioGroup1->Caption(), QString("Вычислить"));
    TRadioButton* item = Form1->RadioGroup1->Buttons(index);
    QCOMPARE(Form1->RadioGroup1->Items()->Strings(index), caption);
    QCOMPARE(item->Caption(), caption);
    // Unlike the nine separate radio buttons, these are inside the group, so their geometry is
    // relative to it.
    QCOMPARE(item->Native()->parentWidget(), Form1->RadioGroup1->Widget());
    // Items are 24 units high and follow each other without a gap from 20 down. Item 3 starts at
    // 20 + 72 = 92, and the last one ends at 140, inside the group's height of 145.
    QCOMPARE(item->Native()->geometry(), scaled(8, 20 + 24 * index, 79, 24));
    // The items are in the group's font and take the window's colour through it.
    QCOMPARE(item->Native()->font(), Form1->RadioGroup1->Native()->font());
    QVERIFY(item->ParentColor());
    QCOMPARE(item->Native()->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Window));
    // The item must have no window colour of its own either, or a change of colour would stop at
    // the group.
    QCOMPARE(item->Native()->palette().resolveMask() & (quint64(1) << QPalette::Window),
             quint64(0));
    QVERIFY(item->Native()->isVisible());
}

void TestWindow::settings_data()
{
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");
    auto row = [](const char* name, Probe probe, QVariant expected) {
        QTest::newRow(name) << probe << expected;
    };
    // Copies the strings out in order, so a row compares the whole list and a failure shows which
    // entry differs.
    auto items = [](TStrings* s) {
        QStringList list;
        for (int i = 0; i < s->Count(); ++i)
            list << s->Strings(i);
        return QVariant(list);
    };
    // A local copy, so that the probes can capture it by value; it is the same window for the
    // whole run.
    TForm1* f = Form1;
    row(
        "ComboBox1 items", [=] { return items(f->ComboBox1->Items()); },
        QStringList{"bsDialog", "bsNone", "bsSingle", "bsSizeToolWin", "bsSizeable",
                    "bsToolWindow"});
    row(
        "ComboBox1 editable", [=] { return QVariant(f->ComboBox1->Native()->isEditable()); }, true);
    // By default an editable Qt combo box adds typed text to its list on Enter. NoInsert keeps the
    // list at the six entries above.
    row(
        "ComboBox1 unsorted",
        [=] { return QVariant(f->ComboBox1->Native()->insertPolicy() == QComboBox::NoInsert); },
        true);
    row(
        "ComboBox1 drop-down rows",
        [=] { return QVariant(f->ComboBox1->Native()->maxVisibleItems()); }, 8);
    // Qt gives an editable combo box a completer by itself, so it has to have been taken away for
    // this to hold.
    row(
        "ComboBox1 no Qt completer",
        [=] { return QVariant(f->ComboBox1->Native()->completer() == nullptr); }, true);
    row(
        "Memo1 vertical scroll bar",
        [=] { return QVariant(int(f->Memo1->Native()->verticalScrollBarPolicy())); },
        int(Qt::ScrollBarAlwaysOn));
    row(
        "Memo1 no horizontal scroll bar",
        [=] { return QVariant(f->Memo1->Native()->horizontalScrollBar()->isVisible()); }, false);
    row(
        "ListBox1 items", [=] { return items(f->ListBox1->Items()); },
        QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    row(
        "ListBox1 single selection",
        [=] { return QVariant(int(f->ListBox1->Native()->selectionMode())); },
        int(QAbstractItemView::SingleSelection));
    row(
        "ListBox1 unsorted", [=] { return QVariant(f->ListBox1->Native()->isSortingEnabled()); },
        false);
    // At a font height of 13 the nine items need 117 pixels of the list's 121, which is how the
    // row after this one can expect no scroll bar.
    row(
        "ListBox1 item height",
        [=] {
            return QVariant(
                f->ListBox1->Native()->visualItemRect(f->ListBox1->Native()->item(0)).height());
        },
        scaled(13));
    row(
        "ListBox1 all items fit",
        [=] { return QVariant(f->ListBox1->Native()->verticalScrollBar()->isVisible()); }, false);
    row(
        "ListBox1 reads left to right here",
        [=] { return QVariant(int(f->ListBox1->Native()->layoutDirection())); },
        int(Qt::LeftToRight));
    row(
        "ListBox1 hint", [=] { return QVariant(f->ListBox1->Hint()); }, QString("ListBox"));
    row(
        "ListBox1 hint duration",
        [=] { return QVariant(f->ListBox1->Native()->toolTipDuration()); }, 2500);
    row(
        "hint delay",
        [=] {
            return QVariant(
                f->ListBox1->Native()->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
        },
        500);
    // Returns the name of the first other widget with a hint, so a failure says where to look; an
    // empty string means there is none. The search goes through all levels, inner widgets such as
    // viewports included.
    row(
        "only ListBox1 has a hint",
        [=] {
            for (QWidget* w : f->Client()->findChildren<QWidget*>())
                if (w != f->ListBox1->Widget() && !w->toolTip().isEmpty())
                    return QVariant(nameOf(w));
            return QVariant(QString());
        },
        QString());
    row(
        "ScrollBar1 horizontal",
        [=] { return QVariant(int(f->ScrollBar1->Native()->orientation())); }, int(Qt::Horizontal));
    row(
        "ScrollBar1 minimum", [=] { return QVariant(f->ScrollBar1->Native()->minimum()); }, 200);
    row(
        "ScrollBar1 maximum", [=] { return QVariant(f->ScrollBar1->Native()->maximum()); }, 255);
    row(
        "ScrollBar1 arrow step", [=] { return QVariant(f->ScrollBar1->Native()->singleStep()); },
        1);
    // The same step as the arrows, so a click in the trough moves the bar by 1 and not by a page.
    row(
        "ScrollBar1 page step", [=] { return QVariant(f->ScrollBar1->Native()->pageStep()); }, 1);
    row(
        "TrackBar1 horizontal",
        [=] { return QVariant(int(f->TrackBar1->Native()->orientation())); }, int(Qt::Horizontal));
    row(
        "TrackBar1 minimum", [=] { return QVariant(f->TrackBar1->Native()->minimum()); }, 0);
    row(
        "TrackBar1 maximum", [=] { return QVariant(f->TrackBar1->Native()->maximum()); }, 100);
    row(
        "TrackBar1 arrow step", [=] { return QVariant(f->TrackBar1->Native()->singleStep()); }, 1);
    row(
        "TrackBar1 page step", [=] { return QVariant(f->TrackBar1->Native()->pageStep()); }, 2);
    row(
        "TrackBar1 ticks below",
        [=] { return QVariant(int(f->TrackBar1->Native()->tickPosition())); },
        int(QSlider::TicksBelow));
    row(
        "TrackBar1 tick at every value",
        [=] { return QVariant(f->TrackBar1->Native()->tickInterval()); }, 1);
    // Asked with the track bar as the widget, because a style can answer differently for different
    // widgets.
    row(
        "TrackBar1 thumb length",
        [=] {
            return QVariant(f->TrackBar1->Native()->style()->pixelMetric(
                QStyle::PM_SliderLength, nullptr, f->TrackBar1->Widget()));
        },
        scaled(20));
    row(
        "TrackBar1 cursor", [=] { return QVariant(int(f->TrackBar1->Native()->cursor().shape())); },
        int(Qt::SplitHCursor));
    row(
        "ProgressBar1 minimum", [=] { return QVariant(f->ProgressBar1->Native()->minimum()); }, 0);
    row(
        "ProgressBar1 maximum", [=] { return QVariant(f->ProgressBar1->Native()->maximum()); },
        100);
    row(
        "ProgressBar1 horizontal",
        [=] { return QVariant(int(f->ProgressBar1->Native()->orientation())); },
        int(Qt::Horizontal));
    row(
        "BitBtn1 caption", [=] { return QVariant(f->BitBtn1->Caption()); }, QString("&Выход"));
    row(
        "BitBtn1 close kind", [=] { return QVariant(int(f->BitBtn1->Kind())); }, int(bkClose));
    row(
        "BitBtn1 glyph", [=] { return QVariant(!f->BitBtn1->Native()->icon().isNull()); }, true);
    // The key that Qt takes from the "&" in the caption, compared with the one that allWaysOut
    // sends to the window.
    row(
        "BitBtn1 accelerator",
        [=] {
            return QVariant(QKeySequence::mnemonic(f->BitBtn1->Native()->text()) ==
                            QKeySequence(Qt::ALT | Qt::Key(0x0412)));
        },
        true);
    row(
        "BitBtn1 cursor", [=] { return QVariant(int(f->BitBtn1->Native()->cursor().shape())); },
        int(Qt::PointingHandCursor));
    row(
        "BitBtn1 not default", [=] { return QVariant(f->BitBtn1->Native()->isDefault()); }, false);
    // No handler is bound, yet a click on this button is one of the ways out. The closing has to
    // come from the button being of the close kind.
    row(
        "BitBtn1 unbound", [=] { return QVariant(bool(f->BitBtn1->OnClick)); }, false);
    row(
        "Button1 caption", [=] { return QVariant(f->Button1->Caption()); },
        QString("Изменить заголовок формы"));
    row(
        "Button2 caption", [=] { return QVariant(f->Button2->Caption()); },
        QString("Изменить цвет формы"));
    row(
        "Button3 caption", [=] { return QVariant(f->Button3->Caption()); }, QString("Рисовать"));
    row(
        "Button4 caption", [=] { return QVariant(f->Button4->Caption()); }, QString("Очичтить"));
    // Any push button that became the default would be pressed by Enter in Edit1, which
    // enterPressesFocusedButton forbids.
    row(
        "no default button",
        [=] {
            for (QPushButton* b : f->Client()->findChildren<QPushButton*>())
                if (b->isDefault())
                    return QVariant(false);
            return QVariant(true);
        },
        true);
    row(
        "Edit1 own colour", [=] { return QVariant(f->Edit1->Color() == clWindow); }, true);
    row(
        "Image1 picture", [=] { return QVariant(f->Image1->Picture().size()); }, QSize(128, 128));
    // Loads the picture from the program's resources afresh, as the format can no longer be asked
    // for once it is on the control. Indexed8 means one byte for each pixel into a colour table.
    row(
        "Image1 picture 8 bpp",
        [=] { return QVariant(QImage(":/picture.bmp").format() == QImage::Format_Indexed8); },
        true);
    row(
        "radio captions",
        [=] {
            // Also fixes the order that radioButtons() returns them in, which
            // checkedRadioIsTabStop depends on when it takes button n from place n - 1.
            QStringList c;
            for (TRadioButton* r : radioButtons())
                c << r->Caption();
            return QVariant(c);
        },
        QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    row(
        "radio circle on the left",
        [=] { return QVariant(int(f->RadioButton1->Native()->layoutDirection())); },
        int(Qt::LeftToRight));
    row(
        "Panel1 not a tab stop", [=] { return QVariant(int(f->Panel1->Native()->focusPolicy())); },
        int(Qt::NoFocus));
    row(
        "ProgressBar1 not a tab stop",
        [=] { return QVariant(int(f->ProgressBar1->Native()->focusPolicy())); }, int(Qt::NoFocus));
    row(
        "client area takes no focus", [=] { return QVariant(int(f->Client()->focusPolicy())); },
        int(Qt::NoFocus));
    row(
        "window scroll area takes no focus",
        [=] { return QVariant(int(f->findChild<QScrollArea*>()->focusPolicy())); },
        int(Qt::NoFocus));
}

void TestWindow::settings()
{
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);
    QCOMPARE(probe(), expected);
}

void TestWindow::accessibleLiveLabels_data()
{
    QTest::addColumn<QWidget*>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("announced");
    // The cast gives the value exactly the column's type. Qt Test compares the two types and stops
    // the program if a row holds a different pointer type.
    QTest::newRow("clock, polite")
        << static_cast<QWidget*>(Form1->Label2->Widget()) << "Часы" << true;
    QTest::newRow("random number, not live")
        << static_cast<QWidget*>(Form1->Label9->Widget()) << "Случайное число" << false;
}

// The clock's new time is announced politely; the random number, ten times a second, never.
// Both are readable at any time, the name saying what the label is for and then what it shows.
// (The announcements themselves go to the desktop's accessibility bridge, which this platform
// does not have.)
void TestWindow::accessibleLiveLabels()
{
    QFETCH(QWidget*, label);
    QFETCH(QString, name);
    QFETCH(bool, announced);
    auto* control = dynamic_cast<TLabel*>(TControl::From(label));
    QVERIFY(control);
    // Whether changes are announced is read from the control, since the announcements cannot be
    // observed here.
    QCOMPARE(control->LiveRegion(), announced ? TLiveRegion::Polite : TLiveRegion::Off);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    control->SetCaption("12:34:56");
    // The name comes first and the shown text after one blank: "Часы 12:34:56" for the clock. The
    // same form is expected of Label9, which is not announced but can still be read.
    QCOMPARE(iface->text(QAccessible::Name), name + " 12:34:56");
    // Empty again, as the window opens; the name then has to end without a trailing blank.
    control->SetCaption(QString());
    QCOMPARE(iface->text(QAccessible::Name), name);
    // A label without a name of its own is known by its caption.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(Form1->Label8->Native())->text(QAccessible::Name),
        QString("- прозрачность формы"));
}

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

namespace {

bool relates(const Relations& relations, QWidget* other)
{
    // Interfaces are compared by the Qt object behind them, not by pointer to the interface. A
    // null interface in the list counts as no match.
    return std::any_of(relations.begin(), relations.end(),
                       [&](const auto& r) { return r.first && r.first->object() == other; });
}

} // namespace

void TestWindow::accessibleCaptionsLabelTheirControls_data()
{
    QTest::addColumn<QWidget*>("label");
    QTest::addColumn<QWidget*>("control");
    QTest::addColumn<bool>("named");
    // The combo box's text is what reviewing the screen reads for it, and its name where it is
    // empty; a name copied from its label would be read twice there.
    QTest::newRow("form style") << static_cast<QWidget*>(Form1->Label1->Widget())
                                << static_cast<QWidget*>(Form1->ComboBox1->Widget()) << false;
    QTest::newRow("transparency") << static_cast<QWidget*>(Form1->Label8->Widget())
                                  << static_cast<QWidget*>(Form1->ScrollBar1->Widget()) << true;
}

// The caption beside a control is its label for assistive technology, both ways round; the
// scroll bar also takes its name, the combo box has none of its own.
void TestWindow::accessibleCaptionsLabelTheirControls()
{
    QFETCH(QWidget*, label);
    QFETCH(QWidget*, control);
    QFETCH(bool, named);
    QAccessibleInterface* labelIface = QAccessible::queryAccessibleInterface(label);
    QAccessibleInterface* controlIface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(labelIface && controlIface);
    // Both directions are needed, since a reader may start at either end. The third check makes
    // sure the direction is not mixed up: the control must not appear as the label of its own
    // label.
    QVERIFY(relates(labelIface->relations(QAccessible::Labelled), control));
    QVERIFY(relates(controlIface->relations(QAccessible::Label), label));
    QVERIFY(!relates(labelIface->relations(QAccessible::Label), control));
    // For the scroll bar the name is read from the label at this moment, so the row does not
    // depend on the wording.
    QCOMPARE(controlIface->text(QAccessible::Name),
             named ? labelIface->text(QAccessible::Name) : QString());
}

// Qt names an editable combo box by its text; this one is named by its label alone, through
// the labelled-by relation, whatever is picked, and the pick is its value and its text.
void TestWindow::accessibleComboBoxKeepsItsLabel()
{
    TComboBox* combo = Form1->ComboBox1;
    // Empties the text again on every way out of the function, so later tests find the combo box
    // as the window opened it.
    const auto restore = qScopeGuard([&] { combo->SetText(QString()); });
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo->Widget());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QVERIFY(relates(iface->relations(QAccessible::Label), Form1->Label1->Widget()));
    QCOMPARE(iface->text(QAccessible::Name), QString());
    // Entry 2, counted from 0, is "bsSingle". Qt's usual behaviour would make that the name; the
    // checks below want it as the value and the text while the name stays empty.
    combo->SetItemIndex(2);
    QVERIFY(relates(iface->relations(QAccessible::Label), Form1->Label1->Widget()));
    QCOMPARE(iface->text(QAccessible::Name), QString());
    QCOMPARE(iface->text(QAccessible::Value), QString("bsSingle"));
    QVERIFY(iface->textInterface());
    QCOMPARE(iface->textInterface()->text(0, -1), QString("bsSingle"));
    // Keeping the usual children matters because the second one is the line edit, where the text
    // cursor is.
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(1)->object(), combo->Native()->lineEdit());
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().expandable);
}

void TestWindow::accessibleTextIsWhatIsShown_data()
{
    QTest::addColumn<QWidget*>("widget");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, TControl* control, const char* caption) {
        QTest::newRow(name) << control->Widget() << QString(caption);
    };
    // Labels with and without a name of their own, and the panel. The text has to be the caption
    // alone, without the name that goes before it in the clock's accessible name.
    row("clock", Form1->Label2, "12:34:56");
    row("random number", Form1->Label9, "4711");
    row("answer", Form1->Label5, "11");
    row("panel", Form1->Panel1, "37337");
}

// What a label or the panel shows is its text for assistive technology, each character where it
// is painted; a screen reader reviewing the screen reads that.
void TestWindow::accessibleTextIsWhatIsShown()
{
    QFETCH(QWidget*, widget);
    QFETCH(QString, caption);
    TControl* control = TControl::From(widget);
    auto* label = dynamic_cast<TLabel*>(control);
    auto* panel = dynamic_cast<TPanel*>(control);
    // Labels and panels share no base here that offers the caption, so the test keeps a pointer to
    // each and one of them is null. A row with another kind of control stops at this line.
    QVERIFY(label || panel);
    const QString before = label ? label->Caption() : panel->Caption();
    // Puts the caption back even when a check below returns early, since other tests expect the
    // empty and "?" captions.
    const auto restore =
        qScopeGuard([&] { label ? label->SetCaption(before) : panel->SetCaption(before); });
    label ? label->SetCaption(caption) : panel->SetCaption(caption);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(caption.size()));
    QCOMPARE(text->text(0, -1), caption);
    int start = -1, end = -1;
    // The text is a single line, so asking at any place in it returns all of it, with the bounds 0
    // and its length. The -1 before shows if the bounds were not filled in.
    QCOMPARE(text->textAtOffset(1, QAccessible::LineBoundary, &start, &end), caption);
    QCOMPARE(start, 0);
    QCOMPARE(end, int(caption.size()));
    // In screen coordinates, because character rectangles are given that way.
    const QRect box(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    int left = box.left();
    for (int i = 0; i < caption.size(); ++i) {
        const QRect r = text->characterRect(i);
        QVERIFY2(box.contains(r.center()), qPrintable(QString::number(i)));
        // Characters may not step back to the left. Together with the check above this keeps them
        // in reading order inside the widget.
        QVERIFY(r.left() >= left);
        left = r.left();
        // The way back: the middle of character i has to lead to i again. In "37337" the repeated
        // digits can be told apart by position alone.
        QCOMPARE(text->offsetAtPoint(r.center()), i);
    }
}

void TestWindow::labelsSizeToCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("longer") << QString("12345 + 67890");
    QTest::newRow("empty") << QString();
    QTest::newRow("one") << QString("7");
    QTest::newRow("Cyrillic") << QString("Ответ");
}

void TestWindow::labelsSizeToCaption()
{
    QFETCH(QString, caption);
    // Label5 opens with "?", so the rows make it wider, empty and about as narrow as before.
    TLabel* label = Form1->Label5;
    const QPoint topLeft = label->Native()->pos();
    label->SetCaption(caption);
    const QFontMetrics metrics(label->Native()->font());
    // The label grows to the right and keeps its corner. A resize that kept the middle or the
    // right edge would show here.
    QCOMPARE(label->Native()->pos(), topLeft);
    QCOMPARE(label->Native()->width(),
             metrics.horizontalAdvance(caption.isEmpty() ? " " : caption));
    QCOMPARE(label->Native()->height(), metrics.height());
    QCOMPARE(label->Native()->text(), caption);
    // The caption the window opened with. The checks after it cover shrinking, which can fail
    // where growing works.
    label->SetCaption("?");
    QCOMPARE(label->Native()->pos(), topLeft);
    QCOMPARE(label->Native()->width(), metrics.horizontalAdvance("?"));
}

void TestWindow::windowScrollsWhenSmall()
{
    auto* area = Form1->findChild<QScrollArea*>();
    QVERIFY(area);
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());
    const QRect outer = Form1->frameGeometry();
    // This size excludes the frame and is below 625 by 417 in both directions, so both scroll bars
    // are needed.
    Form1->resize(400, 300);
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());
    // expandedTo takes the larger value in each direction, so the result equals the client's own
    // size only if that is at least the full extent both ways. The content is scrolled, not
    // squeezed.
    QCOMPARE(Form1->Client()->size().expandedTo(QSize(scaled(625), scaled(417))),
             Form1->Client()->size());
    // Takes the outer rectangle, frame included, which is what was saved from frameGeometry above.
    Form1->SetBounds(outer.x(), outer.y(), outer.width(), outer.height());
    QTRY_COMPARE(Form1->frameGeometry(), outer);
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
}

// ---------------------------------------------------------------------------------------------
// The keyboard order.

void TestWindow::tabOrderAtStart_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab") << true;
    QTest::newRow("Shift+Tab") << false;
}

void TestWindow::tabOrderAtStart()
{
    QFETCH(bool, forward);
    // RadioGroup1 and the nine radio buttons are missing because nothing is checked yet; a group
    // becomes a stop through its checked button.
    const QStringList stops = {"Edit1",    "Button1", "Button2",    "ComboBox1",
                               "Memo1",    "BitBtn1", "ScrollBar1", "Button3",
                               "ListBox1", "Button4", "TrackBar1"};
    refocus(Form1->Edit1->Widget());
    QStringList visited{nameOf(focusedControl())};
    // As many presses as there are stops, so the last one has to come back round to Edit1. The
    // list then has one entry more than there are stops.
    for (int i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        visited << nameOf(focusedControl());
    }
    QStringList expected = stops;
    // Backwards, Edit1 is still first because the walk starts there. Only the rest turns round:
    // Edit1, TrackBar1, Button4 and so on down to Button1.
    if (!forward)
        std::reverse(expected.begin() + 1, expected.end());
    expected << "Edit1";
    QCOMPARE(visited, expected);
    // Tabbing changed nothing on the way.
    QCOMPARE(Form1->ScrollBar1->Position(), 200);
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->Memo1->toPlainText(), QString());
}

void TestWindow::checkedRadioIsTabStop_data()
{
    // The separate radio button by its caption, 1 to 9, with 0 for none. The group item counts
    // from 0, with -1 for none. The first stop in the list is where the walk starts.
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("groupItem");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("RadioButton5 checked")
        << 5 << -1 << QStringList{"ListBox1", "RadioButton5", "Button4"};
    QTest::newRow("group item 2 chosen")
        << 0 << 2 << QStringList{"ComboBox1", "RadioGroup1.item2", "Memo1"};
}

void TestWindow::checkedRadioIsTabStop()
{
    QFETCH(int, radio);
    QFETCH(int, groupItem);
    QFETCH(QStringList, stops);
    // Caption 5 is at place 4 of the list, hence the subtraction.
    TRadioButton* checked = radio ? radioButtons()[std::size_t(radio - 1)] : nullptr;
    if (checked)
        checked->SetChecked(true);
    if (groupItem >= 0)
        Form1->RadioGroup1->SetItemIndex(groupItem);

    QWidget* first = Form1->ListBox1->Widget();
    if (stops.first() == "ComboBox1")
        first = Form1->ComboBox1->Widget();
    refocus(first);
    QStringList visited{nameOf(focusedControl())};
    // From 1, because the starting control is already in the list; three stops take two presses.
    for (int i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << nameOf(focusedControl());
    }
    QCOMPARE(visited, stops);

    // Back to nothing chosen, and the answers to "?".
    if (checked)
        checked->SetChecked(false);
    if (groupItem >= 0)
        Form1->RadioGroup1->SetItemIndex(-1);
    Form1->ListBox1->SetItemIndex(-1);
    for (TLabel* l : {Form1->Label3, Form1->Label4, Form1->Label5, Form1->Label6, Form1->Label7})
        l->SetCaption("?");
    // With nothing checked, Tab goes from the list straight to Button4 again, so the stop
    // disappears along with the check mark.
    refocus(Form1->ListBox1->Widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(nameOf(focusedControl()), QString("Button4"));
    refocus(Form1->Edit1->Widget());
}

// ---------------------------------------------------------------------------------------------
// Menus.

void TestWindow::menus_data()
{
    QTest::addColumn<bool>("popup");
    QTest::newRow("MainMenu1 Опции") << false;
    QTest::newRow("PopupMenu1") << true;
}

void TestWindow::menus()
{
    QFETCH(bool, popup);
    QMenu* menu = popup ? Form1->PopupMenu1->Menu() : Form1->N1->Action()->menu();
    // The two menus hold separate item objects with the same captions in the same order. The list
    // is in display order, which is not the order of the numbers: N2 comes last in the main menu.
    const QList<TMenuItem*> items =
        popup ? QList<TMenuItem*>{Form1->N6, Form1->N7, Form1->N8, Form1->N9}
              : QList<TMenuItem*>{Form1->N3, Form1->N4, Form1->N5, Form1->N2};
    // The empty text stands for the separator. Its item reports "-" as caption, while the action
    // drawn in the menu has no text.
    const QStringList texts{"Изменить цвет формы", "Изменить заголовок формы", "", "Выход"};
    QVERIFY(menu);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), texts.size());
    for (int i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        QCOMPARE(action, items[i]->Action());
        QCOMPARE(action->isSeparator(), texts[i].isEmpty());
        if (!texts[i].isEmpty()) {
            QCOMPARE(action->text(), texts[i]);
            QCOMPARE(items[i]->Caption(), texts[i]);
        } else {
            QCOMPARE(items[i]->Caption(), QString("-"));
            // A plain line, not a section heading with the "-" drawn at its left.
            QVERIFY(action->text().isEmpty());
            // A menu built with plain Qt calls in the same style shows how high an ordinary line
            // is, which saves writing down a number that depends on the style.
            QMenu plain;
            plain.addAction(QStringLiteral("Изменить цвет формы"));
            QAction* line = plain.addSeparator();
            plain.addAction(QStringLiteral("Выход"));
            QCOMPARE(menu->actionGeometry(action).height(), plain.actionGeometry(line).height());
        }
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->shortcuts().isEmpty());
        // No "&" in any caption, so pressing a letter with Alt cannot choose an item unexpectedly.
        QVERIFY(QKeySequence::mnemonic(action->text()).isEmpty());
        QVERIFY(!action->isCheckable());
        QVERIFY(action->isEnabled());
    }
    // The bar holds "Опции" alone, without an accelerator.
    const QList<QAction*> bar = Form1->menuBar()->actions();
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar[0], Form1->N1->Action());
    QCOMPARE(bar[0]->text(), QString("Опции"));
    QVERIFY(QKeySequence::mnemonic(bar[0]->text()).isEmpty());
    QVERIFY(bar[0]->shortcut().isEmpty());
}

void TestWindow::separatorsCannotBeChosen_data()
{
    QTest::addColumn<bool>("popup");
    QTest::newRow("PopupMenu1 N8") << true;
    QTest::newRow("MainMenu1 N5") << false;
}

void TestWindow::separatorsCannotBeChosen()
{
    QFETCH(bool, popup);
    QMenu* menu = nullptr;
    TMenuItem* separator = nullptr;
    if (popup) {
        // Opened through the form's own call at a free spot of the client area; how a mouse or a
        // key brings it up is tested further down.
        Form1->PopupContextMenu(Form1->Client()->mapToGlobal(QPoint(20, 300)));
        menu = Form1->PopupMenu1->Menu();
        separator = Form1->N8;
    } else {
        QMenuBar* bar = Form1->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(Form1->N1->Action()).center());
        menu = Form1->N1->Action()->menu();
        separator = Form1->N5;
    }
    QTRY_VERIFY(menu->isVisible());
    int triggered = 0;
    // Counts choices from the menu itself, so it notices any item and not just the separator.
    const auto connection = connect(menu, &QMenu::triggered, this, [&](QAction*) { ++triggered; });

    // A click on the separator chooses nothing and leaves the menu open.
    const QRect line = menu->actionGeometry(separator->Action());
    QVERIFY(line.isValid());
    QTest::mouseMove(menu, line.center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, line.center());
    QVERIFY(menu->isVisible());
    QCOMPARE(triggered, 0);
    QVERIFY(menu->activeAction() != separator->Action());

    // The keyboard steps over it.
    menu->setActiveAction(menu->actions().first());
    // Six steps are more than the three items that can be chosen, so going past the end and on
    // from the top is covered as well.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QVERIFY(!menu->activeAction()->isSeparator());
    }
    QCOMPARE(triggered, 0);
    disconnect(connection);
    closeMenus();
    refocus(Form1->Edit1->Widget());
}

// ---------------------------------------------------------------------------------------------
// The context menu.

void TestWindow::contextMenuByMouse_data()
{
    QTest::addColumn<QWidget*>("target");
    // In the target's own coordinates and not scaled with the font.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("takesFocus");
    auto row = [](const char* name, QWidget* w, QPoint p, bool focus) {
        QTest::newRow(name) << w << p << focus;
    };
    row("Memo1", Form1->Memo1->Widget(), QPoint(40, 30), true);
    // The memo's own scroll bar, where a right click leaves the focus alone although a click in
    // the text takes it. Qt has a separate context menu for scroll bars, so it gets a row of its
    // own.
    row("Memo1 scroll bar", Form1->Memo1->Native()->verticalScrollBar(), QPoint(5, 40), false);
    row("Edit1", Form1->Edit1->Widget(), QPoint(30, 12), true);
    row("ComboBox1 text", Form1->ComboBox1->Widget(), QPoint(20, 10), true);
    row("ComboBox1 arrow", Form1->ComboBox1->Widget(),
        QPoint(Form1->ComboBox1->Native()->width() - 6, 10), true);
    row("Button2", Form1->Button2->Widget(), QPoint(20, 10), false);
    row("BitBtn1", Form1->BitBtn1->Widget(), QPoint(20, 10), false);
    row("RadioButton4", Form1->RadioButton4->Widget(), QPoint(5, 8), false);
    row("RadioGroup1 item", Form1->RadioGroup1->Buttons(2)->Widget(), QPoint(5, 8), false);
    row("ScrollBar1", Form1->ScrollBar1->Widget(), QPoint(150, 8), false);
    row("Label1", Form1->Label1->Widget(), QPoint(10, 8), false);
    row("Label8", Form1->Label8->Widget(), QPoint(10, 6), false);
    row("ListBox1", Form1->ListBox1->Widget(), QPoint(30, 20), false);
    row("Panel1", Form1->Panel1->Widget(), QPoint(100, 8), false);
    row("PaintBox1", Form1->PaintBox1->Widget(), QPoint(60, 60), false);
    row("Image1", Form1->Image1->Widget(), QPoint(60, 60), false);
    // At x = 4 the point is left of the items, which start at 8, so it hits the group's own frame.
    row("RadioGroup1 frame", Form1->RadioGroup1->Widget(), QPoint(4, 140), false);
    row("TrackBar1", Form1->TrackBar1->Widget(), QPoint(150, 10), false);
    row("ProgressBar1", Form1->ProgressBar1->Widget(), QPoint(150, 12), false);
    row("window background", Form1->Client(), QPoint(620, 5), false);
}

void TestWindow::contextMenuByMouse()
{
    QFETCH(QWidget*, target);
    QFETCH(QPoint, at);
    QFETCH(bool, takesFocus);
    // A known place for the focus that is not among the targets. Where the target should not take
    // it, Button1 must still have it at the end.
    refocus(Form1->Button1->Widget());
    const QPoint inForm = inWindow(target, at);
    const QPoint global = Form1->mapToGlobal(inForm);
    // Checks the row before the click is sent: the point has to hit the target or something inside
    // it. A point covered by a neighbour would otherwise test the wrong widget and might pass.
    QWidget* hit = QApplication::widgetAt(global);
    QVERIFY2(hit, "nothing under the point");
    QVERIFY2(target == hit || target->isAncestorOf(hit),
             qPrintable(QString("under the point: %1").arg(hit->metaObject()->className())));

    // A right click through the platform, as the desktop sends it: Qt finds the widget under
    // the pointer, delivers the press and then the context-menu request.
    QTest::mousePress(Form1->windowHandle(), Qt::RightButton, {}, inForm);
    QTest::mouseRelease(Form1->windowHandle(), Qt::RightButton, {}, inForm);
    QMenu* menu = Form1->PopupMenu1->Menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(visibleMenu(), menu);
    QCOMPARE(menu->pos(), global);
    // The menu has the keyboard while it is open; the window's focus is what it returns to.
    const QString expected = nameOf(takesFocus ? controlOf(target) : Form1->Button1->Widget());
    // Asks the window which of its widgets has the focus within it; that answer holds even while
    // an open menu has the keyboard.
    QCOMPARE(nameOf(controlOf(Form1->focusWidget())), expected);
    closeMenus();
    // Retried, because the platform may hand the keyboard back a little after the menu has closed.
    QTRY_COMPARE(nameOf(focusedControl()), expected);
    // Nothing chosen, nothing changed.
    QCOMPARE(Form1->Caption(), QString("Form1"));
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->ScrollBar1->Position(), 200);
    QCOMPARE(Form1->TrackBar1->Position(), 0);
    refocus(Form1->Edit1->Widget());
}

void TestWindow::contextMenuEventOpensWindowMenu_data()
{
    QTest::addColumn<QWidget*>("target");
    auto row = [](const char* name, QWidget* w) { QTest::newRow(name) << w; };
    row("Edit1", Form1->Edit1->Widget());
    // Qt's own menus come from these inner widgets as well as from the control around them, so the
    // viewport and the line edit are targeted directly.
    row("Memo1 viewport", Form1->Memo1->Native()->viewport());
    row("ComboBox1", Form1->ComboBox1->Widget());
    row("ComboBox1 line edit", Form1->ComboBox1->Native()->lineEdit());
    row("ScrollBar1", Form1->ScrollBar1->Widget());
    row("ListBox1 viewport", Form1->ListBox1->Native()->viewport());
    row("Label2", Form1->Label2->Widget());
    row("Button2", Form1->Button2->Widget());
    row("BitBtn1", Form1->BitBtn1->Widget());
    row("RadioButton3", Form1->RadioButton3->Widget());
    row("RadioGroup1 item", Form1->RadioGroup1->Buttons(1)->Widget());
    row("TrackBar1", Form1->TrackBar1->Widget());
}

// The request itself, sent to the widget as Qt sends it: whatever the widget, the window's menu
// opens, never one of Qt's own.
void TestWindow::contextMenuEventOpensWindowMenu()
{
    QFETCH(QWidget*, target);
    const QPoint local(5, 5);
    const QPoint global = target->mapToGlobal(local);
    // Sent straight to the widget, without a mouse press, so neither hit testing nor focus plays a
    // part. The menu still has to appear at the point the request carries.
    QContextMenuEvent request(QContextMenuEvent::Mouse, local, global);
    QApplication::sendEvent(target, &request);
    QMenu* menu = Form1->PopupMenu1->Menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(visibleMenu(), menu);
    QCOMPARE(menu->pos(), global);
    closeMenus();
    refocus(Form1->Edit1->Widget());
}

void TestWindow::contextMenuByKeyboard_data()
{
    QTest::addColumn<QWidget*>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The type of the pair is written out because the controls are of different classes and have
    // to meet at TControl*.
    for (auto [name, w] : {std::pair<const char*, TControl*>{"Edit1", Form1->Edit1},
                           {"Memo1", Form1->Memo1},
                           {"ComboBox1", Form1->ComboBox1},
                           {"Button2", Form1->Button2},
                           {"ScrollBar1", Form1->ScrollBar1},
                           {"ListBox1", Form1->ListBox1},
                           {"TrackBar1", Form1->TrackBar1}}) {
        QTest::addRow("menu key in %s", name)
            << w->Widget() << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::addRow("Shift+F10 in %s", name)
            << w->Widget() << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
}

void TestWindow::contextMenuByKeyboard()
{
    QFETCH(QWidget*, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    refocus(focus);
    // Shift+F10 gets no help from the request below: the key press alone has to open the menu.
    QTest::keyClick(Form1->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (key == Qt::Key_Menu) {
        // The desktop's platform layer turns the menu key into a context-menu request for the
        // window, as X11 does; Qt hands it to the focused widget.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(Form1->windowHandle(), &request);
    }
    QMenu* menu = Form1->PopupMenu1->Menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(visibleMenu(), menu);
    // At the caret of a text box, at a list's current item, at the middle of the rest. (The
    // open menu may hold the focus now.)
    QWidget* focused = focus;
    // An editable combo box takes its text in the line edit inside it, so that is where the caret
    // is.
    if (auto* combo = qobject_cast<QComboBox*>(focused))
        focused = combo->lineEdit();
    QPoint expected = focused->mapToGlobal(focused->rect().center());
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        // The caret's rectangle as an input method would get it, in the line edit's own
        // coordinates.
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        expected = edit->mapToGlobal(caret.center());
    } else if (auto* list = qobject_cast<QAbstractItemView*>(focused);
               list && list->currentIndex().isValid())
        expected = list->viewport()->mapToGlobal(list->visualRect(list->currentIndex()).center());
    else if (focus == Form1->Memo1->Widget()) {
        // The memo is empty here: its caret stands at the start of its first line.
        QWidget* viewport = Form1->Memo1->Native()->viewport();
        const QPoint at = viewport->mapFromGlobal(menu->pos());
        // Where exactly the caret is drawn depends on the margins of the document, so the place is
        // checked against a range: under 4 pixels from the left and within the first line. The
        // expected position is then set to the real one, so the comparison below holds.
        QVERIFY2(at.x() >= 0 && at.x() < 4 && at.y() >= 0 &&
                     at.y() < viewport->fontMetrics().height(),
                 qPrintable(QStringLiteral("at %1,%2 in the memo").arg(at.x()).arg(at.y())));
        expected = menu->pos();
    }
    QCOMPARE(menu->pos(), expected);
    // The request above carries the point 0,0 because a key has no position. A menu in the corner
    // of the client area would mean that point had been used as it is.
    QVERIFY(menu->pos() != Form1->ClientOrigin());
    closeMenus();
    QCOMPARE(Form1->ScrollBar1->Position(), 200);
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    refocus(Form1->Edit1->Widget());
}

void TestWindow::menuBarByF10_data()
{
    QTest::addColumn<QWidget*>("focus");
    for (auto [name, w] : {std::pair<const char*, TControl*>{"Edit1", Form1->Edit1},
                           {"Memo1", Form1->Memo1},
                           {"ComboBox1", Form1->ComboBox1},
                           {"ListBox1", Form1->ListBox1},
                           {"TrackBar1", Form1->TrackBar1}})
        QTest::addRow("F10 in %s", name) << w->Widget();
}

// F10 opens the menu bar as a tap of Alt does: its first menu is highlighted, not opened, and
// the focus is on the bar. Down opens that menu at its first item; Escape closes the menu and
// leaves its title highlighted, and a second Escape leaves the bar, with the focus back where
// it was. F10 on the highlighted bar leaves it too, as on GNOME.
void TestWindow::menuBarByF10()
{
    QFETCH(QWidget*, focus);
    refocus(focus);
    // Not always the control from the row: a combo box passes the focus to its line edit. The
    // focus has to come back to exactly this widget.
    QWidget* focused = QApplication::focusWidget();
    QMenuBar* bar = Form1->menuBar();
    QAction* options = Form1->N1->Action();
    QMenu* menu = options->menu();
    // The offscreen platform hands a closed menu's window the keyboard late, so the keys go
    // straight to the control with the focus, through the window's shortcuts as a user's do.
    QTest::keyClick(focused, Qt::Key_F10);
    QTRY_COMPARE(bar->activeAction(), options);
    QTRY_COMPARE(QApplication::focusWidget(), bar);
    // The title is highlighted but nothing has opened yet; a click on the bar would have opened
    // the menu at once.
    QVERIFY(!visibleMenu());
    QTest::keyClick(bar, Qt::Key_Down);
    QTRY_COMPARE(visibleMenu(), menu);
    QTRY_COMPARE(menu->activeAction(), Form1->N3->Action());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!visibleMenu());
    // The first Escape closes one level only. The bar keeps the focus, which the second Escape
    // then gives back.
    QCOMPARE(bar->activeAction(), options);
    QCOMPARE(QApplication::focusWidget(), bar);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QVERIFY(!bar->activeAction());

    // The second round leaves by F10 instead of Escape, starting from the state the first round
    // has restored.
    QTest::keyClick(focused, Qt::Key_F10);
    QTRY_COMPARE(bar->activeAction(), options);
    QCOMPARE(QApplication::focusWidget(), bar);
    QTest::keyClick(bar, Qt::Key_F10);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QVERIFY(!bar->activeAction());
    QVERIFY(!visibleMenu());
    refocus(Form1->Edit1->Widget());
}

void TestWindow::enterPressesFocusedButton_data()
{
    QTest::addColumn<QWidget*>("button");
    QTest::addColumn<int>("key");
    // BitBtn1 is left out here, since pressing it closes the window; allWaysOut covers its keys.
    for (auto [name, b] : {std::pair{"Button1", Form1->Button1},
                           {"Button2", Form1->Button2},
                           {"Button3", Form1->Button3},
                           {"Button4", Form1->Button4}}) {
        QTest::addRow("Return on %s", name) << b->Widget() << int(Qt::Key_Return);
        QTest::addRow("Enter on %s", name) << b->Widget() << int(Qt::Key_Enter);
        QTest::addRow("Space on %s", name) << b->Widget() << int(Qt::Key_Space);
    }
}

void TestWindow::enterPressesFocusedButton()
{
    QFETCH(QWidget*, button);
    QFETCH(int, key);
    // Test-bound handlers, so that pressing the button opens no dialog.
    TButton* buttons[] = {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4};
    // The real handlers, put back at the end so that later tests press working buttons.
    TNotifyEvent saved[4];
    QStringList pressed;
    for (int i = 0; i < 4; ++i) {
        saved[i] = buttons[i]->OnClick;
        // The button is captured as its own copy, since the loop variable changes. A failed
        // QCOMPARE in here returns from the handler alone, and the press is then missing from the
        // list.
        buttons[i]->OnClick = [&pressed, b = buttons[i]](TObject* sender) {
            QCOMPARE(sender, static_cast<TObject*>(b));
            pressed << nameOf(b->Widget());
        };
    }
    refocus(button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // The whole list is compared, so a key that presses the button twice or presses a neighbour
    // too also fails.
    QTRY_COMPARE(pressed, QStringList{nameOf(button)});
    // Enter elsewhere presses no button: there is no default button.
    pressed.clear();
    refocus(Form1->Edit1->Widget());
    // Space in an edit box would type a blank and change the text that other tests expect, so that
    // row sends Return here instead.
    QTest::keyClick(QApplication::focusWidget(),
                    Qt::Key(key == Qt::Key_Space ? Qt::Key_Return : key));
    QTest::qWait(0);
    QCOMPARE(pressed, QStringList());
    for (int i = 0; i < 4; ++i)
        buttons[i]->OnClick = saved[i];
    QCOMPARE(Form1->Caption(), QString("Form1"));
}

void TestWindow::escapeDoesNothing_data()
{
    QTest::addColumn<QWidget*>("focus");
    for (auto [name, w] : {std::pair<const char*, TControl*>{"Edit1", Form1->Edit1},
                           {"Button1", Form1->Button1},
                           {"BitBtn1", Form1->BitBtn1},
                           {"ComboBox1", Form1->ComboBox1},
                           {"Memo1", Form1->Memo1},
                           {"ScrollBar1", Form1->ScrollBar1},
                           {"ListBox1", Form1->ListBox1},
                           {"TrackBar1", Form1->TrackBar1}})
        QTest::newRow(name) << w->Widget();
}

void TestWindow::escapeDoesNothing()
{
    QFETCH(QWidget*, focus);
    refocus(focus);
    // Goes in through the window, so a shortcut on Escape would be noticed as well as a handler on
    // the focused control.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Escape);
    QTest::qWait(0);
    QVERIFY(!Application->Terminated());
    QVERIFY(Form1->isVisible());
    // Escape should not even move the focus, whichever control has it.
    QCOMPARE(focusedControl(), focus);
    QCOMPARE(Form1->Caption(), QString("Form1"));
    QCOMPARE(Form1->Edit1->Text(), QString("Форма"));
    QCOMPARE(Form1->ComboBox1->Text(), QString());
    QVERIFY(!visibleMenu());
    QVERIFY(!QApplication::activeModalWidget());
    refocus(Form1->Edit1->Widget());
}

void TestWindow::listHint()
{
    QWindow* window = Form1->windowHandle();
    // Starts over a control without a hint, so that a hint still showing from before goes away and
    // the list is entered anew.
    QTest::mouseMove(window,
                     inWindow(Form1->Button1->Widget(), centreOf(Form1->Button1->Widget())));
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPoint over = inWindow(Form1->ListBox1->Widget(), QPoint(40, 100));
    // Two moves one pixel apart: a pointer that is already at the final point would otherwise not
    // count as moving.
    QTest::mouseMove(window, over - QPoint(1, 0));
    QTest::mouseMove(window, over);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
    QCOMPARE(QToolTip::text(), QString("ListBox"));
    // Below the pointer.
    QWidget* tip = nullptr;
    // QTipLabel is the private window in which Qt draws hints. It has no public type, so it can be
    // found only by its class name among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel"))
            tip = w;
    QVERIFY(tip);
    QVERIFY(tip->geometry().top() > Form1->mapToGlobal(over).y());
    // And gone again after a while, the pointer still resting there.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 20000);
    QTest::mouseMove(window, inWindow(Form1->Edit1->Widget(), centreOf(Form1->Edit1->Widget())));
}

// ---------------------------------------------------------------------------------------------
// Closing, and errors.

// Every way out that the window's own close query answers; signals end the program without
// asking it.
void TestWindow::closeQueryCanRefuse_data()
{
    QTest::addColumn<Action>("way");
    for (const WayOut& way : allWaysOut()) {
        // With a signal the query would not be asked, and the program would end in the middle of
        // the suite.
        if (!way.bySignal)
            QTest::newRow(way.name) << way.take;
    }
}

void TestWindow::closeQueryCanRefuse()
{
    QFETCH(Action, way);
    int asked = 0;
    TObject* askedBy = nullptr;
    // False refuses the closing. The handler refers to local variables, so it has to be unbound
    // before this function returns.
    Form1->OnCloseQuery = [&](TObject* sender) {
        askedBy = sender;
        ++asked;
        return false;
    };
    way();
    // An accelerator presses its button with Qt's short animation, so the question can come
    // a moment later.
    QTRY_VERIFY(asked >= 1);
    // Lets events that are still queued run, so that a termination wrongly following the refusal
    // is seen by the checks below.
    QTest::qWait(0);
    QCOMPARE(askedBy, static_cast<TObject*>(Form1));
    QVERIFY(!Application->Terminated());
    QVERIFY(Form1->isVisible());
    // A close request from code is told the same: the window did not close.
    const int before = asked;
    QVERIFY(!Form1->close());
    QCOMPARE(asked, before + 1);
    Form1->OnCloseQuery = nullptr;
    QVERIFY(!Application->Terminated());
    QVERIFY(Form1->isVisible());
    refocus(Form1->Edit1->Widget());
}

void TestWindow::errorInHandlerIsShown()
{
    const TNotifyEvent saved = Form1->Button3->OnClick;
    Form1->Button3->OnClick = [](TObject*) { throw std::runtime_error("Не вышло"); };
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Set up before the click, because the message box runs its own loop inside it and the click
    // may not return until the box is gone.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // Some other dialog is closed so that the test cannot hang on it; the empty title and
            // text then fail the comparisons.
            modal->close();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Form1->Button3->Widget(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Seen(), 20000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(title, QString("Kelvaro"));
    QCOMPARE(text, QString("Не вышло"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(!Application->Terminated());
    Form1->Button3->OnClick = saved;

    // The loop goes on: later events are handled as usual.
    Form1->Edit1->SetText("После ошибки");
    // Button1 copies the text of Edit1 to the caption, which makes it a simple sign that clicks
    // still reach their handlers.
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), QString("После ошибки"));
    Form1->Edit1->SetText("Форма");
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), QString("Форма"));
    // Edit1 opens with "Форма" but the window's caption is "Form1", so the button cannot restore
    // it and it is set directly.
    Form1->SetCaption("Form1");
    refocus(Form1->Edit1->Widget());
}

// Each way out ends the program, so each runs in a process of its own: this test program again,
// started with the way to take. It reports what it saw when the window was told to close, then
// its loop ends and it exits.
void TestWindow::waysOut_data()
{
    QTest::addColumn<QString>("way");
    for (const WayOut& way : allWaysOut())
        QTest::newRow(way.name) << QString::fromUtf8(way.name);
}

void TestWindow::waysOut()
{
    QFETCH(QString, way);
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    // Together with the program name these make the three arguments that main looks for.
    child.setArguments({"--way-out", way});
    // Standard output must hold the one-line report and nothing else; messages go to the other
    // channel and are quoted when the exit code is not 0.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    QVERIFY2(finishedByItself(child), qPrintable(way + ": did not end"));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(err));
    // Two words from the child's last moments: told to terminate, and the window still on screen.
    // Any other pairing means the loop ended for the wrong reason or the window went first.
    QCOMPARE(out, QString("terminated shown"));
}

// The desktop's close request, here in the test's own process: the application is told to
// terminate, and the window stays on screen until the application destroys it after the loop.
void TestWindow::closeRequestEndsTheLoop()
{
    QVERIFY(!Application->Terminated());
    // close() answers false even though the request is accepted: the window declines Qt's own
    // closing, and the application is told to terminate instead.
    QVERIFY(!Form1->close());
    QVERIFY(Application->Terminated());
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->Caption(), QString("Form1"));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Runs the window as the program does, takes one way out once the loop runs, and prints
// whether the application was told to terminate while the window was still on screen.
int takeWayOut(const QString& name)
{
    const QList<WayOut>& ways = allWaysOut();
    const auto way = std::find_if(ways.begin(), ways.end(),
                                  [&](const WayOut& w) { return name == QLatin1String(w.name); });
    // Exit code 2 marks a name missing from the list, so a spelling mistake cannot pass as a clean
    // end.
    if (way == ways.end()) {
        std::fprintf(stderr, "no way out is called \"%s\"\n", qPrintable(name));
        return 2;
    }
    // Nothing happens until Run() starts its loop. Form1 is looked up inside the callback, when
    // the window is there.
    QTimer::singleShot(0, [way] {
        if (!QTest::qWaitForWindowActive(Form1)) {
            std::fprintf(stderr, "window never became active\n");
            // Ends the process at once, without destructors or the report, and with a code that
            // tells this case from the unknown name.
            std::_Exit(3);
        }
        way->take();
        // Signals are left out because they are handled only when the loop gets back to work. The
        // message is just a hint for the log; the test judges by the report and the exit code.
        if (!Application->Terminated() && !way->bySignal)
            std::fprintf(stderr, "still running after the way out\n");
    });
    // What the window looks like as the loop ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        std::printf("%s %s\n", Application->Terminated() ? "terminated" : "running",
                    Form1 && Form1->isVisible() ? "shown" : "hidden");
        // Output into a pipe is held back until the buffer fills or the program ends normally.
        // Flushing here gets the line to the parent even if something goes wrong afterwards.
        std::fflush(stdout);
    });
    return Application->Run();
}

} // namespace

int main(int argc, char** argv)
{
    // One executable plays both parts. Exactly these arguments make it the child of waysOut;
    // anything else is an ordinary test run, with the arguments left to Qt Test.
    if (argc == 3 && qstrcmp(argv[1], "--way-out") == 0) {
        // The child: the window started as the program starts it, without the tests' arguments.
        const QString way = QString::fromUtf8(argv[2]);
        // The count of 1 hides the two extra arguments, and takeWayOut runs in place of the tests.
        // The name is captured by value, so the lambda does not depend on the local variable.
        return runSuite<TestWindow>(
            1, argv, {.window = true, .stopTimers = true, .desktopScreen = true, .instead = [way] {
                          return takeWayOut(way);
                      }});
    }
    return runSuite<TestWindow>(argc, argv, {.desktopScreen = true});
}

#include "tst_window.moc"
