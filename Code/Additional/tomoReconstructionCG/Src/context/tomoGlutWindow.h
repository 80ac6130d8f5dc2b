#ifndef tomoGlutWindow_h
#define tomoGlutWindow_h

#include <string>

#include "tomoGlContextProvider.h"

// The GLUT window whose OpenGL context a GPU class renders with.  The window
// exists only to provide the context; nothing is ever drawn into it.
//
// freeglut ends the process on several conditions a library must survive
// (no display, a second glutInit, a window created before glutInit), so the
// window checks them first and reports instead.
class tomoGlutWindow : public tomoGlContextProvider {
 public:
  tomoGlutWindow() = default;
  ~tomoGlutWindow() override { Destroy(); }

  // Creates the window; its context becomes current.  On failure returns false
  // and says why in `problem`; the process goes on.
  bool Create(const char* title, std::string* problem);

  int Id() const { return WindowId; }
  std::string Describe() const override;

  // Initialises GLUT once per process, after checking that an X display with
  // GLX can be opened.  Returns false with the reason when it cannot.  From
  // then on a lost connection to the X server ends the process with one
  // report through the library's report path instead of Xlib's own text.
  static bool InitializeGlut(std::string* problem);

 protected:
  void* OwnContext() const override { return Context; }
  // Switches to this window's context with GLX itself: freeglut's idea of its
  // current window goes stale when a context is released behind its back.
  void SwitchToOwn() override;
  void DestroyOwn() override;

 private:
  int WindowId = 0;
  void* Context = nullptr;  // the GLXContext created with the window
  void* WindowDisplay = nullptr;
  unsigned long WindowDrawable = 0;
};

#endif
