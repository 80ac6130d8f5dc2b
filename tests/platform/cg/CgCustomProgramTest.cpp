// Programs written for these tests, not the library's: other entry names,
// helper functions calling each other, inout parameters, swizzles, loops,
// matrices that are not symmetric.  Each renders and is compared with the
// same computation done on the CPU in double.

#include "GlTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tomo::test {
namespace {

// Renders small Cg programs into a float target and compares the pixels with values known or
// worked out on the CPU. A test compiles its programs, makes the target and sets the view, then
// binds, sets parameters, draws one quad over the whole view and reads the pixels back. The tests
// share the view X0..X1 by Y0..Y1 and the size W by H, so a pixel covers 0.25 by 0.2 units; where
// the result varies over the quad, pixelCentre turns pixel indices into the x and y of the
// expected value. The view must be set before cgGLSetStateMatrixParameter, which takes the matrix
// as it stands then.
constexpr double X0 = -1.0, X1 = 2.0, Y0 = -0.5, Y1 = 1.5;
constexpr int W = 12, H = 10;

using Matrix = std::array<double, 16>;  // row after row
using Vec4 = std::array<double, 4>;

Vec4 mulMv(const Matrix& m, const Vec4& v) {
  Vec4 r{};
  for (size_t i = 0; i < 4; ++i)
    for (size_t k = 0; k < 4; ++k) r[i] += m[i * 4 + k] * v[k];
  return r;
}

Vec4 mulVm(const Vec4& v, const Matrix& m) {
  Vec4 r{};
  for (size_t j = 0; j < 4; ++j)
    for (size_t k = 0; k < 4; ++k) r[j] += v[k] * m[k * 4 + j];
  return r;
}

Matrix transposed(const Matrix& m) {
  Matrix t{};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) t[j * 4 + i] = m[i * 4 + j];
  return t;
}

void expectPixels(const FloatTarget& target, const std::function<Vec4(double, double)>& expected,
                  double tolerance) {
  const auto pixels = target.read();
  for (int j = 0; j < target.height(); ++j)
    for (int i = 0; i < target.width(); ++i) {
      const auto [x, y] = pixelCentre(target, i, j, X0, X1, Y0, Y1);
      const Vec4 want = expected(x, y);
      const auto& got = pixels[static_cast<size_t>(j * target.width() + i)];
      for (size_t c = 0; c < 4; ++c)
        ASSERT_NEAR(got[c], want[c], tolerance * (1 + std::fabs(want[c])))
            << "pixel " << i << "," << j << " channel " << c;
    }
}

// The outputs are linear in corner plus a constant, so under the ortho view interpolation across
// the quad gives what the formula gives at the pixel centre, and the CPU can compute per pixel.
// Semantics join the two programs, not names: TEXCOORD2, 5 and 7 carry left, right and extra to a,
// b and c. The offset reaches left only if nudge changes the caller's q through inout.
const char* const ProbeVertexProgram = R"(
// Helpers defined before and after each other's use are both fine.
float4 twice(float4 v) { return v + v; }
float4 rowSum(float4x4 m) { return m[0] + m[1] * 2 + m[2] * 3.0 + m[3] * 4.0h; }
void nudge(inout float4 p, float2 d)
{
  p.xy += d;
}

void placeVertex(float4 corner : POSITION,
                 uniform float4x4 viewProjection,
                 uniform float4x4 probe,
                 uniform float2 offset,
                 out float4 clip : POSITION,
                 out float4 left : TEXCOORD2,
                 out float4 right : TEXCOORD5,
                 out float3 extra : TEXCOORD7)
{
  clip = mul(viewProjection, corner);
  float4 q = mul(probe, corner), unused;
  nudge(q, offset);
  left = q.wzyx;
  right = mul(corner, probe);
  float4x4 k = float4x4(1, 2, 3, 4,
                        0, 1, 0, 0,
                        0, 0, 1, 0,
                        -1, 0, 0.5f, 1);
  float4 kc = mul(k, corner);
  extra = float3(kc.x, rowSum(probe).y, probe[1].z) + twice(float4(0.25, 0, 0, 0)).xyz;
}
)";

