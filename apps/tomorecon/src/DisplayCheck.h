#pragma once

namespace tomorecon {

// The filters open a GLUT window for their OpenGL context, and GLUT ends the
// process when there is no X display.  Asking first turns that into an Error
// the program can report before it has written anything.  The connection it
// opens is kept, so that the server does not reset between it and the filters'.
class DisplayCheck {
 public:
  static void Require();
};

}  // namespace tomorecon
