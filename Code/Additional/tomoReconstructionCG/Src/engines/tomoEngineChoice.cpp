#include "tomoEngineChoice.h"

#include <algorithm>
#include <cctype>

#include "tomoGlContextProvider.h"

bool tomoIsSoftwareRenderer(const std::string& renderer) {
  std::string lower = renderer;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "swiftshader"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

tomoEngineChoice tomoChooseEngine() {
  static const tomoEngineChoice choice = [] {
    tomoEngineChoice c;
    std::string description, problem, renderer;
    if (!tomoGlContextProvider::Probe(&description, &problem, &renderer)) {
      while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
      c.Kind = tomoGpuEngineKind::Native;
      c.Reason = "no OpenGL context can be made (" + problem + ")";
    } else if (tomoIsSoftwareRenderer(renderer)) {
      c.Kind = tomoGpuEngineKind::Native;
      c.Reason = "the OpenGL renderer is " + renderer + ", a software rasteriser";
    } else {
      c.Kind = tomoGpuEngineKind::Layered;
      c.Reason = "the OpenGL renderer is " + renderer + ", a graphics processor";
    }
    return c;
  }();
  return choice;
}
