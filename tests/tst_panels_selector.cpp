// The digit selector: the list and the nine radio buttons follow each other, and the panel
// records every pick made in the list.

#include "PanelsHarness.h"

#include <QApplication>
#include <QElapsedTimer>

class SelectorTest : public QObject {
    Q_OBJECT

    // What ran, in order: "list" when the list's handler starts, "radio N ..." when radio
    // button N's handler starts (with the list's index and the panel as it found them), and
    // "list done ..." when the list's handler has finished.
    QStringList log;
    qint64 fakeNow = 0;

    // What the selector showed when the window opened, before any test acted on it.
    int openingIndex = 0;
    int openingRadio = 0;
    QString openingPanel;
    int openingTabStops = 0;

    static TRadioButton* radio(int n) { return radioButtons()[std::size_t(n - 1)]; }

    QString panel() const { return Form1->Panel1->Caption(); }

    // The radio buttons that Tab stops at.
    static int radioTabStops()
    {
        int stops = 0;
        for (TRadioButton* r : radioButtons())
            stops += (r->Native()->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        return stops;
    }

    int checkedRadio() const
    {
        int found = 0;
        for (int n = 1; n <= 9; ++n) {
            if (radio(n)->Checked()) {
                if (found)
                    return -1;
                found = n;
            }
        }
        return found;
    }

    // A click on the list's item for `digit`, where a user would click it.
    void clickDigit(int digit, Qt::MouseButton button = Qt::LeftButton)
    {
        TListBox* list = Form1->ListBox1;
        const QRect where = list->Native()->visualItemRect(list->Native()->item(digit - 1));
        QVERIFY(list->Native()->viewport()->rect().contains(where));
        QTest::mouseClick(list->Native()->viewport(), button, {}, where.center());
    }

    void clickRadio(int n)
    {
        QTest::mouseClick(radio(n)->Widget(), Qt::LeftButton, {}, circleOf(radio(n)->Native()));
    }

    void focusList()
    {
        Form1->ListBox1->Native()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(Form1->ListBox1->Native()->hasFocus());
    }

    // Replaces the list's clock with one the test moves by hand.
    void useFakeClock()
    {
        fakeNow = 1'000'000;
        Form1->ListBox1->SetSearchClock([this] { return fakeNow; });
    }

    static QStringList pickLog(int digit, bool radioMoves, const QString& panelBefore)
    {
        QStringList expected{"list"};
        if (radioMoves)
            expected
                << QString("radio %1 list=%2 panel=%3").arg(digit).arg(digit - 1).arg(panelBefore);
        expected << QString("list done panel=%1%2").arg(panelBefore).arg(digit);
        return expected;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(showWindow());
        openingIndex = Form1->ListBox1->ItemIndex();
        openingRadio = checkedRadio();
        openingPanel = panel();
        openingTabStops = radioTabStops();
        watch(
            Form1->ListBox1->OnClick, [this] { log << "list"; },
            [this] { log << "list done panel=" + panel(); });
        for (int n = 1; n <= 9; ++n)
            watch(radio(n)->OnClick, [this, n] {
                log << QString("radio %1 list=%2 panel=%3")
                           .arg(n)
                           .arg(Form1->ListBox1->ItemIndex())
                           .arg(panel());
            });
    }

    // Every test starts where the window opens: nothing chosen in either view, an empty panel,
    // nothing typed into the list's search and the focus in the edit box. Set from code, which
    // raises no handler, so that each test can run alone or in any order.
    void init()
    {
        Form1->ListBox1->SetItemIndex(-1);
        for (TRadioButton* r : radioButtons())
            r->SetChecked(false);
        Form1->Panel1->SetCaption(QString());
        Form1->ListBox1->SetSearchClock({});
        Form1->Edit1->Native()->setFocus(Qt::OtherFocusReason);
        settle();
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        QVERIFY(Form1->ListBox1->Native()->selectedItems().isEmpty());
        QCOMPARE(checkedRadio(), 0);
        QCOMPARE(radioTabStops(), 0);
        QCOMPARE(panel(), QString());
        log.clear();
    }

    void cleanup() { Form1->ListBox1->SetSearchClock({}); }

    void startsWithNothingChosen()
    {
        QCOMPARE(openingIndex, -1);
        QCOMPARE(openingRadio, 0);
        QCOMPARE(openingPanel, QString());
        QCOMPARE(openingTabStops, 0);
    }

    void focusArrivingChoosesNothing()
    {
        Form1->Button3->Native()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(Form1->Button3->Native()->hasFocus());
        QTest::keyClick(Form1->Button3->Widget(), Qt::Key_Tab);
        QTRY_VERIFY(Form1->ListBox1->Native()->hasFocus());
        settle();
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        QVERIFY(Form1->ListBox1->Native()->selectedItems().isEmpty());
        QCOMPARE(log, QStringList());
        QCOMPARE(panel(), QString());
        // With no radio button checked Tab goes on past all nine.
        QTest::keyClick(Form1->ListBox1->Widget(), Qt::Key_Tab);
        QTRY_VERIFY(Form1->Button4->Native()->hasFocus());
    }

    void rightClickDoesNotSelect()
    {
        clickDigit(4, Qt::RightButton);
        settle();
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        QCOMPARE(log, QStringList());
        QCOMPARE(panel(), QString());
    }

    void picksAreRecorded()
    {
        clickDigit(3);
        QCOMPARE(log, pickLog(3, true, ""));
        log.clear();
        clickDigit(7);
        QCOMPARE(log, pickLog(7, true, "3"));
        log.clear();
        clickDigit(3);
        QCOMPARE(log, pickLog(3, true, "37"));
        QCOMPARE(checkedRadio(), 3);
        QCOMPARE(Form1->ListBox1->ItemIndex(), 2);
        QCOMPARE(panel(), QString("373"));

        // The chosen item clicked again is a pick all the same; its radio button is already
        // checked, so only the list's handler runs.
        log.clear();
        clickDigit(3);
        QCOMPARE(log, pickLog(3, false, "373"));
        QCOMPARE(panel(), QString("3733"));
        QCOMPARE(checkedRadio(), 3);
    }

    void doubleClickPicksTwice()
    {
        TListBox* list = Form1->ListBox1;
        const QString before = panel();
        log.clear();
        // What the desktop delivers for a double click: press, release, double click, release.
        const QPoint where = list->Native()->visualItemRect(list->Native()->item(5)).center();
        QTest::mouseClick(list->Native()->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->Native()->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseRelease(list->Native()->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(panel(), before + "66");
        QCOMPARE(log.count("list"), 2);
        QCOMPARE(checkedRadio(), 6);
    }

    void draggingOntoAnotherItemPicksIt()
    {
        TListBox* list = Form1->ListBox1;
        const QString before = panel();
        log.clear();
        const QPoint from = list->Native()->visualItemRect(list->Native()->item(1)).center();
        const QPoint to = list->Native()->visualItemRect(list->Native()->item(4)).center();
        QTest::mousePress(list->Native()->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(list->Native()->viewport(), from + QPoint(2, 0));
        QCOMPARE(panel(), before + "2");
        QTest::mouseMove(list->Native()->viewport(), to);
        QCOMPARE(panel(), before + "25");
        QTest::mouseRelease(list->Native()->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(panel(), before + "25");
        QCOMPARE(log.count("list"), 2);
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
        QCOMPARE(checkedRadio(), 5);
    }

    void pickChainRunsRadioHandlerFirst_data()
    {
        QTest::addColumn<int>("already"); // the digit picked before, 0 for none
        QTest::addColumn<int>("digit");
        QTest::addColumn<bool>("radioMoves");
        QTest::newRow("new digit 8") << 0 << 8 << true;
        QTest::newRow("8 again") << 8 << 8 << false;
        QTest::newRow("new digit 1") << 8 << 1 << true;
        QTest::newRow("new digit 9") << 1 << 9 << true;
        QTest::newRow("9 again") << 9 << 9 << false;
    }

    void pickChainRunsRadioHandlerFirst()
    {
        QFETCH(int, already);
        QFETCH(int, digit);
        QFETCH(bool, radioMoves);
        if (already) {
            clickDigit(already);
            log.clear();
        }
        const QString before = panel();
        clickDigit(digit);
        // The radio button's handler sees the list already on the digit and the panel not yet
        // extended; the digit is appended after it returns.
        QCOMPARE(log, pickLog(digit, radioMoves, before));
        QCOMPARE(checkedRadio(), digit);
        QCOMPARE(Form1->ListBox1->ItemIndex(), digit - 1);
        QCOMPARE(panel(), before + QString::number(digit));
    }

    void typingPicks()
    {
        focusList();
        const QString before = panel();
        QTest::keyClick(Form1->ListBox1->Widget(), '5');
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
        QCOMPARE(checkedRadio(), 5);
        QCOMPARE(panel(), before + "5");
        QCOMPARE(log, pickLog(5, true, before));

        // After a pause the search starts afresh, and the chosen item is picked again.
        QTest::qWait(600);
        log.clear();
        QTest::keyClick(Form1->ListBox1->Widget(), '5');
        QCOMPARE(log, pickLog(5, false, before + "5"));
        QCOMPARE(panel(), before + "55");
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
    }

    void quickSecondDigitMatchesNothing()
    {
        // On the real clock: if this machine took 500 ms between two key clicks the case
        // cannot be shown here.
        focusList();
        clickDigit(2);
        const QString before = panel();
        log.clear();
        QElapsedTimer between;
        between.start();
        QTest::keyClick(Form1->ListBox1->Widget(), '5');
        QTest::keyClick(Form1->ListBox1->Widget(), '6');
        if (between.elapsed() >= 450)
            QSKIP("the two keys were too far apart on this machine");
        QCOMPARE(log, pickLog(5, true, before));
        QCOMPARE(panel(), before + "5");
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
        QCOMPARE(checkedRadio(), 5);
    }

    void searchRestartsAfterPause_data()
    {
        QTest::addColumn<int>("pause");
        QTest::addColumn<bool>("picksAgain");
        QTest::newRow("no pause") << 0 << false;
        QTest::newRow("250 ms") << 250 << false;
        QTest::newRow("499 ms") << 499 << false;
        QTest::newRow("500 ms") << 500 << true;
        QTest::newRow("501 ms") << 501 << true;
        QTest::newRow("5 s") << 5000 << true;
    }

    void searchRestartsAfterPause()
    {
        QFETCH(int, pause);
        QFETCH(bool, picksAgain);
        focusList();
        useFakeClock();
        QTest::keyClick(Form1->ListBox1->Widget(), '5');
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
        const QString before = panel();
        log.clear();
        fakeNow += pause;
        QTest::keyClick(Form1->ListBox1->Widget(), '5');
        QCOMPARE(log, picksAgain ? pickLog(5, false, before) : QStringList());
        QCOMPARE(panel(), picksAgain ? before + "5" : before);
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
    }

    void typedKeys_data()
    {
        // Keys typed with no pause between them, and the digit each key picks ("" for none).
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("picks");
        const QString bs(QChar(0x08));
        QTest::newRow("7") << "7" << QStringList{"7"};
        QTest::newRow("7 then Backspace") << "7" + bs << QStringList{"7", "1"};
        QTest::newRow("7 7 then Backspace") << "77" + bs << QStringList{"7", "", ""};
        QTest::newRow("7 7 then two Backspaces") << "77" + bs + bs << QStringList{"7", "", "", "1"};
        QTest::newRow("Backspace alone") << bs << QStringList{"1"};
        QTest::newRow("a blank matches nothing") << " " << QStringList{""};
        QTest::newRow("a letter matches nothing") << "x" << QStringList{""};
        QTest::newRow("9 then 1") << "91" << QStringList{"9", ""};
    }

    void typedKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, picks);
        focusList();
        clickDigit(4);
        useFakeClock();
        fakeNow += 10'000;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const int indexBefore = Form1->ListBox1->ItemIndex();
            const QString before = panel();
            log.clear();
            if (keys.at(i) == QChar(0x08))
                QTest::keyClick(Form1->ListBox1->Widget(), Qt::Key_Backspace);
            else
                QTest::keyClick(Form1->ListBox1->Widget(), keys.at(i).toLatin1());
            const QString pick = picks.at(i);
            if (pick.isEmpty()) {
                QCOMPARE(log, QStringList());
                QCOMPARE(panel(), before);
                QCOMPARE(Form1->ListBox1->ItemIndex(), indexBefore);
            } else {
                const int digit = pick.toInt();
                QCOMPARE(log.first(), QString("list"));
                QCOMPARE(log.last(), "list done panel=" + before + pick);
                QCOMPARE(Form1->ListBox1->ItemIndex(), digit - 1);
                QCOMPARE(checkedRadio(), digit);
            }
        }
    }

    void navigationKeysPickOncePerMove_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to"); // 0: the key moves nothing and raises nothing
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("right") << 6 << int(Qt::Key_Right) << 7;
        QTest::newRow("left") << 6 << int(Qt::Key_Left) << 5;
        QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << 9;
        QTest::newRow("page up") << 9 << int(Qt::Key_PageUp) << 1;
        QTest::newRow("home") << 6 << int(Qt::Key_Home) << 1;
        QTest::newRow("end") << 2 << int(Qt::Key_End) << 9;
        QTest::newRow("down at the end") << 9 << int(Qt::Key_Down) << 0;
        QTest::newRow("right at the end") << 9 << int(Qt::Key_Right) << 0;
        QTest::newRow("page down at the end") << 9 << int(Qt::Key_PageDown) << 0;
        QTest::newRow("end at the end") << 9 << int(Qt::Key_End) << 0;
        QTest::newRow("up at the start") << 1 << int(Qt::Key_Up) << 0;
        QTest::newRow("left at the start") << 1 << int(Qt::Key_Left) << 0;
        QTest::newRow("page up at the start") << 1 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("home at the start") << 1 << int(Qt::Key_Home) << 0;
    }

    void navigationKeysPickOncePerMove()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        focusList();
        clickDigit(from);
        const QString before = panel();
        log.clear();
        QTest::keyClick(Form1->ListBox1->Widget(), Qt::Key(key));
        if (to == 0) {
            QCOMPARE(log, QStringList());
            QCOMPARE(panel(), before);
            QCOMPARE(Form1->ListBox1->ItemIndex(), from - 1);
        } else {
            QCOMPARE(log, pickLog(to, true, before));
            QCOMPARE(panel(), before + QString::number(to));
            QCOMPARE(Form1->ListBox1->ItemIndex(), to - 1);
            QCOMPARE(checkedRadio(), to);
        }
    }

