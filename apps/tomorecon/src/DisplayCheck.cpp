#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "Error.h"

namespace tomorecon {

void DisplayCheck::Require() {
  Display* display = XOpenDisplay(nullptr);
  if (display != nullptr) {
    XCloseDisplay(display);
    return;
  }
  const char* name = std::getenv("DISPLAY");
  throw Error(std::string("cannot open the X display '") + (name ? name : "") +
              "': the GPU filters need one (run under xvfb-run -a)");
}

}  // namespace tomorecon
