// The memo on its own: its lines as they were added, its text, how it follows the newest line,
// that the user cannot change it, and that its storage stays cheap however long it grows.

#include "Application.h"
#include "Memo.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

namespace {

constexpr int P = TMemo::LinesPerParagraph;

// Lines of different kinds: times, empty lines, and lines too long for the memo's width.
QString sampleLine(int i)
{
    switch (i % 7) {
    case 3:
        return QString();
    case 5:
        return QStringLiteral("a line long enough to be wrapped in the memo, number %1").arg(i);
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
        const QScrollBar* bar = memo->verticalScrollBar();
        if (bar->value() != bar->maximum()) {
            *why = QStringLiteral("scrolled to %1 of %2").arg(bar->value()).arg(bar->maximum());
            return false;
        }
        if (!memo->textCursor().atEnd() || memo->textCursor().hasSelection()) {
            *why = QStringLiteral("caret at %1").arg(memo->textCursor().position());
            return false;
        }
        const QRect caret = memo->cursorRect();
        if (!memo->viewport()->rect().contains(caret)) {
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
    void joiningIsNotAnnouncedAsAChange();
    void accessibleCaretSelectionAndPlaces();
    void storageIsPlainTextWithoutHistory();
    void appendLaysOutOnlyWhatItShows_data();
    void appendLaysOutOnlyWhatItShows();
    void linesShareBlocks();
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
            memo->verticalScrollBar()->setValue(0);
            QTextCursor start(memo->document());
            memo->setTextCursor(start);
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
        QVERIFY(memo->verticalScrollBar()->maximum() > 0);
}

void TestMemo::copiedTextHasOneLinePerLine()
{
    QStringList added;
    for (int i = 0; i < 2 * P + 5; ++i) {
        added << sampleLine(i);
        memo->Lines()->Add(added.last());
    }
    memo->setFocus(Qt::OtherFocusReason);
    QTest::keySequence(memo, QKeySequence::SelectAll);
    QTest::keySequence(memo, QKeySequence::Copy);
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
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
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
    QTextCursor reset(memo->document());
    memo->setTextCursor(reset);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);

    text->setCursorPosition(12);
    QCOMPARE(memo->textCursor().position(), 12);
    QCOMPARE(text->cursorPosition(), 12);
    text->setSelection(0, 9, 17);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 9);
    QCOMPARE(end, 17);
    QCOMPARE(memo->textCursor().selectedText(), added.at(1));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // A character on screen, the last line's first, is found at its own place.
    memo->Lines()->Add(QStringLiteral("23:59:59"));
    QCoreApplication::processEvents();
    const int offset = text->characterCount() - 8;
    const QRect place = text->characterRect(offset);
    QVERIFY(place.width() > 0 && place.height() > 0);
    QVERIFY(QRect(memo->viewport()->mapToGlobal(QPoint(0, 0)), memo->viewport()->size())
                .contains(place.center()));
    // Nearer its left edge than its right, a point reads as the place before it.
    QCOMPARE(text->offsetAtPoint(QPoint(place.left() + place.width() / 4, place.center().y())),
             offset);
    QCOMPARE(text->offsetAtPoint(memo->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

    // Scrolling to the first line brings it into view and leaves the caret alone.
    const int caret = memo->textCursor().position();
    text->scrollToSubstring(0, 8);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    QCOMPARE(memo->textCursor().position(), caret);
}

// Joining lines into a paragraph changes nothing anyone can read, so it is not announced:
// every append is one change of the text (which is also what assistive technology hears of),
// the joining one included.
void TestMemo::joiningIsNotAnnouncedAsAChange()
{
    int changes = 0;
    int textChanges = 0;
    QObject::connect(memo->document(), &QTextDocument::contentsChange, memo,
                     [&](int, int, int) { ++changes; });
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] { ++textChanges; });
    for (int i = 0; i < 3 * P + 1; ++i) {
        changes = textChanges = 0;
        memo->Lines()->Add(sampleLine(i));
        QCOMPARE(changes, 1);
        QCOMPARE(textChanges, 1);
    }
}

void TestMemo::storageIsPlainTextWithoutHistory()
{
    QTextDocument* document = memo->document();
    QVERIFY(qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()));
    QVERIFY(!memo->isUndoRedoEnabled());
    QVERIFY(!document->isUndoRedoEnabled());
    for (int i = 0; i < 2 * P; ++i)
        memo->Lines()->Add(sampleLine(i));
    const qsizetype formats = document->allFormats().size();
    for (int i = 2 * P; i < 2000; ++i)
        memo->Lines()->Add(sampleLine(i));
    QCOMPARE(document->availableUndoSteps(), 0);
    QCOMPARE(document->availableRedoSteps(), 0);
    // No formatting is kept per line.
    QCOMPARE(document->allFormats().size(), formats);
}

void TestMemo::appendLaysOutOnlyWhatItShows_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("1000 lines") << 1000;
    QTest::newRow("20000 lines") << 20000;
}

// Every block's layout is thrown away, then one line is appended and the memo repainted: the
// only blocks laid out again are those on screen, however many lines the memo holds.
void TestMemo::appendLaysOutOnlyWhatItShows()
{
    QFETCH(int, lines);
    for (int i = 0; i < lines; ++i)
        memo->Lines()->Add(sampleLine(i % 7 == 5 ? 0 : i));
    QCoreApplication::processEvents();
    QTextDocument* document = memo->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.clearLayout();

    memo->Lines()->Add(QStringLiteral("newest"));
    memo->viewport()->repaint();
    QCoreApplication::processEvents();

    int laidOut = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.layout() && block.layout()->lineCount() > 0)
            ++laidOut;
    }
    int shown = 0;
    for (QTextBlock block = memo->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.next())
        ++shown;
    // Working out the scroll range also looks at the block just above the view.
    QVERIFY2(laidOut <= shown + 2,
             qPrintable(QStringLiteral("%1 blocks laid out, %2 on screen, %3 in all")
                            .arg(laidOut)
                            .arg(shown)
                            .arg(document->blockCount())));
    QCOMPARE(memo->Lines()->Strings(lines), QStringLiteral("newest"));
}

// The per-block cost is shared by many lines: the document has a block for every paragraph's
// worth of lines, plus at most a paragraph's worth of newer lines not yet joined.
void TestMemo::linesShareBlocks()
{
    const int lines = 50 * P + 7;
    for (int i = 0; i < lines; ++i)
        memo->Lines()->Add(sampleLine(i));
    QVERIFY2(memo->document()->blockCount() <= lines / P + P,
             qPrintable(QString::number(memo->document()->blockCount())));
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
    QScrollBar* bar = memo->verticalScrollBar();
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
    QScrollBar* bar = memo->verticalScrollBar();
    PaintCounter barPaints(bar);
    PaintCounter textPaints(memo->viewport());
    QVERIFY(QTest::qWaitFor([&] {
        memo->viewport()->update();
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
