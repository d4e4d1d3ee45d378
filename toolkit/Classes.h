#pragma once
// The base of every object the window is built from, the event type they raise, the error
// catcher every event runs under, and the small string-list interface that item lists and the
// memo share.
//
// Names, throughout the toolkit. Types declared in its headers are T-prefixed PascalCase
// (TForm, TLongTimeFormat), except the application's helpers in Desktop*.h, InputPolicy.h and
// Styles.h; those, nested types and types local to one source file are PascalCase without the
// T (CaretRest, FormClient). Functions, free or members, and named constants are PascalCase
// (IsLineBreak, SearchPauseMs; no k prefix); Qt's virtual functions keep Qt's names. Data
// members of classes are F-prefixed; fields of plain structs, variables and parameters are
// camelCase (the pen's and brush's Color, Width and Style are properties, named as such).
// Colours and border styles keep their lower-case prefixes (clBtnFace, bsDialog).

#include <QObject>
#include <QString>
#include <concepts>
#include <functional>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// Events are single-cast: assigning a handler replaces the previous one.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The error catcher. An error escaping the body is caught here and its message handed to the
// error sink, which the application sets while it runs (it shows the message in a box); with
// no sink the error is dropped. The body is called as it is, never copied into a
// std::function, since every event is delivered through here.
using TErrorSink = std::function<void(const QString& message)>;
void SetErrorSink(TErrorSink sink);
// Inside a handler of any exception: hands its message to the error sink.
void ReportCurrentException();
template <class Body> void GuardEvent(Body&& body)
{
    try {
        body();
    } catch (...) {
        ReportCurrentException();
    }
}

// Runs a handler under the error catcher. The handler is copied first, so it
// may reassign or clear the event it runs from, or delete the control that raised it.
void InvokeEvent(const TNotifyEvent& event, TObject* sender);

// Raises an event of an object that lives and dies with the Qt object `qtSide`. Returns false
// when the object did not survive its handler, so the caller must touch nothing of it
// afterwards.
bool RaiseEvent(TObject* sender, QObject* qtSide, const TNotifyEvent& event);

// The same for an object that is itself a QObject (a control, whose widget is no public base,
// has its own overload).
template <class Sender>
requires std::derived_from<Sender, QObject>
bool RaiseEvent(Sender* self, const TNotifyEvent& event)
{
    return RaiseEvent(self, self, event);
}

// An ordered list of strings, as lists, combo boxes, radio groups and the memo expose them.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual QString Strings(int index) const = 0;
    virtual void Add(const QString& s) = 0;
    virtual void Clear() = 0;
    QString operator[](int index) const { return Strings(index); }
};
