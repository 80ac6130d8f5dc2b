#include "tomoFanBeamGpuEngine.h"

#include <Cg/cgGL.h>

#include <string>

#include "tomoFloatTexture.h"

tomoFanBeamGpuEngine::tomoFanBeamGpuEngine(const tomoObject* owner,
                                           const tomoGpuContextDescription& description,
                                           const tomoGpuEngineRun& run)
    : tomoGlEngine(owner, description, run) {}

tomoFanBeamGpuEngine::~tomoFanBeamGpuEngine() { Stop(); }

void tomoFanBeamGpuEngine::BuildFrustum(float frustum[16], float d, float r, float w) {
  for (int k = 0; k < 16; ++k) {
    frustum[k] = 0.0f;
  }
  frustum[0] = 0.5f;       // row 0, col 0
  frustum[3] = 1.0f;       // row 3, col 0: q = u + r
  frustum[4] = -(d / w);   // row 0, col 1: the detector coordinate grows towards -v
  frustum[12] = 0.5f * r;  // row 0, col 3: 0.5 on the central ray once divided by q
  frustum[15] = r;         // row 3, col 3
}

std::string tomoFanBeamGpuEngine::BuildTextures() {
  const tomoGpuEngineRun& run = RunSettings;
  const std::vector<float> zeros(static_cast<std::size_t>(run.Width) * static_cast<std::size_t>(run.Height),
                                 0.0f);
  // The accumulators start at zero; the render target gets its content from
  // the first pass.
  tomoFloatTexture slice;
  slice.Target = GL_TEXTURE_RECTANGLE_ARB;
  slice.InternalFormat = static_cast<GLint>(tomoGpuContext::AccumulatorInternalFormat());
  slice.Width = run.Width;
  slice.Height = run.Height;
  AccumulatorTextures.clear();
  AccumulatorTextures.reserve(static_cast<std::size_t>(run.Blocks.Count));
  for (int s = 0; s < run.Blocks.Count; ++s) {
    AccumulatorTextures.push_back(slice.Make(zeros.data()));
  }
  slice.InternalFormat = GL_LUMINANCE32F_ARB;
  RenderTexture = slice.Make();

  tomoFloatTexture projection;
  projection.Target = GL_TEXTURE_1D;
  projection.Width = run.ProjectionColumns;
  projection.Filter = run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  for (int i = 0; i < PassWidth; ++i) {
    ProjectionTextures[i] = projection.Make();
    const std::string name = "projectDataTex" + std::to_string(i);
    Context._setTexture(name.c_str(), ProjectionTextures[i].get());
  }
  Context._bindTextures();
  return std::string();
}

void tomoFanBeamGpuEngine::AttachFBO() {
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                            RenderTexture.get(), 0);
}

void tomoFanBeamGpuEngine::Upload(int, const float* rows) {
  Context.MakeCurrent();
  const int channels = RunSettings.ProjectionColumns;
  for (int i = 0; i < PassWidth; ++i) {
    glBindTexture(GL_TEXTURE_1D, ProjectionTextures[i].get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, channels, GL_LUMINANCE, GL_FLOAT,
                    rows + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels));
  }
  // The uploads went through whichever unit was active; give every sampler's
  // unit its own texture back.
  Context._bindTextures();
}

void tomoFanBeamGpuEngine::Draw(int slice) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  const GLuint accumulator = AccumulatorTextures[slice].get();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  cgGLSetTextureParameter(Context.PreResultTexParam, accumulator);
  cgGLEnableTextureParameter(Context.PreResultTexParam);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  EmitSliceQuad(0.0f);
  glEnd();
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, accumulator);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, run.Width, run.Height);
}

void tomoFanBeamGpuEngine::ReadSlice(int slice, int, float* out) {
  ReadAndResetAccumulator(AccumulatorTextures[slice].get(), out);
}

void tomoFanBeamGpuEngine::ReleaseTextures() {
  for (tomoGLTexture& texture : ProjectionTextures) {
    texture.reset();
  }
  RenderTexture.reset();
  AccumulatorTextures.clear();
  AccumulatorTextures.shrink_to_fit();
}
