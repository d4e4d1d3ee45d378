#pragma once
// The base of every interface here that reads a control's text to assistive technology: a
// widget's interface that is also its text interface, as Qt's own text widgets are one object
// for both. What every such text has in common lives here once: how the text interface is
// found, the piece before or after an offset, and the one run of attributes.

#include <QAccessibleWidget>

#include <utility>

class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using QAccessibleWidget::QAccessibleWidget;

    void* interface_cast(QAccessible::InterfaceType type) override;

    // Both bases name a text: the widget's by kind, the text interface's by offsets.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    QString text(int startOffset, int endOffset) const override = 0;

    // The piece before or after the one at an offset, found through the piece at it; none at
    // either end.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override;

    // One run without attributes of its own covers the whole text.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    // The word or sentence around `at` in one line of text, as [start, end) in that line.
    static std::pair<qsizetype, qsizetype> PieceAround(const QString& line, qsizetype at,
                                                       QAccessible::TextBoundaryType type);
};
