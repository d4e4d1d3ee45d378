// The memo on its own: its lines as they were added, its text, how it follows the newest line,
// how the user reads, selects and copies it, and that it stays cheap however long it grows.

#include "Application.h"
#include "Memo.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The memo's storage marks every this many of its lines, and counts their rows in blocks of as
// many; counts around it and its multiples cross from one mark or block to the next.
constexpr int P = 64;

// Lines of different kinds: times, empty lines, lines too long for the memo's width, and lines
// whose characters take several bytes, one of them outside the basic plane.
QString sampleLine(int i)
{
    switch (i % 7) {
    case 3:
        return QString();
    case 5:
        return QStringLiteral("a line long enough to be wrapped in the memo, number %1").arg(i);
    case 6:
        return QStringLiteral("время %1 ").arg(i) + QString::fromUcs4(U"\U0001F570");
    default:
        return QStringLiteral("%1:%2:%3")
            .arg(i / 3600 % 24)
            .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(i % 60, 2, 10, QLatin1Char('0'));
    }
}

QStringList allLines(TMemo* memo)
{
    QStringList lines;
    for (int i = 0; i < memo->Lines()->Count(); ++i)
        lines << memo->Lines()->Strings(i);
    return lines;
}

QString withCrLf(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    TMemo* memo = nullptr;

    // The caret is at the end, the view is scrolled to the bottom and shows the caret's line.
    bool showsNewestLine(QString* why) const
    {
        const QScrollBar* bar = memo->Native()->verticalScrollBar();
        if (bar->value() != bar->maximum()) {
            *why = QStringLiteral("scrolled to %1 of %2").arg(bar->value()).arg(bar->maximum());
            return false;
        }
        if (memo->CaretPosition() != memo->CharacterCount() || memo->HasSelection()) {
            *why = QStringLiteral("caret at %1").arg(memo->CaretPosition());
            return false;
        }
        const QRect caret = memo->CaretRect();
        if (!memo->Native()->viewport()->rect().contains(caret)) {
            *why = QStringLiteral("caret drawn at %1,%2 %3x%4")
                       .arg(caret.x())
                       .arg(caret.y())
                       .arg(caret.width())
                       .arg(caret.height());
            return false;
        }
        return true;
    }

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        memo = new TMemo(window.get());
        memo->SetBounds(144, 120, 185, 137);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        memo = nullptr;
    }

    void linesComeBackAsAdded_data();
    void linesComeBackAsAdded();
    void lineBreaksInAddedText_data();
    void lineBreaksInAddedText();
    void clearEmptiesTheMemo();
    void everyAppendShowsNewestLine_data();
    void everyAppendShowsNewestLine();
    void copiedTextHasOneLinePerLine();
    void accessibleTextHasOneLinePerLine();
    void accessibleCaretSelectionAndPlaces();
    void storageCostsAboutTheText();
    void appendLaysOutOnlyWhatItShows_data();
    void appendLaysOutOnlyWhatItShows();
    void keysMoveTheCaretAndSelect_data();
    void keysMoveTheCaretAndSelect();
    void keysOnAnEmptyMemo();
    void keysAndWheelScroll();
    void mouseSelects();
    void longLinesWrapToTheWidth_data();
    void longLinesWrapToTheWidth();
    void linesAreDrawnWhole_data();
    void linesAreDrawnWhole();
    void topRowIsWhole_data();
    void topRowIsWhole();
    void readingMovesByRows_data();
    void readingMovesByRows();
    void dragPastAnEdgeScrollsOn_data();
    void dragPastAnEdgeScrollsOn();
    void selectionDragsOutAsText();
    void heldSelectionOutlastsNewLines_data();
    void heldSelectionOutlastsNewLines();
    void pressLostWithTheFocusHoldsNothing();
    void selectionShowsInTheSelectionColours();
    void caretShowsWithTheFocus();
    void scrollBarOnScreenIsAsDrawn_data();
    void scrollBarOnScreenIsAsDrawn();
    void scrollBarRestsOnceThumbIsSmallest();
};

void TestMemo::linesComeBackAsAdded_data()
{
    QTest::addColumn<int>("count");
    for (int count : {0, 1, 2, P - 1, P, P + 1, 2 * P, 2 * P + 1, 3 * P + 5, 1000})
        QTest::addRow("%d lines", count) << count;
}

void TestMemo::linesComeBackAsAdded()
{
    QFETCH(int, count);
    QStringList added;
    for (int i = 0; i < count; ++i) {
        added << sampleLine(i);
        memo->Lines()->Add(added.last());
    }
    QCOMPARE(memo->Lines()->Count(), count);
    QCOMPARE(allLines(memo), added);
    QCOMPARE(memo->Lines()->Strings(-1), QString());
    QCOMPARE(memo->Lines()->Strings(count), QString());
    QCOMPARE(memo->Lines()->Text(), withCrLf(added));
    QCOMPARE(memo->toPlainText(), added.join(u'\n'));
}

void TestMemo::lineBreaksInAddedText_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("a"), {"a"}},
        {"empty", QString(), {""}},
        {"CR LF", QStringLiteral("a\r\nb"), {"a", "b"}},
        {"LF", QStringLiteral("a\nb"), {"a", "b"}},
        {"CR", QStringLiteral("a\rb"), {"a", "b"}},
        {"trailing CR LF", QStringLiteral("a\r\n"), {"a", ""}},
        {"only CR LF", QStringLiteral("\r\n"), {"", ""}},
        {"two CR LF", QStringLiteral("x\r\n\r\ny"), {"x", "", "y"}},
        {"line separator", QStringLiteral("a") + QChar(QChar::LineSeparator) + "b", {"a", "b"}},
        {"paragraph separator",
         QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + "b",
         {"a", "b"}},
    };
    for (int before : {0, 3, P - 1}) {
        for (const Case& c : cases)
            QTest::addRow("%s after %d lines", c.name, before) << before << c.text << c.lines;
    }
}

