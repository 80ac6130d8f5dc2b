#include "tomoGpuEngineChoice.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "tomoGlContextProvider.h"

namespace {
// One need of the layered engine: core from OpenGL major.minor on (never
// when major is 0), or offered by `extension` (none: core only).
struct tomoLayeredNeed {
  int Major;
  int Minor;
  const char* Extension;
  const char* What;
  // Another extension that offers it as well (none: only the first).
  const char* OrExtension;
  // The tiled engine needs it too (it draws into one 2-D target, no layers).
  bool Tiled;
};

const tomoLayeredNeed LayeredNeeds[] = {
    // The vertex program sends each slice's quad to its layer (the Cg layer
    // enables whichever of the two the driver has).
    {0, 0, "GL_ARB_shader_viewport_layer_array", "gl_Layer in a vertex program", "GL_AMD_vertex_shader_layer",
     false},
    {3, 0, "GL_EXT_texture_array", "array textures", nullptr, true},
    {3, 2, nullptr, "layered framebuffer attachments", nullptr, false},
    {3, 2, "GL_ARB_sync", "fences", nullptr, true},
    {4, 4, "GL_ARB_clear_texture", "clearing a layer", nullptr, true},
    {4, 5, "GL_ARB_get_texture_sub_image", "reading layers back", nullptr, true},
};

bool Offers(const std::vector<std::string>& extensions, const char* name) {
  return name != nullptr && std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

std::string GlString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// What the driver lacks, for the layered engine and for the tiled one.
struct Missing {
  std::string Layered;
  std::string Tiled;
};

Missing Probe() {
  std::string problem;
  const std::unique_ptr<tomoGlContextProvider> context =
      tomoGlContextProvider::Open("tomoReconstructionCG", &problem);
  if (!context) {
    return Missing();
  }
  // The library's contexts have the compatibility profile, which lists
  // its extensions in one string.
  std::vector<std::string> extensions;
  std::istringstream names(GlString(GL_EXTENSIONS));
  for (std::string name; names >> name;) {
    extensions.push_back(name);
  }
  const std::string version = GlString(GL_VERSION);
  if (version.empty() || extensions.empty()) {
    return Missing();
  }
  return Missing{tomoLayeredEngineMissing(version, extensions), tomoTiledEngineMissing(version, extensions)};
}

const Missing& MissingHere() {
  static const Missing missing = Probe();
  return missing;
}

std::string NeedsMissing(const std::string& version, const std::vector<std::string>& extensions, bool tiled) {
  int major = 0;
  int minor = 0;
  if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) {
    major = 0;
    minor = 0;
  }
  std::string missing;
  for (const tomoLayeredNeed& need : LayeredNeeds) {
    if (tiled && !need.Tiled) {
      continue;
    }
    const bool core = need.Major > 0 && (major > need.Major || (major == need.Major && minor >= need.Minor));
    const bool offered = Offers(extensions, need.Extension) || Offers(extensions, need.OrExtension);
    if (core || offered) {
      continue;
    }
    missing += missing.empty() ? "" : ", ";
    missing += need.Extension != nullptr
                   ? std::string(need.Extension) +
                         (need.OrExtension ? std::string(" or ") + need.OrExtension : "") + " (" + need.What +
                         ")"
                   : "OpenGL " + std::to_string(need.Major) + "." + std::to_string(need.Minor) + " (" +
                         need.What + ")";
  }
  return missing;
}
}  // namespace

std::string tomoLayeredEngineMissing(const std::string& version, const std::vector<std::string>& extensions) {
  return NeedsMissing(version, extensions, false);
}

std::string tomoTiledEngineMissing(const std::string& version, const std::vector<std::string>& extensions) {
  return NeedsMissing(version, extensions, true);
}

const std::string& tomoLayeredEngineMissingHere() { return MissingHere().Layered; }

const std::string& tomoEngineMissingHere(tomoGpuEngineKind kind) {
  static const std::string none;
  if (kind == tomoGpuEngineKind::Tiled) {
    return MissingHere().Tiled;
  }
  return kind == tomoGpuEngineKind::Layered ? MissingHere().Layered : none;
}

tomoGpuEngineKind tomoEngineThatRuns(tomoGpuEngineKind asked) {
  if ((asked == tomoGpuEngineKind::Layered || asked == tomoGpuEngineKind::Tiled) &&
      !tomoEngineMissingHere(asked).empty()) {
    return tomoGpuEngineKind::PerSlice;
  }
  return asked;
}

std::string tomoEngineThatRunsText(tomoGpuEngineKind asked) {
  const tomoGpuEngineKind runs = tomoEngineThatRuns(asked);
  std::string text = tomoGpuEngineKindName(runs);
  if (runs != asked) {
    text += " (the driver lacks " + tomoEngineMissingHere(asked) + ")";
  }
  return text;
}
