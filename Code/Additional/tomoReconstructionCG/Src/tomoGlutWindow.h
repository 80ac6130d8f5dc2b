#ifndef tomoGlutWindow_h
#define tomoGlutWindow_h

#include <string>

// The GLUT window whose OpenGL context a GPU class renders with.  The window
// exists only to provide the context; nothing is ever drawn into it.
//
// freeglut ends the process on several conditions a library must survive
// (no display, a second glutInit, a window created before glutInit), so the
// window checks them first and reports instead.
class tomoGlutWindow
{
public:
  tomoGlutWindow() = default;
  ~tomoGlutWindow() { Destroy(); }
  tomoGlutWindow(const tomoGlutWindow&) = delete;
  tomoGlutWindow& operator=(const tomoGlutWindow&) = delete;
  tomoGlutWindow(tomoGlutWindow&& other) noexcept;
  tomoGlutWindow& operator=(tomoGlutWindow&& other) noexcept;

  // Creates the window; its context becomes current.  On failure returns false
  // and says why in `problem`; the process goes on.
  bool Create(const char* title, std::string* problem);

  // Destroys the window and its context and leaves no context current.
  void Destroy();

  // Makes this window's context current (for a teardown after another object's
  // context became current); Destroy puts the context that was current before
  // back.
  void MakeCurrent();

  // Makes this window's context current if another one is (an application's
  // own, or another GPU object's made current while this one was idle).
  void EnsureCurrent();

  int Id() const { return WindowId; }
  explicit operator bool() const { return WindowId != 0; }

  // Initialises GLUT once per process, after checking that an X display with
  // GLX can be opened.  Returns false with the reason when it cannot.
  static bool InitializeGlut(std::string* problem);

private:
  void RestorePreviousContext();

  // Switches to this window's context with GLX itself: freeglut's idea of its
  // current window goes stale when a context is released behind its back.
  void MakeOwnContextCurrent() const;

  int WindowId = 0;
  void* Context = nullptr;  // the GLXContext created with the window
  void* WindowDisplay = nullptr;
  unsigned long WindowDrawable = 0;

  // What was current when MakeCurrent switched to this window: another GPU
  // object's context, which it expects to find current again.
  void* PreviousDisplay = nullptr;
  unsigned long PreviousDrawable = 0;
  void* PreviousContext = nullptr;
};

#endif