// The limits in pick, 0.5 and 1.5, lie halfway between the values 0, 1 and 2 given to which, so
// one program can show each varying in turn. The loop adds 0.25 four times and so raises blue by
// exactly 1. The input c is a float4 although the vertex program writes a float3 there, so its w
// has to arrive as 1.
const char* const ProbeFragmentProgram = R"(
float4 pick(float4 a, float4 b, float4 c, float which)
{
  if (which < 0.5)
    return a;
  else if (which < 1.5)
    return b;
  return c;
}

half4 shadeProbe(float4 a : TEXCOORD2, float4 b : TEXCOORD5, float4 c : TEXCOORD7,
                 uniform float which, uniform float gain) : COLOR
{
  float4 r = pick(a, b, c, which);
  r.rg *= gain;
  float bias = 0;
  for (int i = 0; i < 4; i++)
  {
    bias += 0.25;
  }
  r.b = r.b + bias;
  return r;
}
)";

class CustomProgram : public CgGlTest {};

TEST_F(CustomProgram, HelpersSwizzlesInoutAndMatricesRenderWhatTheySay) {
  CGprogram vertex = compile(ProbeVertexProgram, CG_PROFILE_GLSLV, "placeVertex");
  CGprogram fragment = compile(ProbeFragmentProgram, CG_PROFILE_GLSLF, "shadeProbe");
  ASSERT_TRUE(vertex && fragment);
  FloatTarget target(W, H);
  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);

  const Matrix probe = {0.5,  -1.25, 2.0,   0.75,  3.0,   0.25,  -0.5, 1.5,
                        -2.0, 1.0,   0.125, -0.25, 0.375, -0.75, 1.25, 2.5};
  float rows[16];
  for (size_t i = 0; i < 16; ++i) rows[i] = static_cast<float>(probe[i]);
  const double offset[2] = {0.3, -0.7};
  const double gain = 1.5;
  cgGLSetStateMatrixParameter(cgGetNamedParameter(vertex, "viewProjection"),
                              CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  cgGLSetMatrixParameterfr(cgGetNamedParameter(vertex, "probe"), rows);
  cgSetParameter2f(cgGetNamedParameter(vertex, "offset"), static_cast<float>(offset[0]),
                   static_cast<float>(offset[1]));
  cgSetParameter1f(cgGetNamedParameter(fragment, "gain"), static_cast<float>(gain));
  CGparameter which = cgGetNamedParameter(fragment, "which");

  for (int selected = 0; selected < 3; ++selected) {
    SCOPED_TRACE("output " + std::to_string(selected));
    cgSetParameter1f(which, static_cast<float>(selected));
    drawQuad(X0, X1, Y0, Y1);
    expectPixels(
        target,
        [&](double x, double y) {
          const Vec4 corner = {x, y, 0, 1};
          Vec4 q = mulMv(probe, corner);
          q[0] += offset[0];
          q[1] += offset[1];
          const Vec4 left = {q[3], q[2], q[1], q[0]};
          const Vec4 right = mulVm(corner, probe);
          const double kcx = 1 * x + 2 * y + 3 * 0 + 4 * 1;
          const double rowSumY = probe[1] + 2 * probe[5] + 3 * probe[9] + 4 * probe[13];
          const Vec4 extra = {kcx + 0.5, rowSumY, probe[6], 1.0};  // a float3 output gets w = 1
          Vec4 r = selected == 0 ? left : selected == 1 ? right : extra;
          r[0] *= gain;
          r[1] *= gain;
          r[2] += 1.0;
          return r;
        },
        2e-6);
  }
}

// cgGLSetStateMatrixParameter reads the GL matrix at the moment of the call,
// with each transform.  Checked without trusting an inverse: for INVERSE the
// GL matrix times the rendered vector must give back the vertex.
struct StateMatrixCase {
  const char* name;
  CGGLenum matrix;
  CGGLenum transform;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const StateMatrixCase& c, std::ostream* os) { *os << c.name; }

const StateMatrixCase stateMatrixCases[] = {
    {"ModelviewIdentity", CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY},
    {"ModelviewTranspose", CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_TRANSPOSE},
    {"ProjectionInverse", CG_GL_PROJECTION_MATRIX, CG_GL_MATRIX_INVERSE},
    {"TextureOfActiveUnitIdentity", CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY},
    {"TextureOfActiveUnitInverseTranspose", CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_INVERSE_TRANSPOSE},
    {"ModelviewProjectionIdentity", CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY},
    {"ModelviewProjectionInverse", CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_INVERSE},
};

