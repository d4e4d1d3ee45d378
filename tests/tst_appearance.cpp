// The commands that change the window itself, driven through the real controls: the caption
// from the edit box, the colour from the chooser, the border style from the combo box and the
// transparency from the scroll bar.
//
// The offscreen platform keeps window flags, frames and opacity to itself: flags are stored but
// draw nothing, frames are a fixed few pixels, and no window is blended. What the desktop shows
// of these is left to the end-to-end tests; here the window's properties and Qt's view of the
// window are checked.
//
// Both timers are stopped right after the window is created; one test switches them on again
// to see them tick while the chooser is open.

#include "ModalWatcher.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

// Drives one shared window through mouse clicks, keys and menu actions, then compares its
// properties, its recorded events and its pixels with data rows. The helpers carry out a command
// and deal with the dialog or list it opens, while RaisedEvents and EventCounter record what
// happened meanwhile. Since the window and its colour dialog live through the whole run, tests put
// back what would disturb later ones, and some depend on running before a colour is confirmed. The
// same program, started with an extra argument, instead prints the texts of its dialogs for one
// language.
Q_DECLARE_METATYPE(TFormBorderStyle)

namespace {

// The folder the test points XDG_CONFIG_HOME at, empty at start.
QTemporaryDir* configHome = nullptr;

// Folders and hidden entries count too, at every depth, so an empty list means that not even an
// empty directory was created.
QStringList filesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Wraps every bound OnClick and OnChange of the window so that each event raised is recorded,
// then passes it on to the program's handler. Restores the handlers when it goes.
class RaisedEvents {
public:
    // Form1 must exist already. Edit1 and BitBtn1 are wrapped although the form gives them no
    // handler, so that an unexpected event from them is recorded as well.
    RaisedEvents()
    {
        TForm1* f = Form1;
        Wrap("Button1.OnClick", f->Button1->OnClick);
        Wrap("Button2.OnClick", f->Button2->OnClick);
        Wrap("Button3.OnClick", f->Button3->OnClick);
        Wrap("Button4.OnClick", f->Button4->OnClick);
        Wrap("BitBtn1.OnClick", f->BitBtn1->OnClick);
        Wrap("Edit1.OnChange", f->Edit1->OnChange);
        Wrap("ComboBox1.OnChange", f->ComboBox1->OnChange);
        Wrap("ScrollBar1.OnChange", f->ScrollBar1->OnChange);
        Wrap("TrackBar1.OnChange", f->TrackBar1->OnChange);
        Wrap("RadioGroup1.OnClick", f->RadioGroup1->OnClick);
        Wrap("ListBox1.OnClick", f->ListBox1->OnClick);
        const auto radios = radioButtons();
        // The recorded names count from 1 while the array counts from 0: radios[3] is noted as
        // "RadioButton4.OnClick".
        for (std::size_t i = 0; i < radios.size(); ++i)
            Wrap(QString("RadioButton%1.OnClick").arg(i + 1), radios[i]->OnClick);
        // N1, N5 and N8 are left out because the form binds no handler to them.
        for (auto [name, item] : {std::pair{"N2", f->N2},
                                  {"N3", f->N3},
                                  {"N4", f->N4},
                                  {"N6", f->N6},
                                  {"N7", f->N7},
                                  {"N9", f->N9}})
            Wrap(QString("%1.OnClick").arg(name), item->OnClick);
    }
    // The saved addresses point into the form's controls, so the form has to outlive this object.
    // A test that puts a further wrapper on an event must remove it before this runs.
    ~RaisedEvents()
    {
        for (auto& [event, original] : FSaved)
            *event = original;
    }
    RaisedEvents(const RaisedEvents&) = delete;
    RaisedEvents& operator=(const RaisedEvents&) = delete;

    QStringList Raised() const { return *FRaised; }
    void Clear() { FRaised->clear(); }

private:
    void Wrap(const QString& name, TNotifyEvent& event)
    {
        // The handler is saved before it is replaced, together with the address it has to go back
        // to.
        FSaved.push_back({&event, event});
        TNotifyEvent original = event;
        // The wrapper shares ownership of the list instead of pointing at this object, so a copy
        // of the handler stays valid on its own. The name is noted before the handler runs, so
        // events raised from inside it follow it in the list.
        event = [name, original, raised = FRaised](TObject* sender) {
            *raised << name;
            if (original)
                original(sender);
        };
    }
    std::shared_ptr<QStringList> FRaised = std::make_shared<QStringList>();
    std::vector<std::pair<TNotifyEvent*, TNotifyEvent>> FSaved;
};

// The colour most pixels of the widget show on the screen.
bool near(const QColor& a, const QColor& b)
{
    // Each channel may differ by up to 8, bounds included: a red of 247 still counts as near 255,
    // and 246 does not.
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
           qAbs(a.blue() - b.blue()) <= 8;
}

// How many pixels of the widget are black on the screen: the outline of a drawn circle.
int blackPixels(QWidget* widget)
{
    // The area is given in the window's coordinates, since the grab is taken from the window.
    // Asking the widget to render itself would run its painting again and miss a circle drawn
    // straight on the surface.
    const QRect area(widget->mapTo(Form1, QPoint(0, 0)), widget->size());
    const QImage image =
        Form1->screen()
            ->grabWindow(Form1->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    // The mask drops the alpha byte, and only exact black is counted, so lighter pixels at a
    // smoothed edge do not add to the number.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffffu) == 0;
    return count;
}

// Counts the pixels by colour and returns the most frequent one, so text and borders do not matter
// while the background covers more pixels. An empty image yields black.
QColor dominantColour(QWidget* widget)
{
    const QRect area(widget->mapTo(Form1, QPoint(0, 0)), widget->size());
    const QImage image =
        Form1->screen()
            ->grabWindow(Form1->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    QMap<QRgb, int> counts;
    // Alpha is forced to opaque so that pixels differing only in that byte are counted as one
    // colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    // The map runs in ascending order and a later colour must have strictly more pixels to win, so
    // a tie goes to the lower colour value.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// Opens the main menu's "Опции" and chooses the item with the mouse.
void chooseFromMainMenu(TMenuItem* item)
{
    // A click on the menu's title opens it, and the item's place is read only once the menu is
    // visible. If it does not open, the check records a failure and leaves this helper, not the
    // test that called it.
    QMenuBar* bar = Form1->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(Form1->N1->Action()).center());
    QMenu* options = Form1->N1->Action()->menu();
    QVERIFY(QTest::qWaitFor([options] { return options->isVisible(); }, 20000));
    const QPoint at = options->actionGeometry(item->Action()).center();
    QTest::mouseMove(options, at);
    QTest::mouseClick(options, Qt::LeftButton, {}, at);
}

// Right-clicks the window's background and chooses the item with the mouse.
void chooseFromContextMenu(TMenuItem* item)
{
    // This point of the client area is bare background at the design size: Button2 ends at 593 and
    // Button4 starts at 64 from the top. A control placed there would receive the click instead.
    const QPoint inForm = Form1->Client()->mapTo(Form1, QPoint(620, 6));
    // The events go to the native window rather than to a widget, so that Qt itself finds the
    // widget underneath and turns the right click into a context menu request.
    QTest::mousePress(Form1->windowHandle(), Qt::RightButton, {}, inForm);
    QTest::mouseRelease(Form1->windowHandle(), Qt::RightButton, {}, inForm);
    QMenu* menu = Form1->PopupMenu1->Menu();
    QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
    const QPoint at = menu->actionGeometry(item->Action()).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
}

// Runs a command the way the row names it: "Button1", "N4 menu", "N7 menu", or "N4 action".
void runCommand(const QString& way)
{
    // The lookup gives null for an unknown name, so rows may name only the four items listed here.
    auto item = [](const QString& name) -> TMenuItem* {
        const QMap<QString, TMenuItem*> items{
            {"N3", Form1->N3}, {"N4", Form1->N4}, {"N6", Form1->N6}, {"N7", Form1->N7}};
        return items.value(name);
    };
    // The first word picks the control and the rest says how to reach it. The "action" test stands
    // before the menu ones, because "N3 action" would otherwise open the menu instead of
    // triggering the item directly.
    const QString name = way.section(' ', 0, 0);
    if (name == "Button1")
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    else if (name == "Button2")
        QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
    else if (way.endsWith("action"))
        item(name)->Action()->trigger();
    else if (name == "N3" || name == "N4")
        chooseFromMainMenu(item(name));
    else
        chooseFromContextMenu(item(name));
}

// What the chooser showed while it was open.
struct ChooserSeen {
    // The defaults are values that the tests reject, such as a native dialog and no modality, so a
    // chooser that did not open cannot pass for a correct one.
    bool seen = false;
    QColor current;
    QColor custom0;
    QRect frame;
    QRect screen;
    Qt::WindowModality modality = Qt::NonModal;
    bool nativeDialog = true;
    bool windowBlocked = false;
};

// Data rows carry these as plain int, so the type does not need to be registered with Qt's
// meta-type system.
enum class ChooserAction {
    Cancel,
    CancelByEscape,
    ConfirmRed,
    ConfirmBlue,
    AddBlueThenCancel,
    AddGreenThenConfirm
};

// Returns the first visible button whose text contains the part, in upper or lower case, or null
// when there is none. A mnemonic sign inside the part itself would prevent a match; "&Add to
// Custom Colors" is found by "Custom".
QPushButton* buttonWithText(QWidget* dialog, const QString& part)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().contains(part, Qt::CaseInsensitive) && b->isVisible())
            return b;
    return nullptr;
}

// Runs the colour command by `way` and acts on the chooser when it appears.
ChooserSeen runChooser(const QString& way, ChooserAction action)
{
    ChooserSeen seen;
    // The callback fills the result and then ends the dialog. It captures local variables by
    // reference, which is valid because the watcher is destroyed before them.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        // Some other modal window is closed at once, because its own loop would otherwise hold up
        // the command. The result then still says that no chooser was seen.
        if (!dialog) {
            modal->close();
            return;
        }
        seen.seen = true;
        // The state is read before the action below changes it, so these fields show what the
        // chooser opened with.
        seen.current = dialog->currentColor();
        seen.custom0 = QColorDialog::customColor(0);
        seen.frame = dialog->frameGeometry();
        seen.screen = dialog->screen()->availableGeometry();
        seen.modality = dialog->windowModality();
        seen.nativeDialog = !dialog->testOption(QColorDialog::DontUseNativeDialog);
        seen.windowBlocked = QGuiApplication::modalWindow() == dialog->windowHandle();
        // A click on the window goes nowhere while the chooser is open.
        QTest::mouseClick(
            Form1->windowHandle(), Qt::LeftButton, {},
            Form1->Button1->Native()->mapTo(Form1, Form1->Button1->Native()->rect().center()));
        // Asking the button box for the standard button avoids depending on its text, which
        // changes with the language.
        auto press = [dialog](QDialogButtonBox::StandardButton which) {
            auto* box = dialog->findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(which), Qt::LeftButton);
        };
        // Adding needs two steps: the colour is made current, then the button copies it into the
        // custom table. If the button is not found nothing is added, and the tests notice it by
        // the table's contents.
        auto add = [dialog](QColor colour) {
            dialog->setCurrentColor(colour);
            QPushButton* addButton = buttonWithText(dialog, "Custom");
            if (addButton)
                QTest::mouseClick(addButton, Qt::LeftButton);
        };
        // Each case has to end the dialog, since the command that opened it does not return before
        // that.
        switch (action) {
        case ChooserAction::Cancel:
            press(QDialogButtonBox::Cancel);
            break;
        case ChooserAction::CancelByEscape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case ChooserAction::ConfirmRed:
            dialog->setCurrentColor(QColor(255, 0, 0));
            press(QDialogButtonBox::Ok);
            break;
        case ChooserAction::ConfirmBlue:
            dialog->setCurrentColor(QColor(0, 0, 255));
            press(QDialogButtonBox::Ok);
            break;
        case ChooserAction::AddBlueThenCancel:
            add(QColor(0, 0, 255));
            press(QDialogButtonBox::Cancel);
            break;
        case ChooserAction::AddGreenThenConfirm:
            add(QColor(0, 160, 0));
            press(QDialogButtonBox::Ok);
            break;
        }
    });
    // The watcher acts while this call is still inside the dialog's loop. The waits after it cover
    // a chooser that appears or closes late; if none appears within 30 seconds the caller finds
    // seen.seen false.
    runCommand(way);
    if (!QTest::qWaitFor([&] { return watcher.Seen(); }, 30000))
        return seen;
    (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 30000);
    return seen;
}

} // namespace

