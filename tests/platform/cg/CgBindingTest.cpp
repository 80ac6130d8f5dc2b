// Binding: the bound and enabled programs are linked into one GL program,
// each combination once; stored parameter values reach every link that
// contains their program; destroying programs and contexts releases every
// GL object they made.

#include "GlTestSupport.h"

namespace tomo::test {
namespace {

const char* const TintVertex =
    "void main(float4 p : POSITION, uniform float4x4 mvp, uniform float4 tint,"
    "          out float4 o : POSITION, out float4 c : TEXCOORD1) { o = mul(mvp, p); c = tint; }";
const char* const PassFragment = "float4 main(float4 c : TEXCOORD1) : COLOR { return c; }";
const char* const ScaleFragment =
    "float4 main(float4 c : TEXCOORD1, uniform float k) : COLOR { return c * k; }";

class Binding : public CgGlTest {
 protected:
  void SetUp() override {
    CgGlTest::SetUp();
    Vertex = compile(TintVertex, CG_PROFILE_GLSLV, "main");
    Pass = compile(PassFragment, CG_PROFILE_GLSLF, "main");
    Scale = compile(ScaleFragment, CG_PROFILE_GLSLF, "main");
    ASSERT_TRUE(Vertex && Pass && Scale);
  }

  // Draws the full target and returns the colour, which is uniform over it.
  std::array<float, 4> drawAndRead(FloatTarget& target) {
    drawQuad(-1, 1, -1, 1);
    const auto pixels = target.read();
    for (const auto& px : pixels) EXPECT_EQ(px, pixels.front());
    return pixels.front();
  }

  static GLint currentProgram() {
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
  }

