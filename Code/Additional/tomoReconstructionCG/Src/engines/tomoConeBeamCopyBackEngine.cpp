#include "tomoConeBeamCopyBackEngine.h"

#include <Cg/cgGL.h>

#include <string>

#include "tomoFloatTexture.h"

tomoConeBeamCopyBackEngine::tomoConeBeamCopyBackEngine(const tomoObject* owner,
                                                       const tomoGpuContextDescription& description,
                                                       const tomoGpuEngineRun& run)
    : tomoGlEngine(owner, description, run) {}

tomoConeBeamCopyBackEngine::~tomoConeBeamCopyBackEngine() { Stop(); }

std::string tomoConeBeamCopyBackEngine::BuildTextures() {
  const tomoGpuEngineRun& run = RunSettings;
  const std::vector<float> zeros(static_cast<std::size_t>(run.Width) * run.Height, 0.0f);

  tomoFloatTexture slice;
  slice.Target = GL_TEXTURE_RECTANGLE_ARB;
  slice.Width = run.Width;
  slice.Height = run.Height;
  AccumulatorTextures.clear();
  AccumulatorTextures.reserve(static_cast<std::size_t>(run.Blocks.Size));
  for (int i = 0; i < run.Blocks.Size; ++i) AccumulatorTextures.push_back(slice.Make(zeros.data()));
  RenderTexture = slice.Make();

  AttachFBO();
  Context.CheckFBOStatus();
  Context.CheckForCgError("Attach FBO");

  tomoFloatTexture projection;
  projection.Target = GL_TEXTURE_2D;
  projection.Width = run.ProjectionColumns;
  projection.Height = run.ProjectionRows;
  projection.Filter = run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  ProjectionTextures.clear();
  ProjectionTextures.reserve(static_cast<std::size_t>(GroupSize()));
  for (int i = 0; i < GroupSize(); ++i) {
    ProjectionTextures.push_back(projection.Make());
    // Uploads replace only the window's rows: the others must read as zero.
    ZeroOutsideTheWindow(GL_TEXTURE_2D);
    const std::string name = "projectDataTex" + std::to_string(i);
    Context._setTexture(name.c_str(), ProjectionTextures.back().get());
  }
  Context._bindTextures();
  return std::string();
}

void tomoConeBeamCopyBackEngine::ReleaseTextures() {
  AccumulatorTextures.clear();
  ProjectionTextures.clear();
  RenderTexture.reset();
}

void tomoConeBeamCopyBackEngine::AttachFBO() {
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                            RenderTexture.get(), 0);
}

void tomoConeBeamCopyBackEngine::Upload(int, const float* images) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  const int rows = UploadedRows();
  const std::size_t imageSize = static_cast<std::size_t>(run.ProjectionColumns) * rows;
  for (int i = 0; i < GroupSize(); ++i) {
    // Upload through the image's own unit, so that no other sampler's 2-D
    // binding is replaced by this texture.
    const GLuint texture = ProjectionTextures[i].get();
    for (const tomoSamplerRecord& record : Context.TexParams) {
      if (record.Texture == texture) {
        glActiveTextureARB(GL_TEXTURE0 + record.Unit);
        break;
      }
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, run.UploadFirstRow, run.ProjectionColumns, rows, GL_LUMINANCE,
                    GL_FLOAT, images + i * imageSize);
  }
}

void tomoConeBeamCopyBackEngine::Draw(int block) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Context.Framebuffer.get());
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  const int first = run.Blocks.FirstSlice(block);
  const int slices = run.Blocks.SlicesIn(block);
  for (int i = 0; i < slices; ++i) {
    const GLuint accumulator = AccumulatorTextures[i].get();
    cgGLSetTextureParameter(Context.PreResultTexParam, accumulator);
    cgGLEnableTextureParameter(Context.PreResultTexParam);

    glBegin(GL_QUADS);
    EmitSliceQuad(run.SliceDepths[static_cast<std::size_t>(first + i)]);
    glEnd();

    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, accumulator);
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, run.Width, run.Height);
  }
}

void tomoConeBeamCopyBackEngine::ReadSlice(int, int slice, float* out) {
  ReadAndResetAccumulator(AccumulatorTextures[slice].get(), out);
}
