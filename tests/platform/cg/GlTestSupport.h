#ifndef TOMO_TESTS_PLATFORM_CG_GLTESTSUPPORT_H
#define TOMO_TESTS_PLATFORM_CG_GLTESTSUPPORT_H

#include <GL/glew.h>

#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tomoCurrentGlContext.h"

namespace tomo::test {

// Opens, once per process, an OpenGL context as the library does (a GLUT
// window or EGL) that stays current for the rest of the process.  Returns an
// empty string on success, else why there is no context.
std::string ensureGlWindow();

// A GL texture name, deleted with the object.
class GlTexture {
 public:
  GlTexture() = default;
  GlTexture(GLenum target, GLuint name) : Target(target), Name(name) {}
  GlTexture(GlTexture&& o) noexcept : Target(o.Target), Name(o.Name) { o.Name = 0; }
  GlTexture& operator=(GlTexture&& o) noexcept;
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  ~GlTexture();
  GLuint name() const { return Name; }
  GLenum target() const { return Target; }

 private:
  GLenum Target = 0;
  GLuint Name = 0;
};

// Single-channel float textures (GL_LUMINANCE32F_ARB) with the given filter,
// wrap mode GL_CLAMP and a zero border colour.  Layout: x fastest, then y, then z.
GlTexture makeTexture1D(const std::vector<float>& data, GLenum filter);
GlTexture makeTexture2D(int w, int h, const std::vector<float>& data, GLenum filter);
GlTexture makeTextureRect(int w, int h, const std::vector<float>& data, GLenum filter);
GlTexture makeTexture3D(int w, int h, int d, const std::vector<float>& data, GLenum filter);
GlTexture makeTexture2DArray(int w, int h, int layers, const std::vector<float>& data, GLenum filter);
GlTexture makeTexture1DArray(int w, int layers, const std::vector<float>& data, GLenum filter);

// An RGBA float render target of w x h pixels on its own framebuffer object.
class FloatTarget {
 public:
  FloatTarget(int w, int h);
  ~FloatTarget();
  FloatTarget(const FloatTarget&) = delete;
  FloatTarget& operator=(const FloatTarget&) = delete;
  bool complete() const;
  // Reads all four channels back, row after row from the bottom.
  std::vector<std::array<float, 4>> read() const;
  int width() const { return W; }
  int height() const { return H; }

 private:
  int W;
  int H;
  GLuint Fbo = 0;
  GLuint Texture = 0;
};

// Sets the viewport to the target and an orthographic view of the world
// rectangle [x0, x1] x [y0, y1], model-view identity.
void setOrthoView(const FloatTarget& target, double x0, double x1, double y0, double y1);
// Draws one quad over the world rectangle at z = 0 with glVertex2d.
void drawQuad(double x0, double x1, double y0, double y1);
// World position of the centre of pixel (i, j) under setOrthoView.
std::array<double, 2> pixelCentre(const FloatTarget& target, int i, int j, double x0, double x1, double y0,
                                  double y1);

// Filtered lookups computed in double, as GL defines them for GL_CLAMP with a
// zero border: s is clamped to [0, 1] and texels outside the image read 0.
double sampleLinear1D(const std::vector<float>& data, double s);
double sampleLinear2D(int w, int h, const std::vector<float>& data, double s, double t);
double sampleNearest2D(int w, int h, const std::vector<float>& data, double s, double t);

// Pseudo-random values in [lo, hi), reproducible.
std::vector<float> randomValues(size_t n, unsigned seed, float lo = -1.0f, float hi = 1.0f);

// Releases the current GL context for its lifetime and makes it current again after.
class ReleasedGlContext {
 public:
  ReleasedGlContext();
  ~ReleasedGlContext();
  ReleasedGlContext(const ReleasedGlContext&) = delete;
  ReleasedGlContext& operator=(const ReleasedGlContext&) = delete;

 private:
  tomoCurrentGlContext Released;
};

// Base fixture of every GL test: the window, a fresh Cg context, and checks
// at the end that neither a GL nor a Cg error is left pending.
class CgGlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Compiles and loads a program; fails the test with the listing otherwise.
  CGprogram compile(const char* source, CGprofile profile, const char* entry);
  void bindPair(CGprogram vertex, CGprogram fragment);

  CGcontext Context = nullptr;
};

}  // namespace tomo::test

#endif