class StateMatrix : public CgGlTest, public ::testing::WithParamInterface<StateMatrixCase> {};

void loadGl(GLenum mode, const Matrix& m) {
  GLdouble columnMajor[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) columnMajor[c * 4 + r] = m[static_cast<size_t>(r * 4 + c)];
  glMatrixMode(mode);
  glLoadMatrixd(columnMajor);
}

TEST_P(StateMatrix, ReadsTheGlMatrixWithItsTransform) {
  const StateMatrixCase& c = GetParam();
  const char* vertexSource =
      "void main(float4 p : POSITION, uniform float4x4 clipMatrix, uniform float4x4 probe,"
      "          out float4 clip : POSITION, out float4 seen : TEXCOORD0)"
      "{ clip = mul(clipMatrix, p); seen = mul(probe, p); }";
  const char* fragmentSource = "float4 main(float4 t : TEXCOORD0) : COLOR { return t; }";
  // No entry name: "main" is the default.
  CGprogram vertex = compile(vertexSource, CG_PROFILE_GLSLV, nullptr);
  CGprogram fragment = compile(fragmentSource, CG_PROFILE_GLSLF, nullptr);
  ASSERT_TRUE(vertex && fragment);
  FloatTarget target(W, H);
  setOrthoView(target, X0, X1, Y0, Y1);
  bindPair(vertex, fragment);
  cgGLSetStateMatrixParameter(cgGetNamedParameter(vertex, "clipMatrix"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                              CG_GL_MATRIX_IDENTITY);

  const Matrix modelview = {1.5, 0.25, 0, -0.5, -0.5, 2.0, 0, 0.25, 0.125, 0, 1, 0, 0, 0.1, 0, 1};
  const Matrix projection = {0.8, 0.1, 0, 0.2, 0.3, 1.1, 0, -0.1, 0, 0.2, 0.9, 0, 0.05, 0, 0.1, 1.2};
  const Matrix texture = {2.0, -1.0, 0, 0.5, 0.5, 1.0, 0, -0.25, 0.25, 0, 1, 0, 0.1, 0.2, 0, 1.5};
  Matrix mvp{};
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j)
      for (size_t k = 0; k < 4; ++k) mvp[i * 4 + j] += projection[i * 4 + k] * modelview[k * 4 + j];
  loadGl(GL_MODELVIEW, modelview);
  loadGl(GL_PROJECTION, projection);
  glActiveTexture(GL_TEXTURE2);
  loadGl(GL_TEXTURE, texture);
  glActiveTexture(GL_TEXTURE1);
  loadGl(GL_TEXTURE, Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  glActiveTexture(GL_TEXTURE2);  // the texture matrix read is the active unit's
  cgGLSetStateMatrixParameter(cgGetNamedParameter(vertex, "probe"), c.matrix, c.transform);
  glActiveTexture(GL_TEXTURE0);
  setOrthoView(target, X0, X1, Y0, Y1);
  drawQuad(X0, X1, Y0, Y1);

  const Matrix& gl = c.matrix == CG_GL_MODELVIEW_MATRIX    ? modelview
                     : c.matrix == CG_GL_PROJECTION_MATRIX ? projection
                     : c.matrix == CG_GL_TEXTURE_MATRIX    ? texture
                                                           : mvp;
  const auto pixels = target.read();
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      const auto [x, y] = pixelCentre(target, i, j, X0, X1, Y0, Y1);
      const Vec4 p = {x, y, 0, 1};
      const auto& px = pixels[static_cast<size_t>(j * W + i)];
      const Vec4 seen = {px[0], px[1], px[2], px[3]};
      Vec4 lhs;
      Vec4 rhs;
      switch (c.transform) {
        case CG_GL_MATRIX_IDENTITY:
          lhs = seen;
          rhs = mulMv(gl, p);
          break;
        case CG_GL_MATRIX_TRANSPOSE:
          lhs = seen;
          rhs = mulMv(transposed(gl), p);
          break;
        case CG_GL_MATRIX_INVERSE:
          lhs = mulMv(gl, seen);
          rhs = p;
          break;
        default:
          lhs = mulMv(transposed(gl), seen);
          rhs = p;
          break;
      }
      for (size_t k = 0; k < 4; ++k)
        ASSERT_NEAR(lhs[k], rhs[k], 1e-5 * (1 + std::fabs(rhs[k])))
            << "pixel " << i << "," << j << " component " << k;
    }
}

