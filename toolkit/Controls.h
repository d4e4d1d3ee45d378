#pragma once
// What every visible control has: its place on the window, its colour and font, its hint and
// cursor. TWidget<Q> puts these on top of the Qt widget Q that does the control's real work.
//
// Each control has one API, its own properties and events. The Qt widget is a protected base,
// so code holding a control cannot reach Qt's setters, which would bypass the control's rules
// (Qt's setValue raises OnChange where SetPosition is silent). The toolkit and the tests that
// look inside a control reach the widget through Widget() or Native(); the program does not.
//
// Colour. A control either takes its colour from its parent (the window, for every control
// here), and so follows every change of the window's colour, or keeps a colour of its own.
// System colours are looked up in the desktop's scheme whenever that scheme changes.

#include "Classes.h"
#include "Graphics.h"

#include <QEvent>
#include <QWidget>

class TControl : public TObject {
public:
    explicit TControl(QWidget* widget);
    ~TControl() override;

    // The control a widget is the Qt side of, or null. A plain cast cannot find it, since the
    // widget is not a public base of the control.
    static TControl* From(const QObject* widget);

    int Left() const { return FWidget->x(); }
    int Top() const { return FWidget->y(); }
    int Width() const { return FWidget->width(); }
    int Height() const { return FWidget->height(); }
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return !FWidget->isHidden(); }

    // The control's own colour; meaningless while ParentColor() is on.
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    bool ParentColor() const { return FParentColor; }

    // A font of the control's own; without one it uses its parent's.
    void SetFont(const QFont& font);
    void SetFontColor(TColor color);

    QString Hint() const { return FWidget->toolTip(); }
    void SetHint(const QString& hint);

    void SetCursor(Qt::CursorShape shape) { FWidget->setCursor(shape); }

    // Whether Tab stops at the control; a tab stop also takes the focus when clicked.
    bool TabStop() const { return FWidget->focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool tabStop);

    // The name assistive technology announces for the control, for controls whose purpose
    // their own text does not tell (a text field, a list, a bar).
    QString AccessibleName() const { return FWidget->accessibleName(); }
    virtual void SetAccessibleName(const QString& name);

    // Paints the control again at once.
    void Repaint() { FWidget->repaint(); }

    // The Qt widget doing the control's work, for the toolkit and for tests that look inside
    // a control; the program uses the control's own properties.
    QWidget* Widget() const { return FWidget; }

    // Looks the control's system colours up again in the desktop's new scheme; the window
    // calls it when the scheme changes.
    void SchemeChanged() { ApplyColors(); }

    // Called after the window's native frame was re-created around the control.
    virtual void FrameRecreated() {}

protected:
    // Re-resolves the control's colours and applies them to its widget.
    void ApplyColors();
    // The palette role the control's colour fills.
    QPalette::ColorRole FRole = QPalette::Window;

private:
    QWidget* FWidget;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    bool FHasFontColor = false;
    TColor FFontColor = clWindowText;
};

// Raises an event of a control. Returns false when the control did not survive its handler, so
// the caller must touch nothing of it afterwards.
bool RaiseEvent(TControl* self, const TNotifyEvent& event);

template <class QtWidget> class TWidget : protected QtWidget, public TControl {
public:
    explicit TWidget(QWidget* parent) : QtWidget(parent), TControl(this)
    {
        // Only the window offers a context menu: a request anywhere on it goes up to it.
        this->setContextMenuPolicy(Qt::NoContextMenu);
    }

    // Widget(), typed: the Qt widget doing the control's work, for the toolkit and for tests
    // that look inside a control; the program uses the control's own properties.
    QtWidget* Native() const { return const_cast<TWidget*>(this); }
};