// QtTest runs the private slots in the order declared here, with each _data function supplying the
// rows of its namesake. That order is part of the tests, because the colour dialog keeps its
// colours from one test to the next.
class TestAppearance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void captionFromEditBox_data();
    void captionFromEditBox();
    void longCaptionTitleEndsOnACharacter_data();
    void longCaptionTitleEndsOnACharacter();
    void sameCaptionDoesNothing();

    // This has to run before a test that confirms a colour, since it expects the dialog still to
    // hold black.
    void firstCancelTurnsBlack_data();
    void firstCancelTurnsBlack();
    void confirmThenCancelKeepsColour_data();
    void confirmThenCancelKeepsColour();
    // This needs an empty custom table, so it comes before nothingWrittenToSettings, which
    // confirms a custom green.
    void customColoursOnlyAfterConfirm();
    void chooserPlacementAndModality();
    void timersTickWhileChooserOpen();
    void colourReachesFollowers_data();
    void colourReachesFollowers();
    void sameColourDoesNothing();
    void nothingWrittenToSettings();
    void qtTextsInUserLanguage_data();
    void qtTextsInUserLanguage();

    void transparencyFollowsScrollBar_data();
    void transparencyFollowsScrollBar();
    void transparencyStaysOn();
    void endOfRangeRaisesNothing_data();
    void endOfRangeRaisesNothing();
    void dragStepsTransparency();

    void borderStyleFromList_data();
    void borderStyleFromList();
    void scrollBarsFollowStyle_data();
    void scrollBarsFollowStyle();
    void sameStyleDoesNothing_data();
    void sameStyleDoesNothing();
    void styleChangeKeepsState();
    void fixedStylesRestoreNormalState_data();
    void fixedStylesRestoreNormalState();
    void typingCompletes_data();
    void typingCompletes();

private:
    // These are ordinary private functions rather than slots, so QtTest does not run them as
    // tests.
    void resetStyle(TFormBorderStyle style);
    void pickStyleFromList(int row);
};

void TestAppearance::initTestCase()
{
    QVERIFY(configHome && configHome->isValid());
    // The folder is checked before the window exists, so that whatever turns up in it later came
    // from the program.
    QCOMPARE(filesIn(configHome->path()), QStringList());
    Application->CreateForm(Form1);
    // The timers stop before events are processed, so the memo, the clock and the random number
    // stay empty until a test starts them.
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // This outer rectangle is the baseline to which the border style tests compare the window
    // after a change.
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
}

void TestAppearance::cleanup()
{
    // QtTest calls this after every row, failed ones included. The loops close one window after
    // another, because closing a modal window can uncover another beneath it.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    while (QMenu* menu = visibleMenu())
        menu->close();
    if (Form1->ComboBox1->Native()->view()->isVisible())
        Form1->ComboBox1->Native()->hidePopup();
    // A closed popup can leave the focus nowhere or in another window, and the next row's keys
    // would then miss the form.
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != Form1)
        refocus(Form1->Edit1->Widget());
}

// ---------------------------------------------------------------------------------------------
// The caption.

void TestAppearance::captionFromEditBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    // These texts are easily altered on the way: Qt treats "[*]" in a window title as its mark for
    // unsaved changes, an ampersand commonly marks a mnemonic, and the long one exceeds the 1,024
    // units the title may have.
    const QList<std::pair<const char*, QString>> texts = {
        {"empty", QString()},
        {"very long", QString(100000, QChar(0x0416))},
        {"Cyrillic", "Новое имя окна"},
        {"right to left", "שלום עולם مرحبا"},
        {"combining marks", "e\u0301a\u0308o\u0302 \u0439"},
        {"emoji", "Окно \U0001F600\U0001F44D\U0001F3FD"},
        {"placeholder", "Документ[*] изменён [*]"},
        {"spaces kept", "  по краям  "},
        {"ampersand", "&Окно && C"},
    };
    // Five ways times nine texts give 45 rows, so every route to the command meets every text.
    for (const char* way : {"Button1", "N4 menu", "N7 menu", "N4 action", "N7 action"})
        for (const auto& [name, text] : texts)
            QTest::newRow(QByteArray(way).append(", ").append(name).constData())
                << QString(way) << text;
}

void TestAppearance::captionFromEditBox()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    // Starting from another caption makes the command a real change in every row. The recorder is
    // created after the edit box is filled, so that filling it is not recorded.
    Form1->SetCaption("Form1");
    Form1->Edit1->SetText(text);
    RaisedEvents events;
    runCommand(way);
    QTRY_COMPARE(Form1->Caption(), text);
    // The title the desktop is given is the caption, as far as a title bar shows one; the
    // application keeps its name.
    QCOMPARE(Form1->windowHandle()->title(), text.left(1024));
    QCOMPARE(Application->Title(), QString("Kelvaro"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Kelvaro"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Kelvaro"));
    QCOMPARE(Form1->Edit1->Text(), text);
    // The expected name follows from the row's first word: "N4 menu" gives "N4.OnClick". The
    // comparison below then requires that one event and nothing else.
    const QString handler =
        way.startsWith("Button1") ? "Button1.OnClick" : way.section(' ', 0, 0) + ".OnClick";
    QCOMPARE(events.Raised(), QStringList{handler});
    Form1->Edit1->SetText("Форма");
    Form1->SetCaption("Form1");
}

