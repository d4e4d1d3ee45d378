#pragma once
// The standard text and button controls.
//
// Events:
// - TEdit raises OnChange on every change of its text, by the user or by SetText.
// - TButton and TBitBtn raise OnClick when pressed: mouse click, Space, Enter while focused, or
//   the accelerator of the caption. A TBitBtn of the close kind closes its window instead and
//   raises nothing.
// - TLabel, TMemo and TPanel raise no events.

#include "Controls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <vector>

class TEdit : public TWidget<QLineEdit> {
public:
    explicit TEdit(QWidget* parent);
    QString Text() const { return text(); }
    void SetText(const QString& text);
    TNotifyEvent OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class TButton : public TWidget<QPushButton> {
public:
    explicit TButton(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    TNotifyEvent OnClick;

protected:
    // What a press does; the close kind of TBitBtn closes the window instead.
    virtual void Click();
};

enum TBitBtnKind { bkCustom, bkClose };

class TBitBtn : public TButton {
public:
    explicit TBitBtn(QWidget* parent) : TButton(parent) {}
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind kind);

protected:
    void Click() override;

private:
    TBitBtnKind FKind = bkCustom;
};

// A single line of text that sizes itself to its caption, keeping its left edge; an empty
// caption measures as one blank. It paints its background in its colour.
class TLabel : public TWidget<QLabel> {
public:
    explicit TLabel(QWidget* parent);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;

private:
    void AdjustBounds();
    QString FCaption;
};

class TMemo;

// The memo's lines: the document's blocks, each read or appended in constant time.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo* memo) : FMemo(memo) {}
    int Count() const override;
    QString Strings(int index) const override;
    void Add(const QString& s) override;
    void Clear() override;
    // The whole text: every line followed by a carriage return and a line feed.
    QString Text() const;

private:
    TMemo* FMemo;
};

// A read-only, word-wrapping, scrollable list of lines. Adding a line moves the caret to the
// end, so the newest line is shown.
class TMemo : public TWidget<QPlainTextEdit> {
public:
    explicit TMemo(QWidget* parent);
    TMemoLines* Lines() { return &FLines; }
    void FrameRecreated() override;

private:
    friend class TMemoLines;
    TMemoLines FLines{this};
    int FCount = 0;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel with a centred caption between bevels. The caption is never cut: what does not fit
// is simply not visible. Long captions stay cheap to extend and to paint.
class TPanel : public TWidget<QFrame> {
public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    void SetBevels(TBevelCut outer, TBevelCut inner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Measure(qsizetype from);
    QString FCaption;
    TBevelCut FOuter = bvRaised;
    TBevelCut FInner = bvNone;
    // Running advance of the caption up to each character, for painting only the visible part.
    std::vector<qreal> FAdvance;
};
