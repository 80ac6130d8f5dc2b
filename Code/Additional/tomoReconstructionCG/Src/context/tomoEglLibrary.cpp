#include "tomoEglLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {
// The soname of the vendor-neutral EGL library (glvnd), which dispatches to
// Mesa's or a GPU driver's EGL.
const char* const EglLibraryName = "libEGL.so.1";

std::mutex LoadMutex;
// Set once Load has succeeded: the questions about the current context, asked
// before every GPU operation, then cost no loader look-up.
std::atomic<const tomoEglLibrary*> Loaded{nullptr};
}  // namespace

bool tomoEglLibrary::Resolve(void* handle, std::string* problem) {
  const auto entry = [&](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(handle, name));
    if (pointer == nullptr && problem->empty()) {
      *problem = std::string(EglLibraryName) + " has no " + name;
    }
  };
  entry(GetError, "eglGetError");
  entry(GetProcAddress, "eglGetProcAddress");
  entry(QueryString, "eglQueryString");
  entry(Initialize, "eglInitialize");
  entry(Terminate, "eglTerminate");
  entry(BindAPI, "eglBindAPI");
  entry(ChooseConfig, "eglChooseConfig");
  entry(CreateContext, "eglCreateContext");
  entry(DestroyContext, "eglDestroyContext");
  entry(MakeCurrent, "eglMakeCurrent");
  entry(GetCurrentContext, "eglGetCurrentContext");
  entry(GetCurrentDisplay, "eglGetCurrentDisplay");
  entry(GetCurrentSurface, "eglGetCurrentSurface");
  if (!problem->empty()) {
    return false;
  }
  // EGL 1.5 has it in the core; an EGL 1.4 library only as the extension.
  GetPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(dlsym(handle, "eglGetPlatformDisplay"));
  if (GetPlatformDisplay == nullptr) {
    GetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(GetProcAddress("eglGetPlatformDisplayEXT"));
  }
  QueryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(GetProcAddress("eglQueryDevicesEXT"));
  QueryDeviceString =
      reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(GetProcAddress("eglQueryDeviceStringEXT"));
  return true;
}

const tomoEglLibrary* tomoEglLibrary::Load(std::string* problem) {
  std::lock_guard<std::mutex> lock(LoadMutex);
  static bool attempted = false;
  static std::string failure;
  static tomoEglLibrary library;
  if (!attempted) {
    attempted = true;
    // Never unloaded: contexts and displays of the driver live as long as the process.
    void* handle = dlopen(EglLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      failure =
          std::string("cannot load ") + EglLibraryName + " (" + (reason ? reason : "no reason given") + ")";
    } else if (!library.Resolve(handle, &failure)) {
      dlclose(handle);
    }
  }
  if (!failure.empty()) {
    *problem = failure;
    return nullptr;
  }
  Loaded.store(&library);
  return &library;
}

const tomoEglLibrary* tomoEglLibrary::IfLoaded() {
  if (const tomoEglLibrary* library = Loaded.load()) {
    return library;
  }
  void* handle = dlopen(EglLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  dlclose(handle);  // Load keeps its own reference
  std::string ignored;
  return Load(&ignored);
}

bool tomoEglLibrary::HasExtension(const char* list, const char* extension) {
  if (list == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(extension);
  for (const char* p = std::strstr(list, extension); p != nullptr; p = std::strstr(p + 1, extension)) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == '\0' || p[length] == ' ';
    if (startsWord && endsWord) {
      return true;
    }
  }
  return false;
}

std::string tomoEglLibrary::ErrorName(EGLint error) {
  static const struct {
    EGLint Code;
    const char* Name;
  } names[] = {
      {EGL_SUCCESS, "EGL_SUCCESS"},
      {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
      {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
      {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
      {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
      {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
      {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
      {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
      {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
      {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
      {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
      {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
      {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
      {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
      {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"},
  };
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
  for (const auto& entry : names) {
    if (entry.Code == error) {
      return std::string(entry.Name) + " (" + code + ")";
    }
  }
  return std::string("EGL error ") + code;
}