// A window manager shapes the whole title it is given, so a caption of megabytes would hold the
// desktop up; it gets the caption up to the last whole character within 1,024, while the
// caption itself keeps every character.
void TestAppearance::longCaptionTitleEndsOnACharacter_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    // The rows place a character across the limit, counted in UTF-16 units. The emoji takes two:
    // after 1,023 letters it would occupy units 1,024 and 1,025, so it is dropped whole, while
    // after 1,022 letters it ends exactly at 1,024 and stays.
    const QString a1023(1023, u'a');
    const QString smile = QString::fromUcs4(U"😀");
    QTest::newRow("exactly 1,024") << QString(1024, u'x') << QString(1024, u'x');
    QTest::newRow("1,025") << QString(1025, u'x') << QString(1024, u'x');
    QTest::newRow("surrogate pair across the end") << a1023 + smile + "b" << a1023;
    QTest::newRow("surrogate pair just inside")
        << a1023.left(1022) + smile + "b" << a1023.left(1022) + smile;
    // The letter goes together with its combining mark: the expected title stops before both,
    // rather than keeping a letter without its accent.
    QTest::newRow("combining mark after the end") << a1023 + "é" << a1023;
    QTest::newRow("two megabytes of Cyrillic")
        << QString(2 * 1024 * 1024, QChar(0x0416)) << QString(1024, QChar(0x0416));
    // After 1,021 letters the three characters of the placeholder end exactly at 1,024, so they
    // must reach the title unchanged.
    QTest::newRow("placeholder at the end")
        << QString(1021, u'y') + "[*]" + "zz" << QString(1021, u'y') + "[*]";
}

void TestAppearance::longCaptionTitleEndsOnACharacter()
{
    QFETCH(QString, caption);
    QFETCH(QString, title);
    Form1->Edit1->SetText(caption);
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QVERIFY(Form1->Caption() == caption);
    QCOMPARE(Form1->windowHandle()->title(), title);
    Form1->Edit1->SetText("Форма");
    Form1->SetCaption("Form1");
    // A short caption after a long one must appear complete, with nothing left of the shortened
    // title.
    QCOMPARE(Form1->windowHandle()->title(), QString("Form1"));
}

void TestAppearance::sameCaptionDoesNothing()
{
    Form1->Edit1->SetText("Тот же");
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Form1->Caption(), QString("Тот же"));
    // Counting begins after the first click, whose title change is a real one. The three commands
    // that follow ask for the caption the window already has.
    EventCounter changes({QEvent::WindowTitleChange});
    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    Form1->N4->Action()->trigger();
    Form1->N7->Action()->trigger();
    // Events still waiting are delivered before the count is read, so a delayed title change would
    // be caught too.
    QCoreApplication::processEvents();
    QCOMPARE(changes.Count(), 0);
    QCOMPARE(Form1->Caption(), QString("Тот же"));
    Form1->Edit1->SetText("Форма");
    Form1->SetCaption("Form1");
}

// ---------------------------------------------------------------------------------------------
// The colour.

void TestAppearance::firstCancelTurnsBlack_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("action");
    for (const char* way : {"Button2", "N3 menu", "N6 menu", "N3 action", "N6 action"}) {
        QTest::addRow("%s, Cancel", way) << QString(way) << int(ChooserAction::Cancel);
        QTest::addRow("%s, Esc", way) << QString(way) << int(ChooserAction::CancelByEscape);
    }
}

void TestAppearance::firstCancelTurnsBlack()
{
    QFETCH(QString, way);
    QFETCH(int, action);
    // Each row starts from a window that was never recoloured, and a chooser never confirmed.
    Form1->SetColor(clBtnFace);
    // This is the precondition for the row: the cancelled chooser is expected to hand back this
    // stored black.
    QCOMPARE(Form1->ColorDialog1->Color(), clBlack);
    RaisedEvents events;
    const ChooserSeen seen = runChooser(way, ChooserAction(action));
    QVERIFY(seen.seen);
    // The chooser opens on the colour stored in the dialog object, not on the window's own grey.
    QCOMPARE(seen.current, QColor(0, 0, 0));
    QVERIFY(!seen.nativeDialog);
    // The command applies the dialog's stored colour whether or not the user confirms, so
    // cancelling turns an uncoloured window black.
    QCOMPARE(Form1->Color(), clBlack);
    QCOMPARE(Form1->ColorDialog1->Color(), clBlack);
    QCOMPARE(Form1->Client()->palette().color(QPalette::Window), QColor(0, 0, 0));
    // While the chooser was open runChooser clicked on Button1, and that click must not have
    // reached its handler.
    QVERIFY(!events.Raised().contains("Button1.OnClick"));
}

void TestAppearance::confirmThenCancelKeepsColour_data()
{
    QTest::addColumn<QString>("confirmWay");
    QTest::addColumn<QString>("cancelWay");
    QTest::newRow("Button2 twice") << "Button2"
                                   << "Button2";
    QTest::newRow("N3 menu, then N6 menu") << "N3 menu"
                                           << "N6 menu";
    QTest::newRow("N6 menu, then Button2") << "N6 menu"
                                           << "Button2";
    QTest::newRow("Button2, then N3 menu") << "Button2"
                                           << "N3 menu";
}

void TestAppearance::confirmThenCancelKeepsColour()
{
    QFETCH(QString, confirmWay);
    QFETCH(QString, cancelWay);
    // The dialog keeps its colour between rows, so it is put back to black to let each row start
    // alike.
    Form1->ColorDialog1->SetColor(clBlack);
    Form1->SetColor(clBtnFace);

    const ChooserSeen confirm = runChooser(confirmWay, ChooserAction::ConfirmRed);
    QVERIFY(confirm.seen);
    QCOMPARE(confirm.current, QColor(0, 0, 0));
    QCOMPARE(Form1->Color(), TColor::Rgb(255, 0, 0));
    QCOMPARE(Form1->ColorDialog1->Color(), TColor::Rgb(255, 0, 0));

    // The window's colour is not the dialog's: the dialog keeps what was confirmed.
    Form1->SetColor(clBtnFace);
    // The window is grey again at this point, so its red afterwards can only come from the colour
    // stored at the earlier confirmation.
    const ChooserSeen cancel = runChooser(cancelWay, ChooserAction::Cancel);
    QVERIFY(cancel.seen);
    QCOMPARE(cancel.current, QColor(255, 0, 0));
    QCOMPARE(Form1->Color(), TColor::Rgb(255, 0, 0));
    QCOMPARE(Form1->ColorDialog1->Color(), TColor::Rgb(255, 0, 0));
    QCOMPARE(Form1->Client()->palette().color(QPalette::Window), QColor(255, 0, 0));
}

void TestAppearance::customColoursOnlyAfterConfirm()
{
    // An unused custom slot is expected to read as white.
    const QColor unset(255, 255, 255);
    QCOMPARE(QColor::fromRgb(Form1->ColorDialog1->CustomColor(0)), unset);

    // The first chooser adds blue and cancels. Both the dialog object's table and Qt's shared one
    // must then be as they were before.
    const ChooserSeen first = runChooser("Button2", ChooserAction::AddBlueThenCancel);
    QVERIFY(first.seen);
    QCOMPARE(first.custom0, unset);
    QCOMPARE(QColor::fromRgb(Form1->ColorDialog1->CustomColor(0)), unset);
    // Qt's own table is back as it was, too.
    QCOMPARE(QColorDialog::customColor(0), unset);

    // The second chooser confirms, so green moves into slot 0 and also becomes the dialog's
    // current colour.
    const ChooserSeen second = runChooser("N3 menu", ChooserAction::AddGreenThenConfirm);
    QVERIFY(second.seen);
    QCOMPARE(second.custom0, unset);
    QCOMPARE(QColor::fromRgb(Form1->ColorDialog1->CustomColor(0)), QColor(0, 160, 0));
    QCOMPARE(Form1->ColorDialog1->Color(), TColor::Rgb(0, 160, 0));

    // The third chooser opens with the confirmed green, and its own cancelled blue must neither
    // replace slot 0 nor appear in slot 1.
    const ChooserSeen third = runChooser("N6 menu", ChooserAction::AddBlueThenCancel);
    QVERIFY(third.seen);
    QCOMPARE(third.custom0, QColor(0, 160, 0));
    QCOMPARE(third.current, QColor(0, 160, 0));
    QCOMPARE(QColor::fromRgb(Form1->ColorDialog1->CustomColor(0)), QColor(0, 160, 0));
    QCOMPARE(QColor::fromRgb(Form1->ColorDialog1->CustomColor(1)), unset);

    // Opening once more shows that Qt's table too is free of the cancelled blue, since this
    // chooser reads it afresh.
    const ChooserSeen fourth = runChooser("Button2", ChooserAction::Cancel);
    QVERIFY(fourth.seen);
    QCOMPARE(fourth.custom0, QColor(0, 160, 0));
    QCOMPARE(QColorDialog::customColor(1), unset);
    QCOMPARE(Form1->Color(), TColor::Rgb(0, 160, 0));
}