    void settingIndexFromCodeIsSilent()
    {
        clickDigit(2);
        const QString before = panel();
        log.clear();
        Form1->ListBox1->SetItemIndex(6);
        Form1->ListBox1->SetItemIndex(6);
        settle();
        QCOMPARE(Form1->ListBox1->ItemIndex(), 6);
        QCOMPARE(log, QStringList());
        QCOMPARE(panel(), before);
        QCOMPARE(checkedRadio(), 2);
    }

    void radioPickMovesListOnly_data()
    {
        QTest::addColumn<int>("from"); // the radio button checked before, 0 for none
        QTest::addColumn<int>("n");
        int from = 0;
        for (int n : {5, 1, 9, 4, 2, 8, 3, 7, 6}) {
            QTest::newRow(qPrintable(QString::number(n))) << from << n;
            from = n;
        }
    }

    void radioPickMovesListOnly()
    {
        QFETCH(int, from);
        QFETCH(int, n);
        if (from) {
            clickRadio(from);
            log.clear();
        }
        const QString before = panel();
        const int listBefore = Form1->ListBox1->ItemIndex();
        clickRadio(n);
        // The handler runs with the list still where it was; it moves the list, silently.
        QCOMPARE(log, QStringList{
                          QString("radio %1 list=%2 panel=%3").arg(n).arg(listBefore).arg(before)});
        QCOMPARE(checkedRadio(), n);
        QCOMPARE(Form1->ListBox1->ItemIndex(), n - 1);
        QCOMPARE(panel(), before);

        // Clicking the checked button again raises nothing.
        log.clear();
        clickRadio(n);
        QCOMPARE(log, QStringList());
    }