// The returned string becomes part of the test name, so it has to be unique in the table and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, StateMatrix, ::testing::ValuesIn(stateMatrixCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs narrower than four components are widened as (v, 0, 0, 1), (x, y, 0, 1)
// and (x, y, z, 1); a fragment program alone runs with the fixed vertex stage.
struct WideningCase {
  const char* name;
  const char* source;
  std::array<float, 4> expected;
};

void PrintTo(const WideningCase& c, std::ostream* os) { *os << c.name; }

const WideningCase wideningCases[] = {
    {"FloatReturn", "float main(uniform float4 v) : COLOR { return v.x; }", {0.5f, 0, 0, 1}},
    {"Float2Return", "float2 main(uniform float4 v) : COLOR0 { return v.xy; }", {0.5f, -2, 0, 1}},
    {"Float3OutParameter",
     "void main(uniform float4 v, out float3 c : COLOR) { c = v.rgb; }",
     {0.5f, -2, 3, 1}},
    {"Half4SwizzledReturn", "half4 main(uniform float4 v) : COLOR { return v.wzyx; }", {7, 3, -2, 0.5f}},
    {"ScalarSwizzleRepeats",
     "float4 main(uniform float4 v) : COLOR { float s = v.z; return s.xxxx * 2; }",
     {6, 6, 6, 6}},
};

class OutputWidening : public CgGlTest, public ::testing::WithParamInterface<WideningCase> {};

