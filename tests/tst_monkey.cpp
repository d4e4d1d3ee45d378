// Random use: a long, seeded session of real input events on the running window, with the
// window's rules checked after every single event.
//
// The session is reproducible from its seed: KELVARO_MONKEY_SEED chooses it (a fixed one by
// default) and KELVARO_MONKEY_EVENTS the number of events (20000 by default). A failure names
// the seed and the index of the event after which a rule broke, with the events leading to it,
// so that the run can be replayed. Timing still plays a part in a replay (the list's type-ahead
// pause, the timers), so a replay follows the same path but not always to the same tick.
//
// Events go where Qt would send them: a mouse event to the widget under the point, a key to the
// focus widget (or to the open menu or list), a context-menu request as the platform makes it.
// The two ways out ("Выход" in either menu) and the exit button are never chosen: each run ends
// with the close command of the main menu instead, and the event loop must then return 0.
//
// The session runs inside the program's own event loop (TApplication::Run), so the window is
// shown and closed exactly as the program does it.

#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr quint64 defaultSeed = 20250611;
constexpr int defaultEvents = 20000;

quint64 seedFromEnvironment()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("KELVARO_MONKEY_SEED").toULongLong(&ok, 0);
    return ok ? seed : defaultSeed;
}

int countFromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue(name, &ok);
    return ok && count > 0 ? count : fallback;
}

// QtTest warns about every event no widget accepted, and the offscreen platform about every
// frame it cannot hint. A random session produces thousands of both; they say nothing here.
QtMessageHandler previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg &&
        (message.contains(QLatin1String("not accepted by receiving widget")) ||
         message.contains(QLatin1String("This plugin does not support"))))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The answers of the five sums, row by row.
const std::array<const char*, 5> answers = {"5", "6", "11", "11", "5"};

// The border style each row of the combo box's list selects.
const std::array<TFormBorderStyle, 6> styleOfRow = {bsDialog,      bsNone,     bsSingle,
                                                    bsSizeToolWin, bsSizeable, bsToolWindow};

class Monkey {
public:
    Monkey(quint64 seed, int events)
        : FSeed(seed), FEvents(events), FRandom(seed), FDialogRandom(seed ^ 0x9e3779b97f4a7c15ull)
    {
    }

    // Runs the whole session and ends it with the close command. Returns the first broken
    // rule, or an empty string.
    QString Run();

    int EventsRun() const { return FEventsRun; }
    qint64 InputEvents() const { return FInputEvents; }
    qint64 InvariantsChecked() const { return FInvariants; }
    qint64 Checks() const { return FChecks; }
    QString Summary() const;

private:
    // What the test keeps of the window's state, from the handlers it wraps.
    enum class Pick { None, List, Radio };

    void Wrap();
    void Step();
    void Check(const char* after);
    void Fail(const QString& message);
    bool Failed() const { return !FFailure.isEmpty(); }

    // Choosing.
    int Below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(FRandom)); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(FRandom); }
    QPoint PointIn(const QRect& r)
    {
        return QPoint(r.x() + Below(std::max(1, r.width())),
                      r.y() + Below(std::max(1, r.height())));
    }

    // Where a point of the window leads: the widget under it and the point in its coordinates.
    QWidget* WidgetAt(const QPoint& windowPoint, QPoint* local);
    bool IsExit(const QWidget* widget) const;
    bool IsExit(const QAction* action) const;
    bool PickPoint(QWidget** widget, QPoint* local);

    // Delivering.
    void Mouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons held);
    void Click(QWidget* widget, const QPoint& pos);
    void DoubleClick(QWidget* widget, const QPoint& pos);
    void RightClick(QWidget* widget, const QPoint& pos);
    void Wheel(QWidget* widget, const QPoint& pos, int steps);
    void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Drag(QWidget* widget, const QRect& handle);
    QWidget* KeyTarget() const;

    // The kinds of event.
    void RandomClick(bool twice);
    void RandomRightClick();
    void RandomKey();
    void RandomWheel();
    void DragScrollBar();
    void DragTrackBar();
    void DragList();
    void Pause();
    void OpenMainMenu();
    void OpenStyleList();
    void InPopup(QWidget* popup);
    void InMenu(QMenu* menu);
    void InList(QWidget* popup);
    void Settle();

    // Modal windows opened by an event: the colour chooser is answered, anything else is a
    // failure.
    void WatchModal();
    void AnswerColourDialog(QColorDialog* dialog);

    void Log(const QString& what);
    void CloseSession();

    quint64 FSeed;
    int FEvents;
    std::mt19937_64 FRandom;
    std::mt19937_64 FDialogRandom;
    int FEventsRun = 0;
    qint64 FInputEvents = 0;
    qint64 FInvariants = 0;
    qint64 FChecks = 0;
    ulong FStamp = 1;
    int FPopupSteps = 0;
    QString FFailure;
    std::deque<QString> FRecent;

    // The model.
    QString FPanel;
    Pick FLastPick = Pick::None;
    int FInListClick = 0;
    qint64 FTicks = 0;
    qint64 FRandomTicks = 0;
    int FMemoChecked = 0;
    QString FCaption = QStringLiteral("Form1");
    TFormBorderStyle FStyle = bsSizeable;
    bool FBlending = false;
    bool FColourChosen = false;
    TColor FDialogColour = clBlack;
    std::array<QRgb, 16> FCustom{};
    QPointer<QColorDialog> FAnswered;

    // Tallies for the report.
    int FListPicks = 0, FRadioPicks = 0, FStyleChanges = 0, FAccepted = 0, FCancelled = 0;
    int FMenuChoices = 0, FPopupsOpened = 0, FDrags = 0, FPauses = 0, FColourClicks = 0;
};

