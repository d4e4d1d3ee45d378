#pragma once
// The list box.
//
// TListBox raises OnClick on every selection it reports, without comparing with the previous
// one: a left-button press on an item (the chosen one included, and the second press of a
// double click), a drag with the button held onto another item, and keyboard moves (arrows,
// Page Up, Page Down, Home, End) that move the selection; a move that cannot go further (at
// either end) reports nothing. The list also searches as the user types: characters collect
// into a search text that starts afresh when 500 ms or more have passed since the previous
// key; after each printable key the first item beginning with the search text (ignoring case)
// is chosen and OnClick raised, also when it was chosen already, and the key goes no further;
// with no such item nothing happens. Backspace shortens the search text, and when that leaves
// it empty the first item is chosen and OnClick raised. SetItemIndex moves the highlight
// silently. The focus arriving on the list chooses nothing, and only the left button selects.

#include "Controls.h"

#include <QListWidget>
#include <functional>

class TListBox;

class TListBoxItems : public TStrings {
public:
    explicit TListBoxItems(TListBox* list) : FList(list) {}
    int Count() const override;
    QString Strings(int index) const override;
    void Add(const QString& s) override;
    void Clear() override;

private:
    TListBox* FList;
};

enum TBiDiMode { bdLeftToRight, bdRightToLeft };

class TListBox : public TWidget<QListWidget> {
public:
    explicit TListBox(QWidget* parent);
    TStrings* Items() { return &FItems; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    void SetItemHeight(int height);
    // Right-to-left reading applies only where the user's locale reads right to left.
    void SetBiDiMode(TBiDiMode mode);
    TNotifyEvent OnClick;

    // The clock the type-ahead measures the pause between keys with, in milliseconds. It is
    // the system's monotonic clock unless replaced, which lets the pause be checked exactly.
    using TClock = std::function<qint64()>;
    void SetSearchClock(TClock clock);

protected:
    void keyboardSearch(const QString& search) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    friend class TListBoxItems;
    void Choose(int row);
    // Starts the search text afresh after a pause, and notes the time of this key.
    void SearchKey();
    TListBoxItems FItems{this};
    TClock FClock;
    QString FSearch;
    qint64 FLastKey = 0;
    bool FHasLastKey = false;
    int FItemHeight = 0;
};
