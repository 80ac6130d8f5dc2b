#include "tomoEglDisplay.h"

#include <mutex>
#include <vector>

namespace {
struct Candidate {
  EGLDisplay Display;
  std::string Description;
};

// Initialises `display` and checks what the GPU classes need of it.  False,
// with the reason appended to `reasons`, when it does not qualify.
bool Qualify(const tomoEglLibrary& egl, const Candidate& candidate, tomoEglDisplay* result,
             std::vector<std::string>* reasons) {
  const auto refuse = [&](const std::string& why, bool initialised) {
    reasons->push_back(candidate.Description + ": " + why);
    if (initialised) {
      egl.Terminate(candidate.Display);
    }
    return false;
  };
  if (candidate.Display == EGL_NO_DISPLAY) {
    return refuse("no display (" + egl.LastError() + ")", false);
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!egl.Initialize(candidate.Display, &major, &minor)) {
    return refuse("eglInitialize failed (" + egl.LastError() + ")", false);
  }
  if (!tomoEglLibrary::HasExtension(egl.QueryString(candidate.Display, EGL_CLIENT_APIS), "OpenGL")) {
    return refuse(
        "no desktop OpenGL, only " + std::string(egl.QueryString(candidate.Display, EGL_CLIENT_APIS)), true);
  }
  const char* extensions = egl.QueryString(candidate.Display, EGL_EXTENSIONS);
  if (!tomoEglLibrary::HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    return refuse("no contexts without a surface (EGL_KHR_surfaceless_context)", true);
  }
  result->Config = EGL_NO_CONFIG_KHR;
  if (!tomoEglLibrary::HasExtension(extensions, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_NONE};
    EGLint count = 0;
    if (!egl.ChooseConfig(candidate.Display, wanted, &result->Config, 1, &count) || count < 1) {
      return refuse("no config for desktop OpenGL", true);
    }
  }
  result->AcceptsProfile = major > 1 || (major == 1 && minor >= 5) ||
                           tomoEglLibrary::HasExtension(extensions, "EGL_KHR_create_context");
  result->Handle = candidate.Display;
  result->Description = candidate.Description;
  return true;
}

// The devices' displays, hardware or software ones.
std::vector<Candidate> DeviceCandidates(const tomoEglLibrary& egl, bool software) {
  std::vector<Candidate> candidates;
  const char* clientExtensions = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!tomoEglLibrary::HasExtension(clientExtensions, "EGL_EXT_platform_device") ||
      egl.QueryDevices == nullptr || egl.QueryDeviceString == nullptr || egl.GetPlatformDisplay == nullptr) {
    return candidates;
  }
  EGLint count = 0;
  if (!egl.QueryDevices(0, nullptr, &count) || count <= 0) {
    return candidates;
  }
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!egl.QueryDevices(count, devices.data(), &count)) {
    return candidates;
  }
  devices.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const char* extensions = egl.QueryDeviceString(devices[i], EGL_EXTENSIONS);
    if (tomoEglLibrary::HasExtension(extensions, "EGL_MESA_device_software") != software) {
      continue;
    }
    std::string name = software ? "the software EGL device" : "the EGL device " + std::to_string(i);
    if (tomoEglLibrary::HasExtension(extensions, "EGL_EXT_device_drm")) {
      if (const char* file = egl.QueryDeviceString(devices[i], EGL_DRM_DEVICE_FILE_EXT)) {
        name = std::string("the EGL device ") + file;
      }
    }
    candidates.push_back({egl.GetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr), name});
  }
  return candidates;
}

std::vector<Candidate> SurfacelessCandidates(const tomoEglLibrary& egl) {
  const char* clientExtensions = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!tomoEglLibrary::HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") ||
      egl.GetPlatformDisplay == nullptr) {
    return {};
  }
  return {{egl.GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
           "Mesa's surfaceless platform"}};
}

std::string JoinReasons(const std::vector<std::string>& reasons) {
  std::string joined;
  for (const std::string& reason : reasons) {
    joined += (joined.empty() ? "" : "; ") + reason;
  }
  return joined;
}

