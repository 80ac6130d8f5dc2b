#include "CgRuntimeState.h"

#include <mutex>
#include <unordered_set>

namespace tomo::cg {

namespace {

struct PendingError {
  CGerror code = CG_NO_ERROR;
  std::string text;
};

thread_local PendingError Pending;

// The live handles are the process's, looked up and changed from every
// thread that uses the runtime.
std::mutex HandlesMutex;

std::unordered_set<CGcontext>& contexts() {
  static std::unordered_set<CGcontext> set;
  return set;
}

std::unordered_set<CGprogram>& programs() {
  static std::unordered_set<CGprogram> set;
  return set;
}

}  // namespace

void setError(CGerror code, const std::string& text) {
  Pending.code = code;
  Pending.text = text;
}

CGerror takeError(std::string* text) {
  const CGerror code = Pending.code;
  if (text) *text = Pending.text;
  Pending = PendingError{};
  return code;
}

bool isLiveContext(CGcontext c) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  return c && contexts().count(c) != 0;
}

bool isLiveProgram(CGprogram p) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  return p && programs().count(p) != 0;
}

bool isLiveParameter(CGparameter p) {
  if (!p) return false;
  std::lock_guard<std::mutex> lock(HandlesMutex);
  // A parameter lives exactly as long as its program; search the program of
  // every live program rather than dereferencing a handle that may be stale.
  for (CGprogram prog : programs())
    for (const auto& param : prog->parameters)
      if (param.get() == p) return true;
  return false;
}

void registerContext(CGcontext c) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  contexts().insert(c);
}

void unregisterContext(CGcontext c) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  contexts().erase(c);
}

void registerProgram(CGprogram p) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  programs().insert(p);
}

void unregisterProgram(CGprogram p) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  programs().erase(p);
}

_CGcontext* checkContext(CGcontext c, const char* function) {
  if (isLiveContext(c)) return c;
  setError(CG_INVALID_CONTEXT_HANDLE_ERROR, std::string(function) + ": invalid context handle");
  return nullptr;
}

_CGprogram* checkProgram(CGprogram p, const char* function) {
  if (isLiveProgram(p)) return p;
  setError(CG_INVALID_PROGRAM_HANDLE_ERROR,
           std::string(function) + (p ? ": invalid program handle" : ": the program handle is NULL"));
  return nullptr;
}

_CGparameter* checkParameter(CGparameter p, const char* function) {
  if (isLiveParameter(p)) return p;
  setError(CG_INVALID_PARAM_HANDLE_ERROR,
           std::string(function) + (p ? ": invalid parameter handle" : ": the parameter handle is NULL"));
  return nullptr;
}

bool requireGl(const char* function) {
  if (!currentGlContext()) {
    setError(CG_NO_GL_CONTEXT_ERROR, std::string(function) + ": no OpenGL context is current on this thread");
    return false;
  }
  // The caller normally starts GLEW itself; start it here if that has not
  // happened.  A GLEW built for GLX reports that there is no GLX display on an
  // EGL context, after it has loaded the entry points.
  // GLEW's entry points are the process's: one thread loads them at a time.
  static std::mutex glewMutex;
  const auto startGlew = [] {
    std::lock_guard<std::mutex> lock(glewMutex);
    const GLenum status = glewInit();
    return status == GLEW_OK || (status == GLEW_ERROR_NO_GLX_DISPLAY && currentGlContextIsEgl());
  };
  if (!glCreateShader && !startGlew()) {
    setError(CG_NO_GL_CONTEXT_ERROR, std::string(function) + ": the OpenGL entry points could not be loaded");
    return false;
  }
  if (!glCreateShader) {
    setError(CG_NO_GL_CONTEXT_ERROR, std::string(function) + ": the OpenGL context has no GLSL support");
    return false;
  }
  return true;
}

bool ownsCurrentGl(const _CGprogram& p) { return p.glContext && currentGlContext() == p.glContext; }

bool isSupportedProfile(CGprofile profile) {
  return profile == CG_PROFILE_GLSLV || profile == CG_PROFILE_GLSLF;
}

GLenum textureTarget(const Type& t) {
  switch (t.sampler) {
    case SamplerKind::Sampler1D:
      return GL_TEXTURE_1D;
    case SamplerKind::Sampler2D:
      return GL_TEXTURE_2D;
    case SamplerKind::Sampler3D:
      return GL_TEXTURE_3D;
    case SamplerKind::SamplerRect:
      return GL_TEXTURE_RECTANGLE_ARB;
    case SamplerKind::Sampler1DArray:
      return GL_TEXTURE_1D_ARRAY_EXT;
    case SamplerKind::Sampler2DArray:
      return GL_TEXTURE_2D_ARRAY_EXT;
    case SamplerKind::None:
      break;
  }
  return 0;
}

}  // namespace tomo::cg