void Monkey::Log(const QString& what)
{
    FRecent.push_back(QStringLiteral("#%1 %2").arg(FEventsRun).arg(what));
    if (FRecent.size() > 25)
        FRecent.pop_front();
}

void Monkey::Fail(const QString& message)
{
    if (Failed())
        return;
    QString text = QStringLiteral("monkey seed %1, event #%2 of %3: %4\n"
                                  "replay: KELVARO_MONKEY_SEED=%1 KELVARO_MONKEY_EVENTS=%5\n"
                                  "the events leading to it:\n")
                       .arg(FSeed)
                       .arg(FEventsRun)
                       .arg(FEvents)
                       .arg(message)
                       .arg(FEventsRun + 1);
    for (const QString& line : FRecent)
        text += QLatin1String("  ") + line + QLatin1Char('\n');
    FFailure = text;
    std::fprintf(stderr, "%s", qPrintable(text));
}

QString Monkey::Summary() const
{
    return QStringLiteral("seed %1: %2 events (%3 input events), %4 checks of %5 invariants; "
                          "%6 list picks, %7 radio picks, %8 style changes, %9 menu choices, "
                          "%10 popups, %11 drags, %12 pauses, colour chooser %13 accepted / %14 "
                          "cancelled; %15 clock lines, %16 random numbers")
        .arg(FSeed)
        .arg(FEventsRun)
        .arg(FInputEvents)
        .arg(FChecks)
        .arg(FInvariants)
        .arg(FListPicks)
        .arg(FRadioPicks)
        .arg(FStyleChanges)
        .arg(FMenuChoices)
        .arg(FPopupsOpened)
        .arg(FDrags)
        .arg(FPauses)
        .arg(FAccepted)
        .arg(FCancelled)
        .arg(FTicks)
        .arg(FRandomTicks);
}

// The test watches the handlers by wrapping them: each wrapper runs the program's own handler
// and then notes what a person would have seen happen.
void Monkey::Wrap()
{
    TForm1* f = Form1;
    const TNotifyEvent list = f->ListBox1->OnClick;
    f->ListBox1->OnClick = [this, list](TObject* sender) {
        const int k = Form1->ListBox1->ItemIndex();
        ++FInListClick;
        list(sender);
        --FInListClick;
        if (k >= 0 && k <= 8) {
            FPanel += QString::number(k + 1);
            FLastPick = Pick::List;
            ++FListPicks;
        }
    };
    for (TRadioButton* radio : radioButtons()) {
        const TNotifyEvent own = radio->OnClick;
        radio->OnClick = [this, own](TObject* sender) {
            own(sender);
            if (FInListClick == 0) {
                FLastPick = Pick::Radio;
                ++FRadioPicks;
            }
        };
    }
    for (TNotifyEvent* caption : {&f->Button1->OnClick, &f->N4->OnClick, &f->N7->OnClick}) {
        const TNotifyEvent own = *caption;
        *caption = [this, own](TObject* sender) {
            own(sender);
            FCaption = Form1->Edit1->Text();
        };
    }
    for (TNotifyEvent* colour : {&f->Button2->OnClick, &f->N3->OnClick, &f->N6->OnClick}) {
        const TNotifyEvent own = *colour;
        *colour = [this, own](TObject* sender) {
            own(sender);
            FColourChosen = true;
        };
    }
    const TNotifyEvent combo = f->ComboBox1->OnChange;
    f->ComboBox1->OnChange = [this, combo](TObject* sender) {
        combo(sender);
        const int row = Form1->ComboBox1->ItemIndex();
        if (row >= 0 && row < int(styleOfRow.size()) && styleOfRow[std::size_t(row)] != FStyle) {
            FStyle = styleOfRow[std::size_t(row)];
            ++FStyleChanges;
        }
    };
    const TNotifyEvent clock = f->Timer1->OnTimer();
    f->Timer1->SetOnTimer([this, clock](TObject* sender) {
        clock(sender);
        ++FTicks;
    });
    for (int i = 0; i < 16; ++i)
        FCustom[std::size_t(i)] = f->ColorDialog1->CustomColor(i);
    const TNotifyEvent random = f->Timer2->OnTimer();
    f->Timer2->SetOnTimer([this, random](TObject* sender) {
        random(sender);
        ++FRandomTicks;
    });
    // The clock may have ticked while the window was being shown.
    FTicks = f->Memo1->Lines()->Count();
}

