#pragma once

#include <string>

namespace tomorecon {

// The filters open an OpenGL context of their own: a GLUT window where an X
// display can be opened, else an off-screen EGL context (or the kind forced
// by TOMO_GL_CONTEXT).  Opening one first, before anything is read or
// written, turns a machine that offers neither into an Error naming both
// attempts.  On the GLUT path GLUT then holds its connection to the X server
// for the life of the process, so the server does not reset between this
// check and the filters' windows.
class DisplayCheck {
 public:
  static void Require();
  // What the filters render with ("EGL without a surface on ...: llvmpipe
  // ..., OpenGL 4.5 ..."), or why there is nothing: for `info`.
  static std::string Describe();
  // Whether a context opens (asked once, as Describe).
  static bool Opens();
};

}  // namespace tomorecon
