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
    : WindowId(std::exchange(other.WindowId, 0)), Context(std::exchange(other.Context, nullptr))
{
}

tomoGlutWindow& tomoGlutWindow::operator=(tomoGlutWindow&& other) noexcept
{
  if (this != &other)
  {
    Destroy();
    WindowId = std::exchange(other.WindowId, 0);
    Context = std::exchange(other.Context, nullptr);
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
  Context = glXGetCurrentContext();
  return true;
}

void tomoGlutWindow::MakeCurrent() const
{
  if (WindowId != 0)
  {
    std::lock_guard<std::mutex> lock(GlutMutex);
    glutSetWindow(WindowId);
  }
}

void tomoGlutWindow::Destroy()
{
  if (WindowId == 0)
  {
    return;
  }
  std::lock_guard<std::mutex> lock(GlutMutex);
  glutDestroyWindow(WindowId);
  // freeglut frees a destroyed window only while it processes events; without
  // this every window and its context would stay alive (megabytes each).
  glutMainLoopEvent();
  // The destroyed window's context stays current until released.
  if (Context != nullptr && glXGetCurrentContext() == static_cast<GLXContext>(Context))
  {
    glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
  }
  WindowId = 0;
  Context = nullptr;
}
