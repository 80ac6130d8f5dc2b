#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "Error.h"

namespace tomorecon {

void DisplayCheck::Require() {
  // The connection stays open for the life of the process: an X server resets
  // when its last client disconnects (Xvfb under xvfb-run does), and a
  // connection the filters open during that reset is refused.
  static Display* display = nullptr;
  if (display == nullptr) display = XOpenDisplay(nullptr);
  if (display != nullptr) return;
  const char* name = std::getenv("DISPLAY");
  throw Error(std::string("cannot open the X display '") + (name ? name : "") +
              "': the GPU filters need one (run under xvfb-run -a)");
}

}  // namespace tomorecon