void TestMemo::lineBreaksInAddedText()
{
    QFETCH(int, before);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList expected;
    for (int i = 0; i < before; ++i) {
        expected << sampleLine(i);
        memo->Lines()->Add(expected.last());
    }
    memo->Lines()->Add(text);
    memo->Lines()->Add(QStringLiteral("after"));
    expected << lines << QStringLiteral("after");
    QCOMPARE(allLines(memo), expected);
    QCOMPARE(memo->Lines()->Text(), withCrLf(expected));
}

void TestMemo::clearEmptiesTheMemo()
{
    for (int i = 0; i < 3 * P + 7; ++i)
        memo->Lines()->Add(sampleLine(i));
    memo->Lines()->Clear();
    QCOMPARE(memo->Lines()->Count(), 0);
    QCOMPARE(memo->Lines()->Text(), QString());
    QCOMPARE(memo->toPlainText(), QString());

    QStringList added;
    for (int i = 0; i < 2 * P + 3; ++i) {
        added << QStringLiteral("again %1").arg(i);
        memo->Lines()->Add(added.last());
    }
    QCOMPARE(allLines(memo), added);
}

void TestMemo::everyAppendShowsNewestLine_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("userScrollsAway");
    QTest::addColumn<int>("height");
    // Heights that leave different remainders of a line at the bottom.
    for (int height : {137, 130, 133, 141, 100}) {
        QTest::addRow("a few lines, %d px high", height) << 5 << false << height;
        QTest::addRow("across several paragraphs, %d px high", height)
            << 4 * P + 3 << false << height;
        QTest::addRow("across several paragraphs, user scrolls up between, %d px high", height)
            << 4 * P + 3 << true << height;
    }
}

void TestMemo::everyAppendShowsNewestLine()
{
    QFETCH(int, lines);
    QFETCH(bool, userScrollsAway);
    QFETCH(int, height);
    memo->SetBounds(144, 120, 185, height);
    for (int i = 0; i < lines; ++i) {
        if (userScrollsAway && i > 0) {
            memo->Native()->verticalScrollBar()->setValue(0);
            memo->SetCaretPosition(0);
        }
        memo->Lines()->Add(sampleLine(i));
        QString why;
        QVERIFY2(showsNewestLine(&why),
                 qPrintable(QStringLiteral("after line %1: %2").arg(i).arg(why)));
        // Also once the view has been painted.
        if (i % 8 == 7) {
            QCoreApplication::processEvents();
            QVERIFY2(showsNewestLine(&why),
                     qPrintable(QStringLiteral("painted after line %1: %2").arg(i).arg(why)));
        }
    }
    if (lines > 20)
        QVERIFY(memo->Native()->verticalScrollBar()->maximum() > 0);
}

void TestMemo::copiedTextHasOneLinePerLine()
{
    QStringList added;
    for (int i = 0; i < 2 * P + 5; ++i) {
        added << sampleLine(i);
        memo->Lines()->Add(added.last());
    }
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTest::keySequence(memo->Widget(), QKeySequence::SelectAll);
    QTest::keySequence(memo->Widget(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), added.join(u'\n'));
}

// What a screen reader reads of the memo: the lines, one per line.
void TestMemo::accessibleTextHasOneLinePerLine()
{
    QStringList added;
    for (int i = 0; i < 2 * P + 5; ++i) {
        added << sampleLine(i);
        memo->Lines()->Add(added.last());
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo->Widget());
    QVERIFY(accessible);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    const QString joined = added.join(u'\n');
    QCOMPARE(text->characterCount(), joined.size());
    QCOMPARE(text->text(0, text->characterCount()), joined);
    QCOMPARE(accessible->text(QAccessible::Value), joined);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    // A line read at an offset inside it.
    const int offset = int(added.mid(0, P + 1).join(u'\n').size()) + 1;
    int start = -1, end = -1;
    const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(line.trimmed(), added.at(P + 1).trimmed());
}

