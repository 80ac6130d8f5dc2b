#ifndef tomoEglContext_h
#define tomoEglContext_h

#include <string>

#include "tomoGlContextProvider.h"

class tomoEglDisplay;

// An OpenGL context without a window, display or surface, through EGL: what
// the GPU classes render with on machines without an X display (GPU servers,
// cluster nodes, containers).  Desktop OpenGL in the compatibility profile,
// on the process's EGL display (tomoEglDisplay).  Everything goes to
// framebuffer objects, so no surface is needed; the viewport of a context
// without one starts at 0 x 0 until the framebuffer set-up sets it.
class tomoEglContext : public tomoGlContextProvider {
 public:
  tomoEglContext() = default;
  ~tomoEglContext() override { Destroy(); }

  // Creates the context and makes it current, on the display of renderer
  // `renderer` (tomoEglDisplay::ForRenderer; 0 is the process's display).  On
  // failure returns false and says why in `problem`.
  bool Create(std::string* problem, int renderer = 0);

  std::string Describe() const override;
  // Debian's GLEW is built for GLX: on an EGL context glewInit reports that
  // there is no GLX display after it has loaded the OpenGL entry points.
  bool AcceptsGlewStatus(unsigned int status) const override;

 protected:
  void* OwnContext() const override { return Context; }
  void SwitchToOwn() override;
  void DestroyOwn() override;

 private:
  const tomoEglDisplay* Display = nullptr;
  void* Context = nullptr;  // the EGLContext
};

#endif
