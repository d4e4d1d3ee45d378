#pragma once
// The memo: a read-only, word-wrapping, scrollable list of lines. It raises no events.
// Appending a line costs the same however many lines there are already, and moves the caret to
// the end, so the newest line is shown.
//
// Storage. A text block of Qt's document keeps a layout object for as long as it exists, some
// hundreds of bytes, which would make a log of a million one-line blocks cost over half a
// gigabyte. So finished lines are kept in paragraphs of a fixed number of lines, joined inside
// a paragraph by soft line breaks (U+2028), which share one block's cost. A new line gets a
// block of its own, which is cheap to lay out; once a paragraph's worth of such blocks has
// gathered, they are joined into one paragraph, a cost paid once per that many lines. A line's
// block and its place in it follow from its index alone.

#include "Controls.h"

#include <QPlainTextEdit>

class TMemo;

// The memo's lines, each read or appended in time independent of how many lines there are.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo* memo) : FMemo(memo) {}
    int Count() const override;
    QString Strings(int index) const override;
    // Appends the text as new last lines: one line, or one per line break the text holds.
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

    // How many lines share one paragraph of the document.
    static constexpr int LinesPerParagraph = 32;

private:
    friend class TMemoLines;
    TMemoLines FLines{this};
    int FCount = 0;
    // Lines 0 to FParagraphs * LinesPerParagraph - 1 are in joined paragraphs; each later line
    // is a block of its own.
    int FParagraphs = 0;
};