bool Choose(tomoEglDisplay* result, std::string* problem) {
  const tomoEglLibrary* egl = tomoEglLibrary::Load(problem);
  if (egl == nullptr) {
    *problem += "; install libegl1 and Mesa's libegl-mesa0 or a GPU driver's EGL library";
    return false;
  }
  result->Egl = egl;
  std::vector<std::string> reasons;
  bool anyCandidate = false;
  const auto qualifyFirst = [&](const std::vector<Candidate>& candidates) {
    for (const Candidate& candidate : candidates) {
      anyCandidate = true;
      if (Qualify(*egl, candidate, result, &reasons)) {
        return true;
      }
    }
    return false;
  };
  if (qualifyFirst(DeviceCandidates(*egl, false)) || qualifyFirst(SurfacelessCandidates(*egl)) ||
      qualifyFirst(DeviceCandidates(*egl, true))) {
    return true;
  }
  if (!anyCandidate) {
    *problem =
        "no EGL driver is installed: libEGL finds neither a GPU driver's EGL device nor Mesa's "
        "surfaceless platform; install Mesa's libegl-mesa0 or a GPU driver's EGL library";
  } else {
    *problem = "no EGL display gives desktop OpenGL without a surface: " + JoinReasons(reasons);
  }
  return false;
}
}  // namespace

namespace {
std::mutex ChoiceMutex;

// The qualifying displays other than `chosen`, in the order of choice.
std::vector<tomoEglDisplay> OtherDisplays(const tomoEglDisplay& chosen) {
  std::vector<tomoEglDisplay> others;
  std::vector<std::string> reasons;
  std::vector<Candidate> candidates = DeviceCandidates(*chosen.Egl, false);
  for (const std::vector<Candidate>& more :
       {SurfacelessCandidates(*chosen.Egl), DeviceCandidates(*chosen.Egl, true)}) {
    candidates.insert(candidates.end(), more.begin(), more.end());
  }
  for (const Candidate& candidate : candidates) {
    if (candidate.Display == chosen.Handle) {
      continue;
    }
    tomoEglDisplay display;
    display.Egl = chosen.Egl;
    if (Qualify(*chosen.Egl, candidate, &display, &reasons)) {
      others.push_back(display);
    }
  }
  return others;
}

// Get's display followed by the others, found at the first question.
const std::vector<tomoEglDisplay>& RendererDisplayList(const tomoEglDisplay* chosen) {
  static std::vector<tomoEglDisplay> list;
  static bool listed = false;
  std::lock_guard<std::mutex> lock(ChoiceMutex);
  if (!listed) {
    listed = true;
    list.push_back(*chosen);
    const std::vector<tomoEglDisplay> others = OtherDisplays(*chosen);
    list.insert(list.end(), others.begin(), others.end());
  }
  return list;
}
}  // namespace

const tomoEglDisplay* tomoEglDisplay::ForRenderer(int renderer, std::string* problem) {
  const tomoEglDisplay* chosen = Get(problem);
  if (chosen == nullptr) {
    return nullptr;
  }
  const std::vector<tomoEglDisplay>& list = RendererDisplayList(chosen);
  return renderer <= 0 ? chosen : &list[static_cast<std::size_t>(renderer) % list.size()];
}

int tomoEglDisplay::RendererDisplays() {
  std::string problem;
  const tomoEglDisplay* chosen = Get(&problem);
  return chosen == nullptr ? 0 : static_cast<int>(RendererDisplayList(chosen).size());
}

const tomoEglDisplay* tomoEglDisplay::Get(std::string* problem) {
  std::lock_guard<std::mutex> lock(ChoiceMutex);
  static bool chosen = false;
  static tomoEglDisplay display;
  static std::string failure;
  if (!chosen) {
    chosen = true;
    if (!Choose(&display, &failure)) {
      display = tomoEglDisplay();
    }
  }
  if (!failure.empty()) {
    *problem = failure;
    return nullptr;
  }
  return &display;
}
