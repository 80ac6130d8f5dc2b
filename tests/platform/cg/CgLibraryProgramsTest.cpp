// The five backprojection programs of the library: they compile, reflect the
// parameters the GPU classes look up, and compute what they are documented to
// compute, checked pixel by pixel against the formula evaluated in double.

#include "GlTestSupport.h"
#include "tomoShaderPrograms.h"

#include <cmath>
#include <set>

namespace tomo::test {
namespace {

struct ExpectedParameter {
  std::string name;
  CGtype type;
  CGresource baseResource;
  CGdirection direction;
  CGvariability variability;
  CGresource resource;  // CG_UNDEFINED: check only for samplers (unit is the compiler's choice)
};

using ParameterList = std::vector<ExpectedParameter>;

void addVarying(ParameterList& l, const std::string& name, CGtype type, CGresource base, int index,
                CGdirection dir) {
  l.push_back({name, type, base, dir, CG_VARYING, static_cast<CGresource>(base + index)});
}

void addUniform(ParameterList& l, const std::string& name, CGtype type) {
  const bool sampler = type == CG_SAMPLER1D || type == CG_SAMPLER2D || type == CG_SAMPLER3D ||
                       type == CG_SAMPLERRECT || type == CG_SAMPLER2DARRAY;
  l.push_back({name, type, sampler ? CG_TEXUNIT0 : CG_C, CG_IN, CG_UNIFORM, sampler ? CG_UNDEFINED : CG_C});
}

ParameterList vertexParameters(int group) {
  ParameterList l;
  addVarying(l, "position", CG_FLOAT4, CG_POSITION0, 0, CG_IN);
  addVarying(l, "oPosition", CG_FLOAT4, CG_POSITION0, 0, CG_OUT);
  for (int i = 0; i < group; ++i)
    addVarying(l, "texCoordProj" + std::to_string(i), CG_FLOAT4, CG_TEXCOORD0, i, CG_OUT);
  for (int i = 0; i < group; ++i) addUniform(l, "texMatrix" + std::to_string(i), CG_FLOAT4x4);
  addUniform(l, "mvpMatrix", CG_FLOAT4x4);
  return l;
}

ParameterList fanFragmentParameters() {
  ParameterList l;
  for (int i = 0; i < 7; ++i)
    addVarying(l, "texcoords" + std::to_string(i), CG_FLOAT4, CG_TEXCOORD0, i, CG_IN);
  addVarying(l, "wpos", CG_HALF2, CG_WPOS, 0, CG_IN);
  addUniform(l, "preResultTex", CG_SAMPLERRECT);
  for (int i = 0; i < 7; ++i) addUniform(l, "projectDataTex" + std::to_string(i), CG_SAMPLER1D);
  return l;
}

ParameterList coneFragmentParameters() {
  ParameterList l;
  for (int i = 0; i < 8; ++i)
    addVarying(l, "texcoords" + std::to_string(i), CG_FLOAT4, CG_TEXCOORD0, i, CG_IN);
  addVarying(l, "wpos", CG_HALF2, CG_WPOS, 0, CG_IN);
  addUniform(l, "preResultTex", CG_SAMPLERRECT);
  for (int i = 0; i < 8; ++i) addUniform(l, "projectDataTex" + std::to_string(i), CG_SAMPLER2D);
  addVarying(l, "col0", CG_FLOAT, CG_COLOR0, 0, CG_OUT);
  return l;
}

ParameterList arrayFragmentParameters() {
  ParameterList l;
  for (int i = 0; i < 8; ++i)
    addVarying(l, "texcoords" + std::to_string(i), CG_FLOAT4, CG_TEXCOORD0, i, CG_IN);
  addUniform(l, "preResultTex", CG_SAMPLER3D);
  addUniform(l, "projectDataTex", CG_SAMPLER2DARRAY);
  addUniform(l, "W", CG_FLOAT);
  addUniform(l, "H", CG_FLOAT);
  addUniform(l, "layer", CG_FLOAT);
  addVarying(l, "wpos", CG_HALF2, CG_WPOS, 0, CG_IN);
  addVarying(l, "col0", CG_FLOAT, CG_COLOR0, 0, CG_OUT);
  return l;
}

struct ProgramCase {
  const char* name;
  const char* text;
  CGprofile profile;
  const char* entry;
  ParameterList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProgramCase> programCases() {
  return {
      {"FanBeamVertex", FanBeamVertexProgram, CG_PROFILE_GLSLV, "vShader", vertexParameters(7)},
      {"FanBeamFragment", FanBeamFragmentProgram, CG_PROFILE_GLSLF, "fShader", fanFragmentParameters()},
      {"ConeBeamVertex", ConeBeamVertexProgram, CG_PROFILE_GLSLV, "vShader", vertexParameters(8)},
      {"ConeBeamFragment", ConeBeamFragmentProgram, CG_PROFILE_GLSLF, "fShader", coneFragmentParameters()},
      {"ConeBeamArrayFragment", ConeBeamArrayFragmentProgram, CG_PROFILE_GLSLF, "fShader",
       arrayFragmentParameters()},
  };
}

class LibraryProgramReflection : public CgGlTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(LibraryProgramReflection, ReflectsEveryParameterInDeclarationOrder) {
  const ProgramCase& c = GetParam();
  CGprogram p = compile(c.text, c.profile, c.entry);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cgGetProgramProfile(p), c.profile);

