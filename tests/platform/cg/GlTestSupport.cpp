#include "GlTestSupport.h"

#include <cmath>
#include <random>

#include "tomoGlContextProvider.h"

namespace tomo::test {

std::string ensureGlWindow() {
  static std::string failure;
  static bool done = false;
  if (done) return failure;
  done = true;
  // The library's own context: a GLUT window where there is an X display,
  // else EGL without one.  It stays current for the rest of the process and
  // is never destroyed: at exit GLUT may be gone before a static would be.
  tomoGlContextProvider* context = tomoGlContextProvider::Open("cg runtime tests", &failure).release();
  if (!context) return failure;
  const GLenum glew = glewInit();
  if (glew != GLEW_OK && !context->AcceptsGlewStatus(glew)) {
    failure = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
    return failure;
  }
  if (!glewIsSupported("GL_VERSION_2_0 GL_EXT_framebuffer_object GL_EXT_texture_array GL_ARB_texture_float"))
    failure = "the GL context lacks OpenGL 2.0, framebuffer objects, texture arrays or float textures";
  // Drain what window creation may have left, so tests start clean.
  while (glGetError() != GL_NO_ERROR) {
  }
  return failure;
}

GlTexture& GlTexture::operator=(GlTexture&& o) noexcept {
  if (this != &o) {
    if (Name) glDeleteTextures(1, &Name);
    Target = o.Target;
    Name = o.Name;
    o.Name = 0;
  }
  return *this;
}

GlTexture::~GlTexture() {
  if (Name) glDeleteTextures(1, &Name);
}

namespace {

GLuint newTexture(GLenum target, GLenum filter) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  if (target != GL_TEXTURE_RECTANGLE_ARB) {
    const GLfloat border[] = {0, 0, 0, 0};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP);
  } else {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return name;
}

// A texture of `target` on unit 0, filled by `upload` while it is bound.
template <typename Upload>
GlTexture filledTexture(GLenum target, GLenum filter, Upload upload) {
  glActiveTexture(GL_TEXTURE0);
  const GLuint t = newTexture(target, filter);
  upload();
  glBindTexture(target, 0);
  return GlTexture(target, t);
}

}  // namespace

GlTexture makeTexture1D(const std::vector<float>& data, GLenum filter) {
  return filledTexture(GL_TEXTURE_1D, filter, [&] {
    glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE32F_ARB, static_cast<GLsizei>(data.size()), 0, GL_LUMINANCE,
                 GL_FLOAT, data.data());
  });
}

GlTexture makeTexture2D(int w, int h, const std::vector<float>& data, GLenum filter) {
  return filledTexture(GL_TEXTURE_2D, filter, [&] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE32F_ARB, w, h, 0, GL_LUMINANCE, GL_FLOAT, data.data());
  });
}

GlTexture makeTextureRect(int w, int h, const std::vector<float>& data, GLenum filter) {
  return filledTexture(GL_TEXTURE_RECTANGLE_ARB, filter, [&] {
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE32F_ARB, w, h, 0, GL_LUMINANCE, GL_FLOAT,
                 data.data());
  });
}

GlTexture makeTexture3D(int w, int h, int d, const std::vector<float>& data, GLenum filter) {
  return filledTexture(GL_TEXTURE_3D, filter, [&] {
    glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE32F_ARB, w, h, d, 0, GL_LUMINANCE, GL_FLOAT, data.data());
  });
}

GlTexture makeTexture2DArray(int w, int h, int layers, const std::vector<float>& data, GLenum filter) {
  return filledTexture(GL_TEXTURE_2D_ARRAY_EXT, filter, [&] {
    glTexImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, w, h, layers, 0, GL_LUMINANCE, GL_FLOAT,
                 data.data());
  });
}

GlTexture makeTexture1DArray(int w, int layers, const std::vector<float>& data, GLenum filter) {
  // The layers are the rows of a 2-D image.
  return filledTexture(GL_TEXTURE_1D_ARRAY_EXT, filter, [&] {
    glTexImage2D(GL_TEXTURE_1D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, w, layers, 0, GL_LUMINANCE, GL_FLOAT,
                 data.data());
  });
}

FloatTarget::FloatTarget(int w, int h) : W(w), H(h) {
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffersEXT(1, &Fbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Fbo);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, Texture, 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClearColor(-7, -7, -7, -7);  // a value no tested program writes
  glClear(GL_COLOR_BUFFER_BIT);
}

FloatTarget::~FloatTarget() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &Fbo);
  glDeleteTextures(1, &Texture);
}