void Monkey::Check(const char* after)
{
    ++FChecks;
    TForm1* f = Form1;
    auto rule = [&](bool holds, const QString& what) {
        ++FInvariants;
        if (!holds)
            Fail(QStringLiteral("after %1: %2").arg(QLatin1String(after), what));
    };

    // The sum quiz: at most one answer shows, the one of the chosen row.
    const TLabel* labels[] = {f->Label3, f->Label4, f->Label5, f->Label6, f->Label7};
    int shown = 0;
    for (int i = 0; i < 5; ++i) {
        const QString text = labels[i]->Caption();
        if (text == QLatin1String("?"))
            continue;
        ++shown;
        rule(text == QLatin1String(answers[std::size_t(i)]),
             QStringLiteral("answer label %1 shows \"%2\"").arg(i + 3).arg(text));
    }
    rule(shown <= 1, QStringLiteral("%1 answers show at once").arg(shown));
    const int row = f->RadioGroup1->ItemIndex();
    rule(row == -1 ? shown == 0
                   : labels[row]->Caption() == QLatin1String(answers[std::size_t(row)]),
         QStringLiteral("sum %1 is chosen but its answer does not show").arg(row));

    // The random number.
    const QString random = f->Label9->Caption();
    rule(random.isEmpty() || isRandomNumber(random),
         QStringLiteral("Label9 shows \"%1\"").arg(random));

    // The progress mirror.
    rule(f->ProgressBar1->Position() == f->TrackBar1->Position(),
         QStringLiteral("progress %1, track bar %2")
             .arg(f->ProgressBar1->Position())
             .arg(f->TrackBar1->Position()));

    // The panel: the history of list picks, nothing else.
    rule(f->Panel1->Caption() == FPanel,
         QStringLiteral("panel shows \"%1\", the list picks were \"%2\"")
             .arg(f->Panel1->Caption().right(40), FPanel.right(40)));

    // The digit selector's two views.
    const auto radios = radioButtons();
    int checked = 0;
    for (int n = 1; n <= 9; ++n) {
        if (!radios[n - 1]->Checked())
            continue;
        ++checked;
        if (FLastPick != Pick::None)
            rule(f->ListBox1->ItemIndex() == n - 1,
                 QStringLiteral("radio button %1 is checked, the list is on index %2")
                     .arg(n)
                     .arg(f->ListBox1->ItemIndex()));
    }
    rule(checked <= 1, QStringLiteral("%1 radio buttons checked").arg(checked));
    if (FLastPick == Pick::None)
        rule(checked == 0 && f->ListBox1->ItemIndex() == -1,
             QStringLiteral("a digit is chosen before any pick"));

    // The clock: one line per tick, in time order, the label showing the last one.
    TMemoLines* lines = f->Memo1->Lines();
    rule(lines->Count() == FTicks,
         QStringLiteral("the memo has %1 lines after %2 ticks").arg(lines->Count()).arg(FTicks));
    for (; FMemoChecked < lines->Count(); ++FMemoChecked) {
        const QString line = lines->Strings(FMemoChecked);
        rule(isTimeOfDay(line),
             QStringLiteral("memo line %1 is \"%2\"").arg(FMemoChecked).arg(line));
        if (FMemoChecked > 0) {
            const QString previous = lines->Strings(FMemoChecked - 1);
            rule(inTimeOrder(previous, line),
                 QStringLiteral("memo line %1 \"%2\" comes after \"%3\"")
                     .arg(FMemoChecked)
                     .arg(line, previous));
        }
    }
    const QString last = lines->Count() > 0 ? lines->Strings(lines->Count() - 1) : QString();
    rule(f->Label2->Caption() == last,
         QStringLiteral("the clock shows \"%1\", the memo's last line is \"%2\"")
             .arg(f->Label2->Caption(), last));

    // Transparency: off until the scroll bar first moves, then on for good, 200 to 255.
    if (f->AlphaBlend())
        FBlending = true;
    if (FBlending) {
        const int value = f->AlphaBlendValue();
        rule(f->AlphaBlend(), QStringLiteral("blending switched itself off"));
        rule(value >= 200 && value <= 255 && value == f->ScrollBar1->Position(),
             QStringLiteral("opacity %1 with the scroll bar at %2")
                 .arg(value)
                 .arg(f->ScrollBar1->Position()));
        const double shown = f->windowOpacity() * 255.0;
        rule(shown >= 199.5 && shown <= 255.5,
             QStringLiteral("window opacity %1 of 255").arg(shown));
    } else {
        rule(f->AlphaBlendValue() == 255 && f->windowOpacity() == 1.0,
             QStringLiteral("the window is translucent before the scroll bar moved"));
    }

    // The caption, the colour and the border style follow their commands only.
    rule(f->Caption() == FCaption, QStringLiteral("caption \"%1\", expected \"%2\"")
                                       .arg(f->Caption().left(40), FCaption.left(40)));
    if (FColourChosen)
        rule(f->Color() == f->ColorDialog1->Color() && f->ColorDialog1->Color() == FDialogColour,
             QStringLiteral("window colour %1, chooser %2, expected %3")
                 .arg(f->Color().ToQColor().name(), f->ColorDialog1->Color().ToQColor().name(),
                      FDialogColour.ToQColor().name()));
    for (int i = 0; i < 16; ++i)
        rule(f->ColorDialog1->CustomColor(i) == FCustom[std::size_t(i)],
             QStringLiteral("custom colour %1 changed without a confirmation").arg(i));
    rule(f->BorderStyle() == FStyle,
         QStringLiteral("border style %1, the list chose %2").arg(f->BorderStyle()).arg(FStyle));
    rule(f->isVisible(), QStringLiteral("the window is hidden"));
    rule(!Application->Terminated(), QStringLiteral("the program was told to end"));
    rule(f->menuBar()->isVisibleTo(f) == (FStyle != bsDialog),
         QStringLiteral("the menu bar is %1 with style %2")
             .arg(f->menuBar()->isVisibleTo(f) ? "shown" : "hidden")
             .arg(FStyle));
}

