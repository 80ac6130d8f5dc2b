// The shared GPU context set-up and teardown, for real on the machine's OpenGL
// driver: the programs compile, the parameters and sampler tables are what each
// class relies on, the messages are the library's, and repeated set-ups leak
// nothing.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tomoEglContext.h"
#include "tomoGlContextProvider.h"
#include "tomoGlutWindow.h"
#include "tomoGpuContext.h"
#include "tomoGpuContextDescription.h"
#include "tomoMessageBox.h"
#include "tomoObject.h"
#include "tomoResidentMemory.h"

// Whether XOpenDisplay(NULL) succeeds (kept apart: Xlib's macros clash).
bool tomoXDisplayOpens();

namespace {
// Any object of the host object model can own a context; reports name it.
class ContextOwner : public tomoObject {
 public:
  // The expected reports further down match this text followed by the object's address in
  // parentheses.
  const char* GetClassname() const override { return "ContextOwner"; }
};

struct ExpectedSampler {
  std::string Name;
  GLenum Target;
};

struct ClassCase {
  const tomoGpuContextDescription* Description;
  std::vector<ExpectedSampler> Samplers;
  bool HasPreResultParam;
  // True if initFBO leaves the context's own framebuffer bound, false if it puts back the binding
  // it found.
  bool FramebufferStaysBound;
};

std::vector<ExpectedSampler> FanBeamSamplers() {
  std::vector<ExpectedSampler> samplers{{"preResultTex", GL_TEXTURE_RECTANGLE_ARB}};
  for (int i = 0; i < 7; ++i) {
    samplers.push_back({"projectDataTex" + std::to_string(i), GL_TEXTURE_1D});
  }
  return samplers;
}

std::vector<ExpectedSampler> ConeBeamSamplers() {
  std::vector<ExpectedSampler> samplers{{"preResultTex", GL_TEXTURE_RECTANGLE_ARB}};
  for (int i = 0; i < 8; ++i) {
    samplers.push_back({"projectDataTex" + std::to_string(i), GL_TEXTURE_2D});
  }
  return samplers;
}

std::vector<ClassCase> ClassCases() {
  return {
      {&FanBeamBackProjectorContext, FanBeamSamplers(), true, true},
      {&ConeBeamBackProjectorContext, ConeBeamSamplers(), true, true},
      {&FastFanBeamContext, FanBeamSamplers(), true, true},
      {&FastConeBeamContext,
       {{"preResultTex", GL_TEXTURE_3D}, {"projectDataTex", GL_TEXTURE_2D_ARRAY_EXT}},
       false,
       false},
  };
}

tomoGpuContext::View SmallView() { return tomoGpuContext::View{16, 8, -1.0, 1.0, -0.5, 0.5, -10.0, 10.0}; }

// Collects what the message box would show instead of writing it to stderr.
class MessageLog {
 public:
  MessageLog() {
    Previous = tomoSetMessageBoxHandler([this](const char* text, const char* caption) {
      Texts.push_back(text);
      Captions.push_back(caption);
    });
  }
  ~MessageLog() { tomoSetMessageBoxHandler(Previous); }
  std::vector<std::string> Texts;
  std::vector<std::string> Captions;

 private:
  tomoMessageBoxHandler Previous;
};

class GpuContextPerClass : public ::testing::TestWithParam<ClassCase> {};
}  // namespace

