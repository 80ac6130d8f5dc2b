// The LAYER output of a vertex program: each primitive goes to the layer of
// a layered float target that its vertices name.  A driver offers gl_Layer
// in a vertex program through one of two extensions (llvmpipe the ARB one,
// softpipe only the AMD one); the programs compile and draw on either.

#include "GlTestSupport.h"

#include "tomoShaderPrograms.h"

namespace tomo::test {
namespace {

constexpr const char* LayerVertexProgram =
    "void main(float4 p : POSITION, float layer : TEXCOORD0, out float4 o : POSITION, out float l : LAYER, "
    "out float4 v : TEXCOORD1) { o = p; l = layer; v = float4(layer * 10 + 1, 0, 0, 0); }";
constexpr const char* LayerFragmentProgram = "float4 main(float4 v : TEXCOORD1) : COLOR { return v; }";

TEST_F(CgGlTest, TheLibrarysLayeredVertexProgramsCompile) {
  for (const char* text : {FanBeamLayeredVertexProgram, ConeBeamLayeredVertexProgram}) {
    CGprogram program = cgCreateProgram(Context, CG_SOURCE, text, CG_PROFILE_GLSLV, "vShader", nullptr);
    CGerror error = CG_NO_ERROR;
    const char* message = cgGetLastErrorString(&error);
    EXPECT_NE(program, nullptr) << message << "\n" << cgGetLastListing(Context);
  }
}

TEST_F(CgGlTest, EachQuadGoesToTheLayerItsVerticesName) {
  constexpr int Side = 8, Layers = 5;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, texture);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, Side, Side, Layers, 0, GL_LUMINANCE, GL_FLOAT,
               nullptr);
  GLuint fbo = 0;
  glGenFramebuffersEXT(1, &fbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  glFramebufferTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
  glViewport(0, 0, Side, Side);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  bindPair(compile(LayerVertexProgram, CG_PROFILE_GLSLV, "main"),
           compile(LayerFragmentProgram, CG_PROFILE_GLSLF, "main"));
  // Layers 3, 0 and 4 in one draw; 1 and 2 stay clear.
  glBegin(GL_QUADS);
  for (const int layer : {3, 0, 4}) {
    glMultiTexCoord1f(GL_TEXTURE0, static_cast<float>(layer));
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
  }
  glEnd();
  cgGLDisableProfile(CG_PROFILE_GLSLV);
  cgGLDisableProfile(CG_PROFILE_GLSLF);

  std::vector<float> layers(static_cast<size_t>(Side) * Side * Layers, -1.0f);
  glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE, GL_FLOAT, layers.data());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &fbo);
  glDeleteTextures(1, &texture);
  const float expected[Layers] = {1, 0, 0, 31, 41};
  for (int layer = 0; layer < Layers; ++layer)
    for (int pixel = 0; pixel < Side * Side; ++pixel)
      ASSERT_EQ(layers[static_cast<size_t>(layer * Side * Side + pixel)], expected[layer])
          << "layer " << layer << ", pixel " << pixel;
}

TEST_F(CgGlTest, ARejectedProgramsErrorIsOneLineAndTheListingHasTheLog) {
  // Two errors the GLSL compiler finds (the Cg checks pass): its log has
  // two lines, and the listing has the generated code besides.
  const char* source =
      "float f(float x) { return f(x) + 1.0; } float g(float x) { return g(x) * 2.0; } "
      "float4 main(uniform float4 v) : COLOR { return float4(f(v.x) + g(v.y)); }";
  EXPECT_EQ(cgCreateProgram(Context, CG_SOURCE, source, CG_PROFILE_GLSLF, "main", nullptr), nullptr);
  const std::string listing = cgGetLastListing(Context);
  CGerror error = CG_NO_ERROR;
  const std::string text = cgGetLastErrorString(&error);
  EXPECT_EQ(error, CG_COMPILER_ERROR);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_NE(text.find("error"), std::string::npos) << "names the first error: " << text;
  EXPECT_NE(listing.find("#version"), std::string::npos) << listing;
}

}  // namespace
}  // namespace tomo::test
