#pragma once
// The standard text and button controls.
//
// Events:
// - TEdit raises OnChange on every change of its text, by the user or by SetText.
// - TButton and TBitBtn raise OnClick when pressed: mouse click, Space, Enter while focused, or
//   the accelerator of the caption. A TBitBtn of the close kind closes its window instead and
//   raises nothing.
// - TLabel raises no events.
//
// Buttons are always drawn in the desktop's button colours, whatever the window's colour.

#include "Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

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

// How assistive technology hears of a label's changes when the label has a name of its own: not
// at all, or as a change of its name, which a screen reader reads on request and does not
// interrupt the user with.
enum class TLiveRegion { Off, Polite };

// A single line of text that sizes itself to its caption, keeping its left edge; an empty
// caption measures as one blank. It paints its background in its colour.
//
// For assistive technology the label's text is its caption, read fresh whenever it is asked for,
// and so is its name; a label given an accessible name that says what it shows (a clock) is
// named by that and its caption together, and such a name's changes are announced only where
// the label is a polite live region.
class TLabel : public TWidget<QLabel> {
public:
    explicit TLabel(QWidget* parent);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    TLiveRegion LiveRegion() const { return FLive; }
    void SetLiveRegion(TLiveRegion live) { FLive = live; }
    // The control the label is the caption of: assistive technology hears the label as that
    // control's label, and a control without an accessible name of its own is named by the
    // caption. Null for none.
    TControl* FocusControl() const;
    void SetFocusControl(TControl* control);
    // The control whose description the caption is, kept in step with every new caption, so
    // that a screen reader on that control reads what the label shows. Null for none.
    TControl* DescriptionFor() const { return TControl::From(FDescribed.data()); }
    void SetDescriptionFor(TControl* control);

protected:
    void changeEvent(QEvent* event) override;

private:
    void AdjustBounds();
    TLiveRegion FLive = TLiveRegion::Off;
    QPointer<QWidget> FDescribed;
};
