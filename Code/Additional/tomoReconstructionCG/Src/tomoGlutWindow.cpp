#include "tomoGlutWindow.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace
{
std::mutex GlutMutex;

// Every window needs a display callback: freeglut ends the process when it
// finds one without while it processes events, which it does for all windows
// whenever any of them is destroyed.  Nothing is ever drawn into these windows.
void DrawNothing()
{
}

// Without a reshape callback freeglut sets the viewport of the window's
// context to the window's size, under the feet of a live GPU object whose
// viewport is its slice.
void KeepViewport(int, int)
{
}

// What XOpenDisplay would use, for the message.
std::string DisplayName()
{
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

// Opens the display GLUT will use and checks it can give OpenGL contexts.
// The caller keeps the connection open until GLUT has its own: an X server
// that resets when its last client leaves would otherwise refuse GLUT.
Display* OpenCheckedDisplay(std::string* problem)
{
  Display* display = XOpenDisplay(nullptr);
  if (!display)
  {
    *problem = "GPU set-up: cannot open the X display '" + DisplayName() +
               "'. An OpenGL context needs a display; on a machine without one, run under a "
               "virtual X server (for example xvfb-run).\n";
    return nullptr;
  }
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase))
  {
    XCloseDisplay(display);
    *problem = "GPU set-up: the X display '" + DisplayName() +
               "' has no GLX extension, so no OpenGL context can be created on it.\n";
    return nullptr;
  }
  return display;
}
}

bool tomoGlutWindow::InitializeGlut(std::string* problem)
{
  std::lock_guard<std::mutex> lock(GlutMutex);
  if (glutGet(GLUT_INIT_STATE))
  {
    return true;  // by us earlier, or by the application itself
  }
  Display* probe = OpenCheckedDisplay(problem);
  if (probe == nullptr)
  {
    return false;
  }
  static char programName[] = "tomoReconstructionCG";
  static char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
  XCloseDisplay(probe);
  // Returning from the event processing instead of leaving the process, should
  // an application ever run the loop.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  return true;
}

tomoGlutWindow::tomoGlutWindow(tomoGlutWindow&& other) noexcept
    : WindowId(std::exchange(other.WindowId, 0)),
      Context(std::exchange(other.Context, nullptr)),
      WindowDisplay(std::exchange(other.WindowDisplay, nullptr)),
      WindowDrawable(std::exchange(other.WindowDrawable, 0))
{
}

tomoGlutWindow& tomoGlutWindow::operator=(tomoGlutWindow&& other) noexcept
{
  if (this != &other)
  {
    Destroy();
    WindowId = std::exchange(other.WindowId, 0);
    Context = std::exchange(other.Context, nullptr);
    WindowDisplay = std::exchange(other.WindowDisplay, nullptr);
    WindowDrawable = std::exchange(other.WindowDrawable, 0);
  }
  return *this;
}

bool tomoGlutWindow::Create(const char* title, std::string* problem)
{
  Destroy();
  if (!InitializeGlut(problem))
  {
    return false;
  }
  std::lock_guard<std::mutex> lock(GlutMutex);
  WindowId = glutCreateWindow(title);
  if (WindowId <= 0)
  {
    WindowId = 0;
    *problem = "GPU set-up: GLUT could not create a window.\n";
    return false;
  }
  glutDisplayFunc(DrawNothing);
  glutReshapeFunc(KeepViewport);
  Context = glXGetCurrentContext();
  WindowDisplay = glXGetCurrentDisplay();
  WindowDrawable = glXGetCurrentDrawable();
  return true;
}

void tomoGlutWindow::MakeCurrent()
{
  if (WindowId == 0)
  {
    return;
  }
  GLXContext current = glXGetCurrentContext();
  if (current != nullptr && current != static_cast<GLXContext>(Context))
  {
    PreviousDisplay = glXGetCurrentDisplay();
    PreviousDrawable = glXGetCurrentDrawable();
    PreviousContext = current;
  }
  MakeOwnContextCurrent();
}

void tomoGlutWindow::EnsureCurrent()
{
  if (WindowId != 0 && glXGetCurrentContext() != static_cast<GLXContext>(Context))
  {
    MakeOwnContextCurrent();
  }
}

void tomoGlutWindow::MakeOwnContextCurrent() const
{
  glXMakeCurrent(static_cast<Display*>(WindowDisplay), WindowDrawable, static_cast<GLXContext>(Context));
}

void tomoGlutWindow::RestorePreviousContext()
{
  if (PreviousContext != nullptr)
  {
    glXMakeCurrent(static_cast<Display*>(PreviousDisplay), PreviousDrawable,
                   static_cast<GLXContext>(PreviousContext));
  }
  else if (glXGetCurrentContext() != nullptr)
  {
    // The event processing may have made another window's context current;
    // nothing of this object's is current any more either way.
    glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
  }
  PreviousDisplay = nullptr;
  PreviousDrawable = 0;
  PreviousContext = nullptr;
}

void tomoGlutWindow::Destroy()
{
  if (WindowId == 0)
  {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(GlutMutex);
    glutDestroyWindow(WindowId);
    // freeglut frees a destroyed window only while it processes events; without
    // this every window and its context would stay alive (megabytes each).
    glutMainLoopEvent();
  }
  // The destroyed window's context stays current until released, and the event
  // processing may have switched to another window's.
  RestorePreviousContext();
  WindowId = 0;
  Context = nullptr;
  WindowDisplay = nullptr;
  WindowDrawable = 0;
}
