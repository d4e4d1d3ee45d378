// The sum quiz: choosing a sum in the radio group reveals its answer and hides the others.

#include "PanelsHarness.h"

#include <QAccessible>
#include <QApplication>

// Drives the radio group with simulated mouse and keyboard input and checks that the five answer
// labels, the items' accessible descriptions and the chosen index stay in agreement. The tests
// share one window and one click counter; they compare what the labels show with a row built by
// expectedFor. Qt Test runs the slots in declaration order, and the choice is not undone between
// them, so the tests that expect nothing chosen have to stay ahead of those that choose an item.
// Later tests first choose an item of their own and then clear the counter.
class QuizTest : public QObject {
    Q_OBJECT

    int clicks = 0;

    // The labels are listed in item order, so position i here belongs to item(i); the comparisons
    // with expectedFor depend on that.
    QStringList answers() const
    {
        return {Form1->Label3->Caption(), Form1->Label4->Caption(), Form1->Label5->Caption(),
                Form1->Label6->Caption(), Form1->Label7->Caption()};
    }

    TRadioButton* item(int index) const { return Form1->RadioGroup1->Buttons(index); }

    // What assistive technology reads as each item's description: the answer beside it.
    QStringList descriptions() const
    {
        QStringList found;
        for (int i = 0; i < 5; ++i) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item(i)->Widget());
            // An item without an accessible interface yields "(none)", which matches neither "?"
            // nor an answer, so the comparison fails instead of dereferencing null.
            found << (iface ? iface->text(QAccessible::Description) : QString("(none)"));
        }
        return found;
    }

    // Chooses an item the way a user does: a click on its circle.
    void clickItem(int index)
    {
        QTest::mouseClick(item(index)->Widget(), Qt::LeftButton, {},
                          circleOf(item(index)->Native()));
    }

    // Builds the five texts for a given choice: index 2 gives "?", "?", "11", "?", "?", and -1
    // leaves all five as "?". An index above 4 would run past the lists.
    static QStringList expectedFor(int index)
    {
        static const QStringList answer = {"5", "6", "11", "11", "5"};
        QStringList shown(5, "?");
        if (index >= 0)
            shown[index] = answer[index];
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showWindow());
        // The handler only counts, so a test can tell one notification from none or from several.
        watch(Form1->RadioGroup1->OnClick, [this] { ++clicks; });
    }

    // Runs before every test function and every data row. It resets the counter alone; the chosen
    // item carries over from the row before.
    void init() { clicks = 0; }

    void startsWithEveryAnswerHidden()
    {
        QCOMPARE(answers(), expectedFor(-1));
        QCOMPARE(descriptions(), expectedFor(-1));
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), -1);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!item(i)->Checked());
    }

    void groupWithNothingChosenIsNoTabStop()
    {
        // Tab from the combo box skips the group while nothing in it is chosen.
        Form1->ComboBox1->Native()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(Form1->ComboBox1->Native()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Focus has to land on the memo directly, which shows that no item took the Tab in
        // between.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Memo1->Widget()));
        QCOMPARE(clicks, 0);
        QCOMPARE(answers(), expectedFor(-1));
    }

    // The points are in the group's own coordinates, since the click is sent to the group's widget
    // and not to an item.
    void clickingFrameOrCaptionChangesNothing_data()
    {
        QTest::addColumn<QPoint>("where");
        QTest::newRow("caption") << QPoint(20, 4);
        QTest::newRow("left edge") << QPoint(1, 70);
        QTest::newRow("right edge") << QPoint(87, 70);
        QTest::newRow("bottom edge") << QPoint(44, 143);
        QTest::newRow("inside, below the items") << QPoint(44, 140);
    }

    void clickingFrameOrCaptionChangesNothing()
    {
        QFETCH(QPoint, where);
        const QStringList before = answers();
        // Compared with the state before the click rather than with -1, so the test holds
        // whichever item is chosen when it runs.
        const int index = Form1->RadioGroup1->ItemIndex();
        QTest::mouseClick(Form1->RadioGroup1->Widget(), Qt::LeftButton, {}, where);
        settle();
        QCOMPARE(clicks, 0);
        QCOMPARE(answers(), before);
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), index);
    }

    void choosingShowsOnlyItsAnswer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("answer");
        // In this order each choice also takes the previous answer back, the two rows whose
        // answers are both "11" among them.
        QTest::newRow(" 4 + 7 =") << 2 << "11";
        // Going from item 2 to item 3 leaves "11" on show but must move it to another label;
        // comparing whole rows catches an answer that stayed in its old place.
        QTest::newRow(" 9 + 2 =") << 3 << "11";
        QTest::newRow(" 2 + 3 = ") << 0 << "5";
        QTest::newRow(" 1 + 4 =") << 4 << "5";
        QTest::newRow(" 1 + 5 =") << 1 << "6";
    }

    void choosingShowsOnlyItsAnswer()
    {
        QFETCH(int, index);
        QFETCH(QString, answer);
        // The row's tag doubles as the expected caption, so its spaces count, including the
        // trailing one in " 2 + 3 = ".
        QCOMPARE(item(index)->Caption(), QString(QTest::currentDataTag()));
        clickItem(index);
        // Exactly one notification is expected because no row repeats the item chosen just before
        // it.
        QCOMPARE(clicks, 1);
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), index);
        QCOMPARE(answers(), expectedFor(index));
        QCOMPARE(descriptions(), expectedFor(index));
        // Checks against the answer written in the data row, so a slip in expectedFor's own table
        // would show up here.
        QCOMPARE(answers().at(index), answer);
        QCOMPARE(answers().count("?"), 4);
    }

    void clickingChosenItemAgainChangesNothing_data()
    {
        QTest::addColumn<bool>("onCircle");
        QTest::newRow("on its circle") << true;
        QTest::newRow("on its text") << false;
    }

    void clickingChosenItemAgainChangesNothing()
    {
        QFETCH(bool, onCircle);
        clickItem(3);
        // The preparing click notifies only if item 3 was not chosen yet: it does in the first row
        // but not in the second. Clearing the counter makes both rows start alike.
        clicks = 0;
        const QStringList before = answers();
        TRadioButton* chosen = item(3);
        const QPoint where =
            onCircle ? circleOf(chosen->Native()) : QPoint(40, chosen->Native()->height() / 2);
        QTest::mouseClick(chosen->Widget(), Qt::LeftButton, {}, where);
        QTest::mouseClick(chosen->Widget(), Qt::LeftButton, {}, where);
        settle();
        QCOMPARE(clicks, 0);
        QCOMPARE(answers(), before);
        QCOMPARE(answers(), expectedFor(3));
        QVERIFY(chosen->Checked());
    }

    // An item takes a click anywhere on its row, right of its text too.
    void clickAnywhereOnItemChooses_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("at");
        // The size of item 0 serves for all rows, so the corner points are right only while the
        // items are equally large. Width - 1 and height - 1 are the last pixels inside.
        const QSize size = item(0)->Native()->size();
        QTest::newRow("0 right end") << 0 << QPoint(size.width() - 1, size.height() / 2);
        QTest::newRow("1 bottom right corner") << 1 << QPoint(size.width() - 1, size.height() - 1);
        QTest::newRow("4 top right corner") << 4 << QPoint(size.width() - 1, 0);
        QTest::newRow("2 bottom left corner") << 2 << QPoint(0, size.height() - 1);
    }

    void clickAnywhereOnItemChooses()
    {
        QFETCH(int, index);
        QFETCH(QPoint, at);
        // Starts from an item other than the one under test, so the click is a real change and
        // must notify once.
        clickItem(index == 3 ? 2 : 3);
        clicks = 0;
        QTest::mouseClick(item(index)->Widget(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks, 1);
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), index);
        QCOMPARE(answers(), expectedFor(index));
    }

    void tabReachesGroupThroughChosenItemOnly()
    {
        clickItem(1);
        clicks = 0;
        // Of the five items only the chosen one accepts focus by Tab, so the group counts as a
        // single stop.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bool(item(i)->Native()->focusPolicy() & Qt::TabFocus), i == 1);
        Form1->ComboBox1->Native()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(Form1->ComboBox1->Native()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), item(1)->Widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Memo1->Widget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), item(1)->Widget());
        // Arriving on the chosen item is no new choice.
        QCOMPARE(clicks, 0);
        QCOMPARE(answers(), expectedFor(1));
    }

    void arrowKeysChoose_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << 2;
        QTest::newRow("right") << 2 << int(Qt::Key_Right) << 3;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1;
        QTest::newRow("down from the last wraps") << 4 << int(Qt::Key_Down) << 0;
        QTest::newRow("up from the first wraps") << 0 << int(Qt::Key_Up) << 4;
    }

    void arrowKeysChoose()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        clickItem(from);
        // The arrow key acts on the focused item, so the focus must have arrived before the key is
        // sent.
        QTRY_VERIFY(item(from)->Native()->hasFocus());
        clicks = 0;
        QTest::keyClick(item(from)->Widget(), Qt::Key(key));
        QTRY_VERIFY(item(to)->Native()->hasFocus());
        QCOMPARE(clicks, 1);
        QVERIFY(item(to)->Checked());
        QVERIFY(!item(from)->Checked());
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), to);
        QCOMPARE(answers(), expectedFor(to));
        QCOMPARE(descriptions(), expectedFor(to));
        // The tab stop must have moved along with the choice: after Down from item 4 it is on item
        // 0 alone.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bool(item(i)->Native()->focusPolicy() & Qt::TabFocus), i == to);
    }

    void spaceChoosesFocusedItem()
    {
        clickItem(0);
        clicks = 0;
        // A press on another item gives it the focus; letting go away from it chooses nothing.
        TRadioButton* other = item(4);
        QTest::mousePress(other->Widget(), Qt::LeftButton, {}, circleOf(other->Native()));
        // The point (-40, -40) lies outside the item, so the release there does not complete a
        // click.
        QTest::mouseMove(other->Widget(), QPoint(-40, -40));
        QTest::mouseRelease(other->Widget(), Qt::LeftButton, {}, QPoint(-40, -40));
        QTRY_VERIFY(other->Native()->hasFocus());
        QCOMPARE(clicks, 0);
        QVERIFY(!other->Checked());
        QCOMPARE(answers(), expectedFor(0));
        // The tab stop stays with the chosen item.
        QVERIFY(item(0)->Native()->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(other->Native()->focusPolicy() & Qt::TabFocus));

        // Item 4 has the focus but is not chosen, the one state in which Space makes a new choice.
        QTest::keyClick(other->Widget(), Qt::Key_Space);
        QCOMPARE(clicks, 1);
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), 4);
        QCOMPARE(answers(), expectedFor(4));

        // Space on the chosen item changes nothing.
        QTest::keyClick(other->Widget(), Qt::Key_Space);
        // The counter was not cleared after the first Space, so a total still at 1 means the
        // second one notified nobody.
        QCOMPARE(clicks, 1);
        QCOMPARE(answers(), expectedFor(4));
    }
};

int main(int argc, char** argv)
{
    return runSuite<QuizTest>(argc, argv, {.window = true});
}

#include "tst_panels_quiz.moc"
