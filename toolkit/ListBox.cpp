#include "ListBox.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// The pause after which typed characters start a new search.
constexpr qint64 SearchPauseMs = 500;

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// A typed character that searches: printable, and not part of a command chord.
bool IsSearchText(const QKeyEvent* event)
{
    constexpr auto Chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Chord);
}

} // namespace

int TListBoxItems::Count() const
{
    return FList->count();
}

QString TListBoxItems::Strings(int index) const
{
    const QListWidgetItem* item = FList->item(index);
    return item ? item->text() : QString();
}

void TListBoxItems::Add(const QString& s)
{
    const QSignalBlocker silent(FList);
    auto* item = new QListWidgetItem(s, FList);
    if (FList->FItemHeight > 0)
        item->setSizeHint(QSize(0, FList->FItemHeight));
}

void TListBoxItems::Clear()
{
    const QSignalBlocker silent(FList);
    FList->clear();
}

TListBox::TListBox(QWidget* parent) : TWidget(parent), FClock(monotonicMs)
{
    FRole = QPalette::Base;
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
}

int TListBox::ItemIndex() const
{
    const int row = currentRow();
    const QListWidgetItem* current = row >= 0 ? item(row) : nullptr;
    return current && current->isSelected() ? row : -1;
}

void TListBox::SetItemIndex(int index)
{
    if (index < -1 || index >= count() || index == ItemIndex())
        return;
    const QSignalBlocker silent(this);
    if (index == -1) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index);
        scrollToItem(item(index));
    }
}

void TListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(0, height));
}

void TListBox::SetBiDiMode(TBiDiMode mode)
{
    const bool rightToLeft = mode == bdRightToLeft && QLocale().textDirection() == Qt::RightToLeft;
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void TListBox::SetSearchClock(TClock clock)
{
    FClock = clock ? std::move(clock) : TClock(monotonicMs);
    FHasLastKey = false;
}

void TListBox::Choose(int row)
{
    {
        const QSignalBlocker silent(this);
        setCurrentRow(row);
        scrollToItem(item(row));
    }
    RaiseEvent(this, OnClick);
}

void TListBox::SearchKey()
{
    const qint64 now = FClock();
    if (!FHasLastKey || now - FLastKey >= SearchPauseMs)
        FSearch.clear();
    FLastKey = now;
    FHasLastKey = true;
}

void TListBox::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || !search.at(0).isPrint())
        return;
    SearchKey();
    FSearch += search;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text().startsWith(FSearch, Qt::CaseInsensitive)) {
            Choose(row);
            return;
        }
    }
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        SearchKey();
        FSearch.chop(1);
        if (FSearch.isEmpty() && count() > 0)
            Choose(0);
        event->accept();
        return;
    }
    // Every typed character searches, the blank included, rather than selecting.
    if (IsSearchText(event)) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    // In a single column Left and Right move like Up and Down.
    int key = event->key();
    if (key == Qt::Key_Left)
        key = Qt::Key_Up;
    else if (key == Qt::Key_Right)
        key = Qt::Key_Down;
    QKeyEvent moved(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                    ushort(event->count()));
    const int before = ItemIndex();
    QPointer<QWidget> alive(this);
    TWidget::keyPressEvent(&moved);
    event->setAccepted(moved.isAccepted());
    if (alive && ItemIndex() >= 0 && ItemIndex() != before)
        RaiseEvent(this, OnClick);
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; a right click goes up to the window's context menu.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool onItem = itemAt(event->position().toPoint()) != nullptr;
    // A press beside the items chooses nothing and keeps the choice there is.
    if (!onItem) {
        event->accept();
        return;
    }
    QPointer<QWidget> alive(this);
    TWidget::mousePressEvent(event);
    // A press on the item already chosen changes nothing in the view, yet it is a selection
    // all the same.
    if (alive && onItem && ItemIndex() >= 0)
        RaiseEvent(this, OnClick);
}

void TListBox::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging beside the items keeps the choice there is.
    if ((event->buttons() & Qt::LeftButton) && !itemAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    const int before = ItemIndex();
    QPointer<QWidget> alive(this);
    TWidget::mouseMoveEvent(event);
    if (alive && (event->buttons() & Qt::LeftButton) && ItemIndex() >= 0 && ItemIndex() != before)
        RaiseEvent(this, OnClick);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click selects like the first.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    mousePressEvent(&press);
    event->setAccepted(press.isAccepted());
}

void TListBox::focusInEvent(QFocusEvent* event)
{
    // The view makes its first row current on focus; that is no selection.
    const QSignalBlocker silent(this);
    TWidget::focusInEvent(event);
    if (ItemIndex() == -1 && selectionModel())
        selectionModel()->clearCurrentIndex();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const
{
    // The chosen item stays chosen: Ctrl with a click or Space does not unchoose it, and
    // nothing beside the items (where a drag may end) chooses or clears anything.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = TWidget::selectionCommand(index, event);
    if (flags & QItemSelectionModel::Deselect)
        flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}