bool FloatTarget::complete() const {
  return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

std::vector<std::array<float, 4>> FloatTarget::read() const {
  std::vector<std::array<float, 4>> pixels(static_cast<size_t>(W) * static_cast<size_t>(H));
  glFinish();
  glReadPixels(0, 0, W, H, GL_RGBA, GL_FLOAT, pixels.data());
  return pixels;
}

void setOrthoView(const FloatTarget& target, double x0, double x1, double y0, double y1) {
  glViewport(0, 0, target.width(), target.height());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(x0, x1, y0, y1, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void drawQuad(double x0, double x1, double y0, double y1) {
  glBegin(GL_QUADS);
  glVertex2d(x0, y0);
  glVertex2d(x1, y0);
  glVertex2d(x1, y1);
  glVertex2d(x0, y1);
  glEnd();
}

std::array<double, 2> pixelCentre(const FloatTarget& target, int i, int j, double x0, double x1, double y0,
                                  double y1) {
  return {x0 + (i + 0.5) * (x1 - x0) / target.width(), y0 + (j + 0.5) * (y1 - y0) / target.height()};
}

namespace {

double texel(int w, int h, const std::vector<float>& data, int i, int j) {
  if (i < 0 || j < 0 || i >= w || j >= h) return 0.0;  // the border colour
  return data[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
}

double clamp01(double s) { return s < 0 ? 0 : (s > 1 ? 1 : s); }

}  // namespace

double sampleLinear1D(const std::vector<float>& data, double s) {
  return sampleLinear2D(static_cast<int>(data.size()), 1, data, s, 0.5);
}

double sampleLinear2D(int w, int h, const std::vector<float>& data, double s, double t) {
  const double u = clamp01(s) * w - 0.5;
  const double v = clamp01(t) * h - 0.5;
  const int i0 = static_cast<int>(std::floor(u));
  const int j0 = static_cast<int>(std::floor(v));
  const double a = u - i0;
  const double b = v - j0;
  return (1 - a) * (1 - b) * texel(w, h, data, i0, j0) + a * (1 - b) * texel(w, h, data, i0 + 1, j0) +
         (1 - a) * b * texel(w, h, data, i0, j0 + 1) + a * b * texel(w, h, data, i0 + 1, j0 + 1);
}

double sampleNearest2D(int w, int h, const std::vector<float>& data, double s, double t) {
  const int i = std::min(w - 1, static_cast<int>(std::floor(clamp01(s) * w)));
  const int j = std::min(h - 1, static_cast<int>(std::floor(clamp01(t) * h)));
  return texel(w, h, data, i, j);
}

std::vector<float> randomValues(size_t n, unsigned seed, float lo, float hi) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

ReleasedGlContext::ReleasedGlContext() : Released(tomoCurrentGlContext::OfThisThread()) {
  tomoCurrentGlContext::ReleaseThisThread();
}

ReleasedGlContext::~ReleasedGlContext() { Released.MakeCurrentAgain(); }

void CgGlTest::SetUp() {
  const std::string failure = ensureGlWindow();
  ASSERT_TRUE(failure.empty()) << failure;
  while (glGetError() != GL_NO_ERROR) {
  }
  cgGetError();
  Context = cgCreateContext();
  ASSERT_NE(Context, nullptr);
}

void CgGlTest::TearDown() {
  if (!Context) return;
  cgGLDisableProfile(CG_PROFILE_GLSLV);
  cgGLDisableProfile(CG_PROFILE_GLSLF);
  cgGLUnbindProgram(CG_PROFILE_GLSLV);
  cgGLUnbindProgram(CG_PROFILE_GLSLF);
  cgDestroyContext(Context);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR) << "a Cg error was left pending";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error was left pending";
}

CGprogram CgGlTest::compile(const char* source, CGprofile profile, const char* entry) {
  CGprogram p = cgCreateProgram(Context, CG_SOURCE, source, profile, entry, nullptr);
  CGerror error;
  const std::string text = cgGetLastErrorString(&error);
  EXPECT_EQ(error, CG_NO_ERROR) << text << "\n" << cgGetLastListing(Context);
  EXPECT_NE(p, nullptr);
  if (p) cgGLLoadProgram(p);
  return p;
}

void CgGlTest::bindPair(CGprogram vertex, CGprogram fragment) {
  cgGLBindProgram(vertex);
  cgGLEnableProfile(CG_PROFILE_GLSLV);
  cgGLBindProgram(fragment);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  CGerror error;
  const std::string text = cgGetLastErrorString(&error);
  EXPECT_EQ(error, CG_NO_ERROR) << text;
}

}  // namespace tomo::test
