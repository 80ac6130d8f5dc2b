// What goes wrong is reported, never passed over: programs outside the subset
// or with errors give CG_COMPILER_ERROR and a listing that names the place;
// wrong handles and wrong kinds of parameter give their own error codes; and
// after any of it the layer still compiles and renders correctly.

#include "GlTestSupport.h"

#include <cstring>

namespace tomo::test {
namespace {

struct CompileErrorCase {
  const char* name;
  const char* source;
  CGprofile profile;
  const char* entry;
  int line;             // 0: an error of the program as a whole
  const char* at;       // the text whose first character the column must point to
  const char* message;  // part of the listing's message
};

// Makes GoogleTest show the row's name when it prints the parameter.
void PrintTo(const CompileErrorCase& c, std::ostream* os) { *os << c.name; }

const CompileErrorCase compileErrorCases[] = {
    {"MissingSemicolon", "float4 main(float4 c : COLOR) : COLOR\n{\n  float4 r = c\n  return r;\n}",
     CG_PROFILE_GLSLF, "main", 4, "return r", "syntax error: unexpected 'return'"},
    {"UnsupportedWhile",
     "float4 main(float4 c : COLOR) : COLOR { float4 r = c; while (r.x > 0) r.x -= 1; return r; }",
     CG_PROFILE_GLSLF, "main", 1, "while", "'while' is not supported"},
    {"UnsupportedStructOnLaterLine",
     "// a comment\nfloat4 main(float4 c : COLOR) : COLOR\n{ struct S { float a; }; return c; }",
     CG_PROFILE_GLSLF, "main", 3, "struct", "'struct' is not supported"},
    {"NarrowValueIntoWiderVariable", "float4 main(float4 c : COLOR) : COLOR { float4 r = c.xyz; return r; }",
     CG_PROFILE_GLSLF, "main", 1, "c.xyz", "cannot convert float3 to float4"},
    {"SwizzleBeyondTheVector",
     "float4 main(float4 c : COLOR) : COLOR { float2 v = c.xy; return float4(v.z, 0, 0, 1); }",
     CG_PROFILE_GLSLF, "main", 1, "z, 0", "swizzle '.z' reads component 'z' of float2"},
    {"MixedSwizzleSets", "float4 main(float4 c : COLOR) : COLOR { return c.xg; }", CG_PROFILE_GLSLF, "main",
     1, "xg", "not a swizzle"},
    {"UndeclaredName", "float4 main(float4 c : COLOR) : COLOR { return c * brightness; }", CG_PROFILE_GLSLF,
     "main", 1, "brightness", "'brightness' is not declared"},
    {"UnknownFunction", "float4 main(float4 c : COLOR) : COLOR { return noise(c); }", CG_PROFILE_GLSLF,
     "main", 1, "noise", "'noise' is not a known function"},
    {"OutArgumentIsNotAVariable",
     "void twice(float x, out float y) { y = 2 * x; }\nfloat4 main(float4 c : COLOR) : COLOR { twice(c.x, "
     "c.y + 1); return c; }",
     CG_PROFILE_GLSLF, "main", 2, "c.y + 1", "needs a variable it can change"},
    {"WrongSamplerForLookup",
     "float4 main(float2 t : TEXCOORD0, uniform sampler1D s) : COLOR { return tex2D(s, t); }",
     CG_PROFILE_GLSLF, "main", 1, "s, t)", "tex2D() needs a sampler2D"},
    {"AssignToUniform", "float4 main(uniform float4 k) : COLOR { k = 1; return k; }", CG_PROFILE_GLSLF,
     "main", 1, "= 1", "uniform parameter 'k' cannot be assigned"},
    {"VaryingWithoutSemantic", "float4 main(float4 c) : COLOR { return c; }", CG_PROFILE_GLSLF, "main", 1,
     "c)", "needs a semantic"},
    {"WindowPositionInVertexProgram",
     "void main(float4 p : POSITION, float2 w : WPOS, out float4 o : POSITION) { o = p; }", CG_PROFILE_GLSLV,
     "main", 1, "WPOS", "cannot be an input of a vertex program"},
    {"DiscardInVertexProgram", "void main(float4 p : POSITION, out float4 o : POSITION) { o = p; discard; }",
     CG_PROFILE_GLSLV, "main", 1, "discard", "only allowed in a fragment program"},
    {"OutputSemanticTwice",
     "float4 main(float4 c : COLOR, out float4 d : COLOR0) : COLOR { d = c; return c; }", CG_PROFILE_GLSLF,
     "main", 1, "COLOR {", "bound twice"},
    {"UnknownEntry", "float4 main(float4 c : COLOR) : COLOR { return c; }", CG_PROFILE_GLSLF, "shade", 0,
     nullptr, "entry function 'shade' is not defined"},
    {"RecursionRejectedByTheGlslCompiler",
     "float f(float x) { return f(x) + 1.0; } float4 main(uniform float4 v) : COLOR { return float4(f(v.x)); "
     "}",
     CG_PROFILE_GLSLF, "main", 0, nullptr, "the GLSL compiler rejected"},
};

class CompileErrors : public CgGlTest, public ::testing::WithParamInterface<CompileErrorCase> {};

TEST_P(CompileErrors, GiveCompilerErrorAndAListingNamingThePlace) {
  const CompileErrorCase& c = GetParam();
  CGprogram p = cgCreateProgram(Context, CG_SOURCE, c.source, c.profile, c.entry, nullptr);
  EXPECT_EQ(p, nullptr);
  const std::string listing = cgGetLastListing(Context);
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR) << "reading the error clears it";
  EXPECT_NE(listing.find(c.message), std::string::npos) << listing;
  if (c.line > 0) {
    // Column counted from 1 on the line where the construct starts.
    const std::string source = c.source;
    const size_t offset = source.find(c.at);
    ASSERT_NE(offset, std::string::npos);
    const size_t lineStart = source.rfind('\n', offset);
    const size_t column = offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    const std::string place =
        "(" + std::to_string(c.line) + ") : error at column " + std::to_string(column) + ": ";
    EXPECT_EQ(listing.rfind(place, 0), 0u) << listing;
  } else
    EXPECT_EQ(listing.rfind("(0) : error", 0), 0u) << listing;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileErrors, ::testing::ValuesIn(compileErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CgGlTest, ErrorTextNamesTheCallAndIsClearedWhenRead) {
  EXPECT_EQ(cgCreateProgram(Context, CG_SOURCE, "float4 main( : COLOR", CG_PROFILE_GLSLF, "main", nullptr),
            nullptr);
  CGerror error = CG_NO_ERROR;
  const std::string text = cgGetLastErrorString(&error);
  EXPECT_EQ(error, CG_COMPILER_ERROR);
  EXPECT_EQ(text.rfind("cgCreateProgram: ", 0), 0u) << text;
  EXPECT_STREQ(cgGetLastErrorString(&error), cgGetErrorString(CG_NO_ERROR));
  EXPECT_EQ(error, CG_NO_ERROR);
}

TEST_F(CgGlTest, CompilerOptionsAreNotIgnored) {
  const char* args[] = {"-DSCALE=2", nullptr};
  EXPECT_EQ(cgCreateProgram(Context, CG_SOURCE, "float4 main(float4 c : COLOR) : COLOR { return c; }",
                            CG_PROFILE_GLSLF, "main", args),
            nullptr);
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  EXPECT_NE(std::string(cgGetLastListing(Context)).find("'-DSCALE=2' is not supported"), std::string::npos);
}

// Fault once, then prove the layer still works: a failed compile leaves
// nothing behind, and the next program in the same context renders correctly.
TEST_F(CgGlTest, AfterACompileErrorTheNextProgramRendersCorrectly) {
  EXPECT_EQ(cgCreateProgram(Context, CG_SOURCE, "float4 main() : COLOR { return 1 }", CG_PROFILE_GLSLF,
                            "main", nullptr),
            nullptr);
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  CGprogram p =
      compile("float4 main(uniform float4 k) : COLOR { return k * 0.5; }", CG_PROFILE_GLSLF, "main");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(cgGetLastListing(Context), "") << "a clean compile leaves no listing";
  FloatTarget target(4, 4);
  setOrthoView(target, -1, 1, -1, 1);
  cgGLBindProgram(p);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  cgSetParameter4f(cgGetNamedParameter(p, "k"), 1, -3, 5, 0.25f);
  drawQuad(-1, 1, -1, 1);
  for (const auto& px : target.read()) {
    EXPECT_EQ(px[0], 0.5f);
    EXPECT_EQ(px[1], -1.5f);
    EXPECT_EQ(px[2], 2.5f);
    EXPECT_EQ(px[3], 0.125f);
  }
}

// Misuse of the interface: each case sets exactly its error code and leaves
// no GL error behind.
class InterfaceMisuse : public CgGlTest {
 protected:
  void SetUp() override {
    CgGlTest::SetUp();
    Fragment = compile(
        "float4 main(float4 t : TEXCOORD0, uniform sampler2D s, uniform float4x4 m, uniform float g)"
        " : COLOR { return mul(m, tex2D(s, t.xy)) * g; }",
        CG_PROFILE_GLSLF, "main");
    ASSERT_NE(Fragment, nullptr);
  }

