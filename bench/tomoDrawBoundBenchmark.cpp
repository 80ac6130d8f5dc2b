// This machine's bound for the library's own backprojection programs: the
// voxel updates per second (one projective lookup each) when one quad per
// group of projections covers a large float target, so that the driver pays
// its fixed cost per draw and per framebuffer change once per group.  Both
// cone-beam fragment programs are measured (eight 2-D textures and a
// rectangle accumulator; one 2-D array texture and a 3-D accumulator) and
// the fan-beam one (seven 1-D textures), the running sum kept by ping-pong
// between two targets as the programs expect.  The tiled engine's cone-beam
// program is measured the same way, on one 2-D target that the blender adds
// to, with its uniform rows set per group: its own bound, which differs from
// the others by the arithmetic it does where they interpolate.
//
// Mesa's llvmpipe reads LP_NUM_THREADS only when the first context is made, so
// each thread count runs in a child process of its own.  Runs with or without
// an X display (a GLUT window, else EGL):
//
//   ./tomoDrawBoundBenchmark [--threads 1,4,8,15,16]
//        [--targets 512,1024,2048,4096] [--projection 256] [--groups 45]
#include <GL/glew.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoGlContextProvider.h"
#include "tomoShaderPrograms.h"
#include "tomoTiledPrograms.h"

namespace {
struct Options {
  std::vector<int> Threads;  // empty: this process measures with what it has
  std::vector<int> Targets = {512, 1024, 2048, 4096};
  int Projection = 256;  // detector columns and rows
  int Groups = 45;       // 360 projections
};

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
  return values;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CheckCg(CGcontext context, const char* what) {
  if (cgGetError() != CG_NO_ERROR) {
    std::fprintf(stderr, "%s: %s\n%s\n", what, cgGetLastErrorString(nullptr), cgGetLastListing(context));
    std::exit(1);
  }
}

GLuint FloatTexture(GLenum target, int width, int height, int depth, GLint filter) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(target, texture);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
  if (depth > 0)
    glTexImage3D(target, 0, GL_LUMINANCE32F_ARB, width, height, depth, 0, GL_LUMINANCE, GL_FLOAT, nullptr);
  else
    glTexImage2D(target, 0, GL_LUMINANCE32F_ARB, width, height, 0, GL_LUMINANCE, GL_FLOAT, nullptr);
  return texture;
}

// The library's program pairs.
enum class Programs {
  ConeImages,  // eight 2-D textures, rectangle accumulator
  ConeArray,   // one 2-D array texture, 3-D accumulator
  FanRows,     // seven 1-D textures, rectangle accumulator
  ConeTiled    // the tiled engine's: one 2-D array texture, rows as uniforms, blended
};

const char* ProgramsName(Programs programs) {
  switch (programs) {
    case Programs::ConeImages:
      return "cone 2-D";
    case Programs::ConeArray:
      return "cone array";
    case Programs::ConeTiled:
      return "cone tiled";
    default:
      return "fan 1-D";
  }
}

