#include "Memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

int TMemoLines::Count() const
{
    return FMemo->FCount;
}

QString TMemoLines::Strings(int index) const
{
    if (index < 0 || index >= FMemo->FCount)
        return {};
    return FMemo->document()->findBlockByNumber(index).text();
}

void TMemoLines::Add(const QString& s)
{
    QTextDocument* document = FMemo->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (FMemo->FCount > 0)
        cursor.insertBlock();
    cursor.insertText(s);
    FMemo->FCount = document->blockCount();
    FMemo->setTextCursor(cursor);
    FMemo->ensureCursorVisible();
}

void TMemoLines::Clear()
{
    FMemo->clear();
    FMemo->FCount = 0;
}

QString TMemoLines::Text() const
{
    QString text;
    for (QTextBlock block = FMemo->document()->begin(); FMemo->FCount > 0 && block.isValid();
         block = block.next()) {
        text += block.text();
        text += QLatin1String("\r\n");
    }
    return text;
}

TMemo::TMemo(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setTabChangesFocus(true);
    // A log that only grows needs no undo history.
    setUndoRedoEnabled(false);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
}

void TMemo::FrameRecreated()
{
    // A new frame shows the memo from the top until the next line arrives.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(0);
}

