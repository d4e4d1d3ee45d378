#pragma once
// What assistive technology is told about the controls whose Qt widget would tell it wrongly
// or not at all: a label's caption as its text and name, and the control it labels; that a panel
// is a pane with its caption as description and text, not a frame (which it would take for a
// window); a combo box named by its label rather than by the text in it; and the memo's text,
// read by lines from its storage. The captions' interfaces are in AccessibleCaption, the memo's
// in AccessibleMemo, both over the text base in AccessibleText.

// Installs the one factory that gives those controls their interfaces. The application calls
// it once, as it starts, before any control exists.
void InstallAccessibility();
