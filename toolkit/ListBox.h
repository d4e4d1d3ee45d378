#pragma once
// The list box.
//
// TListBox raises OnClick on every selection it reports, without comparing with the previous
// one: a mouse press on an item (the chosen one included), a drag onto another item, and
// keyboard moves (arrows, Page Up, Page Down, Home, End). It also searches as the user types:
// characters collect into a search text that starts afresh when 500 ms or more have passed
// since the previous key; after each printable key the first item beginning with the search
// text (ignoring case) is chosen and OnClick raised, also when it was chosen already; with no
// such item nothing happens. Backspace shortens the search text, and when that leaves it empty
// the first item is chosen and OnClick raised. SetItemIndex moves the highlight silently.

#include "Controls.h"

#include <QElapsedTimer>
#include <QListWidget>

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

    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class TListBoxItems;
    void Choose(int row);
    TListBoxItems FItems{this};
    QString FSearch;
    QElapsedTimer FLastKey;
    int FItemHeight = 0;
};

