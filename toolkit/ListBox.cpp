#include "ListBox.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// The pause after which typed characters start a new search.
constexpr qint64 searchPauseMs = 500;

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

TListBox::TListBox(QWidget* parent) : TWidget(parent)
{
    FRole = QPalette::Base;
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            RaiseEvent(this, OnClick);
    });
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
    const bool rightToLeft =
        mode == bdRightToLeft && QLocale().textDirection() == Qt::RightToLeft;
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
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

void TListBox::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || !search.at(0).isPrint())
        return;
    if (!FLastKey.isValid() || FLastKey.elapsed() >= searchPauseMs)
        FSearch.clear();
    FLastKey.start();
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
        if (!FLastKey.isValid() || FLastKey.elapsed() >= searchPauseMs)
            FSearch.clear();
        FLastKey.start();
        FSearch.chop(1);
        if (FSearch.isEmpty() && count() > 0)
            Choose(0);
        event->accept();
        return;
    }
    TWidget::keyPressEvent(event);
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; a right click goes up to the window's context menu.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int before = currentRow();
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    QPointer<TListBox> alive(this);
    TWidget::mousePressEvent(event);
    // A press on the item already chosen changes nothing in the view, yet it is a selection
    // all the same.
    if (alive && hit && currentRow() == before && row(hit) == before)
        RaiseEvent(this, OnClick);
}

void TListBox::focusInEvent(QFocusEvent* event)
{
    {
        // The view makes its first row current on focus; that is no selection.
        const QSignalBlocker silent(this);
        TWidget::focusInEvent(event);
        if (ItemIndex() == -1 && selectionModel())
            selectionModel()->clearCurrentIndex();
    }
}