  CGprogram Vertex = nullptr;
  CGprogram Pass = nullptr;
  CGprogram Scale = nullptr;
};

using Colour = std::array<float, 4>;

TEST_F(Binding, ValuesSurviveAChangeOfPartnerProgram) {
  FloatTarget target(4, 4);
  setOrthoView(target, -1, 1, -1, 1);
  CGparameter tint = cgGetNamedParameter(Vertex, "tint");
  // Set before any link exists: kept in the parameter until a program is current.
  cgSetParameter1f(cgGetNamedParameter(Scale, "k"), 2);
  cgSetParameter4f(tint, 1, 2, 3, 4);
  bindPair(Vertex, Pass);
  cgGLSetStateMatrixParameter(cgGetNamedParameter(Vertex, "mvp"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                              CG_GL_MATRIX_IDENTITY);
  EXPECT_EQ(drawAndRead(target), (Colour{1, 2, 3, 4}));

  cgGLBindProgram(Scale);  // new partner: a new link, the vertex values come along
  EXPECT_EQ(drawAndRead(target), (Colour{2, 4, 6, 8}));

  cgGLBindProgram(Pass);
  EXPECT_EQ(drawAndRead(target), (Colour{1, 2, 3, 4}));

  cgSetParameter4f(tint, 5, 6, 7, 8);  // while the other link is current
  EXPECT_EQ(drawAndRead(target), (Colour{5, 6, 7, 8}));
  cgGLBindProgram(Scale);
  EXPECT_EQ(drawAndRead(target), (Colour{10, 12, 14, 16}));

  cgGLDisableProfile(CG_PROFILE_GLSLV);
  cgGLDisableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(currentProgram(), 0);
  cgSetParameter4f(tint, -1, 0.5f, 0, 3);  // while nothing is current
  cgGLEnableProfile(CG_PROFILE_GLSLV);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(drawAndRead(target), (Colour{-2, 1, 0, 6}));
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

TEST_F(Binding, EachCombinationIsLinkedOnceAndMadeCurrent) {
  bindPair(Vertex, Pass);
  const GLint first = currentProgram();
  EXPECT_NE(first, 0);
  GLint attached = 0;
  glGetProgramiv(static_cast<GLuint>(first), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 2);

  cgGLBindProgram(Scale);
  const GLint second = currentProgram();
  EXPECT_NE(second, first);
  cgGLBindProgram(Pass);
  EXPECT_EQ(currentProgram(), first) << "the cached link is reused";

  cgGLDisableProfile(CG_PROFILE_GLSLF);  // vertex program alone
  const GLint vertexOnly = currentProgram();
  glGetProgramiv(static_cast<GLuint>(vertexOnly), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 1);
  cgGLUnbindProgram(CG_PROFILE_GLSLV);
  EXPECT_EQ(currentProgram(), 0) << "no program bound and enabled: fixed function";
}

TEST_F(Binding, DestroyingABoundProgramLeavesItsPartnerInUse) {
  bindPair(Vertex, Pass);
  cgDestroyProgram(Pass);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  const GLint current = currentProgram();
  ASSERT_NE(current, 0);
  GLint attached = 0;
  glGetProgramiv(static_cast<GLuint>(current), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 1);
  cgDestroyProgram(Vertex);
  EXPECT_EQ(currentProgram(), 0);
}

TEST_F(Binding, EnablingATextureBindsItOnTheSamplerUnitAndLeavesThatUnitActive) {
  CGprogram p = compile(
      "float4 main(float2 t : TEXCOORD0, uniform sampler1D a, uniform sampler2D b,"
      " uniform samplerRECT c) : COLOR { return tex1D(a, t.x) + tex2D(b, t) + texRECT(c, t); }",
      CG_PROFILE_GLSLF, "main");
  ASSERT_NE(p, nullptr);
  GlTexture texture = makeTexture2D(2, 2, {1, 2, 3, 4}, GL_NEAREST);
  CGparameter b = cgGetNamedParameter(p, "b");
  cgGLSetTextureParameter(b, texture.name());
  EXPECT_EQ(cgGLGetTextureParameter(b), texture.name());
  glActiveTexture(GL_TEXTURE0);
  cgGLEnableTextureParameter(b);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(static_cast<GLenum>(active), cgGLGetTextureEnum(b));
  EXPECT_EQ(cgGetParameterResource(b), CG_TEXUNIT1) << "units follow declaration order";
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture.name());
  cgGLDisableTextureParameter(b);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  glActiveTexture(GL_TEXTURE0);
}

// Live GL program and shader objects, by probing every name up to a bound.
std::pair<int, int> liveGlObjects() {
  int programs = 0;
  int shaders = 0;
  for (GLuint n = 1; n < 4096; ++n) {
    programs += glIsProgram(n) ? 1 : 0;
    shaders += glIsShader(n) ? 1 : 0;
  }
  return {programs, shaders};
}

TEST_F(Binding, ContextsCreatedAndDestroyedLeaveNoGlObjects) {
  const auto before = liveGlObjects();
  FloatTarget target(4, 4);
  setOrthoView(target, -1, 1, -1, 1);
  for (int cycle = 0; cycle < 100; ++cycle) {
    CGcontext context = cgCreateContext();
    CGprogram v = cgCreateProgram(context, CG_SOURCE, TintVertex, CG_PROFILE_GLSLV, "main", nullptr);
    CGprogram f = cgCreateProgram(context, CG_SOURCE, ScaleFragment, CG_PROFILE_GLSLF, "main", nullptr);
    ASSERT_TRUE(v && f) << cgGetLastListing(context);
    cgGLLoadProgram(v);
    cgGLLoadProgram(f);
    cgGLBindProgram(f);
    cgGLEnableProfile(CG_PROFILE_GLSLF);  // links the fragment program alone
    cgGLBindProgram(v);
    cgGLEnableProfile(CG_PROFILE_GLSLV);  // and the pair
    drawQuad(-1, 1, -1, 1);
    if (cycle % 2 == 0) {
      // Half the time the context goes while its programs are still in use.
      cgGLDisableProfile(CG_PROFILE_GLSLV);
      cgGLDisableProfile(CG_PROFILE_GLSLF);
    }
    cgDestroyContext(context);
    ASSERT_EQ(cgGetError(), CG_NO_ERROR) << "cycle " << cycle;
    ASSERT_EQ(currentProgram(), 0) << "cycle " << cycle;
  }
  glFinish();
  EXPECT_EQ(liveGlObjects(), before);
}

}  // namespace
}  // namespace tomo::test
