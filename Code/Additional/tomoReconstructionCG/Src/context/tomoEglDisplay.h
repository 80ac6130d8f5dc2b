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
class tomoEglDisplay {
 public:
  // The display, or null with every attempt's reason in `problem`.  The
  // outcome, failure included, is the same for the life of the process.
  static const tomoEglDisplay* Get(std::string* problem);

  // The display for renderer `renderer` of several drawing at once, each on
  // its own thread.  Mesa draws every context of one display with the same
  // rasteriser threads, one scene after the other, so renderers gain only on
  // displays of their own: renderer 0 has Get's display, the next ones the
  // other qualifying displays in the same order of choice (Mesa's surfaceless
  // platform and its software device are two), and renderers beyond them
  // share the displays in turn.  Null, with the reason, as for Get.
  static const tomoEglDisplay* ForRenderer(int renderer, std::string* problem);
  // How many distinct displays ForRenderer hands out: 0 without EGL.
  static int RendererDisplays();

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
