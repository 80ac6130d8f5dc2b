#include "tomoEglContext.h"

#include <GL/glew.h>

#include <vector>

#include "tomoEglDisplay.h"

bool tomoEglContext::Create(std::string* problem, int renderer) {
  Destroy();
  RememberContextBeforeOpening();
  const tomoEglDisplay* display = tomoEglDisplay::ForRenderer(renderer, problem);
  if (display == nullptr) {
    return false;
  }
  const tomoEglLibrary& egl = *display->Egl;
  // The bound interface is per thread; contexts are made for the bound one.
  if (!egl.BindAPI(EGL_OPENGL_API)) {
    *problem = display->Description + " refuses desktop OpenGL (" + egl.LastError() + ")";
    return false;
  }
  std::vector<EGLint> attributes;
  if (display->AcceptsProfile) {
    // The programs use the fixed-function matrices and immediate-mode quads.
    attributes = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
  }
  attributes.push_back(EGL_NONE);
  EGLContext context = egl.CreateContext(display->Handle, display->Config, EGL_NO_CONTEXT, attributes.data());
  if (context == EGL_NO_CONTEXT) {
    *problem = "eglCreateContext on " + display->Description + " failed (" + egl.LastError() + ")";
    return false;
  }
  // The new context is current after Create, as a new GLUT window's is.
  if (!tomoCurrentGlContext::MakeEglCurrent(display->Handle, context)) {
    *problem =
        "eglMakeCurrent on " + display->Description + " without a surface failed (" + egl.LastError() + ")";
    egl.DestroyContext(display->Handle, context);
    return false;
  }
  Display = display;
  Context = context;
  Opened();
  return true;
}

std::string tomoEglContext::Describe() const {
  return "EGL without a surface on " +
         (Display != nullptr ? Display->Description : std::string("no display"));
}

bool tomoEglContext::AcceptsGlewStatus(unsigned int status) const {
  return status == GLEW_ERROR_NO_GLX_DISPLAY;
}

void tomoEglContext::SwitchToOwn() { tomoCurrentGlContext::MakeEglCurrent(Display->Handle, Context); }

void tomoEglContext::DestroyOwn() {
  const tomoEglLibrary& egl = *Display->Egl;
  // A current context is destroyed only once released.
  if (egl.GetCurrentContext() == Context) {
    egl.MakeCurrent(Display->Handle, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  egl.DestroyContext(Display->Handle, Context);
  Context = nullptr;
  Display = nullptr;
}
