#include "tomoGlutWindow.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "tomoReportError.h"

namespace {
std::mutex GlutMutex;

// Every window needs a display callback: freeglut ends the process when it
// finds one without while it processes events, which it does for all windows
// whenever any of them is destroyed.  Nothing is ever drawn into these windows.
void DrawNothing() {}

// Without a reshape callback freeglut sets the viewport of the window's
// context to the window's size, under the feet of a live GPU object whose
// viewport is its slice.
void KeepViewport(int, int) {}

// What XOpenDisplay would use, for the message.
std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

// Opens the display GLUT will use and checks it can give OpenGL contexts.
// The caller keeps the connection open until GLUT has its own: an X server
// that resets when its last client leaves would otherwise refuse GLUT.
Display* OpenCheckedDisplay(std::string* problem) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    *problem = "cannot open the X display '" + DisplayName() + "'";
    return nullptr;
  }
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) {
    XCloseDisplay(display);
    *problem = "the X display '" + DisplayName() +
               "' has no GLX extension, so no OpenGL context can be created on it";
    return nullptr;
  }
  return display;
}

XIOErrorHandler ApplicationIOErrorHandler = nullptr;

// A connection to the X server breaks only when the server ends (or is
// killed): the windows and their OpenGL contexts are gone with it, and Xlib
// ends the process when this handler returns.  Say so once, the library's
// way, instead of Xlib's own text; an application's own handler still runs.
int ReportLostXServer(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  tomoReportError(nullptr, std::string("GPU context: the connection to the X server of the display '") +
                               (name ? name : "") +
                               "' is lost (the server ended or was killed), and with it the OpenGL context "
                               "of the GPU filters; the process ends.\n");
  if (ApplicationIOErrorHandler != nullptr) {
    return ApplicationIOErrorHandler(display);
  }
  std::exit(1);
}

void InstallLostXServerReport() {
  // Setting null restores Xlib's default and hands back what was set before;
  // the next call hands back the default itself.
  const XIOErrorHandler previous = XSetIOErrorHandler(nullptr);
  const XIOErrorHandler xlibDefault = XSetIOErrorHandler(ReportLostXServer);
  if (previous != xlibDefault && previous != ReportLostXServer) {
    ApplicationIOErrorHandler = previous;
  }
}
}  // namespace

bool tomoGlutWindow::InitializeGlut(std::string* problem) {
  std::lock_guard<std::mutex> lock(GlutMutex);
  if (glutGet(GLUT_INIT_STATE)) {
    return true;  // by us earlier, or by the application itself
  }
  Display* probe = OpenCheckedDisplay(problem);
  if (probe == nullptr) {
    return false;
  }
  static char programName[] = "tomoReconstructionCG";
  static char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  XCloseDisplay(probe);
  InstallLostXServerReport();
  // Returning from the event processing instead of leaving the process, should
  // an application ever run the loop.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  return true;
}

bool tomoGlutWindow::Create(const char* title, std::string* problem) {
  Destroy();
  RememberContextBeforeOpening();
  if (!InitializeGlut(problem)) {
    return false;
  }
  // glutCreateWindow makes the new window's context current through GLX,
  // which refuses while an EGL context is current.
  tomoCurrentGlContext::ReleaseThisThread();
  std::lock_guard<std::mutex> lock(GlutMutex);
  WindowId = glutCreateWindow(title);
  if (WindowId <= 0) {
    WindowId = 0;
    *problem = "GLUT could not create a window";
    return false;
  }
  glutDisplayFunc(DrawNothing);
  glutReshapeFunc(KeepViewport);
  Context = glXGetCurrentContext();
  WindowDisplay = glXGetCurrentDisplay();
  WindowDrawable = glXGetCurrentDrawable();
  Opened();
  return true;
}

std::string tomoGlutWindow::Describe() const {
  const char* name = WindowDisplay != nullptr ? DisplayString(static_cast<Display*>(WindowDisplay)) : nullptr;
  return std::string("a GLUT window on the X display '") + (name ? name : "") + "'";
}

void tomoGlutWindow::SwitchToOwn() {
  tomoCurrentGlContext::MakeGlxCurrent(WindowDisplay, WindowDrawable, Context);
}

void tomoGlutWindow::DestroyOwn() {
  // The event processing below may make another window's context current
  // through GLX, which raises an X error while an EGL context is current.
  tomoCurrentGlContext::ReleaseThisThread();
  {
    std::lock_guard<std::mutex> lock(GlutMutex);
    // A window outliving GLUT (an object destroyed at process exit, after
    // freeglut's own clean-up) went with it; freeglut would end the process.
    if (glutGet(GLUT_INIT_STATE)) {
      glutDestroyWindow(WindowId);
      // freeglut frees a destroyed window only while it processes events;
      // without this every window and its context would stay alive
      // (megabytes each).
      glutMainLoopEvent();
    }
  }
  WindowId = 0;
  Context = nullptr;
  WindowDisplay = nullptr;
  WindowDrawable = 0;
}
