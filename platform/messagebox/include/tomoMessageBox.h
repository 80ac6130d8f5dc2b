#ifndef tomoMessageBox_h
#define tomoMessageBox_h

#include <functional>

// A modal message box with no owner window, a caption and a single OK button.
// The call returns when the box has been dismissed.  What "showing" means is
// up to the installed handler; the default one writes the caption and the
// whole text to the standard error stream and returns at once, since this
// platform has no desktop to show a box on.  A null text or caption is shown
// as an empty one.
void tomoShowMessageBox(const char* text, const char* caption);

// Receives the text and caption of every box, never null.  It is called on the
// thread that shows the box, and the box stays up until it returns.
using tomoMessageBoxHandler = std::function<void(const char* text, const char* caption)>;

// Installs handler for all later boxes and returns the previous one.  An
// empty handler puts the default one back.
tomoMessageBoxHandler tomoSetMessageBoxHandler(tomoMessageBoxHandler handler);

// The default handler, for handlers that want to pass a box on.
void tomoWriteMessageBoxToStandardError(const char* text, const char* caption);

#endif
