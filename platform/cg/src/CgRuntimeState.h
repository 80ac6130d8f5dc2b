#ifndef TOMO_PLATFORM_CG_CGRUNTIMESTATE_H
#define TOMO_PLATFORM_CG_CGRUNTIMESTATE_H

#include "CgTranslator.h"

#include <GL/glew.h>

#include <Cg/cg.h>

#include <memory>
#include <string>
#include <vector>

// The objects behind the opaque handles of the C interface.

struct _CGparameter {
  CGprogram program = nullptr;
  tomo::cg::ReflectedParameter info;
  // Uniform value as Cg sees it; a matrix row after row.
  float value[16] = {};
  bool hasValue = false;
  GLuint texture = 0;
};

struct _CGprogram {
  CGcontext context = nullptr;
  CGprofile profile = CG_PROFILE_UNKNOWN;
  std::string source;
  std::string entry;
  std::string glsl;
  std::vector<std::unique_ptr<_CGparameter>> parameters;
  GLuint shader = 0;
  // The GL context the shader object lives in; GL objects are deleted only there.
  void* glContext = nullptr;
  bool loaded = false;
};

struct _CGcontext {
  std::vector<std::unique_ptr<_CGprogram>> programs;
  std::string listing;
};

namespace tomo::cg {

// The OpenGL context current on this thread (a GLX or an EGL one), or null.
void* currentGlContext();
// Whether that context is an EGL one.
bool currentGlContextIsEgl();

// Pending error of the calling thread: one at a time, the latest wins.
void setError(CGerror code, const std::string& text);
CGerror takeError(std::string* text);

// Live handles, so that stale or foreign handles are reported, not followed.
bool isLiveContext(CGcontext c);
bool isLiveProgram(CGprogram p);
bool isLiveParameter(CGparameter p);
void registerContext(CGcontext c);
void unregisterContext(CGcontext c);
void registerProgram(CGprogram p);
void unregisterProgram(CGprogram p);

// Looks the handle up and sets the matching error when it is not live.
_CGcontext* checkContext(CGcontext c, const char* function);
_CGprogram* checkProgram(CGprogram p, const char* function);
_CGparameter* checkParameter(CGparameter p, const char* function);

// True when a GL context is current and GLEW's entry points are ready; sets
// CG_NO_GL_CONTEXT_ERROR otherwise.
bool requireGl(const char* function);
// True when GL objects of the program may be deleted now (its context is current).
bool ownsCurrentGl(const _CGprogram& p);

bool isSupportedProfile(CGprofile profile);
GLenum textureTarget(const Type& samplerType);

}  // namespace tomo::cg

#endif