// A screen reader moves the caret, selects, and finds characters on the screen through the
// same offsets it reads the text by.
void TestMemo::accessibleCaretSelectionAndPlaces()
{
    QStringList added;
    for (int i = 0; i < P + 9; ++i) {
        added << QStringLiteral("%1:00:00").arg(10 + i % 10);
        memo->Lines()->Add(added.last());
    }
    memo->SetCaretPosition(0);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo->Widget());
    QVERIFY(accessible);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);

    text->setCursorPosition(12);
    QCOMPARE(memo->CaretPosition(), 12);
    QCOMPARE(text->cursorPosition(), 12);
    text->setSelection(0, 9, 17);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 9);
    QCOMPARE(end, 17);
    QCOMPARE(memo->SelectedText(), added.at(1));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // A character on screen, the last line's first, is found at its own place.
    memo->Lines()->Add(QStringLiteral("23:59:59"));
    QCoreApplication::processEvents();
    const int offset = text->characterCount() - 8;
    const QRect place = text->characterRect(offset);
    QVERIFY(place.width() > 0 && place.height() > 0);
    QVERIFY(QRect(memo->Native()->viewport()->mapToGlobal(QPoint(0, 0)),
                  memo->Native()->viewport()->size())
                .contains(place.center()));
    // Nearer its left edge than its right, a point reads as the place before it.
    QCOMPARE(text->offsetAtPoint(QPoint(place.left() + place.width() / 4, place.center().y())),
             offset);
    QCOMPARE(text->offsetAtPoint(memo->Native()->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

    // Scrolling to the first line brings it into view and leaves the caret alone.
    const qint64 caret = memo->CaretPosition();
    text->scrollToSubstring(0, 8);
    QCOMPARE(memo->Native()->verticalScrollBar()->value(), 0);
    QCOMPARE(memo->CaretPosition(), caret);
}

// A log line costs about its text: a time of day is eight bytes of UTF-8 and a byte for its
// length, and the index and the unfilled end of the last chunk add a fraction of a byte.
void TestMemo::storageCostsAboutTheText()
{
    const qint64 empty = memo->StorageBytes();
    const int lines = 100000;
    for (int i = 0; i < lines; ++i)
        memo->Lines()->Add(QStringLiteral("%1:%2:%3")
                               .arg(10 + i / 3600 % 14)
                               .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0')));
    const double perLine = double(memo->StorageBytes() - empty) / lines;
    QVERIFY2(perLine <= 10.0, qPrintable(QStringLiteral("%1 bytes a line").arg(perLine)));
    QCOMPARE(memo->Lines()->Strings(0), QStringLiteral("10:00:00"));
    QCOMPARE(memo->Lines()->Strings(lines - 1), QStringLiteral("23:46:39"));
    QCOMPARE(memo->CharacterCount(), qint64(lines) * 9 - 1);
}

void TestMemo::appendLaysOutOnlyWhatItShows_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("1000 lines") << 1000;
    QTest::newRow("20000 lines") << 20000;
}

// Only the lines in view hold a layout, however many lines the memo holds: after an append at
// the end, and after scrolling to the top, away from the caret's line at the end.
void TestMemo::appendLaysOutOnlyWhatItShows()
{
    QFETCH(int, lines);
    for (int i = 0; i < lines; ++i)
        memo->Lines()->Add(sampleLine(i));
    QCoreApplication::processEvents();
    memo->Lines()->Add(QStringLiteral("newest"));
    memo->Native()->viewport()->repaint();
    // Rows as high as a line of text; a line cut at the top and one at the bottom.
    const int rows =
        memo->Native()->viewport()->height() / memo->Native()->fontMetrics().height() + 2;
    QVERIFY2(memo->LaidOutLines() <= rows,
             qPrintable(QStringLiteral("%1 lines laid out").arg(memo->LaidOutLines())));
    memo->Native()->verticalScrollBar()->setValue(0);
    memo->Native()->viewport()->repaint();
    QVERIFY2(memo->LaidOutLines() <= rows,
             qPrintable(QStringLiteral("%1 lines laid out").arg(memo->LaidOutLines())));
    QCOMPARE(memo->Lines()->Strings(lines), QStringLiteral("newest"));
}

void TestMemo::keysMoveTheCaretAndSelect_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    // The lines "alpha beta", "" and "alpha delta epsilon": offsets 0-10, 11, 12-31.
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << none << 1 << 1 << 1;
    QTest::newRow("Right across a break") << 10 << int(Qt::Key_Right) << none << 1 << 11 << 11;
    QTest::newRow("Left across a break") << 12 << int(Qt::Key_Left) << none << 1 << 11 << 11;
    QTest::newRow("Left at the start") << 0 << int(Qt::Key_Left) << none << 1 << 0 << 0;
    QTest::newRow("Shift+Right twice") << 0 << int(Qt::Key_Right) << shift << 2 << 0 << 2;
    QTest::newRow("Shift+Left across a break") << 13 << int(Qt::Key_Left) << shift << 3 << 13 << 10;
    QTest::newRow("Ctrl+Right") << 0 << int(Qt::Key_Right) << ctrl << 1 << 6 << 6;
    QTest::newRow("Ctrl+Left") << 9 << int(Qt::Key_Left) << ctrl << 1 << 6 << 6;
    QTest::newRow("Down keeps the column") << 2 << int(Qt::Key_Down) << none << 2 << 14 << 14;
    QTest::newRow("Up keeps the column") << 14 << int(Qt::Key_Up) << none << 2 << 2 << 2;
    QTest::newRow("Up on the first line") << 3 << int(Qt::Key_Up) << none << 1 << 0 << 0;
    QTest::newRow("Down on the last line") << 14 << int(Qt::Key_Down) << none << 1 << 31 << 31;
    QTest::newRow("Shift+Down") << 3 << int(Qt::Key_Down) << shift << 1 << 3 << 11;
    QTest::newRow("Home") << 15 << int(Qt::Key_Home) << none << 1 << 12 << 12;
    QTest::newRow("End") << 0 << int(Qt::Key_End) << none << 1 << 10 << 10;
    QTest::newRow("Shift+End") << 12 << int(Qt::Key_End) << shift << 1 << 12 << 31;
    QTest::newRow("Shift+Home") << 16 << int(Qt::Key_Home) << shift << 1 << 16 << 12;
    QTest::newRow("Ctrl+Home") << 20 << int(Qt::Key_Home) << ctrl << 1 << 0 << 0;
    QTest::newRow("Ctrl+End") << 0 << int(Qt::Key_End) << ctrl << 1 << 31 << 31;
    QTest::newRow("Ctrl+Shift+End") << 4 << int(Qt::Key_End) << (ctrl | shift) << 1 << 4 << 31;
    QTest::newRow("Ctrl+A") << 4 << int(Qt::Key_A) << ctrl << 1 << 0 << 31;
    QTest::newRow("a letter") << 4 << int(Qt::Key_X) << none << 1 << 4 << 4;
    QTest::newRow("Delete") << 4 << int(Qt::Key_Delete) << none << 1 << 4 << 4;
}

void TestMemo::keysMoveTheCaretAndSelect()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, times);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    memo->SetBounds(144, 120, 300, 137);
    const QStringList lines{"alpha beta", "", "alpha delta epsilon"};
    for (const QString& line : lines)
        memo->Lines()->Add(line);
    memo->Native()->setFocus(Qt::OtherFocusReason);
    memo->SetCaretPosition(from);
    for (int i = 0; i < times; ++i)
        QTest::keyClick(memo->Widget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(memo->AnchorPosition(), anchor);
    QCOMPARE(memo->CaretPosition(), caret);
    const QString text = lines.join(u'\n');
    QCOMPARE(memo->SelectedText(), text.mid(qMin(anchor, caret), qAbs(caret - anchor)));
    QCOMPARE(memo->Lines()->Text(), withCrLf(lines));
}

