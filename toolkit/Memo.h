#pragma once
// The memo: a read-only, word-wrapping, scrollable list of lines. It raises no events.
// Appending a line costs the same however many lines there are already, and moves the caret to
// the end, so the newest line is shown.

#include "Controls.h"

#include <QPlainTextEdit>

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

