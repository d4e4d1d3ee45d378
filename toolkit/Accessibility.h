#pragma once
// What assistive technology is told about the controls whose Qt widget would tell it wrongly
// or not at all: a label's name and description; that a panel is a pane with its caption as
// description, not a frame (which it would take for a window); and the memo's text, read by
// lines from its storage.

// Installs the one factory that gives those controls their interfaces. The application calls
// it once, as it starts, before any control exists.
void InstallAccessibility();