// One program pair, its projection textures and two accumulators of one size.
class DrawPattern {
 public:
  DrawPattern(CGcontext context, Programs programs, int target, int projection)
      : Context(context),
        Array(programs == Programs::ConeArray || programs == Programs::ConeTiled),
        Tiled(programs == Programs::ConeTiled),
        Fan(programs == Programs::FanRows),
        Target(target),
        Projection(projection) {
    const CGprofile vertexProfile = cgGLGetLatestProfile(CG_GL_VERTEX);
    const CGprofile fragmentProfile = cgGLGetLatestProfile(CG_GL_FRAGMENT);
    Vertex = cgCreateProgram(
        context, CG_SOURCE, Tiled ? TiledVertexProgram : (Fan ? FanBeamVertexProgram : ConeBeamVertexProgram),
        vertexProfile, "vShader", nullptr);
    Fragment =
        cgCreateProgram(context, CG_SOURCE,
                        Tiled ? TiledConeBeamFragmentProgram()
                              : (Fan ? FanBeamFragmentProgram
                                     : (Array ? ConeBeamArrayFragmentProgram : ConeBeamFragmentProgram)),
                        fragmentProfile, "fShader", nullptr);
    CheckCg(context, "compiling the programs");
    cgGLLoadProgram(Vertex);
    cgGLLoadProgram(Fragment);

    // A detector of 2 mm at twice the axis distance sees the target's field
    // of view of one unit per projection column, as a 256^3 reconstruction
    // from 256^2 projections does.
    const float r = 500.0f;
    const float t = 0.5f;
    const float width = 2.0f * static_cast<float>(Projection);
    tomoConeBeamFrustum(0.0f, 0.0f, r, width * t, width * t, Frustum, OrthoDepth);
    Half = 0.5f * static_cast<float>(Projection);
    if (Fan) {
      // The fan-beam texture matrix by rows: (0.5, -D / W, 0, 0.5 R), 0, 0, (1, 0, 0, R).
      for (float& m : Frustum) m = 0.0f;
      Frustum[0] = 0.5f;
      Frustum[3] = 1.0f;
      Frustum[4] = -(2.0f * r / width);
      Frustum[12] = 0.5f * r;
      Frustum[15] = r;
    }

    if (Fan) {
      for (int i = 0; i < PassWidth(); ++i) {
        Projections.push_back(FloatTexture(GL_TEXTURE_1D, Projection, 1, 0, GL_LINEAR));
        Bind(("projectDataTex" + std::to_string(i)).c_str(), Projections.back());
      }
      for (int k = 0; k < 2; ++k)
        Accumulators[k] = FloatTexture(GL_TEXTURE_RECTANGLE_ARB, Target, Target, 0, GL_NEAREST);
    } else if (Array) {
      Projections.push_back(FloatTexture(GL_TEXTURE_2D_ARRAY_EXT, Projection, Projection, 8, GL_LINEAR));
      Bind("projectDataTex", Projections.back());
      for (int k = 0; k < (Tiled ? 1 : 2); ++k)
        Accumulators[k] = Tiled ? FloatTexture(GL_TEXTURE_2D, Target, Target, 0, GL_NEAREST)
                                : FloatTexture(GL_TEXTURE_3D, Target, Target, 1, GL_NEAREST);
    } else {
      for (int i = 0; i < 8; ++i) {
        Projections.push_back(FloatTexture(GL_TEXTURE_2D, Projection, Projection, 0, GL_LINEAR));
        Bind(("projectDataTex" + std::to_string(i)).c_str(), Projections.back());
      }
      for (int k = 0; k < 2; ++k)
        Accumulators[k] = FloatTexture(GL_TEXTURE_RECTANGLE_ARB, Target, Target, 0, GL_NEAREST);
    }
    PreResult = cgGetNamedParameter(Fragment, "preResultTex");
    for (int i = 0; i < PassWidth(); ++i) {
      const std::string n = std::to_string(i);
      if (Tiled)
        for (int k = 0; k < 3; ++k)
          Rows[i][k] = cgGetNamedParameter(Fragment, (std::string(k == 0   ? "projS"
                                                                  : k == 1 ? "projT"
                                                                           : "projW") +
                                                      n)
                                                         .c_str());
      else
        TexMatrix[i] = cgGetNamedParameter(Vertex, ("texMatrix" + n).c_str());
    }
    CheckCg(context, "looking up the parameters");

    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Data.resize(static_cast<std::size_t>(PassWidth()) * Projection * (Fan ? 1 : Projection));
    for (float& v : Data) v = value(random);

    glGenFramebuffersEXT(1, &Framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer);
    glViewport(0, 0, Target, Target);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The tiled program draws in window coordinates and places the voxels itself.
    if (Tiled)
      glOrtho(0.0, Target, 0.0, Target, -1.0, 1.0);
    else
      glOrtho(-Half, Half, -Half, Half, -OrthoDepth, OrthoDepth);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (Tiled) {
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, Accumulators[0],
                                0);
      glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    cgGLBindProgram(Fragment);
    cgGLEnableProfile(fragmentProfile);
    cgGLBindProgram(Vertex);
    cgGLEnableProfile(vertexProfile);
    cgGLSetStateMatrixParameter(cgGetNamedParameter(Vertex, "mvpMatrix"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                                CG_GL_MATRIX_IDENTITY);
    if (Array && !Tiled) {
      cgSetParameter1f(cgGetNamedParameter(Fragment, "W"), static_cast<float>(Target));
      cgSetParameter1f(cgGetNamedParameter(Fragment, "H"), static_cast<float>(Target));
      cgSetParameter1f(cgGetNamedParameter(Fragment, "layer"), 0.5f);
    }
    CheckCg(context, "enabling the programs");
  }

  ~DrawPattern() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &Framebuffer);
    glDeleteTextures(Tiled ? 1 : 2, Accumulators);
    glDeleteTextures(static_cast<GLsizei>(Projections.size()), Projections.data());
    cgDestroyProgram(Fragment);
    cgDestroyProgram(Vertex);
  }

  // Seconds for `groups` groups: upload, texture matrices, one quad, with the
  // accumulators swapped after each group.
  double Run(int groups) {
    glFinish();
    const double start = Now();
    int source = 0;
    for (int g = 0; g < groups; ++g) {
      Upload();
      glMatrixMode(GL_TEXTURE);
      for (int i = 0; i < PassWidth(); ++i) {
        glLoadIdentity();
        glMultMatrixf(Frustum);
        glRotated(static_cast<double>(g * PassWidth() + i), 0.0, 0.0, 1.0);
        if (Tiled)
          SetRows(i);
        else
          cgGLSetStateMatrixParameter(TexMatrix[i], CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
      }
      glMatrixMode(GL_MODELVIEW);
      // A plane a third of the way up the volume, where the cone is oblique.
      const float z = Fan ? 0.0f : -Half / 3.0f;
      if (Tiled) {
        // One tile over the whole target, its centre the volume's axis.
        glBegin(GL_QUADS);
        glMultiTexCoord4f(GL_TEXTURE0, 0.5f * Target, 0.5f * Target, z, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glVertex2f(static_cast<float>(Target), 0.0f);
        glVertex2f(static_cast<float>(Target), static_cast<float>(Target));
        glVertex2f(0.0f, static_cast<float>(Target));
        glEnd();
        continue;
      }
      if (Array)
        glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_3D,
                                  Accumulators[1 - source], 0, 0);
      else
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                  Accumulators[1 - source], 0);
      cgGLSetTextureParameter(PreResult, Accumulators[source]);
      cgGLEnableTextureParameter(PreResult);
      glBegin(GL_QUADS);
      glVertex4f(-Half, -Half, z, 1.0f);
      glVertex4f(Half, -Half, z, 1.0f);
      glVertex4f(Half, Half, z, 1.0f);
      glVertex4f(-Half, Half, z, 1.0f);
      glEnd();
      source = 1 - source;
    }
    glFinish();
    return Now() - start;
  }

  // Projections per group: 7 (fan beam) or 8.
  int PassWidth() const { return Fan ? 7 : 8; }

 private:
  void Bind(const char* name, GLuint texture) {
    cgGLSetTextureParameter(cgGetNamedParameter(Fragment, name), texture);
    cgGLEnableTextureParameter(cgGetNamedParameter(Fragment, name));
  }

  // The tiled program's rows s w, t w and w of the texture matrix now on the
  // stack, over a voxel's pixel offset from the target's centre, its depth and 1.
  void SetRows(int i) {
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    const float pixel = 2.0f * Half / static_cast<float>(Target);
    const int source[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
      const int r = source[k];
      cgSetParameter4f(Rows[i][k], m[0 * 4 + r] * pixel, m[1 * 4 + r] * pixel, m[2 * 4 + r], m[3 * 4 + r]);
    }
  }

  void Upload() {
    if (Fan) {
      for (int i = 0; i < PassWidth(); ++i) {
        glBindTexture(GL_TEXTURE_1D, Projections[i]);
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, Projection, GL_LUMINANCE, GL_FLOAT,
                        Data.data() + static_cast<std::size_t>(i) * Projection);
      }
      return;
    }
    if (Array) {
      glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, Projections[0]);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, 0, 0, Projection, Projection, 8, GL_LUMINANCE, GL_FLOAT,
                      Data.data());
      return;
    }
    for (int i = 0; i < 8; ++i) {
      glBindTexture(GL_TEXTURE_2D, Projections[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Projection, Projection, GL_LUMINANCE, GL_FLOAT,
                      Data.data() + static_cast<std::size_t>(i) * Projection * Projection);
    }
  }

  CGcontext Context;
  bool Array;
  bool Tiled;
  bool Fan;
  int Target;
  int Projection;
  CGprogram Vertex = nullptr;
  CGprogram Fragment = nullptr;
  CGparameter PreResult = nullptr;
  CGparameter TexMatrix[8] = {};
  CGparameter Rows[8][3] = {};
  float Frustum[16] = {};
  float OrthoDepth = 0.0f;
  float Half = 0.0f;
  std::vector<GLuint> Projections;
  GLuint Accumulators[2] = {};
  GLuint Framebuffer = 0;
  std::vector<float> Data;
};