QWidget* Monkey::WidgetAt(const QPoint& windowPoint, QPoint* local)
{
    QWidget* widget = Form1->childAt(windowPoint);
    if (!widget)
        widget = Form1;
    *local = widget->mapFrom(Form1, windowPoint);
    return widget;
}

bool Monkey::IsExit(const QWidget* widget) const
{
    return widget == Form1->BitBtn1->Widget() || Form1->BitBtn1->Native()->isAncestorOf(widget);
}

bool Monkey::IsExit(const QAction* action) const
{
    return action == Form1->N2->Action() || action == Form1->N9->Action();
}

// A point anywhere on the window half of the time; otherwise a point on one of its controls,
// so that the small ones get their share.
bool Monkey::PickPoint(QWidget** widget, QPoint* local)
{
    TForm1* f = Form1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        QPoint at;
        if (Chance(0.5)) {
            at = PointIn(f->rect());
        } else {
            // The colour button opens a modal chooser; it gets a small share so that the
            // session stays mostly on the window.
            struct Target {
                Target(TControl* control, int weight) : widget(control->Widget()), weight(weight) {}
                Target(QMenuBar* bar, int weight) : widget(bar), weight(weight) {}
                QWidget* widget;
                int weight;
            };
            const Target targets[] = {
                {f->Edit1, 4},        {f->Button1, 4},      {f->Button2, 1},
                {f->ComboBox1, 4},    {f->Memo1, 3},        {f->ScrollBar1, 5},
                {f->Button3, 3},      {f->ListBox1, 10},    {f->RadioButton1, 2},
                {f->RadioButton2, 2}, {f->RadioButton3, 2}, {f->RadioButton4, 2},
                {f->RadioButton5, 2}, {f->RadioButton6, 2}, {f->RadioButton7, 2},
                {f->RadioButton8, 2}, {f->RadioButton9, 2}, {f->RadioGroup1, 8},
                {f->Panel1, 1},       {f->Button4, 3},      {f->ProgressBar1, 1},
                {f->TrackBar1, 5},    {f->PaintBox1, 2},    {f->Image1, 1},
                {f->Label2, 1},       {f->Label9, 1},       {f->Bevel1, 1},
                {f->menuBar(), 3}};
            int total = 0;
            for (const Target& t : targets)
                total += t.weight;
            int pick = Below(total);
            QWidget* target = nullptr;
            for (const Target& t : targets) {
                if (pick < t.weight) {
                    target = t.widget;
                    break;
                }
                pick -= t.weight;
            }
            if (!target->isVisible())
                continue;
            at = target->mapTo(f, PointIn(target->rect()));
        }
        QWidget* under = WidgetAt(at, local);
        if (IsExit(under))
            continue;
        *widget = under;
        return true;
    }
    return false;
}

void Monkey::Mouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                   Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held,
                      Qt::NoModifier);
    event.setTimestamp(FStamp += 20);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    ++FInputEvents;
}

void Monkey::Click(QWidget* widget, const QPoint& pos)
{
    QPointer<QWidget> alive(widget);
    Mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    if (alive)
        Mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    FStamp += 1000; // the next click is not the second half of a double click
}

void Monkey::DoubleClick(QWidget* widget, const QPoint& pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    QPointer<QWidget> alive(widget);
    Mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    if (alive)
        Mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    // A popup opened by the first click takes the second one, as it would on screen.
    QWidget* second = QApplication::activePopupWidget();
    if (!second)
        second = alive;
    if (second) {
        QPointer<QWidget> target(second);
        const QPoint at = second->mapFromGlobal(global);
        Mouse(second, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        if (target)
            Mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    FStamp += 1000;
}

// On this platform the context menu opens on the press: the press goes to the widget, then the
// context-menu request, and the release to whatever has the mouse by then.
void Monkey::RightClick(QWidget* widget, const QPoint& pos)
{
    QPointer<QWidget> alive(widget);
    const QPoint global = widget->mapToGlobal(pos);
    Mouse(widget, QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
    if (alive) {
        QContextMenuEvent request(QContextMenuEvent::Mouse, pos, global, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&request);
        qApp->notify(widget, &request);
        ++FInputEvents;
    }
    QWidget* receiver = QApplication::activePopupWidget();
    if (!receiver)
        receiver = alive;
    if (receiver)
        Mouse(receiver, QEvent::MouseButtonRelease, receiver->mapFromGlobal(global),
              Qt::RightButton, Qt::NoButton);
    FStamp += 1000;
}

void Monkey::Wheel(QWidget* widget, const QPoint& pos, int steps)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    event.setTimestamp(FStamp += 20);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    ++FInputEvents;
}

void Monkey::Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, key, modifiers);
    FInputEvents += 2;
}