// Keys on an empty memo change nothing, and the line added after them reads and moves as any.
void TestMemo::keysOnAnEmptyMemo()
{
    memo->Native()->setFocus(Qt::OtherFocusReason);
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left,
                              Qt::Key_Right, Qt::Key_PageDown, Qt::Key_PageUp}) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier)})
            QTest::keyClick(memo->Widget(), key, modifiers);
    }
    QTest::keySequence(memo->Widget(), QKeySequence::SelectAll);
    QCOMPARE(memo->CaretPosition(), 0);
    QCOMPARE(memo->HasSelection(), false);
    memo->Lines()->Add(QStringLiteral("12:00:00"));
    QTest::keyClick(memo->Widget(), Qt::Key_Home);
    QCOMPARE(memo->CaretPosition(), 0);
    QTest::keyClick(memo->Widget(), Qt::Key_End);
    QCOMPARE(memo->CaretPosition(), 8);
    QVERIFY(memo->CaretRect().left() > memo->Native()->fontMetrics().horizontalAdvance(u'1'));
}

// Keys and the wheel scroll the view; the caret's line stays in view when keys move it.
void TestMemo::keysAndWheelScroll()
{
    for (int i = 0; i < 200; ++i)
        memo->Lines()->Add(QStringLiteral("line %1").arg(i));
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    memo->Native()->setFocus(Qt::OtherFocusReason);
    const auto caretInView = [&] {
        return memo->Native()->viewport()->rect().contains(memo->CaretRect());
    };

    QTest::keyClick(memo->Widget(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QVERIFY(caretInView());
    QTest::keyClick(memo->Widget(), Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QVERIFY(caretInView());
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(memo->Widget(), Qt::Key_Down);
    QVERIFY(bar->value() > bar->pageStep());
    QVERIFY(caretInView());
    QTest::keyClick(memo->Widget(), Qt::Key_PageUp);
    QVERIFY(caretInView());
    QTest::keyClick(memo->Widget(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(caretInView());
    QCOMPARE(memo->CaretPosition(), memo->CharacterCount());

    const int bottom = bar->value();
    const QPoint inside = memo->Native()->viewport()->rect().center();
    QWheelEvent wheel(inside, memo->Native()->viewport()->mapToGlobal(inside), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->Native()->viewport(), &wheel);
    QVERIFY(bar->value() < bottom);
    // Scrolling moves the view, not the caret.
    QCOMPARE(memo->CaretPosition(), memo->CharacterCount());
}

// Pressing, dragging, double and triple clicks and Shift+click select as in any text field.
void TestMemo::mouseSelects()
{
    memo->SetBounds(144, 120, 300, 137);
    memo->Lines()->Add(QStringLiteral("alpha beta"));
    memo->Lines()->Add(QStringLiteral("gamma delta"));
    QWidget* view = memo->Native()->viewport();
    // The point just right of each place's left edge, found before anything is selected.
    QList<QPoint> places;
    for (int position = 0; position <= memo->CharacterCount(); ++position) {
        memo->SetCaretPosition(position);
        places << memo->CaretRect().center() + QPoint(1, 0);
    }
    const auto at = [&](int position) { return places.at(position); };

    // A move with the button held, as the window system delivers it to the widget pressed.
    const auto drag = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    };
    memo->Native()->clearFocus();
    QTest::mousePress(view, Qt::LeftButton, {}, at(2));
    QVERIFY(memo->Native()->hasFocus());
    QCOMPARE(memo->CaretPosition(), 2);
    drag(at(8));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(8));
    QCOMPARE(memo->SelectedText(), QStringLiteral("pha be"));

    QTest::mouseClick(view, Qt::LeftButton, {}, at(1));
    QCOMPARE(memo->HasSelection(), false);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(4));
    QCOMPARE(memo->SelectedText(), QStringLiteral("lph"));

    // Far enough apart in time not to be taken for a triple click.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(19));
    QCOMPARE(memo->SelectedText(), QStringLiteral("delta"));
    QTest::mouseClick(view, Qt::LeftButton, {}, at(19));
    QCOMPARE(memo->SelectedText(), QStringLiteral("gamma delta"));
    // A triple click takes the line with its break, where one follows.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(3), 1000);
    QTest::mouseClick(view, Qt::LeftButton, {}, at(3));
    QCOMPARE(memo->SelectedText(), QStringLiteral("alpha beta\n"));

    // A double click held and dragged extends the selection by whole words.
    QTest::mousePress(view, Qt::LeftButton, {}, at(19), 1000);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at(19), view->mapToGlobal(at(19)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &twice);
    drag(at(2));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(2));
    QCOMPARE(memo->SelectedText(), QStringLiteral("alpha beta\ngamma delta"));

    // A click on the selection clears it, and a drag from there, inside one line to the next,
    // takes the break between them.
    QTest::mouseClick(view, Qt::LeftButton, {}, at(6), 1000);
    QCOMPARE(memo->HasSelection(), false);
    QCOMPARE(memo->CaretPosition(), 6);
    QTest::mousePress(view, Qt::LeftButton, {}, at(6), 1000);
    drag(at(13));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(13));
    QCOMPARE(memo->SelectedText(), QStringLiteral("beta\nga"));
    QTest::keySequence(memo->Widget(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta\nga"));
}

void TestMemo::longLinesWrapToTheWidth_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("atSpaces");
    QTest::newRow("words") << QStringLiteral(
                                  "a line long enough to be wrapped in the memo, twice over")
                           << true;
    // A time whose designator is one long word, as some locales' are.
    QTest::newRow("a word wider than the memo")
        << QStringLiteral("9:05:07 ") + QString(50, u'm') + QStringLiteral(" end") << false;
}

// A line wider than the memo is wrapped to the memo's width, at a word where it can be and
// inside a word wider than the memo, with no sideways scrolling: every character is in view.
void TestMemo::longLinesWrapToTheWidth()
{
    QFETCH(QString, line);
    QFETCH(bool, atSpaces);
    memo->Lines()->Add(line);
    memo->SetCaretPosition(0);
    const QRect first = memo->CaretRect();
    memo->SetCaretPosition(line.size());
    const QRect last = memo->CaretRect();
    QVERIFY2(last.top() >= first.bottom(),
             qPrintable(QStringLiteral("rows at %1 and %2").arg(first.top()).arg(last.top())));
    QVERIFY(!memo->Native()->horizontalScrollBar()->isVisible());
    const int width = memo->Native()->viewport()->width();
    for (int i = 0; i < line.size(); ++i) {
        const QRect box = memo->CharacterRect(i);
        QVERIFY2(box.left() >= 0 && box.right() < width,
                 qPrintable(QStringLiteral("character %1 '%2' at %3..%4 of %5")
                                .arg(i)
                                .arg(line.at(i))
                                .arg(box.left())
                                .arg(box.right())
                                .arg(width)));
    }
    // The rows after the first begin with whole words, or go on with a word that did not fit.
    QList<qint64> rowStarts;
    for (int y = first.bottom() + 2; y < last.bottom(); y += first.height())
        rowStarts << memo->PositionAt(QPoint(0, y));
    QVERIFY(!rowStarts.isEmpty() && rowStarts.first() > 0);
    const bool insideAWord = std::any_of(rowStarts.begin(), rowStarts.end(),
                                         [&](qint64 s) { return line.at(s - 1).isLetter(); });
    QCOMPARE(insideAWord, !atSpaces);
}

namespace {

// Lines wrapped to several rows in a memo 185 pixels wide.
QString wrappedLine(int i)
{
    return QStringLiteral("line %1 long enough to be wrapped in the memo twice over").arg(i);
}

} // namespace

void TestMemo::linesAreDrawnWhole_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<QString>("between");
    // Heights leaving different parts of a row at the bottom, and sizes whose rows are not a
    // whole number of pixels high.
    for (const int height : {137, 130, 141}) {
        for (const qreal points : {8.0, 9.0, 10.5}) {
            for (const bool wrapped : {false, true})
                QTest::addRow("%d px, %g pt%s", height, points, wrapped ? ", wrapped" : "")
                    << height << points << wrapped << QStringLiteral("nothing");
        }
    }
    QTest::newRow("the user scrolls up between lines")
        << 137 << 9.0 << false << QStringLiteral("the user scrolls up");
    QTest::newRow("the user selects between lines")
        << 137 << 9.0 << true << QStringLiteral("the user selects");
}

