#include "tomoCurrentGlContext.h"

#include "tomoEglLibrary.h"

// Last: GLX's headers define None and Bool as macros.
#include <GL/glx.h>

namespace {
void ReleaseEgl(const tomoEglLibrary* egl) {
  if (egl != nullptr && egl->GetCurrentContext() != EGL_NO_CONTEXT) {
    egl->MakeCurrent(egl->GetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

void ReleaseGlx() {
  if (glXGetCurrentContext() != nullptr) {
    glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
  }
}
}  // namespace

tomoCurrentGlContext tomoCurrentGlContext::OfThisThread() {
  tomoCurrentGlContext current;
  if (GLXContext context = glXGetCurrentContext()) {
    current.Api = Interface::Glx;
    current.Display = glXGetCurrentDisplay();
    current.GlxDrawable = glXGetCurrentDrawable();
    current.Context = context;
    return current;
  }
  if (const tomoEglLibrary* egl = tomoEglLibrary::IfLoaded()) {
    if (EGLContext context = egl->GetCurrentContext(); context != EGL_NO_CONTEXT) {
      current.Api = Interface::Egl;
      current.Display = egl->GetCurrentDisplay();
      current.EglDraw = egl->GetCurrentSurface(EGL_DRAW);
      current.EglRead = egl->GetCurrentSurface(EGL_READ);
      current.Context = context;
    }
  }
  return current;
}

void tomoCurrentGlContext::ReleaseThisThread() {
  ReleaseGlx();
  ReleaseEgl(tomoEglLibrary::IfLoaded());
}

bool tomoCurrentGlContext::MakeGlxCurrent(void* display, unsigned long drawable, void* context) {
  ReleaseEgl(tomoEglLibrary::IfLoaded());
  return glXMakeCurrent(static_cast<::Display*>(display), drawable, static_cast<GLXContext>(context));
}

bool tomoCurrentGlContext::MakeEglCurrent(void* display, void* context) {
  ReleaseGlx();
  std::string problem;
  const tomoEglLibrary* egl = tomoEglLibrary::Load(&problem);
  if (egl == nullptr) {
    return false;
  }
  // The bound interface is per thread, and a desktop OpenGL context is made
  // current only while OpenGL (not OpenGL ES) is bound.
  egl->BindAPI(EGL_OPENGL_API);
  return egl->MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

void tomoCurrentGlContext::MakeCurrentAgain() const {
  switch (Api) {
    case Interface::Nothing:
      ReleaseThisThread();
      break;
    case Interface::Glx:
      MakeGlxCurrent(Display, GlxDrawable, Context);
      break;
    case Interface::Egl: {
      ReleaseGlx();
      std::string problem;
      if (const tomoEglLibrary* egl = tomoEglLibrary::Load(&problem)) {
        egl->MakeCurrent(Display, EglDraw, EglRead, Context);
      }
      break;
    }
  }
}