// Where a key goes: the open popup's focus, or the widget that grabbed the keyboard, or the
// focus widget of the active window.
QWidget* Monkey::KeyTarget() const
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* grabber = QWidget::keyboardGrabber(); grabber && grabber->isVisible())
        return grabber;
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible())
        active = Form1;
    return active->focusWidget() ? active->focusWidget() : active;
}

// Press on the handle, move across (and past the ends of) the control, let go; the rules are
// checked at every step.
void Monkey::Drag(QWidget* widget, const QRect& handle)
{
    ++FDrags;
    QPointer<QWidget> alive(widget);
    QPoint at = handle.center();
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Check("the press of a drag");
    const int steps = 2 + Below(12);
    for (int i = 0; i < steps && alive && !Failed(); ++i) {
        at = QPoint(Below(widget->width() + 40) - 20, handle.center().y() + Below(9) - 4);
        Mouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        Check("a step of a drag");
    }
    if (alive)
        Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    FStamp += 1000;
}

void Monkey::DragScrollBar()
{
    TScrollBar* bar = Form1->ScrollBar1;
    if (!bar->Native()->isVisible())
        return RandomClick(false);
    const QRect handle = sliderPart(bar->Native(), QStyle::SC_ScrollBarSlider);
    Log(QStringLiteral("drag ScrollBar1 from %1").arg(bar->Position()));
    Drag(bar->Widget(), handle);
}

void Monkey::DragTrackBar()
{
    TTrackBar* bar = Form1->TrackBar1;
    if (!bar->Native()->isVisible())
        return RandomClick(false);
    const QRect handle = sliderPart(bar->Native(), QStyle::SC_SliderHandle);
    Log(QStringLiteral("drag TrackBar1 from %1").arg(bar->Position()));
    Drag(bar->Widget(), handle);
}