TEST_P(OutputWidening, FillsTheMissingComponents) {
  const WideningCase& c = GetParam();
  CGprogram fragment = compile(c.source, CG_PROFILE_GLSLF, "main");
  ASSERT_NE(fragment, nullptr);
  FloatTarget target(W, H);
  setOrthoView(target, X0, X1, Y0, Y1);
  cgGLBindProgram(fragment);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  cgSetParameter4f(cgGetNamedParameter(fragment, "v"), 0.5f, -2, 3, 7);
  drawQuad(X0, X1, Y0, Y1);
  for (const auto& px : target.read())
    for (size_t k = 0; k < 4; ++k) ASSERT_EQ(px[k], c.expected[k]) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputWidening, ::testing::ValuesIn(wideningCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tomo::test

namespace tomo::test {
namespace {

// A row of a 1-D array texture, chosen by its layer, reads as the same row in
// a 1-D texture of its own: the same floats from the same coordinates, with
// both filters, inside, at and beyond the edges (the coordinate spans
// [-0.3, 1.2]), and the layer rounded to the nearest without any blending
// between layers.
const char* const RowVertexProgram = R"(
void placeRow(float4 corner : POSITION, uniform float4x4 viewProjection,
              out float4 clip : POSITION, out float4 coordinate : TEXCOORD0)
{
  clip = mul(viewProjection, corner);
  coordinate = float4(0.5 * corner.x + 0.2 + 0.05 * corner.y, 0, 0, 1);
}
)";

// The second coordinate is the layer, counted in whole layers and not scaled to 0..1 like the
// first.
const char* const RowOfArrayFragmentProgram = R"(
float4 lookUpRow(float4 coordinate : TEXCOORD0, uniform sampler1DARRAY rows, uniform float layer) : COLOR
{
  float v = tex1DARRAY(rows, float2(coordinate.x, layer)).x;
  return float4(v, v, v, v);
}
)";

const char* const RowAloneFragmentProgram = R"(
float4 lookUpLine(float4 coordinate : TEXCOORD0, uniform sampler1D line) : COLOR
{
  float v = tex1D(line, coordinate.x).x;
  return float4(v, v, v, v);
}
)";

class RowOfAnArray : public CgGlTest, public ::testing::WithParamInterface<GLenum> {};

TEST_P(RowOfAnArray, ReadsTheSameFloatsAsTheRowAlone) {
  const GLenum filter = GetParam();
  CGprogram vertex = compile(RowVertexProgram, CG_PROFILE_GLSLV, "placeRow");
  CGprogram ofArray = compile(RowOfArrayFragmentProgram, CG_PROFILE_GLSLF, "lookUpRow");
  CGprogram alone = compile(RowAloneFragmentProgram, CG_PROFILE_GLSLF, "lookUpLine");
  ASSERT_TRUE(vertex && ofArray && alone);
  CGparameter rowsParameter = cgGetNamedParameter(ofArray, "rows");
  ASSERT_NE(rowsParameter, nullptr);
  EXPECT_EQ(cgGetParameterType(rowsParameter), CG_SAMPLER1DARRAY);
  EXPECT_STREQ(cgGetTypeString(CG_SAMPLER1DARRAY), "sampler1DARRAY");

  const int channels = 7, layers = 5;
  const std::vector<float> values = randomValues(static_cast<size_t>(channels) * layers, 77u, -2.0f, 3.0f);
  GlTexture rows = makeTexture1DArray(channels, layers, values, filter);
  FloatTarget target(W, H);
  setOrthoView(target, X0, X1, Y0, Y1);

  // (the layer given, the row it must read)
  for (const auto& [given, row] :
       {std::pair{0.0f, 0}, std::pair{3.0f, 3}, std::pair{4.0f, 4}, std::pair{1.4f, 1}, std::pair{1.6f, 2},
        std::pair{2.0001f, 2}, std::pair{-0.7f, 0}, std::pair{9.0f, 4}}) {
    SCOPED_TRACE("layer " + std::to_string(given));
    const std::vector<float> line(values.begin() + row * channels, values.begin() + (row + 1) * channels);
    GlTexture single = makeTexture1D(line, filter);

    bindPair(vertex, alone);
    cgGLSetStateMatrixParameter(cgGetNamedParameter(vertex, "viewProjection"),
                                CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
    CGparameter lineParameter = cgGetNamedParameter(alone, "line");
    cgGLSetTextureParameter(lineParameter, single.name());
    cgGLEnableTextureParameter(lineParameter);
    drawQuad(X0, X1, Y0, Y1);
    const auto expected = target.read();
    cgGLDisableTextureParameter(lineParameter);

    bindPair(vertex, ofArray);
    cgGLSetStateMatrixParameter(cgGetNamedParameter(vertex, "viewProjection"),
                                CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
    cgGLSetTextureParameter(rowsParameter, rows.name());
    cgGLEnableTextureParameter(rowsParameter);
    cgSetParameter1f(cgGetNamedParameter(ofArray, "layer"), given);
    drawQuad(X0, X1, Y0, Y1);
    const auto got = target.read();
    cgGLDisableTextureParameter(rowsParameter);

    ASSERT_EQ(got.size(), expected.size());
    // A row of equal values would agree with anything.
    EXPECT_NE(expected.front()[0], expected.back()[0]);
    for (size_t p = 0; p < got.size(); ++p)
      ASSERT_EQ(std::memcmp(&got[p][0], &expected[p][0], sizeof(float)), 0)
          << "pixel " << p << ": " << got[p][0] << " against " << expected[p][0];
    if (filter != GL_NEAREST) continue;
    // Nearest sampling reads the very texel put into the row: the one under
    // the pixel's coordinate, the edge texel beyond the ends.
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) {
        const auto [x, y] = pixelCentre(target, i, j, X0, X1, Y0, Y1);
        const double s = 0.5 * x + 0.2 + 0.05 * y;
        const int texel = std::clamp(static_cast<int>(std::floor(s * channels)), 0, channels - 1);
        ASSERT_EQ(got[static_cast<size_t>(j * W + i)][0], values[static_cast<size_t>(row * channels + texel)])
            << "pixel " << i << "," << j;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, RowOfAnArray, ::testing::Values(GLenum(GL_LINEAR), GLenum(GL_NEAREST)),
                         [](const auto& info) { return info.param == GL_LINEAR ? "Linear" : "Nearest"; });

}  // namespace
}  // namespace tomo::test