int Measure(const Options& options) {
  // The context the library's GPU classes would get: a GLUT window, else EGL.
  std::string problem;
  const std::unique_ptr<tomoGlContextProvider> window =
      tomoGlContextProvider::Open("tomoDrawBoundBenchmark", &problem);
  if (!window) {
    std::fprintf(stderr, "no OpenGL context: %s\n", problem.c_str());
    return 1;
  }
  const GLenum glewStatus = glewInit();
  if (glewStatus != GLEW_OK && !window->AcceptsGlewStatus(glewStatus)) {
    std::fprintf(stderr, "GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
    return 1;
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  CGcontext context = cgCreateContext();
  for (const Programs programs :
       {Programs::ConeImages, Programs::ConeArray, Programs::FanRows, Programs::ConeTiled})
    for (const int target : options.Targets) {
      GLint limit = 0;
      glGetIntegerv(
          programs == Programs::ConeArray ? GL_MAX_3D_TEXTURE_SIZE : GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB,
          &limit);
      if (target > limit) {
        std::printf("LP_NUM_THREADS %-5s %-10s target %5d^2  beyond the driver's limit of %d\n",
                    threads ? threads : "unset", ProgramsName(programs), target, limit);
        continue;
      }
      DrawPattern pattern(context, programs, target, options.Projection);
      pattern.Run(2);  // the driver compiles the programs' variants on first use
      const double seconds = pattern.Run(options.Groups);
      const double updates = static_cast<double>(target) * target * pattern.PassWidth() * options.Groups;
      std::printf("LP_NUM_THREADS %-5s %-10s target %5d^2  %7.3f s  %.3g voxel updates/s\n",
                  threads ? threads : "unset", ProgramsName(programs), target, seconds, updates / seconds);
      std::fflush(stdout);
    }
  cgDestroyContext(context);
  const bool clean = glGetError() == GL_NO_ERROR;
  window->Destroy();
  return clean ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--threads")
      options.Threads = ParseList(argv[i + 1]);
    else if (option == "--targets")
      options.Targets = ParseList(argv[i + 1]);
    else if (option == "--projection")
      options.Projection = std::stoi(argv[i + 1]);
    else if (option == "--groups")
      options.Groups = std::stoi(argv[i + 1]);
  }
  if (options.Threads.empty()) return Measure(options);

  int status = 0;
  for (const int threads : options.Threads) {
    const pid_t child = fork();
    if (child == 0) {
      setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
      std::vector<char*> arguments;
      for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--threads")
          ++i;
        else
          arguments.push_back(argv[i]);
      }
      arguments.push_back(nullptr);
      execv("/proc/self/exe", arguments.data());
      _exit(127);
    }
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
  }
  return status;
}