void TestAppearance::chooserPlacementAndModality()
{
    RaisedEvents events;
    const ChooserSeen seen = runChooser("Button2", ChooserAction::Cancel);
    QVERIFY(seen.seen);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(seen.windowBlocked);
    QVERIFY(!events.Raised().contains("Button1.OnClick"));
    // Centred across the screen, and a third of the way down it.
    const QRect area = seen.screen;
    const QRect frame = seen.frame;
    // The gaps on both sides may differ by one pixel, for an odd remainder. On a screen 1280 wide
    // a frame 500 wide starts at 390 and ends at 889, leaving 390 on either side.
    QVERIFY2(qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1,
             qPrintable(QString("frame %1,%2 %3x%4 on %5x%6")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(area.width())
                            .arg(area.height())));
    // The space left over vertically is divided by three: a frame 424 high on an area of 1024
    // leaves 600, so its top belongs at 200, give or take a pixel.
    QVERIFY2(qAbs((frame.top() - area.top()) - (area.height() - frame.height()) / 3) <= 1,
             qPrintable(QString("top %1 of %2, height %3")
                            .arg(frame.top())
                            .arg(area.height())
                            .arg(frame.height())));
}

void TestAppearance::timersTickWhileChooserOpen()
{
    // An empty label and a known number of log lines make the first tick of either timer
    // recognisable.
    Form1->Label9->SetCaption(QString());
    const int lines = Form1->Memo1->Lines()->Count();
    bool randomTicked = false;
    bool clockTicked = false;
    // The timers run only inside this callback, while the chooser's own loop is active. The waits
    // here process events, so ticks are delivered although the dialog is still open.
    ModalWatcher watcher([&](QWidget* modal) {
        Form1->Timer1->SetEnabled(true);
        Form1->Timer2->SetEnabled(true);
        randomTicked = QTest::qWaitFor([] { return !Form1->Label9->Caption().isEmpty(); }, 20000);
        clockTicked =
            QTest::qWaitFor([lines] { return Form1->Memo1->Lines()->Count() > lines; }, 20000);
        // Both timers stop before the chooser closes, so that no further tick changes the window
        // under the checks or in later tests.
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        auto* box = modal->findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Seen(), 30000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(randomTicked);
    QVERIFY(clockTicked);
    QVERIFY(!Form1->Label2->Caption().isEmpty());
    // The lines and numbers the ticks left behind are cleared, because later tests expect a quiet
    // window.
    Form1->Memo1->Lines()->Clear();
    Form1->Label2->SetCaption(QString());
    Form1->Label9->SetCaption(QString());
}

void TestAppearance::colourReachesFollowers_data()
{
    QTest::addColumn<QWidget*>("widget");
    QTest::addColumn<bool>("follows");
    // The rows store widget pointers, which works because QtTest builds the table after
    // initTestCase has created the window.
    auto row = [](const char* name, TControl* control, bool follows) {
        QTest::newRow(name) << control->Widget() << follows;
    };
    row("Label1", Form1->Label1, true);
    row("Label2", Form1->Label2, true);
    row("Label3", Form1->Label3, true);
    row("Label8", Form1->Label8, true);
    row("Label9", Form1->Label9, true);
    row("PaintBox1", Form1->PaintBox1, true);
    row("RadioGroup1", Form1->RadioGroup1, true);
    row("RadioGroup1 item", Form1->RadioGroup1->Buttons(3), true);
    row("RadioButton1", Form1->RadioButton1, true);
    row("RadioButton8", Form1->RadioButton8, true);
    row("TrackBar1", Form1->TrackBar1, true);
    QTest::newRow("window background") << Form1->Client() << true;
    // From here on the controls must keep their colours. The edit box, memo, list, combo box and
    // panel were given a colour of their own in the form's definition; the buttons and bars are
    // expected to keep the look of their style.
    row("Edit1", Form1->Edit1, false);
    row("Memo1", Form1->Memo1, false);
    row("ListBox1", Form1->ListBox1, false);
    row("ComboBox1", Form1->ComboBox1, false);
    row("Panel1", Form1->Panel1, false);
    row("Button1", Form1->Button1, false);
    row("Button3", Form1->Button3, false);
    row("BitBtn1", Form1->BitBtn1, false);
    row("ScrollBar1", Form1->ScrollBar1, false);
    row("ProgressBar1", Form1->ProgressBar1, false);
}

void TestAppearance::colourReachesFollowers()
{
    QFETCH(QWidget*, widget);
    QFETCH(bool, follows);
    Form1->ColorDialog1->SetColor(clBlack);
    Form1->SetColor(clBtnFace);
    // The previous row may have left the window red, so the baseline is taken only after the
    // background is back at the application's own colour.
    QTRY_COMPARE(Form1->Client()->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));
    // The palette and the visible colour are both remembered, since a control could keep its
    // palette and still be painted differently.
    const QPalette before = widget->palette();
    const QColor onScreenBefore = dominantColour(widget);

    const ChooserSeen seen = runChooser("Button2", ChooserAction::ConfirmRed);
    QVERIFY(seen.seen);
    const QColor red(255, 0, 0);
    QCOMPARE(Form1->Color(), TColor::Rgb(255, 0, 0));
    if (follows) {
        QCOMPARE(widget->palette().color(QPalette::Window), red);
        // The style shades a group's inside a little.
        QTRY_VERIFY2(near(dominantColour(widget), red), qPrintable(dominantColour(widget).name()));
    } else {
        // Four common roles are compared, and after them the role the widget really uses for its
        // background, which may be a different one.
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light})
            QCOMPARE(widget->palette().color(role), before.color(role));
        QCOMPARE(widget->palette().color(widget->backgroundRole()),
                 before.color(widget->backgroundRole()));
        // Waiting for zero milliseconds processes pending events, so a repaint caused by the
        // colour change would be visible in the next comparison.
        QTest::qWait(0);
        QCOMPARE(dominantColour(widget), onScreenBefore);
        QVERIFY(dominantColour(widget) != red);
    }
}

void TestAppearance::sameColourDoesNothing()
{
    Form1->ColorDialog1->SetColor(clBlack);
    Form1->SetColor(clBtnFace);
    QVERIFY(runChooser("Button2", ChooserAction::ConfirmRed).seen);
    QCOMPARE(Form1->Color(), TColor::Rgb(255, 0, 0));
    QTest::qWait(0);

    {
        // Setting the colour the window has: no palette change, nothing painted.
        EventCounter events({QEvent::Paint, QEvent::PaletteChange, QEvent::UpdateRequest});
        Form1->SetColor(TColor::Rgb(255, 0, 0));
        QCoreApplication::processEvents();
        QTest::qWait(0);
        QCOMPARE(events.Seen(), QStringList());
    }
    {
        // Cancelling, or confirming the same red again, re-applies the same colour: no palette
        // reaches any control of the window.
        EventCounter palettes({QEvent::PaletteChange});
        // Red is the stored colour by now, so cancelling applies it again just as confirming does.
        // Only palette changes are counted here, because a dialog opening and closing above the
        // window may cause painting of its own.
        QVERIFY(runChooser("N6 menu", ChooserAction::Cancel).seen);
        QVERIFY(runChooser("Button2", ChooserAction::ConfirmRed).seen);
        QCoreApplication::processEvents();
        QCOMPARE(palettes.Seen(), QStringList());
        QCOMPARE(Form1->Color(), TColor::Rgb(255, 0, 0));
    }
}

void TestAppearance::nothingWrittenToSettings()
{
    // One confirmed and one cancelled chooser, both with a custom colour added, cover the case in
    // which Qt's colour dialog would save its custom colours to the user's settings.
    QVERIFY(runChooser("Button2", ChooserAction::AddGreenThenConfirm).seen);
    QVERIFY(runChooser("Button2", ChooserAction::AddBlueThenCancel).seen);
    QCOMPARE(filesIn(configHome->path()), QStringList());
    QVERIFY(!QFileInfo::exists("/dev/null/kelvaro-settings"));
    Form1->SetColor(clBtnFace);
}

