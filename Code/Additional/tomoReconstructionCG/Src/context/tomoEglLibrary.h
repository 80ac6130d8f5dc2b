#ifndef tomoEglLibrary_h
#define tomoEglLibrary_h

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

// The EGL entry points the library uses, from libEGL loaded at run time: a
// machine without libEGL still runs the GLUT path, and a missing libEGL is a
// message naming it instead of a program that does not start.
class tomoEglLibrary {
 public:
  // Loads libEGL once per process.  Null, with the loader's reason in
  // `problem`, when it cannot be loaded or lacks an entry point.
  static const tomoEglLibrary* Load(std::string* problem);

  // The entry points if libEGL is in the process already (loaded by the
  // library or by the application), else null; never loads it.  What a
  // question about the current context needs: without libEGL in the process
  // no EGL context can be current.
  static const tomoEglLibrary* IfLoaded();

  // "EGL_BAD_ALLOC (0x3003)" for the messages.
  static std::string ErrorName(EGLint error);
  std::string LastError() const { return ErrorName(GetError()); }

  PFNEGLGETERRORPROC GetError = nullptr;
  PFNEGLGETPROCADDRESSPROC GetProcAddress = nullptr;
  PFNEGLQUERYSTRINGPROC QueryString = nullptr;
  PFNEGLGETPLATFORMDISPLAYPROC GetPlatformDisplay = nullptr;
  PFNEGLINITIALIZEPROC Initialize = nullptr;
  PFNEGLTERMINATEPROC Terminate = nullptr;
  PFNEGLBINDAPIPROC BindAPI = nullptr;
  PFNEGLCHOOSECONFIGPROC ChooseConfig = nullptr;
  PFNEGLCREATECONTEXTPROC CreateContext = nullptr;
  PFNEGLDESTROYCONTEXTPROC DestroyContext = nullptr;
  PFNEGLMAKECURRENTPROC MakeCurrent = nullptr;
  PFNEGLGETCURRENTCONTEXTPROC GetCurrentContext = nullptr;
  PFNEGLGETCURRENTDISPLAYPROC GetCurrentDisplay = nullptr;
  PFNEGLGETCURRENTSURFACEPROC GetCurrentSurface = nullptr;
  // Extensions; null where the EGL library lacks them.
  PFNEGLQUERYDEVICESEXTPROC QueryDevices = nullptr;
  PFNEGLQUERYDEVICESTRINGEXTPROC QueryDeviceString = nullptr;

  // Whether a space-separated extension list names `extension`.
  static bool HasExtension(const char* list, const char* extension);

 private:
  tomoEglLibrary() = default;
  bool Resolve(void* handle, std::string* problem);
};

#endif