  std::set<CGresource> units;
  CGparameter param = cgGetFirstLeafParameter(p, CG_PROGRAM);
  for (const ExpectedParameter& e : c.expected) {
    ASSERT_NE(param, nullptr) << "missing parameter " << e.name;
    EXPECT_STREQ(cgGetParameterName(param), e.name.c_str());
    EXPECT_EQ(cgGetParameterType(param), e.type) << e.name;
    EXPECT_EQ(cgGetParameterBaseResource(param), e.baseResource) << e.name;
    EXPECT_EQ(cgGetParameterDirection(param), e.direction) << e.name;
    EXPECT_EQ(cgGetParameterVariability(param), e.variability) << e.name;
    EXPECT_EQ(cgGetParameterProgram(param), p);
    EXPECT_EQ(cgGetNamedParameter(p, e.name.c_str()), param) << e.name;
    const CGresource resource = cgGetParameterResource(param);
    if (e.baseResource == CG_TEXUNIT0) {
      EXPECT_TRUE(units.insert(resource).second) << e.name << " shares a texture unit";
      EXPECT_GE(resource, CG_TEXUNIT0);
      EXPECT_LE(resource, CG_TEXUNIT15);
      EXPECT_EQ(cgGLGetTextureEnum(param), GL_TEXTURE0 + static_cast<unsigned>(resource - CG_TEXUNIT0));
    } else
      EXPECT_EQ(resource, e.resource) << e.name;
    param = cgGetNextLeafParameter(param);
  }
  EXPECT_EQ(param, nullptr) << "unexpected extra parameter " << (param ? cgGetParameterName(param) : "");
  EXPECT_EQ(cgGetNamedParameter(p, "noSuchParameter"), nullptr);
  EXPECT_EQ(cgGetNamedParameter(p, "mvpmatrix"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Programs, LibraryProgramReflection, ::testing::ValuesIn(programCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- rendering

// World rectangle drawn and the render target size.
constexpr double X0 = -1.2, X1 = 1.3, Y0 = -0.9, Y1 = 1.1;
// The two sizes differ, and so do the pixel steps: 2.5 / 24 across and 2.0 / 20 = 0.1 upwards.
// Exchanging the axes therefore changes the expected image.
constexpr int W = 24, H = 20;

using Matrix = std::array<double, 16>;  // row after row

// A projective texture matrix, different for every projection and not
// symmetric; s/w and t/w run a little past [0, 1] over the grid, so the
// clamped border is exercised too, and w stays within [1.7, 3.2].
Matrix projectiveMatrix(int i) {
  const double a = 0.1 * i;
  return {
      0.9 - a,         -0.3 + 0.5 * a,  0.0, 1.0 + a,       0.25 + 0.2 * a, 0.8, 0.0, 1.1, 0.3, 0.1, 0.0, 0.7,
      0.12 - 0.03 * i, 0.08 + 0.01 * i, 0.0, 2.3 + 0.05 * i};
}

// Every pixel maps to s = t = 0 with w = 1: the clamped edge of the texture.
Matrix edgeMatrix() { return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

std::array<double, 4> apply(const Matrix& m, double x, double y) {
  std::array<double, 4> r{};
  for (int row = 0; row < 4; ++row)
    r[static_cast<size_t>(row)] = m[static_cast<size_t>(row * 4)] * x +
                                  m[static_cast<size_t>(row * 4 + 1)] * y +
                                  m[static_cast<size_t>(row * 4 + 3)];
  return r;
}

// Loads the matrix as the GL texture matrix of `unit` and feeds the
// parameter from there, as the GPU classes do.
void feedTextureMatrix(CGparameter param, const Matrix& m, int unit) {
  GLdouble columnMajor[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) columnMajor[c * 4 + r] = m[static_cast<size_t>(r * 4 + c)];
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixd(columnMajor);
  cgGLSetStateMatrixParameter(param, CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
}

enum class Fill {
  All,      // every projection texture holds data
  OnlyOne,  // projection 2 holds data, the others are zero
  None,     // all projection textures are zero: only the accumulator remains
  EdgeOnly  // projection 0 holds data and is read at its clamped edge
};

struct RenderCase {
  const char* name;
  Fill fill;
  bool accumulator;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

const RenderCase renderCases[] = {
    {"AllProjectionsAndAccumulator", Fill::All, true},
    {"ZeroTexturesAddNothing", Fill::OnlyOne, true},
    {"AccumulatorOnly", Fill::None, true},
    {"ClampedEdgeBlendsWithZeroBorder", Fill::EdgeOnly, false},
};

bool hasData(Fill fill, int i) {
  switch (fill) {
    case Fill::All:
      return true;
    case Fill::OnlyOne:
      return i == 2;
    case Fill::None:
      return false;
    case Fill::EdgeOnly:
      return i == 0;
  }
  return false;
}

Matrix matrixFor(Fill fill, int i) {
  return fill == Fill::EdgeOnly && i == 0 ? edgeMatrix() : projectiveMatrix(i);
}

class BackprojectionRender : public CgGlTest, public ::testing::WithParamInterface<RenderCase> {
 protected:
  CGparameter named(CGprogram p, const std::string& name) {
    CGparameter param = cgGetNamedParameter(p, name.c_str());
    EXPECT_NE(param, nullptr) << name;
    return param;
  }

  void feedTexture(CGprogram p, const std::string& name, const GlTexture& texture) {
    CGparameter param = named(p, name);
    cgGLSetTextureParameter(param, texture.name());
    cgGLEnableTextureParameter(param);
  }

  void feedVertexProgram(CGprogram vertex, int group, Fill fill) {
    for (int i = 0; i < group; ++i)
      feedTextureMatrix(named(vertex, "texMatrix" + std::to_string(i)), matrixFor(fill, i), i % 3);
    cgGLSetStateMatrixParameter(named(vertex, "mvpMatrix"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                                CG_GL_MATRIX_IDENTITY);
  }

  // Compares every pixel's first channel; `exact` where only exactly
  // representable arithmetic is involved.
  void expectImage(const FloatTarget& target, const std::function<double(int, int, double, double)>& expected,
                   double tolerance) {
    const auto pixels = target.read();
    double worst = 0;
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) {
        const auto [x, y] = pixelCentre(target, i, j, X0, X1, Y0, Y1);
        const double want = expected(i, j, x, y);
        const double got = pixels[static_cast<size_t>(j * W + i)][0];
        const double err = std::fabs(got - want);
        ASSERT_FALSE(std::isnan(got)) << "pixel " << i << "," << j;
        ASSERT_LE(err, tolerance) << "pixel " << i << "," << j << ": got " << got << ", expected " << want;
        worst = std::max(worst, err);
      }
    RecordProperty("worstError", std::to_string(worst));
  }
};

using FanBeamRender = BackprojectionRender;

TEST_P(FanBeamRender, MatchesTheFormulaInDouble) {
  const RenderCase& c = GetParam();
  CGprogram vertex = compile(FanBeamVertexProgram, CG_PROFILE_GLSLV, "vShader");
  CGprogram fragment = compile(FanBeamFragmentProgram, CG_PROFILE_GLSLF, "fShader");
  ASSERT_TRUE(vertex && fragment);

  FloatTarget target(W, H);
  ASSERT_TRUE(target.complete());
  const int N = 37;
  std::vector<std::vector<float>> data(7);
  std::vector<GlTexture> projections;
  for (int i = 0; i < 7; ++i) {
    data[static_cast<size_t>(i)] = hasData(c.fill, i)
                                       ? randomValues(N, 100u + static_cast<unsigned>(i), 0.5f, 2.0f)
                                       : std::vector<float>(N, 0.0f);
    projections.push_back(makeTexture1D(data[static_cast<size_t>(i)], GL_LINEAR));
  }
  const std::vector<float> acc =
      c.accumulator ? randomValues(W * H, 7, -3, 3) : std::vector<float>(W * H, 0.0f);
  GlTexture accumulator = makeTextureRect(W, H, acc, GL_NEAREST);

  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);
  feedVertexProgram(vertex, 7, c.fill);
  feedTexture(fragment, "preResultTex", accumulator);
  for (int i = 0; i < 7; ++i)
    feedTexture(fragment, "projectDataTex" + std::to_string(i), projections[static_cast<size_t>(i)]);
  drawQuad(X0, X1, Y0, Y1);

  auto expected = [&](int i, int j, double x, double y) {
    double sum = 0;
    for (int k = 0; k < 7; ++k) {
      const auto t = apply(matrixFor(c.fill, k), x, y);
      sum += sampleLinear1D(data[static_cast<size_t>(k)], t[0] / t[3]) / t[3] / t[3];
    }
    return sum + acc[static_cast<size_t>(j * W + i)];
  };
  // Only the accumulator: 0 / w / w + A is A exactly.
  expectImage(target, expected, c.fill == Fill::None ? 0.0 : 2e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, FanBeamRender, ::testing::ValuesIn(renderCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ConeBeamRender = BackprojectionRender;

TEST_P(ConeBeamRender, MatchesTheFormulaInDouble) {
  const RenderCase& c = GetParam();
  CGprogram vertex = compile(ConeBeamVertexProgram, CG_PROFILE_GLSLV, "vShader");
  CGprogram fragment = compile(ConeBeamFragmentProgram, CG_PROFILE_GLSLF, "fShader");
  ASSERT_TRUE(vertex && fragment);

  FloatTarget target(W, H);
  ASSERT_TRUE(target.complete());
  const int PW = 13, PH = 11;
  std::vector<std::vector<float>> data(8);
  std::vector<GlTexture> projections;
  for (int i = 0; i < 8; ++i) {
    data[static_cast<size_t>(i)] = hasData(c.fill, i)
                                       ? randomValues(PW * PH, 200u + static_cast<unsigned>(i), 0.5f, 2.0f)
                                       : std::vector<float>(PW * PH, 0.0f);
    projections.push_back(makeTexture2D(PW, PH, data[static_cast<size_t>(i)], GL_LINEAR));
  }
  const std::vector<float> acc =
      c.accumulator ? randomValues(W * H, 8, -3, 3) : std::vector<float>(W * H, 0.0f);
  GlTexture accumulator = makeTextureRect(W, H, acc, GL_NEAREST);

  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);
  feedVertexProgram(vertex, 8, c.fill);
  feedTexture(fragment, "preResultTex", accumulator);
  for (int i = 0; i < 8; ++i)
    feedTexture(fragment, "projectDataTex" + std::to_string(i), projections[static_cast<size_t>(i)]);
  drawQuad(X0, X1, Y0, Y1);

  auto expected = [&](int i, int j, double x, double y) {
    double sum = 0;
    for (int k = 0; k < 8; ++k) {
      const auto t = apply(matrixFor(c.fill, k), x, y);
      sum += sampleLinear2D(PW, PH, data[static_cast<size_t>(k)], t[0] / t[3], t[1] / t[3]) / t[3] / t[3];
    }
    return sum + acc[static_cast<size_t>(j * W + i)];
  };
  expectImage(target, expected, c.fill == Fill::None ? 0.0 : 2e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamRender, ::testing::ValuesIn(renderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The corner case by hand: at s = t = 0 a GL_CLAMP + GL_LINEAR lookup is a
// quarter of the corner texel (the rest is the zero border); the fan-beam
// lookup at s = 0 is half the edge texel.
TEST_F(BackprojectionRender, EdgeLookupsAreTheHandComputedBorderBlend) {
  CGprogram vertex = compile(ConeBeamVertexProgram, CG_PROFILE_GLSLV, "vShader");
  CGprogram fragment = compile(ConeBeamFragmentProgram, CG_PROFILE_GLSLF, "fShader");
  ASSERT_TRUE(vertex && fragment);
  FloatTarget target(W, H);
  std::vector<float> corner(4 * 4, 0.0f);
  corner[0] = 8.0f;
  GlTexture projection = makeTexture2D(4, 4, corner, GL_LINEAR);
  GlTexture zero = makeTexture2D(4, 4, std::vector<float>(16, 0.0f), GL_LINEAR);
  GlTexture accumulator = makeTextureRect(W, H, std::vector<float>(W * H, 0.0f), GL_NEAREST);
  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);
  feedVertexProgram(vertex, 8, Fill::EdgeOnly);
  feedTexture(fragment, "preResultTex", accumulator);
  feedTexture(fragment, "projectDataTex0", projection);
  for (int i = 1; i < 8; ++i) feedTexture(fragment, "projectDataTex" + std::to_string(i), zero);
  drawQuad(X0, X1, Y0, Y1);
  // 0.25 * 8 from projection 0 (w = 1); the zero textures add nothing.
  expectImage(
      target, [](int, int, double, double) { return 2.0; }, 0.0);
}

// The array program: projection i is layer i of one array texture, and the
// accumulator is read from layer k of a 3-D texture at (wpos / (W, H), layer).
class ConeBeamArrayRender : public BackprojectionRender {};

TEST_P(ConeBeamArrayRender, MatchesTheFormulaInDouble) {
  const RenderCase& c = GetParam();
  CGprogram vertex = compile(ConeBeamVertexProgram, CG_PROFILE_GLSLV, "vShader");
  CGprogram fragment = compile(ConeBeamArrayFragmentProgram, CG_PROFILE_GLSLF, "fShader");
  ASSERT_TRUE(vertex && fragment);

  FloatTarget target(W, H);
  ASSERT_TRUE(target.complete());
  const int PW = 13, PH = 11, D = 5;
  std::vector<float> layers;
  std::vector<std::vector<float>> data(8);
  for (int i = 0; i < 8; ++i) {
    data[static_cast<size_t>(i)] = hasData(c.fill, i)
                                       ? randomValues(PW * PH, 300u + static_cast<unsigned>(i), 0.5f, 2.0f)
                                       : std::vector<float>(PW * PH, 0.0f);
    layers.insert(layers.end(), data[static_cast<size_t>(i)].begin(), data[static_cast<size_t>(i)].end());
  }
  GlTexture projections = makeTexture2DArray(PW, PH, 8, layers, GL_LINEAR);
  const std::vector<float> acc =
      c.accumulator ? randomValues(W * H * D, 9, -3, 3) : std::vector<float>(W * H * D, 0.0f);
  GlTexture accumulator = makeTexture3D(W, H, D, acc, GL_NEAREST);

  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);
  feedVertexProgram(vertex, 8, c.fill);
  feedTexture(fragment, "preResultTex", accumulator);
  feedTexture(fragment, "projectDataTex", projections);
  cgSetParameter1f(named(fragment, "W"), static_cast<float>(W));
  cgSetParameter1f(named(fragment, "H"), static_cast<float>(H));
  for (int k = 0; k < D; ++k) {
    cgSetParameter1f(named(fragment, "layer"), static_cast<float>((k + 0.5) / D));
    drawQuad(X0, X1, Y0, Y1);
    auto expected = [&](int i, int j, double x, double y) {
      double sum = 0;
      for (int p = 0; p < 8; ++p) {
        const auto t = apply(matrixFor(c.fill, p), x, y);
        sum += sampleLinear2D(PW, PH, data[static_cast<size_t>(p)], t[0] / t[3], t[1] / t[3]) / t[3] / t[3];
      }
      return sum + acc[static_cast<size_t>((k * H + j) * W + i)];
    };
    SCOPED_TRACE("accumulator layer " + std::to_string(k));
    // Texel (x, y, k) read exactly: nothing else may enter when only the accumulator counts.
    expectImage(target, expected, c.fill == Fill::None ? 0.0 : 2e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamArrayRender, ::testing::ValuesIn(renderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tomo::test