// Qt's own texts follow the user's language, each language in a process of its own: this test
// program again, started under that language's locale, reports what the chooser and the error
// box read (see reportQtTexts). The dialogs are laid out in their language's direction, the
// window left to right in every language.
void TestAppearance::qtTextsInUserLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("translationsInstalled");
    QTest::addColumn<QStringList>("expected");
    // The chooser's title, OK, Cancel, its other buttons and its direction; the error box's
    // button and its direction; the window's direction.
    const auto texts = [](QStringList chooser, const char* direction, const QString& ok) {
        // The list is passed by value, so the helper extends its own copy: five chooser texts,
        // then the chooser's direction, the error box's button and direction, and the window's
        // direction, nine lines in all.
        return chooser << direction << ok << direction << "left to right";
    };
    const QStringList english =
        texts({"Select Color", "OK", "Cancel", "&Add to Custom Colors", "&Pick Screen Color"},
              "left to right", "OK");
    // The last two chooser texts stand in sorted order, as the child process prints them, which is
    // why the two buttons change places between languages.
    QTest::newRow("ru_RU") << "ru_RU.UTF-8" << true
                           << texts({"Выбор цвета", "OK", "Отмена", "&Взять цвет с экрана",
                                     "&Добавить к пользовательским цветам"},
                                    "left to right", "OK");
    QTest::newRow("ar_EG") << "ar_EG.UTF-8" << true
                           << texts({"اختر لونًا", "حسنًا", "ألغِ", "أ&ضف إلى الألوان المخصّصة",
                                     "اخ&تر لونًا من الشّاشة"},
                                    "right to left", "حسنًا");
    QTest::newRow("C") << "C.UTF-8" << true << english;
    QTest::newRow("en_US") << "en_US.UTF-8" << true << english;
    // Qt has no Swahili translation.
    QTest::newRow("sw_KE, no translation") << "sw_KE.UTF-8" << true << english;
    // With the same locale but an empty translations folder, the texts must fall back to English.
    QTest::newRow("ru_RU, translations missing") << "ru_RU.UTF-8" << false << english;
}

void TestAppearance::qtTextsInUserLanguage()
{
    QFETCH(QString, lang);
    QFETCH(bool, translationsInstalled);
    QFETCH(QStringList, expected);
    QTemporaryDir noTranslations;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables take precedence over LANG, so one inherited from the shell would override
    // the language of the row.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(name);
    env.insert("LANG", lang);
    if (!translationsInstalled)
        env.insert("KELVARO_QT_TRANSLATIONS", noTranslations.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // The child is this same executable. The argument makes main print the dialogs' texts instead
    // of running the tests, so the child starts no further processes of this kind.
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--qt-texts"});
    child.start();
    QVERIFY2(finishedByItself(child), "the program did not end");
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The error output is shown with a failure, because the child explains there why it gave up
    // with a non-zero code.
    QVERIFY2(child.exitCode() == 0, qPrintable(err));
    // Nothing is said about a translation that is not there.
    QVERIFY2(!err.contains("transl", Qt::CaseInsensitive), qPrintable(err));
    // Empty parts are skipped so that the final line break does not add a tenth, empty entry.
    const QStringList seen =
        QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(seen, expected);
}

// ---------------------------------------------------------------------------------------------
// The transparency.

namespace {

// Moves the scroll bar as a user would: "right arrow", "left arrow", "right trough",
// "left trough", or a key name.
void actOnScrollBar(const QString& action)
{
    QScrollBar* bar = Form1->ScrollBar1->Native();
    const QMap<QString, QStyle::SubControl> parts{{"right arrow", QStyle::SC_ScrollBarAddLine},
                                                  {"left arrow", QStyle::SC_ScrollBarSubLine},
                                                  {"right trough", QStyle::SC_ScrollBarAddPage},
                                                  {"left trough", QStyle::SC_ScrollBarSubPage}};
    const QMap<QString, Qt::Key> keys{{"Right key", Qt::Key_Right},
                                      {"Left key", Qt::Key_Left},
                                      {"Home key", Qt::Key_Home},
                                      {"End key", Qt::Key_End}};
    // Names of parts become mouse clicks and all other names must be keys. A misspelt action fails
    // the check in the second branch instead of silently doing nothing.
    if (parts.contains(action)) {
        // The style reports the part in the bar's own coordinates, so its centre is mapped to the
        // window before the click is sent there.
        const QRect part = sliderPart(bar, parts.value(action));
        // An absent part would have an empty rectangle, and a click at its centre would land on
        // something else.
        QVERIFY2(part.isValid() && !part.isEmpty(), qPrintable(action));
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(Form1, part.center()));
    } else {
        QVERIFY2(keys.contains(action), qPrintable(action));
        // The key goes to the widget with the focus, so the bar has to have it first.
        refocus(bar);
        QTest::keyClick(QApplication::focusWidget(), keys.value(action));
    }
}

} // namespace

void TestAppearance::transparencyFollowsScrollBar_data()
{
    // All three actions share one expected result, because the form sets both the small and the
    // large step to 1: the position goes from 200 to 201.
    QTest::addColumn<QString>("action");
    QTest::newRow("right arrow click") << "right arrow";
    QTest::newRow("trough click right of the thumb") << "right trough";
    QTest::newRow("Right key") << "Right key";
}

void TestAppearance::transparencyFollowsScrollBar()
{
    QFETCH(QString, action);
    // The opening state can be checked in the first row only, as the rows themselves switch the
    // transparency on.
    if (QTest::currentDataTag() == QByteArray("right arrow click")) {
        // Opaque at start, although the scroll bar stands at 200.
        QCOMPARE(Form1->ScrollBar1->Position(), 200);
        QVERIFY(!Form1->AlphaBlend());
        QCOMPARE(Form1->AlphaBlendValue(), 255);
    }
    Form1->ScrollBar1->SetPosition(200);
    RaisedEvents events;
    actOnScrollBar(action);
    // The position, the single event and the blend value together show the path from the bar
    // through its handler to the window.
    QTRY_COMPARE(Form1->ScrollBar1->Position(), 201);
    QCOMPARE(events.Raised(), QStringList{"ScrollBar1.OnChange"});
    QVERIFY(Form1->AlphaBlend());
    QCOMPARE(Form1->AlphaBlendValue(), 201);
    // This platform cannot blend a window: the values are kept, the window stays opaque.
    QCOMPARE(Form1->windowOpacity(), 1.0);
}

void TestAppearance::transparencyStaysOn()
{
    // The starting point is set by hand, so this test does not depend on the one before it.
    Form1->ScrollBar1->SetPosition(201);
    Form1->SetAlphaBlend(true);
    Form1->SetAlphaBlendValue(201);
    RaisedEvents events;
    // Returning to 200 must not switch blending off, although the window was opaque at that
    // position when it opened.
    actOnScrollBar("left arrow");
    QTRY_COMPARE(Form1->ScrollBar1->Position(), 200);
    QVERIFY(Form1->AlphaBlend());
    QCOMPARE(Form1->AlphaBlendValue(), 200);
    // Blending stays on at 255 too, where the window is fully opaque anyway.
    actOnScrollBar("End key");
    QTRY_COMPARE(Form1->ScrollBar1->Position(), 255);
    QVERIFY(Form1->AlphaBlend());
    QCOMPARE(Form1->AlphaBlendValue(), 255);
    // A click in the trough moves by the large step, which is 1, so 255 becomes 254.
    actOnScrollBar("left trough");
    QTRY_COMPARE(Form1->ScrollBar1->Position(), 254);
    QCOMPARE(Form1->AlphaBlendValue(), 254);
    actOnScrollBar("Home key");
    QTRY_COMPARE(Form1->ScrollBar1->Position(), 200);
    QVERIFY(Form1->AlphaBlend());
    QCOMPARE(Form1->AlphaBlendValue(), 200);
    // Four actions give four events, even for the jumps made with End and Home.
    QCOMPARE(events.Raised(), QStringList(4, "ScrollBar1.OnChange"));
}

void TestAppearance::endOfRangeRaisesNothing_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::newRow("right arrow at 255") << 255 << "right arrow";
    QTest::newRow("End at 255") << 255 << "End key";
    QTest::newRow("Right key at 255") << 255 << "Right key";
    QTest::newRow("left arrow at 200") << 200 << "left arrow";
    QTest::newRow("Home at 200") << 200 << "Home key";
    QTest::newRow("Left key at 200") << 200 << "Left key";
}

void TestAppearance::endOfRangeRaisesNothing()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    Form1->ScrollBar1->SetPosition(start);
    // The value 222 matches neither end of the range, so if the handler ran it would show as 255
    // or 200.
    Form1->SetAlphaBlendValue(222);
    RaisedEvents events;
    actOnScrollBar(action);
    QTest::qWait(0);
    QCOMPARE(Form1->ScrollBar1->Position(), start);
    QCOMPARE(events.Raised(), QStringList());
    QCOMPARE(Form1->AlphaBlendValue(), 222);
    Form1->ScrollBar1->SetPosition(200);
    Form1->SetAlphaBlendValue(200);
}