// After every new line, while the memo fills and once it is full, what the screen shows of it
// is what painting it afresh gives: the picture moved by the new line and what is painted
// below it meet, and no row is left cut. The caret is shown throughout.
void TestMemo::linesAreDrawnWhole()
{
    QFETCH(int, height);
    QFETCH(qreal, points);
    QFETCH(bool, wrapped);
    QFETCH(QString, between);
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    const auto restore = qScopeGuard([=] { hints->setCursorFlashTime(flash); });
    hints->setCursorFlashTime(0);
    window->resize(400, 340);
    memo->SetBounds(144, 20, 185, height);
    QFont font = memo->Native()->font();
    font.setPointSizeF(points);
    memo->Native()->setFont(font);
    window->activateWindow();
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(memo->Native()->hasFocus());
    QWidget* view = memo->Native()->viewport();
    // What the window shows is its backing store's picture, in device pixels: the offscreen
    // platform's screen grab is cut short at other scale factors. At those the store paints
    // through a picture of its own, made anew for every paint, so it is looked up each time.
    const auto onScreen = [&] {
        const auto* store = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
        if (!store)
            return QImage();
        const qreal ratio = window->devicePixelRatio();
        const QRect area(view->mapTo(window.get(), QPoint(0, 0)) * ratio, view->size() * ratio);
        return store->copy(area).convertToFormat(QImage::Format_RGB32);
    };
    // The window painted afresh, the memo where it stands, so that at a fractional scale its
    // text falls on the same fractions of a pixel as in the window's own paint.
    const auto drawn = [&] {
        const qreal ratio = window->devicePixelRatio();
        const QRect area(view->mapTo(window.get(), QPoint(0, 0)) * ratio, view->size() * ratio);
        return window->grab().toImage().copy(area).convertToFormat(QImage::Format_RGB32);
    };
    QCoreApplication::processEvents();
    for (int i = 0; i < 3 * P; ++i) {
        if (i % 7 == 6 && between == QLatin1String("the user scrolls up")) {
            QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view, &wheel);
        } else if (i % 7 == 6 && between == QLatin1String("the user selects")) {
            QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(20, 8));
        }
        memo->Lines()->Add(wrapped ? wrappedLine(i) : sampleLine(i));
        QCoreApplication::processEvents();
        const QImage shown = onScreen();
        const QImage fresh = drawn();
        if (shown != fresh) {
            shown.save(QStringLiteral("memo-shown.png"));
            fresh.save(QStringLiteral("memo-fresh.png"));
        }
        QVERIFY2(shown == fresh,
                 qPrintable(QStringLiteral("after line %1 (top row %2 of %3); the pictures are "
                                           "memo-shown.png and memo-fresh.png")
                                .arg(i + 1)
                                .arg(memo->Native()->verticalScrollBar()->value())
                                .arg(memo->Native()->verticalScrollBar()->maximum())));
    }
}

void TestMemo::topRowIsWhole_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("wrapped");
    for (const int height : {137, 130, 133, 141, 100}) {
        QTest::addRow("%d px", height) << height << false;
        QTest::addRow("%d px, wrapped", height) << height << true;
    }
}