  // A name the program does not have gives NULL without an error, so a misspelt name in a case
  // would show up as a different error code.
  CGparameter param(const char* name) { return cgGetNamedParameter(Fragment, name); }

  // Compiled anew for each test, since GoogleTest builds a fresh fixture every time.
  CGprogram Fragment = nullptr;
};

TEST_F(InterfaceMisuse, EachMisuseSetsItsOwnError) {
  struct Case {
    const char* what;
    std::function<void()> call;
    CGerror expected;
  };
  CGcontext dead = cgCreateContext();
  cgDestroyContext(dead);
  CGprogram unloaded =
      cgCreateProgram(Context, CG_SOURCE, "float4 main() : COLOR { return float4(1, 2, 3, 4); }",
                      CG_PROFILE_GLSLF, "main", nullptr);
  ASSERT_NE(unloaded, nullptr);
  CGprogram doomed =
      compile("float4 main(uniform float k) : COLOR { return float4(k); }", CG_PROFILE_GLSLF, "main");
  CGparameter orphan = cgGetNamedParameter(doomed, "k");
  cgDestroyProgram(doomed);
  const float rows[16] = {};
  const std::vector<Case> cases = {
      {"destroyed context", [&] { cgCreateProgram(dead, CG_SOURCE, "x", CG_PROFILE_GLSLF, "main", nullptr); },
       CG_INVALID_CONTEXT_HANDLE_ERROR},
      {"NULL program text",
       [&] { cgCreateProgram(Context, CG_SOURCE, nullptr, CG_PROFILE_GLSLF, "main", nullptr); },
       CG_NULL_POINTER_ERROR},
      {"unknown profile",
       [&] { cgCreateProgram(Context, CG_SOURCE, "x", static_cast<CGprofile>(1234), "main", nullptr); },
       CG_INVALID_PROFILE_ERROR},
      {"object code", [&] { cgCreateProgram(Context, CG_OBJECT, "x", CG_PROFILE_GLSLF, "main", nullptr); },
       CG_INVALID_ENUMERANT_ERROR},
      {"bind NULL", [&] { cgGLBindProgram(nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"bind before load", [&] { cgGLBindProgram(unloaded); }, CG_PROGRAM_NOT_LOADED_ERROR},
      {"enable unknown profile", [&] { cgGLEnableProfile(CG_PROFILE_UNKNOWN); }, CG_INVALID_PROFILE_ERROR},
      {"latest profile of a matrix", [&] { cgGLGetLatestProfile(CG_GL_TEXTURE_MATRIX); },
       CG_INVALID_ENUMERANT_ERROR},
      {"float into a sampler", [&] { cgSetParameter1f(param("s"), 1); }, CG_INVALID_VALUE_TYPE_ERROR},
      {"four floats into a float", [&] { cgSetParameter4f(param("g"), 1, 2, 3, 4); },
       CG_INVALID_VALUE_TYPE_ERROR},
      {"float into a varying", [&] { cgSetParameter1f(param("t"), 1); }, CG_INVALID_PARAMETER_ERROR},
      {"matrix into a float", [&] { cgGLSetMatrixParameterfr(param("g"), rows); }, CG_NOT_MATRIX_PARAM_ERROR},
      {"NULL matrix", [&] { cgGLSetMatrixParameterfr(param("m"), nullptr); }, CG_NULL_POINTER_ERROR},
      {"state matrix into a sampler",
       [&] { cgGLSetStateMatrixParameter(param("s"), CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY); },
       CG_NOT_MATRIX_PARAM_ERROR},
      {"unknown state matrix",
       [&] { cgGLSetStateMatrixParameter(param("m"), CG_GL_VERTEX, CG_GL_MATRIX_IDENTITY); },
       CG_INVALID_ENUMERANT_ERROR},
      {"texture into a matrix", [&] { cgGLSetTextureParameter(param("m"), 1); }, CG_NOT_SAMPLER_PARAM_ERROR},
      {"enable texture of a float", [&] { cgGLEnableTextureParameter(param("g")); },
       CG_NOT_SAMPLER_PARAM_ERROR},
      {"parameter of a destroyed program", [&] { cgSetParameter1f(orphan, 1); },
       CG_INVALID_PARAM_HANDLE_ERROR},
      {"name of a NULL parameter", [&] { cgGetParameterName(nullptr); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"leaf parameters of a bad namespace", [&] { cgGetFirstLeafParameter(Fragment, CG_SOURCE); },
       CG_INVALID_ENUMERANT_ERROR},
      {"destroy a destroyed program", [&] { cgDestroyProgram(doomed); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(cgGetError(), c.expected) << c.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
  EXPECT_FALSE(cgIsContext(dead));
  EXPECT_FALSE(cgIsProgram(doomed));
  EXPECT_EQ(cgGetNamedParameter(Fragment, "nothing"), nullptr);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR) << "an unknown name is not an error";
}

TEST_F(InterfaceMisuse, CallsNeedingGlWithoutAContextReportIt) {
  {
    ReleasedGlContext released;
    EXPECT_EQ(cgCreateProgram(Context, CG_SOURCE, "float4 main() : COLOR { return float4(1, 1, 1, 1); }",
                              CG_PROFILE_GLSLF, "main", nullptr),
              nullptr);
    EXPECT_EQ(cgGetError(), CG_NO_GL_CONTEXT_ERROR);
    cgGLSetStateMatrixParameter(param("m"), CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY);
    EXPECT_EQ(cgGetError(), CG_NO_GL_CONTEXT_ERROR);
    cgGLEnableTextureParameter(param("s"));
    EXPECT_EQ(cgGetError(), CG_NO_GL_CONTEXT_ERROR);
    cgGLBindProgram(Fragment);
    cgGLEnableProfile(CG_PROFILE_GLSLF);
    EXPECT_EQ(cgGetError(), CG_NO_GL_CONTEXT_ERROR);
    cgGLDisableProfile(CG_PROFILE_GLSLF);
    cgGetError();
  }
  // With the context back, the same program binds and the pipeline is usable.
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_NE(current, 0);
}

}  // namespace
}  // namespace tomo::test