TEST_P(GpuContextPerClass, SetUpCompilesProgramsAndFindsEveryParameter) {
  const ClassCase& c = GetParam();
  ContextOwner owner;
  MessageLog log;
  tomoGpuContext context(&owner, *c.Description);

  ASSERT_TRUE(context.initWindow());
  context.initFBO(SmallView());
  context.initCG();
  EXPECT_TRUE(log.Texts.empty()) << log.Texts.front();

  ASSERT_TRUE(context.FragmentProgram);
  ASSERT_TRUE(context.VertexProgram);
  for (int i = 0; i < c.Description->TexMatrixCount; ++i) {
    EXPECT_NE(context.TexMatrixParams[i], nullptr) << "texMatrix" << i;
  }
  for (int i = c.Description->TexMatrixCount; i < 8; ++i) {
    EXPECT_EQ(context.TexMatrixParams[i], nullptr);
  }
  EXPECT_NE(context.MvpMatrixParam, nullptr);
  EXPECT_EQ(context.PreResultTexParam != nullptr, c.HasPreResultParam);
  for (CGparameter parameter : context.FragmentParams) {
    EXPECT_NE(parameter, nullptr);
  }

  // The sampler table: every sampler of the fragment program in declaration
  // order, with its type's target and a unit of its own.
  ASSERT_EQ(context.TexParams.size(), c.Samplers.size());
  std::set<int> units;
  for (size_t i = 0; i < c.Samplers.size(); ++i) {
    EXPECT_EQ(context.TexParams[i].Name, c.Samplers[i].Name);
    EXPECT_EQ(context.TexParams[i].Target, c.Samplers[i].Target) << c.Samplers[i].Name;
    EXPECT_EQ(context.TexParams[i].Texture, 0u);
    EXPECT_GE(context.TexParams[i].Unit, 0);
    units.insert(context.TexParams[i].Unit);
  }
  EXPECT_EQ(units.size(), c.Samplers.size());

  GLint binding = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  EXPECT_EQ(binding, c.FramebufferStaysBound ? static_cast<GLint>(context.Framebuffer.get()) : 0);

  context.EnableFshader();
  context.EnableVshader();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  context.DestroyAll();
  EXPECT_FALSE(context.IsLive());
  EXPECT_FALSE(context.FragmentProgram);
  EXPECT_FALSE(context.Framebuffer);
  EXPECT_TRUE(context.TexParams.empty());
}

// The class name becomes the test's suffix, so it must be unique among the cases and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryGpuClass, GpuContextPerClass, ::testing::ValuesIn(ClassCases()),
                         [](const ::testing::TestParamInfo<ClassCase>& info) {
                           return std::string(info.param.Description->ClassName);
                         });

TEST(GpuContext, SetTextureAssignsByExactNameAndReportsUnknownNames) {
  ContextOwner owner;
  tomoGpuContext context(&owner, FanBeamBackProjectorContext);
  ASSERT_TRUE(context.initWindow());
  context.initFBO(SmallView());
  context.initCG();

  context._setTexture("projectDataTex3", 42);
  ASSERT_EQ(context.TexParams[4].Name, std::string("projectDataTex3"));
  EXPECT_EQ(context.TexParams[4].Texture, 42u);

  const std::vector<tomoSamplerRecord> before = context.TexParams;
  for (const char* wrong : {"projectDataTex", "projectdatatex3", "projectDataTex33", "noSuchSampler"}) {
    testing::internal::CaptureStderr();
    context._setTexture(wrong, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error setting texture '") + wrong + "'\n");
  }
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(context.TexParams[i].Texture, before[i].Texture);
  }
}

TEST(GpuContext, BindTexturesLeavesTheLastRecordsUnitActive) {
  ContextOwner owner;
  tomoGpuContext context(&owner, ConeBeamBackProjectorContext);
  ASSERT_TRUE(context.initWindow());
  context.initFBO(SmallView());
  context.initCG();
  tomoGLTexture texture = tomoGenerateTexture();
  context._setTexture("projectDataTex7", texture.get());
  context._bindTextures();

  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0 + context.TexParams.back().Unit));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(texture.get()));
  texture.reset();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GpuContext, CheckForCgErrorWithNothingPendingReturns) {
  ContextOwner owner;
  MessageLog log;
  tomoGpuContext context(&owner, FastFanBeamContext);
  ASSERT_TRUE(context.initWindow());
  context.initCG();
  context.CheckForCgError("nothing wrong");
  EXPECT_TRUE(log.Texts.empty());
}