// Press on an item of the list and drag over it, the empty part below the items included.
void Monkey::DragList()
{
    TListBox* list = Form1->ListBox1;
    QWidget* viewport = list->Native()->viewport();
    if (!list->Native()->isVisible())
        return RandomClick(false);
    const QRect item =
        list->Native()->visualItemRect(list->Native()->item(Below(list->Native()->count())));
    Log(QStringLiteral("drag in ListBox1 from row %1")
            .arg(list->Native()->row(list->Native()->itemAt(item.center()))));
    ++FDrags;
    QPointer<QWidget> alive(viewport);
    QPoint at = item.center();
    Mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Check("the press of a drag");
    const int steps = 1 + Below(6);
    for (int i = 0; i < steps && alive && !Failed(); ++i) {
        at = PointIn(viewport->rect());
        Mouse(viewport, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        Check("a step of a drag");
    }
    if (alive)
        Mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    FStamp += 1000;
}

// A person stops for a moment: the next tick of one of the timers comes, and what was typed
// into the list is forgotten.
void Monkey::Pause()
{
    ++FPauses;
    if (Chance(0.2)) {
        Log(QStringLiteral("wait for the clock"));
        const qint64 ticks = FTicks;
        if (!QTest::qWaitFor([&] { return FTicks > ticks; }, 30000))
            Fail(QStringLiteral("the clock did not tick for thirty seconds"));
    } else {
        Log(QStringLiteral("wait for the random number"));
        const qint64 ticks = FRandomTicks;
        if (!QTest::qWaitFor([&] { return FRandomTicks > ticks; }, 30000))
            Fail(QStringLiteral("the random number did not change for thirty seconds"));
    }
}

void Monkey::RandomClick(bool twice)
{
    QWidget* widget = nullptr;
    QPoint local;
    if (!PickPoint(&widget, &local))
        return;
    Log(QStringLiteral("%1 %2 at %3,%4")
            .arg(twice ? "double click" : "click", widget->metaObject()->className())
            .arg(local.x())
            .arg(local.y()));
    if (twice)
        DoubleClick(widget, local);
    else
        Click(widget, local);
}

void Monkey::RandomRightClick()
{
    QWidget* widget = nullptr;
    QPoint local;
    if (!PickPoint(&widget, &local))
        return;
    Log(QStringLiteral("right click %1 at %2,%3")
            .arg(widget->metaObject()->className())
            .arg(local.x())
            .arg(local.y()));
    RightClick(widget, local);
}

void Monkey::RandomWheel()
{
    QWidget* widget = nullptr;
    QPoint local;
    if (!PickPoint(&widget, &local))
        return;
    const int steps = Chance(0.5) ? 1 : -1;
    Log(QStringLiteral("wheel %1 over %2").arg(steps).arg(widget->metaObject()->className()));
    Wheel(widget, local, steps);
}

void Monkey::RandomKey()
{
    struct Choice {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int weight;
    };
    static const Choice keys[] = {
        {Qt::Key_Tab, Qt::NoModifier, 12},      {Qt::Key_Tab, Qt::ShiftModifier, 8},
        {Qt::Key_Space, Qt::NoModifier, 6},     {Qt::Key_Return, Qt::NoModifier, 3},
        {Qt::Key_Enter, Qt::KeypadModifier, 2}, {Qt::Key_Escape, Qt::NoModifier, 3},
        {Qt::Key_Left, Qt::NoModifier, 6},      {Qt::Key_Right, Qt::NoModifier, 6},
        {Qt::Key_Up, Qt::NoModifier, 6},        {Qt::Key_Down, Qt::NoModifier, 6},
        {Qt::Key_PageUp, Qt::NoModifier, 3},    {Qt::Key_PageDown, Qt::NoModifier, 3},
        {Qt::Key_Home, Qt::NoModifier, 3},      {Qt::Key_End, Qt::NoModifier, 3},
        {Qt::Key_Backspace, Qt::NoModifier, 4}, {Qt::Key_Delete, Qt::NoModifier, 3},
        {Qt::Key_Menu, Qt::NoModifier, 2},      {Qt::Key_F10, Qt::ShiftModifier, 1},
    };
    QWidget* target = KeyTarget();
    const int kind = Below(100);
    if (kind < 18) {
        const Qt::Key digit = Qt::Key(Qt::Key_0 + Below(10));
        Log(QStringLiteral("key %1 to %2")
                .arg(char('0' + (digit - Qt::Key_0)))
                .arg(target->metaObject()->className()));
        return Key(target, digit);
    }
    if (kind < 33) {
        // Letters, the style names' first ones more often, so that completion has a say.
        static const char common[] = "bsdnt";
        const char letter = Chance(0.4) ? common[Below(5)] : char('a' + Below(26));
        Log(QStringLiteral("key %1 to %2").arg(letter).arg(target->metaObject()->className()));
        QTest::keyClick(target, letter);
        FInputEvents += 2;
        return;
    }
    int total = 0;
    for (const Choice& c : keys)
        total += c.weight;
    int pick = Below(total);
    const Choice* choice = &keys[0];
    for (const Choice& c : keys) {
        if (pick < c.weight) {
            choice = &c;
            break;
        }
        pick -= c.weight;
    }
    Qt::Key key = choice->key;
    Qt::KeyboardModifiers modifiers = choice->modifiers;
    // Space and Enter on the exit button would end the session.
    if (IsExit(target) && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        key = Qt::Key_Tab;
        modifiers = Qt::NoModifier;
    }
    Log(QStringLiteral("key %1%2 to %3")
            .arg(modifiers & Qt::ShiftModifier ? "Shift+" : "")
            .arg(QKeySequence(key).toString())
            .arg(target->metaObject()->className()));
    QPointer<QWidget> alive(target);
    Key(target, key, modifiers);
    // The platform turns the Menu key into a keyboard context-menu request for the focus widget
    // when the key itself is not taken.
    if (key == Qt::Key_Menu && alive && !QApplication::activePopupWidget()) {
        const QPoint pos = alive->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, pos, alive->mapToGlobal(pos),
                                  Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&request);
        qApp->notify(alive, &request);
        ++FInputEvents;
    }
}

void Monkey::OpenMainMenu()
{
    QMenuBar* bar = Form1->menuBar();
    if (!bar->isVisible())
        return OpenStyleList();
    const QRect title = bar->actionGeometry(Form1->N1->Action());
    Log(QStringLiteral("click the menu bar's Опции"));
    Click(bar, title.center());
}

void Monkey::OpenStyleList()
{
    TComboBox* combo = Form1->ComboBox1;
    QStyleOptionComboBox option;
    option.initFrom(combo->Widget());
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->Native()->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo->Widget());
    Log(QStringLiteral("click the style list's arrow"));
    Click(combo->Widget(),
          arrow.isValid() ? arrow.center()
                          : QPoint(combo->Native()->width() - 5, combo->Native()->height() / 2));
}

void Monkey::InPopup(QWidget* popup)
{
    if (FPopupSteps == 0)
        ++FPopupsOpened;
    if (++FPopupSteps > 12) {
        // Closing it as a click elsewhere on the desktop would.
        Log(QStringLiteral("close %1 after %2 steps")
                .arg(popup->metaObject()->className())
                .arg(FPopupSteps));
        popup->close();
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(popup))
        return InMenu(menu);
    InList(popup);
}