void TestAppearance::dragStepsTransparency()
{
    QScrollBar* bar = Form1->ScrollBar1->Native();
    Form1->ScrollBar1->SetPosition(200);
    RaisedEvents events;
    // The thumb's rectangle is read after the position is set, because the drag has to begin on
    // the thumb where it now stands.
    const QRect thumb = sliderPart(bar, QStyle::SC_ScrollBarSlider);
    QPoint at = bar->mapTo(Form1, thumb.center());
    QWindow* window = Form1->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // Six moves of 15 pixels drag the thumb 90 pixels to the right. The blend value is compared
    // after each one, so it has to follow during the drag and not just at the release.
    for (int step = 0; step < 6; ++step) {
        at += QPoint(15, 0);
        QTest::mouseMove(window, at);
        QTRY_COMPARE(Form1->AlphaBlendValue(), Form1->ScrollBar1->Position());
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QVERIFY(Form1->ScrollBar1->Position() > 200);
    QVERIFY(Form1->AlphaBlend());
    QCOMPARE(Form1->AlphaBlendValue(), Form1->ScrollBar1->Position());
    QVERIFY(!events.Raised().isEmpty());
    // How many events a drag raises depends on how pixels map to positions, so only their kind is
    // checked: the expected list is built with the length that was recorded.
    QCOMPARE(events.Raised(), QStringList(events.Raised().size(), "ScrollBar1.OnChange"));
    Form1->ScrollBar1->SetPosition(200);
    Form1->SetAlphaBlendValue(200);
}

// ---------------------------------------------------------------------------------------------
// The border style.

void TestAppearance::resetStyle(TFormBorderStyle style)
{
    // A change of border style can hide and show the window again, so the helper waits until it is
    // visible, back at its usual rectangle and active before a test goes on.
    Form1->SetBorderStyle(style);
    QTRY_VERIFY(Form1->isVisible());
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

// Opens the combo box's list with a click on its arrow and clicks the row.
void TestAppearance::pickStyleFromList(int row)
{
    TComboBox* combo = Form1->ComboBox1;
    // The option describes the combo box to the style so that the arrow can be located. It has to
    // say editable, since a click on the text part would place the cursor instead of opening the
    // list.
    QStyleOptionComboBox option;
    option.initFrom(combo->Widget());
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->Native()->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo->Widget());
    QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                      combo->Native()->mapTo(Form1, arrow.center()));
    QAbstractItemView* view = combo->Native()->view();
    QVERIFY(QTest::qWaitFor([view] { return view->isVisible(); }, 20000));
    // The row's rectangle is relative to the list's viewport, which is therefore the widget that
    // gets the mouse events. It is read after the list is visible and laid out.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseMove(view->viewport(), at);
    // The list ignores a release that comes right after it opened, as a double click would.
    QDeadlineTimer deadline(30000);
    // The click is repeated about every 300 milliseconds until the list closes or 30 seconds have
    // passed.
    do {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    } while (!QTest::qWaitFor([view] { return !view->isVisible(); }, 300) &&
             !deadline.hasExpired());
    QVERIFY(!view->isVisible());
}

void TestAppearance::borderStyleFromList_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<TFormBorderStyle>("style");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<bool>("minMaxButtons");
    QTest::addColumn<bool>("menuBar");
    QTest::addColumn<bool>("resizable");
    // One size (minimum = maximum) tells every window manager that the frame cannot be resized;
    // GNOME's window managers take nothing else for it.
    QTest::addColumn<bool>("oneSize");
    // The columns after the style are, in order: tool window, frameless, minimise and maximise
    // buttons, menu bar, resizable and one fixed size. In these rows the last is the opposite of
    // resizable.
    QTest::newRow("bsDialog") << 0 << bsDialog << false << false << false << false << false << true;
    QTest::newRow("bsNone") << 1 << bsNone << false << true << false << true << false << true;
    QTest::newRow("bsSingle") << 2 << bsSingle << false << false << true << true << false << true;
    QTest::newRow("bsSizeToolWin")
        << 3 << bsSizeToolWin << true << false << false << true << true << false;
    QTest::newRow("bsSizeable") << 4 << bsSizeable << false << false << true << true << true
                                << false;
    QTest::newRow("bsToolWindow") << 5 << bsToolWindow << true << false << false << true << false
                                  << true;
}

void TestAppearance::borderStyleFromList()
{
    QFETCH(int, row);
    QFETCH(TFormBorderStyle, style);
    QFETCH(bool, tool);
    QFETCH(bool, frameless);
    QFETCH(bool, minMaxButtons);
    QFETCH(bool, menuBar);
    QFETCH(bool, resizable);
    QFETCH(bool, oneSize);
    // Each row starts from another style, so that the pick is a real change.
    resetStyle(style == bsSizeable ? bsDialog : bsSizeable);
    // The combo box has the focus before the pick, so that the check further down can tell whether
    // the changed window gives it back.
    refocus(Form1->ComboBox1->Widget());
    RaisedEvents events;
    pickStyleFromList(row);
    QCOMPARE(Form1->BorderStyle(), style);
    QCOMPARE(Form1->ComboBox1->ItemIndex(), row);
    QCOMPARE(Form1->ComboBox1->Text(), Form1->ComboBox1->Items()->Strings(row));
    QCOMPARE(events.Raised(), QStringList{"ComboBox1.OnChange"});

    const Qt::WindowFlags flags = Form1->windowFlags();
    // Qt::Tool consists of several bits, which other window types such as Qt::SplashScreen contain
    // as well. Comparing the whole type field rules those out.
    QCOMPARE(flags.testFlag(Qt::Tool) && (flags & Qt::WindowType_Mask) == Qt::Tool, tool);
    QCOMPARE(flags.testFlag(Qt::FramelessWindowHint), frameless);
    // Without a frame there is no title bar for buttons to sit in, so those flags are not checked
    // for bsNone.
    if (!frameless) {
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minMaxButtons);
        QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), minMaxButtons);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    }
    // Qt does not set this attribute by default for tool windows, yet closing the form must be
    // able to end the program under the tool styles as well.
    QVERIFY(Form1->testAttribute(Qt::WA_QuitOnClose));
    QTRY_VERIFY(Form1->isVisible());
    QTRY_COMPARE(Form1->menuBar()->isVisible(), menuBar);
    // At the same outer place and size.
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
    QCOMPARE(QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()),
             QRect(235, 154, 638, 479));
    QTRY_COMPARE(Form1->minimumSize() == Form1->maximumSize(), oneSize);
    auto* area = Form1->findChild<QScrollArea*>();
    // A resizable window can become smaller than its contents and then needs scroll bars; under
    // the fixed styles they stay off.
    const Qt::ScrollBarPolicy policy = resizable ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    QCOMPARE(area->horizontalScrollBarPolicy(), policy);
    QCOMPARE(area->verticalScrollBarPolicy(), policy);
    // The list has closed and the window has changed its frame by now, so the focus is waited for
    // rather than read once.
    QTRY_COMPARE(focusedControl(), static_cast<QWidget*>(Form1->ComboBox1->Widget()));
    QCOMPARE(Form1->Caption(), QString("Form1"));
    QCOMPARE(Form1->windowHandle()->title(), QString("Form1"));
}

void TestAppearance::scrollBarsFollowStyle_data()
{
    QTest::addColumn<TFormBorderStyle>("from");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("bars");
    // A window smaller than its contents shows scroll bars under the resizable styles only.
    const QSize small(420, 300), smaller(600, 420), whole(638, 479);
    // The last row is the counterexample: at the full 638 by 479 the contents fit, so even the
    // resizable style shows no bars.
    QTest::newRow("bsSizeable small, to bsSingle") << bsSizeable << small << 2 << false;
    QTest::newRow("bsSingle small, to bsSizeable") << bsSingle << smaller << 4 << true;
    QTest::newRow("bsSizeable small, to bsSizeToolWin") << bsSizeable << small << 3 << true;
    QTest::newRow("bsDialog small, to bsSizeToolWin") << bsDialog << smaller << 3 << true;
    QTest::newRow("bsSizeToolWin small, to bsNone") << bsSizeToolWin << small << 1 << false;
    QTest::newRow("bsSingle whole, to bsSizeable") << bsSingle << whole << 4 << false;
}

void TestAppearance::scrollBarsFollowStyle()
{
    QFETCH(TFormBorderStyle, from);
    QFETCH(QSize, size);
    QFETCH(int, row);
    QFETCH(bool, bars);
    auto* area = Form1->findChild<QScrollArea*>();
    // The window is made small while it can be resized, and then given the first style, which
    // keeps its outer bounds.
    Form1->SetBorderStyle(bsSizeable);
    Form1->SetBounds(235, 154, 638, 479);
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
    // resize takes the size inside the frame, so the frame's share is subtracted. If the frame
    // adds 4 by 24 pixels, an outer size of 420 by 300 needs 416 by 276.
    Form1->resize(size - (Form1->frameGeometry().size() - Form1->size()));
    QTRY_COMPARE(Form1->frameGeometry().size(), size);
    QTRY_COMPARE(QSize(Form1->Width(), Form1->Height()), size);
    Form1->SetBorderStyle(from);
    QTRY_COMPARE(Form1->frameGeometry().size(), size);
    refocus(Form1->ComboBox1->Widget());
    pickStyleFromList(row);
    // The table uses rows 1 to 4 only, so whatever is not 1, 2 or 3 stands for row 4, bsSizeable.
    QCOMPARE(Form1->BorderStyle(), TFormBorderStyle(row == 1   ? bsNone
                                                    : row == 2 ? bsSingle
                                                    : row == 3 ? bsSizeToolWin
                                                               : bsSizeable));
    QTRY_COMPARE(Form1->frameGeometry().size(), size);
    // At once, as the new frame shows.
    QCoreApplication::processEvents();
    // Both sizes are smaller than the contents in either direction, so the two bars appear or stay
    // away together.
    QCOMPARE(area->horizontalScrollBar()->isVisible(), bars);
    QCOMPARE(area->verticalScrollBar()->isVisible(), bars);
    Form1->SetBorderStyle(bsSizeable);
    Form1->SetBounds(235, 154, 638, 479);
    QTRY_COMPARE(Form1->frameGeometry(), QRect(235, 154, 638, 479));
}

