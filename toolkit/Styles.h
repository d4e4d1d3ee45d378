#pragma once
// The styles the controls are drawn with: the application's own, over the desktop's, and the
// track bar's, which gives its thumb a length of its own.

#include <memory>

class QStyle;

// Puts the application's style over the one Qt made for the desktop: hints half a second after
// the pointer rests, a click in a scroll bar's trough that pages, and the menu bar's arrow and
// the group box's frame read without loading every image plugin.
void UseApplicationStyle();

// A track bar's style: drawn as `around` is, the application's own adjustments included, with a
// thumb `length` pixels long and a click in the channel that pages towards the pointer.
std::unique_ptr<QStyle> NewThumbStyle(const QStyle* around, int length);
