#ifndef tomoEglDisplay_h
#define tomoEglDisplay_h

#include <string>

#include "tomoEglLibrary.h"

// The process's one EGL display for OpenGL without a window, chosen and
// initialised at its first use and kept until the process ends: every EGL
// context of the GPU classes is made on it.  The choice, in this order:
//
//   1. an EGL device of a GPU driver (EGL_EXT_platform_device), which is how
//      drivers without Mesa offer rendering without a display;
//   2. Mesa's surfaceless platform, which renders on the GPU Mesa drives or,
//      without one, in software (llvmpipe);
//   3. a software EGL device, should a driver offer only that.
//
// A display qualifies when it initialises, offers desktop OpenGL and lets a
// context be current without a surface.
class tomoEglDisplay
{
public:
  // The display, or null with every attempt's reason in `problem`.  The
  // outcome, failure included, is the same for the life of the process.
  static const tomoEglDisplay* Get(std::string* problem);

  const tomoEglLibrary* Egl = nullptr;
  EGLDisplay Handle = EGL_NO_DISPLAY;
  // Contexts need no config (EGL_KHR_no_config_context); else Config is used.
  EGLConfig Config = nullptr;
  // The context's profile can be asked for (EGL 1.5 or EGL_KHR_create_context).
  bool AcceptsProfile = false;
  // "Mesa's surfaceless platform", "the EGL device /dev/dri/renderD128", for messages.
  std::string Description;
};

#endif
