// Kept apart from the tests: Xlib's headers define None, Bool and Status as macros.
#include <X11/Xlib.h>

bool tomoXDisplayOpens() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  XCloseDisplay(display);
  return true;
}
