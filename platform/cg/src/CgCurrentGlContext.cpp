// The only file that sees GLX: its headers define macros (None, Bool) that
// would clash with ordinary names elsewhere.
#include <GL/glx.h>

#include <dlfcn.h>

#include <atomic>

namespace tomo::cg {

namespace {
using CurrentEglContext = void* (*)();

// eglGetCurrentContext, once libEGL is in the process.  The application (or
// the library it uses) loads libEGL when it renders without a window; until
// then no EGL context can be current, and the runtime does not load it.
CurrentEglContext eglCurrentContextFunction() {
  static std::atomic<CurrentEglContext> function{nullptr};
  CurrentEglContext found = function.load();
  if (found == nullptr) {
    if (void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
      // The handle stays open: the function must outlive this look-up.
      found = reinterpret_cast<CurrentEglContext>(dlsym(egl, "eglGetCurrentContext"));
      function.store(found);
    }
  }
  return found;
}
}  // namespace

bool currentGlContextIsEgl() {
  if (glXGetCurrentContext() != nullptr) {
    return false;
  }
  const CurrentEglContext eglCurrent = eglCurrentContextFunction();
  return eglCurrent != nullptr && eglCurrent() != nullptr;
}

void* currentGlContext() {
  if (GLXContext context = glXGetCurrentContext()) {
    return reinterpret_cast<void*>(context);
  }
  return currentGlContextIsEgl() ? eglCurrentContextFunction()() : nullptr;
}

}  // namespace tomo::cg