void TestAppearance::sameStyleDoesNothing_data()
{
    QTest::addColumn<TFormBorderStyle>("current");
    QTest::addColumn<int>("row");
    QTest::newRow("bsSizeable while sizeable") << bsSizeable << 4;
    QTest::newRow("bsDialog while dialog") << bsDialog << 0;
    QTest::newRow("bsNone while none") << bsNone << 1;
}

void TestAppearance::sameStyleDoesNothing()
{
    QFETCH(TFormBorderStyle, current);
    QFETCH(int, row);
    resetStyle(current);
    refocus(Form1->ComboBox1->Widget());
    const Qt::WindowFlags flags = Form1->windowFlags();
    const WId id = Form1->winId();
    // Repaints still waiting are carried out first, since one arriving later would wipe out the
    // circle about to be drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The circle serves as a witness: nothing redraws it, so it survives only if the window is
    // neither re-created nor repainted there.
    QTest::mouseClick(Form1->Button3->Widget(), Qt::LeftButton);
    QTRY_VERIFY(blackPixels(Form1->PaintBox1->Widget()) > 0);
    const int ink = blackPixels(Form1->PaintBox1->Widget());
    RaisedEvents events;
    // The three event types are the traces a re-created or reshown window would leave.
    EventCounter frames({QEvent::Hide, QEvent::Show, QEvent::WinIdChange});
    pickStyleFromList(row);
    QTest::qWait(0);
    QCOMPARE(Form1->BorderStyle(), current);
    // The combo box still reports the pick; it is the form that recognises the style as its own
    // and leaves the window alone.
    QCOMPARE(events.Raised(), QStringList{"ComboBox1.OnChange"});
    QCOMPARE(Form1->windowFlags(), flags);
    QCOMPARE(Form1->winId(), id);
    QCOMPARE(frames.Seen(), QStringList());
    QCOMPARE(blackPixels(Form1->PaintBox1->Widget()), ink);
    // Button4 clears the witness, so that the next row begins with an empty drawing area.
    QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
    QTRY_COMPARE(blackPixels(Form1->PaintBox1->Widget()), 0);
}

void TestAppearance::styleChangeKeepsState()
{
    resetStyle(bsSizeable);
    TForm1* f = Form1;
    // A window that has been used.
    f->SetCaption("Сохранить");
    f->SetColor(TColor::Rgb(255, 0, 0));
    f->ScrollBar1->SetPosition(230);
    f->SetAlphaBlend(true);
    f->SetAlphaBlendValue(230);
    f->Edit1->SetText("Текст правки");
    f->Memo1->Lines()->Clear();
    // Thirty lines are more than the memo can show, so it has to scroll. The number is padded to
    // two digits, which makes the last line "12:00:29".
    for (int i = 0; i < 30; ++i)
        f->Memo1->Lines()->Add(QString("12:00:%1").arg(i, 2, 10, QChar('0')));
    QTRY_VERIFY(f->Memo1->Native()->verticalScrollBar()->value() > 0);
    // Checking the button runs its handler, which selects the fourth row of the list. The next
    // line confirms it, so the linked pair is part of the state to be kept.
    f->RadioButton4->SetChecked(true);
    QCOMPARE(f->ListBox1->ItemIndex(), 3);
    // Selecting the third sum runs the group's handler and reveals the answer 11 in Label5.
    f->RadioGroup1->SetItemIndex(2);
    QCOMPARE(f->Label5->Caption(), QString("11"));
    f->TrackBar1->SetPosition(40);
    f->ProgressBar1->SetPosition(40);
    refocus(f->ComboBox1->Widget());
    // Whatever repaint the changes above asked for is done before the circle is drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QTest::mouseClick(f->Button3->Widget(), Qt::LeftButton);
    QTRY_VERIFY(blackPixels(f->PaintBox1->Widget()) > 0);
    refocus(f->ComboBox1->Widget());

    // The recorder starts after the preparation, so the expected list contains the pick alone. An
    // event raised while the controls are restored would show up beside it.
    RaisedEvents events;
    pickStyleFromList(2);
    QCOMPARE(f->BorderStyle(), bsSingle);
    QTRY_VERIFY(f->isVisible());
    QTRY_COMPARE(f->frameGeometry(), QRect(235, 154, 638, 479));
    QTRY_COMPARE(focusedControl(), static_cast<QWidget*>(f->ComboBox1->Widget()));
    QTest::qWait(0);

    QCOMPARE(events.Raised(), QStringList{"ComboBox1.OnChange"});
    QCOMPARE(f->Caption(), QString("Сохранить"));
    QCOMPARE(f->windowHandle()->title(), QString("Сохранить"));
    QCOMPARE(f->Color(), TColor::Rgb(255, 0, 0));
    QCOMPARE(f->Client()->palette().color(QPalette::Window), QColor(255, 0, 0));
    QVERIFY(f->AlphaBlend());
    QCOMPARE(f->AlphaBlendValue(), 230);
    QCOMPARE(f->Edit1->Text(), QString("Текст правки"));
    QCOMPARE(f->Memo1->Lines()->Count(), 30);
    QCOMPARE(f->Memo1->Lines()->Strings(29), QString("12:00:29"));
    // The lines themselves are kept, but the memo is expected to stand at its top again, although
    // it was scrolled down before the change.
    QCOMPARE(f->Memo1->Native()->verticalScrollBar()->value(), 0);
    QCOMPARE(f->ListBox1->Items()->Count(), 9);
    QCOMPARE(f->ListBox1->ItemIndex(), 3);
    QCOMPARE(f->ComboBox1->ItemIndex(), 2);
    QCOMPARE(f->ComboBox1->Text(), QString("bsSingle"));
    QCOMPARE(f->ComboBox1->Items()->Count(), 6);
    // The comparison covers the eight other buttons as well, so a second mark would fail the test.
    for (TRadioButton* r : radioButtons())
        QCOMPARE(r->Checked(), r == f->RadioButton4);
    QCOMPARE(f->RadioGroup1->ItemIndex(), 2);
    QVERIFY(f->RadioGroup1->Buttons(2)->Checked());
    QCOMPARE(f->Label5->Caption(), QString("11"));
    QCOMPARE(f->ScrollBar1->Position(), 230);
    QCOMPARE(f->TrackBar1->Position(), 40);
    QCOMPARE(f->ProgressBar1->Position(), 40);
    // The drawing is gone with the old frame.
    QTRY_COMPARE(blackPixels(f->PaintBox1->Widget()), 0);

    // And the same again on the way back to the resizable frame.
    pickStyleFromList(4);
    QCOMPARE(f->BorderStyle(), bsSizeable);
    QTRY_COMPARE(f->frameGeometry(), QRect(235, 154, 638, 479));
    QTRY_VERIFY(f->menuBar()->isVisible());
    // The recorder has been running since before the first change, so the two picks together give
    // two events.
    QCOMPARE(events.Raised(), QStringList(2, "ComboBox1.OnChange"));
    QVERIFY(f->AlphaBlend());
    QCOMPARE(f->AlphaBlendValue(), 230);
    QCOMPARE(f->Caption(), QString("Сохранить"));

    // Back to the window as it opened.
    f->SetCaption("Form1");
    f->SetColor(clBtnFace);
    f->Edit1->SetText("Форма");
    f->Memo1->Lines()->Clear();
    f->RadioButton4->SetChecked(false);
    // An index of -1 stands for no selection. The group's handler has no branch for it, so the
    // labels are put back to question marks by hand below.
    f->RadioGroup1->SetItemIndex(-1);
    f->ListBox1->SetItemIndex(-1);
    for (TLabel* l : {f->Label3, f->Label4, f->Label5, f->Label6, f->Label7})
        l->SetCaption("?");
    f->TrackBar1->SetPosition(0);
    f->ProgressBar1->SetPosition(0);
    f->ScrollBar1->SetPosition(200);
    f->SetAlphaBlendValue(200);
}

void TestAppearance::fixedStylesRestoreNormalState_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<TFormBorderStyle>("style");
    QTest::addColumn<bool>("restores");
    // The dialog and tool styles bring a maximised window back to its normal size, while bsSingle
    // keeps it maximised.
    QTest::newRow("bsDialog") << 0 << bsDialog << true;
    QTest::newRow("bsSizeToolWin") << 3 << bsSizeToolWin << true;
    QTest::newRow("bsToolWindow") << 5 << bsToolWindow << true;
    QTest::newRow("bsSingle") << 2 << bsSingle << false;
}