TEST(GpuContext, FramebufferStatusMessages) {
  const struct {
    GLenum Status;
    const char* Message;
  } cases[] = {
      {GL_FRAMEBUFFER_COMPLETE_EXT, nullptr},
      {0x8CD6, "CheckFramebufferStatus() ERROR:\n\t GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT\n"},
      {0x8CD7, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n"},
      {0x8CD9, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT\n"},
      {0x8CDA, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT\n"},
      {0x8CDB, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT\n"},
      {0x8CDC, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT\n"},
      {0x8CDD, "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_UNSUPPORTED_EXT\n"},
      {0x8CD8, "CheckFramebufferStatus() ERROR:\n\tUnknown ERROR\n"},
      {0, "CheckFramebufferStatus() ERROR:\n\tUnknown ERROR\n"},
  };
  for (const auto& c : cases) {
    const char* message = tomoGpuContext::FramebufferStatusMessage(c.Status);
    if (c.Message == nullptr) {
      EXPECT_EQ(message, nullptr);
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_STREQ(message, c.Message) << std::hex << c.Status;
    }
  }
}

TEST(GpuContext, CheckFBOStatusReportsARealIncompleteFramebuffer) {
  ContextOwner owner;
  MessageLog log;
  tomoGpuContext context(&owner, ConeBeamBackProjectorContext);
  ASSERT_TRUE(context.initWindow());
  context.initFBO(SmallView());
  // Nothing attached yet.
  EXPECT_FALSE(context.CheckFBOStatus());
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_NE(log.Texts[0].find(
                "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n"),
            std::string::npos)
      << log.Texts[0];
  EXPECT_EQ(log.Captions[0], "Information");

  tomoGLTexture target = tomoGenerateTexture();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, target.get());
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE32F_ARB, 16, 8, 0, GL_LUMINANCE, GL_FLOAT, nullptr);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                            target.get(), 0);
  EXPECT_TRUE(context.CheckFBOStatus());
  EXPECT_EQ(log.Texts.size(), 1u);
}

TEST(GpuContext, FastConeBeamRestoresTheFramebufferBindingItFound) {
  ContextOwner owner;
  tomoGpuContext context(&owner, FastConeBeamContext);
  ASSERT_TRUE(context.initWindow());
  tomoGLFramebuffer applicationFramebuffer = tomoGenerateFramebuffer();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, applicationFramebuffer.get());
  context.initFBO(SmallView());
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  EXPECT_EQ(binding, static_cast<GLint>(applicationFramebuffer.get()));
  EXPECT_EQ(context.SavedFramebuffer, static_cast<int>(applicationFramebuffer.get()));

  context._bindCurrentFBO();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  EXPECT_EQ(binding, static_cast<GLint>(context.Framebuffer.get()));
  context._unBind();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  EXPECT_EQ(binding, static_cast<GLint>(applicationFramebuffer.get()));
}

TEST(GpuContextDeathTest, CompileErrorShowsBothReportsAndEndsTheProcessWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tomoGpuContextDescription broken = FastFanBeamContext;
  broken.FragmentProgramText = "float4 fShader(float4 t : TEXCOORD0) : COLOR { return t.x + ; }";
  EXPECT_EXIT(
      {
        ContextOwner owner;
        tomoGpuContext context(&owner, broken);
        if (context.initWindow()) {
          context.initFBO(SmallView());
          context.initCG();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      // The first report: " <situation>: <error text>\n,"; the second: the listing.
      "ERROR: In .*ContextOwner \\(0x[0-9a-f]+\\):  creating fragment program : [^\n]+\n,\n\n"
      ".*ERROR: In .*ContextOwner \\(0x[0-9a-f]+\\): \\(1\\) : error at column [0-9]+");
}

// Where the context comes from: a GLUT window with an X display, EGL without
// one, or what the setting or TOMO_GL_CONTEXT forces.  Each case runs in a
// process of its own, whose environment it changes before any context exists.
struct ContextChoiceCase {
  const char* Name;
  // Removes DISPLAY in the child, so that the case gives the same result on machines with and
  // without an X server.
  bool UnsetDisplay;
  const char* EnvironmentChoice;  // TOMO_GL_CONTEXT, or null for unset
  // FromEnvironment leaves the decision to TOMO_GL_CONTEXT; another value takes precedence over
  // it, as the case with "glut" in the variable and Egl here checks.
  tomoGlContextChoice Setting;
  // Points libEGL at no driver at all: a machine with libEGL but without
  // Mesa's or a GPU vendor's EGL library.
  bool NoEglDriver;
  // What initWindow leaves on the standard error stream (a regular expression).
  std::string Outcome;
};

// initWindow returned false after one report through the message box.
const std::string Failed = "failed\nmessages: 1\nERROR: In .*ContextOwner \\(0x[0-9a-f]+\\): GPU set-up: ";

std::vector<ContextChoiceCase> ContextChoiceCases() {
  using Choice = tomoGlContextChoice;
  return {
      {"AutomaticWithoutADisplayTakesEgl", true, nullptr, Choice::FromEnvironment, false,
       "opened EGL without a surface on [^\n]+\nmessages: 0\n"},
      {"EglForcedByTheEnvironment", false, "egl", Choice::FromEnvironment, false,
       "opened EGL without a surface on [^\n]+\nmessages: 0\n"},
      {"SettingOverridesTheEnvironment", true, "glut", Choice::Egl, false,
       "opened EGL without a surface on [^\n]+\nmessages: 0\n"},
      {"GlutForcedBySettingWithoutADisplay", true, nullptr, Choice::GlutWindow, false,
       Failed + "cannot open the X display '' for a GLUT window \\(forced by "
                "tomoGlContextProvider::SetChoice\\)"},
      {"GlutForcedByTheEnvironmentWithoutADisplay", true, "glut", Choice::FromEnvironment, false,
       Failed + "cannot open the X display '' for a GLUT window \\(forced by "
                "TOMO_GL_CONTEXT=glut\\)"},
      {"EglForcedWithoutAnEglDriver", false, "egl", Choice::FromEnvironment, true,
       Failed + "no OpenGL context through EGL \\(forced by TOMO_GL_CONTEXT=egl\\): "
                "no EGL driver is installed"},
      {"NeitherKindNamesBothAttempts", true, nullptr, Choice::Automatic, true,
       Failed + "no OpenGL context: a GLUT window failed \\(cannot open the X "
                "display ''\\), and so did EGL \\(no EGL driver is installed"},
      {"UnknownEnvironmentValue", false, "vulkan", Choice::FromEnvironment, false,
       Failed + "TOMO_GL_CONTEXT is 'vulkan': it must be auto, glut or egl"},
  };
}

class GpuContextChoiceDeathTest : public ::testing::TestWithParam<ContextChoiceCase> {};

TEST_P(GpuContextChoiceDeathTest, OpensTheKindItMustOrNamesWhyNot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ContextChoiceCase& c = GetParam();
  EXPECT_EXIT(
      {
        if (c.UnsetDisplay) {
          unsetenv("DISPLAY");
        }
        if (c.EnvironmentChoice != nullptr) {
          setenv("TOMO_GL_CONTEXT", c.EnvironmentChoice, 1);
        } else {
          unsetenv("TOMO_GL_CONTEXT");
        }
        if (c.NoEglDriver) {
          setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no-egl-vendor.json", 1);
        }
        tomoGlContextProvider::SetChoice(c.Setting);
        ContextOwner owner;
        MessageLog log;
        tomoGpuContext context(&owner, FanBeamBackProjectorContext);
        if (context.initWindow()) {
          std::fprintf(stderr, "opened %s\n", context.Window->Describe().c_str());
          context.initFBO(SmallView());
          context.initCG();
        } else {
          std::fprintf(stderr, "failed\n");
        }
        std::fprintf(stderr, "messages: %zu\n", log.Texts.size());
        for (const std::string& text : log.Texts) {
          std::fprintf(stderr, "%s", text.c_str());
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), c.Outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, GpuContextChoiceDeathTest, ::testing::ValuesIn(ContextChoiceCases()),
                         [](const ::testing::TestParamInfo<ContextChoiceCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(GpuContext, AutomaticTakesAGlutWindowExactlyWhereAnXDisplayOpens) {
  const bool displayOpens = tomoXDisplayOpens();
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::Automatic);
  ContextOwner owner;
  tomoGpuContext context(&owner, FastConeBeamContext);
  const bool opened = context.initWindow();
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::FromEnvironment);
  ASSERT_TRUE(opened);
  const std::string kind = context.Window->Describe();
  EXPECT_EQ(kind.rfind(displayOpens ? "a GLUT window on the X display" : "EGL without a surface", 0), 0u)
      << kind;
}

TEST(GpuContext, DebugReportNamesTheKindOfContext) {
  ContextOwner owner;
  owner.Debug = 1;
  MessageLog log;
  tomoGpuContext context(&owner, ConeBeamBackProjectorContext);
  ASSERT_TRUE(context.initWindow());
  // The report, and no other: the features the library needs were found.
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_EQ(log.Captions[0], "Information");
  EXPECT_EQ(log.Texts[0].rfind("Debug: In ", 0), 0u) << log.Texts[0];
  EXPECT_NE(log.Texts[0].find("tomo3DBackProjectionUsingGPU (0x"), std::string::npos) << log.Texts[0];
  EXPECT_NE(log.Texts[0].find("GPU set-up: OpenGL context from " + context.Window->Describe()),
            std::string::npos)
      << log.Texts[0];
}

TEST(GpuContext, OnlyEglAcceptsGlewsMissingGlxDisplayAndOnlyThatCode) {
  const tomoEglContext egl;
  const tomoGlutWindow glut;
  for (GLenum status : {GLEW_ERROR_NO_GL_VERSION, GLEW_ERROR_GL_VERSION_10_ONLY,
                        GLEW_ERROR_GLX_VERSION_11_ONLY, GLEW_ERROR_NO_GLX_DISPLAY}) {
    EXPECT_EQ(egl.AcceptsGlewStatus(status), status == GLEW_ERROR_NO_GLX_DISPLAY) << status;
    EXPECT_FALSE(glut.AcceptsGlewStatus(status)) << status;
  }
}

TEST(GpuContext, RepeatedSetUpAndTeardownLeaksNeitherMemoryNorGlObjects) {
  ContextOwner owner;
  std::string kind;
  auto cycle = [&owner, &kind](GLuint* framebufferName) {
    tomoGpuContext context(&owner, FastConeBeamContext);
    ASSERT_TRUE(context.initWindow());
    kind = context.Window->Describe();
    context.initFBO(SmallView());
    context.initCG();
    context.EnableFshader();
    context.EnableVshader();
    *framebufferName = context.Framebuffer.get();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    context.DestroyAll();
  };
  GLuint firstName = 0;
  for (int i = 0; i < 3; ++i) {
    cycle(&firstName);  // warm up the driver's caches
  }
  const long before = tomoResidentKilobytes();
  for (int i = 0; i < 50; ++i) {
    GLuint name = 0;
    cycle(&name);
    // Every context is fresh and empty: its first framebuffer gets the same name.
    EXPECT_EQ(name, firstName);
  }
  const long after = tomoResidentKilobytes();
  std::printf("50 set-up/teardown cycles with %s: resident memory %ld kB -> %ld kB (%+ld kB)\n", kind.c_str(),
              before, after, after - before);
  // A window and its context left behind cost about 2.7 MB per cycle, an EGL
  // context about 2.3 MB.
  EXPECT_LT(after - before, 20 * 1024);
}