// The top row in view is whole, with the newest line at the bottom after each new line and
// after the user scrolls; the newest row is whole too.
void TestMemo::topRowIsWhole()
{
    QFETCH(int, height);
    QFETCH(bool, wrapped);
    memo->SetBounds(144, 120, 185, height);
    QWidget* view = memo->Native()->viewport();
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    const auto topRow = [&] { return memo->CharacterRect(memo->PositionAt(QPoint(5, 0))); };
    for (int i = 0; i < 2 * P; ++i) {
        memo->Lines()->Add(wrapped ? wrappedLine(i) : sampleLine(i));
        const QRect top = topRow();
        QVERIFY2(top.top() >= 0,
                 qPrintable(
                     QStringLiteral("after line %1, the top row at %2").arg(i + 1).arg(top.top())));
        const QRect caret = memo->CaretRect();
        QVERIFY2(caret.bottom() < view->height(),
                 qPrintable(QStringLiteral("after line %1, the newest row ends at %2 of %3")
                                .arg(i + 1)
                                .arg(caret.bottom())
                                .arg(view->height())));
    }
    QVERIFY(bar->maximum() > 0);
    for (const int value : {1, bar->maximum() / 2, bar->maximum() - 1}) {
        bar->setValue(value);
        QCOMPARE(topRow().top(), 0);
    }
}

void TestMemo::readingMovesByRows_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<QString>("action");
    // Rows the view moves down: in pages (the rows in view less one), wheel notches (the
    // desktop's lines a notch) or single rows; up where negative.
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("rows");
    for (const bool wrapped : {false, true}) {
        const char* lines = wrapped ? "wrapped lines" : "one-row lines";
        QTest::addRow("PgDn, %s", lines) << wrapped << QStringLiteral("PgDn") << 1 << 0 << 0;
        QTest::addRow("PgUp, %s", lines) << wrapped << QStringLiteral("PgUp") << -1 << 0 << 0;
        QTest::addRow("wheel down, %s", lines)
            << wrapped << QStringLiteral("wheel down") << 0 << 1 << 0;
        QTest::addRow("wheel up, %s", lines)
            << wrapped << QStringLiteral("wheel up") << 0 << -1 << 0;
        QTest::addRow("scroll bar's down arrow, %s", lines)
            << wrapped << QStringLiteral("down arrow") << 0 << 0 << 1;
        QTest::addRow("scroll bar's up arrow, %s", lines)
            << wrapped << QStringLiteral("up arrow") << 0 << 0 << -1;
        QTest::addRow("groove below the thumb, %s", lines)
            << wrapped << QStringLiteral("groove below") << 1 << 0 << 0;
        // From the end, where the newest line stands at the bottom.
        QTest::addRow("PgUp from the end, %s", lines)
            << wrapped << QStringLiteral("PgUp from the end") << -1 << 0 << 0;
        QTest::addRow("scroll bar's up arrow from the end, %s", lines)
            << wrapped << QStringLiteral("up arrow from the end") << 0 << 0 << -1;
    }
}

// The reading keys, the wheel and the scroll bar move the view by rows, as Qt's text views do:
// the row that was so many rows down is at the top afterwards, whole. Page keys move the caret
// with the view.
void TestMemo::readingMovesByRows()
{
    QFETCH(bool, wrapped);
    QFETCH(QString, action);
    QFETCH(int, pages);
    QFETCH(int, notches);
    QFETCH(int, rows);
    for (int i = 0; i < 200; ++i)
        memo->Lines()->Add(wrapped ? wrappedLine(i) : QStringLiteral("line %1").arg(i));
    QWidget* view = memo->Native()->viewport();
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    const bool fromEnd = action.endsWith(QLatin1String(" from the end"));
    if (fromEnd)
        action.chop(int(qstrlen(" from the end")));
    else
        bar->setValue(bar->maximum() / 2);
    // The caret on the top row, where a click puts it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 5));
    QVERIFY(memo->Native()->hasFocus());
    const int pitch = memo->CaretRect().height();
    QVERIFY(pitch > 0);
    QCOMPARE(memo->CaretRect().top(), 0);
    const int fit = view->height() / pitch;
    const int moved = pages * (fit - 1) + notches * QApplication::wheelScrollLines() + rows;
    QVERIFY(std::abs(moved) < fit);
    // The text at the start of each row in view.
    const auto rowStarts = [&] {
        QList<qint64> starts;
        for (int row = 0; row < fit; ++row)
            starts << memo->PositionAt(QPoint(0, row * pitch + pitch / 2));
        return starts;
    };
    const QList<qint64> before = rowStarts();
    const qint64 caretBefore = memo->CaretPosition();

    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const auto centreOf = [&](QStyle::SubControl part) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
    };
    const auto wheel = [&](int delta) {
        const QPoint inside = view->rect().center();
        QWheelEvent event(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    if (action == QLatin1String("PgDn"))
        QTest::keyClick(memo->Widget(), Qt::Key_PageDown);
    else if (action == QLatin1String("PgUp"))
        QTest::keyClick(memo->Widget(), Qt::Key_PageUp);
    else if (action == QLatin1String("wheel down"))
        wheel(-120);
    else if (action == QLatin1String("wheel up"))
        wheel(120);
    else if (action == QLatin1String("down arrow"))
        QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarAddLine));
    else if (action == QLatin1String("up arrow"))
        QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarSubLine));
    else if (action == QLatin1String("groove below"))
        QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarAddPage));

    const QList<qint64> after = rowStarts();
    if (moved > 0)
        QCOMPARE(after.at(0), before.at(moved));
    else
        QCOMPARE(after.at(-moved), before.at(0));
    QCOMPARE(memo->CharacterRect(after.at(0)).top(), 0);
    // Keys carry the caret along, to the row now where it stood; the rest leave it.
    if (action.startsWith(QLatin1String("Pg")))
        QCOMPARE(memo->CaretRect().top(), 0);
    else
        QCOMPARE(memo->CaretPosition(), caretBefore);
}