    // Anywhere on a button's rectangle takes the click, the strip right of its caption too.
    void clickAnywhereOnRadio_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("checks");
        const auto row = [](int n, QPoint at, bool checks, const char* where) {
            QTest::addRow("RadioButton%d %s", n, where) << n << at << checks;
        };
        const QSize seven = radio(7)->Native()->size();
        const QSize one = radio(1)->Native()->size();
        row(7, QPoint(seven.width() - 11, seven.height() / 2), true, "right of the caption");
        row(7, QPoint(seven.width() - 1, seven.height() - 1), true, "bottom right corner");
        row(7, QPoint(seven.width() - 1, 0), true, "top right corner");
        row(7, QPoint(0, seven.height() - 1), true, "bottom left corner");
        row(7, QPoint(seven.width(), seven.height() / 2), false, "just beyond the right edge");
        row(8, QPoint(seven.width() - 2, 1), true, "top right");
        row(9, QPoint(seven.width() - 1, seven.height() / 2), true, "right edge");
        row(1, QPoint(one.width() - 1, one.height() - 1), true, "bottom right corner");
        row(6, QPoint(one.width() - 1, 0), true, "top right corner");
    }

    void clickAnywhereOnRadio()
    {
        QFETCH(int, n);
        QFETCH(QPoint, at);
        QFETCH(bool, checks);
        // Another button checked first, so that a click that takes shows.
        clickRadio(n == 5 ? 4 : 5);
        log.clear();
        QTest::mouseClick(radio(n)->Widget(), Qt::LeftButton, {}, at);
        QCOMPARE(checkedRadio() == n, checks);
        QCOMPARE(log.size(), checks ? 1 : 0);
    }

    void radioPickThenListPick()
    {
        clickDigit(2);
        log.clear();
        const QString before = panel();
        clickRadio(5);
        QCOMPARE(log, QStringList{QString("radio 5 list=1 panel=%1").arg(before)});
        QCOMPARE(Form1->ListBox1->ItemIndex(), 4);
        QCOMPARE(panel(), before);
        log.clear();
        clickDigit(5);
        QCOMPARE(log, pickLog(5, false, before));
        QCOMPARE(panel(), before + "5");
    }

    void onlyCheckedRadioIsTabStop()
    {
        clickRadio(6);
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(bool(radio(n)->Native()->focusPolicy() & Qt::TabFocus), n == 6);
        // Tab goes from the list to the checked button and from there on to Button4.
        focusList();
        QTest::keyClick(Form1->ListBox1->Widget(), Qt::Key_Tab);
        QTRY_VERIFY(radio(6)->Native()->hasFocus());
        QTest::keyClick(radio(6)->Widget(), Qt::Key_Tab);
        QTRY_VERIFY(Form1->Button4->Native()->hasFocus());
        QTest::keyClick(Form1->Button4->Widget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(radio(6)->Native()->hasFocus());
        // A pick in the list moves the tab stop with the check.
        clickDigit(2);
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(bool(radio(n)->Native()->focusPolicy() & Qt::TabFocus), n == 2);
    }

    void arrowKeysMoveAndCheck_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 5 << int(Qt::Key_Right) << 6;
        QTest::newRow("down") << 5 << int(Qt::Key_Down) << 6;
        QTest::newRow("left") << 5 << int(Qt::Key_Left) << 4;
        QTest::newRow("up") << 5 << int(Qt::Key_Up) << 4;
        QTest::newRow("right from 9 wraps to 1") << 9 << int(Qt::Key_Right) << 1;
        QTest::newRow("left from 1 wraps to 9") << 1 << int(Qt::Key_Left) << 9;
    }

    void arrowKeysMoveAndCheck()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        clickRadio(from);
        QTRY_VERIFY(radio(from)->Native()->hasFocus());
        const QString before = panel();
        log.clear();
        QTest::keyClick(radio(from)->Widget(), Qt::Key(key));
        QTRY_VERIFY(radio(to)->Native()->hasFocus());
        QCOMPARE(log, QStringList{
                          QString("radio %1 list=%2 panel=%3").arg(to).arg(from - 1).arg(before)});
        QCOMPARE(checkedRadio(), to);
        QCOMPARE(Form1->ListBox1->ItemIndex(), to - 1);
        QCOMPARE(panel(), before);
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(bool(radio(n)->Native()->focusPolicy() & Qt::TabFocus), n == to);
    }

    void spaceChecksFocusedRadio()
    {
        clickRadio(3);
        log.clear();
        // A press on another button gives it the focus; letting go away from it checks nothing.
        QTest::mousePress(radio(8)->Widget(), Qt::LeftButton, {}, circleOf(radio(8)->Native()));
        QTest::mouseMove(radio(8)->Widget(), QPoint(-30, -30));
        QTest::mouseRelease(radio(8)->Widget(), Qt::LeftButton, {}, QPoint(-30, -30));
        QTRY_VERIFY(radio(8)->Native()->hasFocus());
        QCOMPARE(checkedRadio(), 3);
        QCOMPARE(log, QStringList());
        QTest::keyClick(radio(8)->Widget(), Qt::Key_Space);
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().startsWith("radio 8 "));
        QCOMPARE(checkedRadio(), 8);
        QCOMPARE(Form1->ListBox1->ItemIndex(), 7);
    }

    // The panel's caption, never cut however long, centred, and cheap to extend.

    void panelKeepsLongCaptionWhole()
    {
        const QString digits = QString("123456789").repeated(11'112).left(100'000);
        Form1->Panel1->SetCaption(digits);
        QCOMPARE(Form1->Panel1->Caption().size(), 100'000);
        QCOMPARE(Form1->Panel1->Caption(), digits);

        // A pick measures the one digit it adds, not the hundred thousand before it.
        const qsizetype measured = Form1->Panel1->MeasuredCharacters();
        clickDigit(4);
        QCOMPARE(Form1->Panel1->Caption().size(), 100'001);
        QCOMPARE(Form1->Panel1->Caption(), digits + "4");
        QCOMPARE(Form1->Panel1->MeasuredCharacters() - measured, 1);
        clickDigit(4);
        QCOMPARE(Form1->Panel1->Caption(), digits + "44");
        QCOMPARE(Form1->Panel1->MeasuredCharacters() - measured, 2);
    }

    void panelCentresCaption_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("one digit") << 1;
        QTest::newRow("three digits") << 3;
        QTest::newRow("as wide as the panel") << 71;
        QTest::newRow("255 digits") << 255;
        QTest::newRow("257 digits") << 257;
        QTest::newRow("100001 digits") << 100'001;
    }

    void panelCentresCaption()
    {
        // Ones all round and a 0 in the very middle: the columns where the 0 differs from a 1
        // lie about the panel's centre.
        QFETCH(int, length);
        TPanel* panel = Form1->Panel1;
        const int half = length / 2;
        const QString ones = QString(length, '1');
        const QString marked = QString(half, '1') + "0" + QString(length - half - 1, '1');
        panel->SetCaption(ones);
        settle();
        const QImage plain = onScreen(panel->Widget());
        panel->SetCaption(marked);
        settle();
        const QImage withMark = onScreen(panel->Widget());

        QList<int> differing;
        for (int x = 0; x < plain.width(); ++x) {
            for (int y = 0; y < plain.height(); ++y) {
                if (plain.pixel(x, y) != withMark.pixel(x, y)) {
                    differing << x;
                    break;
                }
            }
        }
        QVERIFY(!differing.isEmpty());
        const double middle = (differing.first() + differing.last()) / 2.0;
        QVERIFY2(qAbs(middle - panel->Native()->width() / 2.0) <= 1.5,
                 qPrintable(QString("the middle digit spans %1..%2 in a panel %3 wide")
                                .arg(differing.first())
                                .arg(differing.last())
                                .arg(panel->Native()->width())));

        // The ink is symmetric about the centre where the text is narrower than the panel,
        // and reaches both bevels where it is wider.
        const QList<int> ink = inkColumns(withMark);
        QVERIFY(!ink.isEmpty());
        const int textWidth = QFontMetrics(panel->Native()->font()).horizontalAdvance(marked);
        if (textWidth < panel->Native()->width() - 4) {
            const double inkMiddle = (ink.first() + ink.last()) / 2.0;
            QVERIFY(qAbs(inkMiddle - panel->Native()->width() / 2.0) <= 1.5);
        } else {
            QVERIFY2(ink.first() <= 4 && ink.last() >= panel->Native()->width() - 5,
                     qPrintable(QString("ink from %1 to %2").arg(ink.first()).arg(ink.last())));
        }
    }

private:
    // The columns inside the panel's bevels where the caption's colour was painted.
    static QList<int> inkColumns(const QImage& image)
    {
        QList<int> columns;
        const QRgb background = image.pixel(image.width() / 2, 2);
        for (int x = 2; x < image.width() - 2; ++x) {
            for (int y = 2; y < image.height() - 2; ++y) {
                if (image.pixel(x, y) != background && qGray(image.pixel(x, y)) < 128) {
                    columns << x;
                    break;
                }
            }
        }
        return columns;
    }
};

int main(int argc, char** argv)
{
    return runSuite<SelectorTest>(argc, argv, {.window = true});
}

#include "tst_panels_selector.moc"