void Monkey::InMenu(QMenu* menu)
{
    const int kind = Below(100);
    if (kind < 30) {
        // Click an item: any but the ways out.
        std::vector<QAction*> choices;
        for (QAction* action : menu->actions())
            if (!IsExit(action) && action->isVisible())
                choices.push_back(action);
        if (!choices.empty()) {
            QAction* action = choices[std::size_t(Below(int(choices.size())))];
            const QRect box = menu->actionGeometry(action);
            Log(QStringLiteral("click menu item \"%1\"").arg(action->text()));
            if (!action->isSeparator())
                ++FMenuChoices;
            return Click(menu, box.center());
        }
    }
    if (kind < 45) {
        Log(QStringLiteral("Escape in the menu"));
        return Key(menu, Qt::Key_Escape);
    }
    if (kind < 60) {
        QAction* active = menu->activeAction();
        if (active && !IsExit(active) && !active->isSeparator()) {
            Log(QStringLiteral("Return on menu item \"%1\"").arg(active->text()));
            ++FMenuChoices;
            return Key(menu, Chance(0.8) ? Qt::Key_Return : Qt::Key_Enter);
        }
    }
    if (kind < 65) {
        // A press outside the menu closes it.
        const QPoint outside = menu->mapFromGlobal(Form1->mapToGlobal(PointIn(Form1->rect())));
        if (!menu->rect().contains(outside)) {
            Log(QStringLiteral("click outside the menu"));
            return Click(menu, outside);
        }
    }
    static const Qt::Key moves[] = {Qt::Key_Down,  Qt::Key_Down, Qt::Key_Up, Qt::Key_Left,
                                    Qt::Key_Right, Qt::Key_Home, Qt::Key_End};
    const Qt::Key key = moves[Below(int(std::size(moves)))];
    Log(QStringLiteral("key %1 in the menu").arg(QKeySequence(key).toString()));
    Key(menu, key);
}

void Monkey::InList(QWidget* popup)
{
    QAbstractItemView* view = Form1->ComboBox1->Native()->view();
    const bool ours = view && popup->isAncestorOf(view);
    const int kind = Below(100);
    if (!ours || kind < 10) {
        Log(QStringLiteral("Escape in %1").arg(popup->metaObject()->className()));
        return Key(KeyTarget(), Qt::Key_Escape);
    }
    if (kind < 35) {
        Log(QStringLiteral("Return in the style list on row %1").arg(view->currentIndex().row()));
        return Key(view, Qt::Key_Return);
    }
    if (kind < 50) {
        const QModelIndex index = view->model()->index(Below(view->model()->rowCount()), 0);
        const QRect box = view->visualRect(index);
        Log(QStringLiteral("click row %1 of the style list").arg(index.row()));
        return Click(view->viewport(), box.center());
    }
    if (kind < 55) {
        const QPoint outside = popup->mapFromGlobal(Form1->mapToGlobal(PointIn(Form1->rect())));
        if (!popup->rect().contains(outside)) {
            Log(QStringLiteral("click outside the style list"));
            return Click(popup, outside);
        }
    }
    static const Qt::Key moves[] = {Qt::Key_Down, Qt::Key_Down,     Qt::Key_Up,    Qt::Key_Home,
                                    Qt::Key_End,  Qt::Key_PageDown, Qt::Key_PageUp};
    const Qt::Key key = moves[Below(int(std::size(moves)))];
    Log(QStringLiteral("key %1 in the style list").arg(QKeySequence(key).toString()));
    Key(view, key);
}

void Monkey::Step()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return InPopup(popup);
    FPopupSteps = 0;
    const int kind = Below(1000);
    if (kind < 260)
        return RandomClick(false);
    if (kind < 320)
        return RandomClick(true);
    if (kind < 370)
        return RandomRightClick();
    if (kind < 770)
        return RandomKey();
    if (kind < 820)
        return RandomWheel();
    if (kind < 860)
        return DragScrollBar();
    if (kind < 900)
        return DragTrackBar();
    if (kind < 915)
        return DragList();
    if (kind < 950)
        return OpenMainMenu();
    if (kind < 985)
        return OpenStyleList();
    if (kind < 993)
        return Pause();
    // The colour command straight from its button.
    Log(QStringLiteral("click Button2"));
    ++FColourClicks;
    Click(Form1->Button2->Widget(), Form1->Button2->Native()->rect().center());
}

void Monkey::AnswerColourDialog(QColorDialog* dialog)
{
    if (FAnswered == dialog)
        return;
    FAnswered = dialog;
    auto below = [this](int n) {
        return int(std::uniform_int_distribution<int>(0, n - 1)(FDialogRandom));
    };
    // Sometimes a colour is picked, sometimes a custom colour is set, as a user of the chooser
    // would; then it is confirmed or cancelled.
    if (below(4) != 0)
        dialog->setCurrentColor(QColor::fromRgb(below(256), below(256), below(256)));
    if (below(3) == 0)
        QColorDialog::setCustomColor(below(16),
                                     QColor::fromRgb(below(256), below(256), below(256)));
    if (below(2) == 0) {
        ++FAccepted;
        FDialogColour = TColor::FromQColor(dialog->currentColor().rgb());
        for (int i = 0; i < 16; ++i)
            FCustom[std::size_t(i)] = QColorDialog::customColor(i).rgb();
        Log(QStringLiteral("the colour chooser is confirmed with %1")
                .arg(dialog->currentColor().name()));
        dialog->accept();
    } else {
        ++FCancelled;
        Log(QStringLiteral("the colour chooser is cancelled"));
        dialog->reject();
    }
}