void TestAppearance::fixedStylesRestoreNormalState()
{
    QFETCH(int, row);
    QFETCH(TFormBorderStyle, style);
    QFETCH(bool, restores);
    resetStyle(bsSizeable);
    Form1->showMaximized();
    QTRY_VERIFY(Form1->windowState() & Qt::WindowMaximized);
    refocus(Form1->ComboBox1->Widget());
    pickStyleFromList(row);
    QCOMPARE(Form1->BorderStyle(), style);
    QTRY_VERIFY(Form1->isVisible());
    // The restoring styles are waited for, since the window manager's answer may come later. For
    // bsSingle the state is read directly.
    if (restores)
        QTRY_COMPARE(Form1->windowState(), Qt::WindowNoState);
    else
        QVERIFY(Form1->windowState() & Qt::WindowMaximized);
    // The window leaves the maximised state before the style is reset, because resetStyle waits
    // for the normal rectangle.
    Form1->showNormal();
    QTRY_COMPARE(Form1->windowState(), Qt::WindowNoState);
    resetStyle(bsSizeable);
}

void TestAppearance::typingCompletes_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<TFormBorderStyle>("style");
    // This column lists the combo box's item index at each OnChange, so it has one entry per key
    // and shows the intermediate matches as well.
    QTest::addColumn<QList<int>>("indices");
    // "\b" stands for Backspace.
    QTest::newRow("b") << "b"
                       << "bsDialog"
                       << "sDialog" << 0 << bsDialog << QList<int>{0};
    QTest::newRow("B") << "B"
                       << "bsDialog"
                       << "sDialog" << 0 << bsDialog << QList<int>{0};
    // The keys b and bs both complete to bsDialog, the first match in the list, so the index goes
    // 0, 0 and then 1 at n. The selected part is what completion added to the typed text.
    QTest::newRow("bsn") << "bsn"
                         << "bsNone"
                         << "one" << 1 << bsNone << QList<int>{0, 0, 1};
    QTest::newRow("bss") << "bss"
                         << "bsSingle"
                         << "ingle" << 2 << bsSingle << QList<int>{0, 0, 2};
    QTest::newRow("bssiz") << "bssiz"
                           << "bsSizeToolWin"
                           << "eToolWin" << 3 << bsSizeToolWin << QList<int>{0, 0, 2, 2, 3};
    // Up to "bssiz" the first match is bsSizeToolWin in row 3, and the a then rules it out and
    // moves on to row 4.
    QTest::newRow("bssizea") << "bssizea"
                             << "bsSizeable"
                             << "ble" << 4 << bsSizeable << QList<int>{0, 0, 2, 2, 3, 3, 4};
    QTest::newRow("bst") << "bst"
                         << "bsToolWindow"
                         << "oolWindow" << 5 << bsToolWindow << QList<int>{0, 0, 5};
    // Backspace deletes the selected completion and leaves the typed b. That matches no whole
    // item, so the index becomes -1 while the window keeps the style it had.
    QTest::newRow("b, Backspace") << "b\b"
                                  << "b"
                                  << "" << -1 << bsDialog << QList<int>{0, -1};
    // Text without a match raises the event with index -1 and leaves the starting style,
    // bsSizeable, in place.
    QTest::newRow("x") << "x"
                       << "x"
                       << "" << -1 << bsSizeable << QList<int>{-1};
    QTest::newRow("bsx") << "bsx"
                         << "bsx"
                         << "" << -1 << bsDialog << QList<int>{0, 0, -1};
    // Completion takes over the spelling of the item, so the typed n has become the N of bsNone
    // and remains as such after Backspace.
    QTest::newRow("bsn, Backspace") << "bsn\b"
                                    << "bsN"
                                    << "" << -1 << bsNone << QList<int>{0, 0, 1, -1};
}

void TestAppearance::typingCompletes()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(int, itemIndex);
    QFETCH(TFormBorderStyle, style);
    QFETCH(QList<int>, indices);
    resetStyle(bsSizeable);
    TComboBox* combo = Form1->ComboBox1;
    // The box is emptied before the recorder starts, so that a choice from an earlier row neither
    // completes the keys nor adds an event.
    combo->SetItemIndex(-1);
    combo->SetText(QString());
    refocus(combo->Widget());

    QList<int> seen;
    RaisedEvents events;
    // A second wrapper goes around the recorder's own, so one key is noted in both lists. It reads
    // the index before the form's handler runs, which is the state the handler starts from.
    const TNotifyEvent wrapped = combo->OnChange;
    combo->OnChange = [&seen, wrapped, combo](TObject* sender) {
        seen << combo->ItemIndex();
        wrapped(sender);
    };
    for (QChar key : keys) {
        // Each key goes where the user's keys go: to the control with the focus, which a
        // re-created frame gives back to the combo box.
        QTRY_COMPARE(focusedControl(), combo->Widget());
        if (key == QChar('\b'))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        else
            QTest::keyClicks(QApplication::focusWidget(), QString(key));
    }
    // This wrapper refers to local variables and must be gone before the recorder puts the
    // original handler back.
    combo->OnChange = wrapped;
    QTRY_COMPARE(focusedControl(), combo->Widget());
    QCOMPARE(combo->Text(), text);
    QCOMPARE(combo->Native()->lineEdit()->selectedText(), selected);
    QCOMPARE(combo->ItemIndex(), itemIndex);
    QCOMPARE(Form1->BorderStyle(), style);
    QCOMPARE(seen, indices);
    QCOMPARE(events.Raised(), QStringList(indices.size(), "ComboBox1.OnChange"));
    resetStyle(bsSizeable);
    combo->SetItemIndex(-1);
    combo->SetText(QString());
}

namespace {

QString directionOf(const QWidget* widget)
{
    return widget->layoutDirection() == Qt::LeftToRight ? "left to right" : "right to left";
}

// Opens the chooser with Button2 as a user would, then an error box, and prints one a line what
// they read: the chooser's title, its OK and Cancel buttons, its other buttons and the
// direction it is laid out in, the error box's button and direction, and the window's.
int reportQtTexts()
{
    // The work is queued so that it starts once Run has its event loop going, as it would for a
    // user's click.
    QTimer::singleShot(0, [] {
        if (!QTest::qWaitForWindowActive(Form1)) {
            std::fprintf(stderr, "window never became active\n");
            // The process ends at once, without running destructors. Code 3 makes the parent test
            // fail and show the message printed above.
            std::_Exit(3);
        }
        QStringList lines;
        // The lines are collected in the order of the table's columns: title, OK, Cancel, the
        // other buttons and the direction.
        ModalWatcher chooser([&](QWidget* modal) {
            lines << modal->windowTitle();
            auto* box = modal->findChild<QDialogButtonBox*>();
            lines << box->button(QDialogButtonBox::Ok)->text()
                  << box->button(QDialogButtonBox::Cancel)->text();
            QStringList others;
            // OK and Cancel belong to the button box and are already in the list, so buttons from
            // the box are left out here.
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (!box->buttons().contains(button))
                    others << button->text();
            // Sorting makes the output independent of the order in which the dialog created its
            // buttons.
            others.sort();
            lines << others << directionOf(modal);
            modal->close();
        });
        QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
        // This watcher is created only after the chooser has closed. Earlier it would have acted
        // on the chooser, the first modal window to appear.
        ModalWatcher error([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                lines << box->button(QMessageBox::Ok)->text() << directionOf(box);
            modal->close();
        });
        Application->ShowException("error");
        // The error box may come up after ShowException has returned, so its watcher is given
        // time, while the chooser must already have been seen.
        if (!chooser.Seen() || !QTest::qWaitFor([&] { return error.Seen(); }, 30000)) {
            std::fprintf(stderr, "the chooser or the error box did not open\n");
            std::_Exit(3);
        }
        lines << directionOf(Form1);
        std::printf("%s\n", lines.join('\n').toUtf8().constData());
        // The output is flushed before the application is asked to end, so the parent can read all
        // of it.
        std::fflush(stdout);
        Application->Terminate();
    });
    return Application->Run();
}

} // namespace

int main(int argc, char** argv)
{
    // The folder lives in main, so it outlasts the application and can still be inspected after
    // the application has gone.
    QTemporaryDir home;
    configHome = &home;
    // The variable is set before the application is created, so that Qt looks for its settings in
    // this folder from the beginning.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // In the child process the window is created by runSuite and its timers are stopped, and then
    // reportQtTexts takes the place of the tests.
    if (argc == 2 && qstrcmp(argv[1], "--qt-texts") == 0)
        return runSuite<TestAppearance>(
            argc, argv,
            {.window = true, .stopTimers = true, .desktopScreen = true, .instead = reportQtTexts});
    const int result = runSuite<TestAppearance>(argc, argv, {.desktopScreen = true});
    // Nothing was written when the window and its chooser went either.
    if (!filesIn(home.path()).isEmpty()) {
        qWarning("files were written to the configuration folder: %s",
                 qPrintable(filesIn(home.path()).join(", ")));
        // A failure code from the tests is kept. A run that passed, with result 0, becomes 1, so
        // that the files alone make the suite fail.
        return result ? result : 1;
    }
    return result;
}

#include "tst_appearance.moc"
