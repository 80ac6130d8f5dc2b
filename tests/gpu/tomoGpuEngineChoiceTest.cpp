// Which engine a driver runs: the layered engine's needs against what a
// context offers (the figures of two Mesa drivers and made-up older ones),
// and the choice on this machine's driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tomoGpuEngineChoice.h"

namespace {
struct DriverCase {
  const char* Name;
  const char* Version;
  std::vector<std::string> Extensions;
  // Empty: the layered engine runs.
  const char* Missing;
};

const std::vector<std::string> Common = {"GL_EXT_texture_array", "GL_ARB_sync", "GL_ARB_clear_texture",
                                         "GL_ARB_get_texture_sub_image"};

std::vector<std::string> With(std::vector<std::string> extensions, const std::string& more) {
  extensions.push_back(more);
  return extensions;
}

class LayeredEngineNeeds : public ::testing::TestWithParam<DriverCase> {};

TEST_P(LayeredEngineNeeds, AreFoundInTheVersionAndTheExtensions) {
  const DriverCase& c = GetParam();
  EXPECT_EQ(tomoLayeredEngineMissing(c.Version, c.Extensions), c.Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LayeredEngineNeeds,
    ::testing::Values(
        DriverCase{"Llvmpipe",
                   "4.5 (Compatibility Profile) Mesa 22.3.6",
                   {"GL_ARB_shader_viewport_layer_array", "GL_AMD_vertex_shader_layer"},
                   ""},
        DriverCase{"SoftpipeWithTheAmdLayer", "3.3 (Compatibility Profile) Mesa 22.3.6",
                   With(Common, "GL_AMD_vertex_shader_layer"), ""},
        DriverCase{"NoLayerInTheVertexProgram", "3.3 (Compatibility Profile) Mesa 22.3.6", Common,
                   "GL_ARB_shader_viewport_layer_array or GL_AMD_vertex_shader_layer (gl_Layer in a vertex "
                   "program)"},
        DriverCase{"CoreOnlyFromTheVersion", "4.6.0 NVIDIA 535", {"GL_ARB_shader_viewport_layer_array"}, ""},
        DriverCase{"AnOpenGL2Driver",
                   "2.1 Mesa 9.0",
                   {"GL_EXT_texture_array", "GL_ARB_sync"},
                   "GL_ARB_shader_viewport_layer_array or GL_AMD_vertex_shader_layer (gl_Layer in a vertex "
                   "program), "
                   "OpenGL 3.2 (layered framebuffer attachments), GL_ARB_clear_texture (clearing a layer), "
                   "GL_ARB_get_texture_sub_image (reading layers back)"},
        DriverCase{"AnUnreadableVersion", "OpenGL ES", With(Common, "GL_AMD_vertex_shader_layer"),
                   "OpenGL 3.2 (layered framebuffer attachments)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The tiled engine draws into one 2-D target: a driver without gl_Layer in
// the vertex program or layered attachments still runs it.
struct TiledCase {
  const char* Name;
  const char* Version;
  std::vector<std::string> Extensions;
  const char* Missing;
};

class TiledEngineNeeds : public ::testing::TestWithParam<TiledCase> {};

TEST_P(TiledEngineNeeds, AreFoundInTheVersionAndTheExtensions) {
  const TiledCase& c = GetParam();
  EXPECT_EQ(tomoTiledEngineMissing(c.Version, c.Extensions), c.Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, TiledEngineNeeds,
    ::testing::Values(
        TiledCase{"Llvmpipe", "4.5 (Compatibility Profile) Mesa 22.3.6", {}, ""},
        TiledCase{"NoLayerInTheVertexProgram", "3.3 (Compatibility Profile) Mesa 22.3.6", Common, ""},
        TiledCase{"NoLayeredAttachments", "OpenGL ES", Common, ""},
        TiledCase{
            "AnOpenGL2Driver",
            "2.1 Mesa 9.0",
            {"GL_EXT_texture_array", "GL_ARB_sync"},
            "GL_ARB_clear_texture (clearing a layer), GL_ARB_get_texture_sub_image (reading layers back)"},
        TiledCase{"NoArrayTextures",
                  "2.1 Mesa 9.0",
                  {"GL_ARB_sync", "GL_ARB_clear_texture", "GL_ARB_get_texture_sub_image"},
                  "GL_EXT_texture_array (array textures)"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EngineChoice, FollowsWhatThisDriverOffers) {
  EXPECT_EQ(tomoEngineThatRuns(tomoGpuEngineKind::PerSlice), tomoGpuEngineKind::PerSlice);
  EXPECT_EQ(tomoEngineThatRunsText(tomoGpuEngineKind::PerSlice), "per-slice");
  const std::string missing = tomoLayeredEngineMissingHere();
  if (missing.empty()) {
    EXPECT_EQ(tomoEngineThatRuns(tomoGpuEngineKind::Layered), tomoGpuEngineKind::Layered);
    EXPECT_EQ(tomoEngineThatRunsText(tomoGpuEngineKind::Layered), "layered");
  } else {
    EXPECT_EQ(tomoEngineThatRuns(tomoGpuEngineKind::Layered), tomoGpuEngineKind::PerSlice);
    EXPECT_EQ(tomoEngineThatRunsText(tomoGpuEngineKind::Layered),
              "per-slice (the driver lacks " + missing + ")");
  }
  const std::string tiledMissing = tomoEngineMissingHere(tomoGpuEngineKind::Tiled);
  if (tiledMissing.empty()) {
    EXPECT_EQ(tomoEngineThatRunsText(tomoGpuEngineKind::Tiled), "tiled");
  } else {
    EXPECT_EQ(tomoEngineThatRunsText(tomoGpuEngineKind::Tiled),
              "per-slice (the driver lacks " + tiledMissing + ")");
  }
}
}  // namespace