void Monkey::WatchModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto* dialog = qobject_cast<QColorDialog*>(modal))
        return AnswerColourDialog(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Fail(
            QStringLiteral("an error box \"%1\" says \"%2\"").arg(box->windowTitle(), box->text()));
        box->accept();
        return;
    }
    Fail(QStringLiteral("an unexpected modal window %1").arg(modal->metaObject()->className()));
    modal->close();
}

// Lets the posted work of an event (repaints, deferred calls, due timer ticks) happen. The
// offscreen platform activates every window it shows, menus and lists included, and leaves
// the activation with them when they close; a desktop gives it back to the window, and so
// does this.
void Monkey::Settle()
{
    QCoreApplication::processEvents();
    if (!QApplication::activePopupWidget() && !QApplication::activeModalWidget() &&
        QApplication::activeWindow() != Form1) {
        Form1->activateWindow();
        QCoreApplication::processEvents();
    }
}

void Monkey::CloseSession()
{
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    QMenuBar* bar = Form1->menuBar();
    if (bar->isVisible()) {
        // Опции, then Выход: the main menu's close command.
        Log(QStringLiteral("Опции → Выход"));
        Click(bar, bar->actionGeometry(Form1->N1->Action()).center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->actions().contains(Form1->N2->Action())) {
            Click(menu, menu->actionGeometry(Form1->N2->Action()).center());
            return;
        }
    } else {
        // Without a menu bar (the dialog style) the context menu's close command does it.
        Log(QStringLiteral("context menu → Выход"));
        RightClick(Form1->Client(), QPoint(200, 96));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->actions().contains(Form1->N9->Action())) {
            Click(menu, menu->actionGeometry(Form1->N9->Action()).center());
            return;
        }
    }
    Fail(QStringLiteral("the close command's menu did not open"));
    Form1->N2->Action()->trigger();
}

QString Monkey::Run()
{
    if (!QTest::qWaitForWindowExposed(Form1)) {
        Fail(QStringLiteral("the window was never shown"));
        Form1->N2->Action()->trigger();
        return FFailure;
    }
    Wrap();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [this] { WatchModal(); });
    watcher.start(10);
    Check("the start");
    for (FEventsRun = 0; FEventsRun < FEvents && !Failed(); ++FEventsRun) {
        Step();
        Settle();
        Check("the event");
    }
    CloseSession();
    return FFailure;
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private slots:
    void processEndsWithZero();
    void session();
};

// A shorter session in a process of its own, started as the program starts, must end by the
// close command with exit code 0 and nothing reported on the way out.
void TestMonkey::processEndsWithZero()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVARO_MONKEY_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KELVARO_MONKEY_EVENTS"),
                       QString::number(countFromEnvironment("KELVARO_MONKEY_CHILD_EVENTS", 1500)));
    environment.insert(QStringLiteral("KELVARO_MONKEY_SEED"),
                       QString::number(seedFromEnvironment() + 1));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(child.waitForStarted(60000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(600000), "the short session did not end");
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"),
             errors.constData());
    QVERIFY2(!errors.contains("monkey seed"), errors.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void TestMonkey::session()
{
    previousHandler = qInstallMessageHandler(quietHandler);
    Monkey monkey(seedFromEnvironment(),
                  countFromEnvironment("KELVARO_MONKEY_EVENTS", defaultEvents));
    QString failure;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { failure = monkey.Run(); });
    const int code = Application->Run();
    qInstallMessageHandler(previousHandler);
    qInfo("%s in %.1f s", qPrintable(monkey.Summary()), clock.elapsed() / 1000.0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(code, 0);
    QVERIFY(Application->Terminated());
    QVERIFY(Form1 == nullptr);
}

// The session runs inside the program's own loop, so the application and the window are made
// here as the program makes them, before the test object. The clock's lines are compared as
// HH:MM:SS, which the C locale gives.
int main(int argc, char** argv)
{
    SuiteStart start{.window = true, .cLocale = true};
    if (qEnvironmentVariableIsSet("KELVARO_MONKEY_CHILD")) {
        start.instead = [] {
            previousHandler = qInstallMessageHandler(quietHandler);
            Monkey monkey(seedFromEnvironment(),
                          countFromEnvironment("KELVARO_MONKEY_EVENTS", 1500));
            QString failure;
            QTimer::singleShot(0, [&] { failure = monkey.Run(); });
            const int code = Application->Run();
            std::fprintf(stderr, "%s\n", qPrintable(monkey.Summary()));
            return failure.isEmpty() ? code : 1;
        };
    }
    return runSuite<TestMonkey>(argc, argv, start);
}

#include "tst_monkey.moc"