void TestMemo::dragPastAnEdgeScrollsOn_data()
{
    QTest::addColumn<bool>("down");
    QTest::newRow("past the bottom") << true;
    QTest::newRow("past the top") << false;
}

// A selecting drag held still past the top or the bottom keeps scrolling towards the pointer
// and extends the selection with it, until the button is released.
void TestMemo::dragPastAnEdgeScrollsOn()
{
    QFETCH(bool, down);
    for (int i = 0; i < 200; ++i)
        memo->Lines()->Add(QStringLiteral("line %1").arg(i));
    QWidget* view = memo->Native()->viewport();
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int start = bar->value();
    const QPoint pressed(20, view->height() / 2);
    QTest::mousePress(view, Qt::LeftButton, {}, pressed);
    const qint64 anchor = memo->CaretPosition();
    const QPoint held(20, down ? view->height() + 10 : -10);
    QMouseEvent move(QEvent::MouseMove, held, view->mapToGlobal(held), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // No further motion: the pointer is held still.
    const int far = down ? start + 10 : start - 10;
    QTRY_VERIFY2(
        down ? bar->value() >= far : bar->value() <= far,
        qPrintable(
            QStringLiteral("the view stands at row %1, from %2").arg(bar->value()).arg(start)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, held);
    QCOMPARE(memo->AnchorPosition(), anchor);
    // The selection reaches the row at the edge the pointer is past.
    const QRect caret = memo->CaretRect();
    QVERIFY(!caret.isNull());
    if (down)
        QVERIFY(caret.bottom() >= view->height() - 2 * caret.height());
    else
        QCOMPARE(caret.top(), 0);
    QVERIFY(memo->SelectedText().count(u'\n') >= 10);
}

// Selected text pressed and dragged leaves the memo as text for wherever it is dropped; a press
// on it that does not move clears the selection.
void TestMemo::selectionDragsOutAsText()
{
    memo->SetBounds(144, 120, 300, 137);
    memo->Lines()->Add(QStringLiteral("alpha beta"));
    memo->Lines()->Add(QStringLiteral("gamma delta"));
    QWidget* view = memo->Native()->viewport();
    memo->Native()->setFocus(Qt::OtherFocusReason);
    memo->SetCaretPosition(6);
    memo->SetCaretPosition(16, true);
    const QString selected = memo->SelectedText();
    QCOMPARE(selected, QStringLiteral("beta\ngamma"));
    const QPoint on = memo->CaretRect().center() - QPoint(6, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, on);
    const QPoint away = on + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent move(QEvent::MouseMove, away, view->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    // The drag has ended (nothing here takes a drop) and waits to be deleted.
    const QDrag* drag = view->findChild<QDrag*>();
    QVERIFY(drag);
    QVERIFY(drag->mimeData());
    QCOMPARE(drag->mimeData()->text(), selected);
    QCOMPARE(memo->SelectedText(), selected);
    QTest::mouseRelease(view, Qt::LeftButton, {}, away);
    QCOMPARE(memo->SelectedText(), selected);

    QTest::mouseClick(view, Qt::LeftButton, {}, on, 1000);
    QCOMPARE(memo->HasSelection(), false);
}

void TestMemo::heldSelectionOutlastsNewLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("byWords");
    QTest::newRow("a few lines") << 3 << false << false;
    QTest::newRow("a long log, scrolled up") << 200 << true << false;
    QTest::newRow("a long log, at its end") << 200 << false << false;
    QTest::newRow("whole words, a double click held") << 200 << true << true;
}

// While the button that selects is held, the clock's new lines are added below and the
// selection and the view stay as the user is making them; once released, the selection is
// copied whole, and the next line, as ever, moves the caret to the end and so replaces it.
void TestMemo::heldSelectionOutlastsNewLines()
{
    QFETCH(int, lines);
    QFETCH(bool, scrolledUp);
    QFETCH(bool, byWords);
    for (int i = 0; i < lines; ++i)
        memo->Lines()->Add(QStringLiteral("line %1").arg(i));
    QWidget* view = memo->Native()->viewport();
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    if (scrolledUp)
        bar->setValue(bar->maximum() / 2);
    // The two lines on the top rows in view, from the start of the first to the end of the
    // second, where the pointer goes past the text.
    const qint64 first = memo->LineAt(memo->PositionAt(QPoint(5, 2)));
    const QString expected =
        memo->Lines()->Strings(int(first)) + u'\n' + memo->Lines()->Strings(int(first + 1));
    const QRect top = memo->CharacterRect(memo->LineStart(first));
    const QRect next = memo->CharacterRect(memo->LineStart(first + 1));
    QVERIFY(!top.isNull() && !next.isNull());
    const QPoint from(0, top.center().y());
    const QPoint to(view->width() - 1, next.center().y());
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    if (byWords) {
        QMouseEvent twice(QEvent::MouseButtonDblClick, from, view->mapToGlobal(from),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &twice);
    }
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QCOMPARE(memo->SelectedText(), expected);
    const qint64 anchor = memo->AnchorPosition();
    const qint64 caret = memo->CaretPosition();
    const int value = bar->value();

    // The clock's lines, held still over two ticks.
    for (int tick = 0; tick < 2; ++tick) {
        memo->Lines()->Add(QStringLiteral("12:00:0%1").arg(tick));
        QCoreApplication::processEvents();
        QCOMPARE(memo->Lines()->Count(), lines + tick + 1);
        QCOMPARE(memo->SelectedText(), expected);
        QCOMPARE(memo->AnchorPosition(), anchor);
        QCOMPARE(memo->CaretPosition(), caret);
        QCOMPARE(bar->value(), value);
        QCOMPARE(memo->LineAt(memo->PositionAt(QPoint(5, 2))), first);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    QCOMPARE(memo->SelectedText(), expected);
    QTest::keySequence(memo->Widget(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // A selection made and left goes with the next line, which is shown.
    memo->Lines()->Add(QStringLiteral("12:00:02"));
    QString why;
    QVERIFY2(showsNewestLine(&why), qPrintable(why));
}

// A press whose release goes elsewhere, as when a pop-up takes the focus and the pointer with
// it, leaves the log following its newest line again.
void TestMemo::pressLostWithTheFocusHoldsNothing()
{
    for (int i = 0; i < 200; ++i)
        memo->Lines()->Add(QStringLiteral("line %1").arg(i));
    window->activateWindow();
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(memo->Native()->hasFocus());
    QWidget* view = memo->Native()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(memo->CaretPosition() < memo->CharacterCount());
    memo->Native()->clearFocus();
    memo->Lines()->Add(QStringLiteral("12:00:00"));
    QString why;
    QVERIFY2(showsNewestLine(&why), qPrintable(why));
}

namespace {

int pixelsOf(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    }
    return count;
}

} // namespace

// The text is drawn in the palette's text colour on its base; a selection in the platform's
// selection colours.
void TestMemo::selectionShowsInTheSelectionColours()
{
    memo->Lines()->Add(QStringLiteral("12:00:00"));
    memo->Lines()->Add(QStringLiteral("12:00:01"));
    const QPalette& colours = memo->Native()->palette();
    QImage shown = memo->Native()->viewport()->grab().toImage();
    QVERIFY(pixelsOf(shown, colours.color(QPalette::Text)) > 0);
    QCOMPARE(pixelsOf(shown, colours.color(QPalette::Highlight)), 0);
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTest::keySequence(memo->Widget(), QKeySequence::SelectAll);
    shown = memo->Native()->viewport()->grab().toImage();
    QVERIFY(pixelsOf(shown, colours.color(QPalette::Highlight)) > 0);
    QVERIFY(pixelsOf(shown, colours.color(QPalette::HighlightedText)) > 0);
}

// The caret shows while the memo has the focus; once carets come to rest (a blinking time of
// zero) it stays shown, and it goes with the focus.
void TestMemo::caretShowsWithTheFocus()
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    const auto restore = qScopeGuard([=] { hints->setCursorFlashTime(flash); });
    memo->Lines()->Add(QString());
    const QColor base = memo->Native()->palette().color(QPalette::Base);
    const auto drawnBesidesBase = [&] {
        const QImage shown = memo->Native()->viewport()->grab().toImage();
        return shown.width() * shown.height() - pixelsOf(shown, base);
    };
    memo->Native()->clearFocus();
    QCOMPARE(drawnBesidesBase(), 0);
    window->activateWindow();
    memo->Native()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(memo->Native()->hasFocus());
    hints->setCursorFlashTime(0);
    const QRect caret = memo->CaretRect();
    QVERIFY(!caret.isEmpty());
    QCOMPARE(drawnBesidesBase(), caret.width() * caret.height());
    memo->Native()->clearFocus();
    QCOMPARE(drawnBesidesBase(), 0);
}

void TestMemo::scrollBarOnScreenIsAsDrawn_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("between");
    for (const int height : {60, 137, 260}) {
        for (const char* between : {"nothing", "the user scrolls up", "the memo is resized"})
            QTest::addRow("%d px high, %s between lines", height, between)
                << height << QString::fromLatin1(between);
    }
}

// The scroll bar repaints only the part a new line changes. After every line, what the screen
// shows of it is what drawing it afresh gives: the thumb leaves no trace where it was, and the
// arrows and groove follow it to the top and back, and to a new size.
void TestMemo::scrollBarOnScreenIsAsDrawn()
{
    QFETCH(int, height);
    QFETCH(QString, between);
    window->resize(400, 340);
    memo->SetBounds(144, 20, 185, height);
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    const auto onScreen = [&] {
        const QRect area(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        return window->screen()
            ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [&] { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (int i = 0; i < 4 * P; ++i) {
        if (i % 5 == 4 && between != QLatin1String("nothing")) {
            if (between == QLatin1String("the user scrolls up"))
                bar->setValue(0);
            else
                memo->SetBounds(144, 20, 185, i % 10 == 4 ? height + 23 : height);
            QVERIFY2(QTest::qWaitFor([&] { return onScreen() == drawn(); }),
                     qPrintable(QStringLiteral("after %1 lines, then %2").arg(i).arg(between)));
        }
        memo->Lines()->Add(sampleLine(i));
        QVERIFY2(QTest::qWaitFor([&] { return onScreen() == drawn(); }),
                 qPrintable(QStringLiteral("after line %1, thumb at %2 of %3")
                                .arg(i + 1)
                                .arg(bar->value())
                                .arg(bar->maximum())));
    }
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A long log keeps the thumb at its smallest and at the bottom: a new line scrolls the text,
// and the scroll bar, which looks the same, is not repainted at all.
void TestMemo::scrollBarRestsOnceThumbIsSmallest()
{
    for (int i = 0; i < 20 * P; ++i)
        memo->Lines()->Add(sampleLine(i));
    QScrollBar* bar = memo->Native()->verticalScrollBar();
    PaintCounter barPaints(bar);
    PaintCounter textPaints(memo->Native()->viewport());
    QVERIFY(QTest::qWaitFor([&] {
        memo->Native()->viewport()->update();
        return textPaints.paints > 0;
    }));
    for (int i = 0; i < 3; ++i) {
        barPaints.paints = textPaints.paints = 0;
        memo->Lines()->Add(QStringLiteral("newest %1").arg(i));
        QVERIFY(QTest::qWaitFor([&] { return textPaints.paints > 0; }));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(barPaints.paints, 0);
    }
}

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TestMemo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memo.moc"
