#include "tomoGlEngine.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "tomoFloatTextureZeros.h"
#include "tomoGroupTextureMatrices.h"
#include "tomoReportError.h"

tomoGlEngine::tomoGlEngine(const tomoObject* owner, const tomoGpuContextDescription& description,
                           const tomoGpuEngineRun& run)
    : tomoGpuEngine(description.TexMatrixCount, run), Description(description), Context(owner, Description) {}

// Each engine stops itself in its destructor, while its textures still exist;
// the context's own destructor then finds nothing left.
tomoGlEngine::~tomoGlEngine() = default;

bool tomoGlEngine::initWindow() { return Context.initWindow(); }

void tomoGlEngine::initFBO() {
  const double* v = RunSettings.View;
  Context.initFBO(
      tomoGpuContext::View{RunSettings.Width, RunSettings.Height, v[0], v[1], v[2], v[3], v[4], v[5]});
}

void tomoGlEngine::initCG() { Context.initCG(); }

void tomoGlEngine::AddFragmentsUnclamped() {
  glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE);
}

void tomoGlEngine::EnableFshader() { Context.EnableFshader(); }

void tomoGlEngine::EnableVshader() { Context.EnableVshader(); }

namespace {
// Drops errors left by earlier calls, so that the check after the textures
// sees only theirs.
void ClearGlErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}
}  // namespace

bool tomoGlEngine::CreateTexture() {
  const std::string prefix = std::string(Description.ClassName) + ": ";
  ClearGlErrors();
  std::string problem;
  try {
    problem = BuildTextures();
  } catch (const std::bad_alloc&) {
    problem = "cannot allocate the textures of " + TextureSummary();
  }
  if (!problem.empty()) {
    ReleaseTextures();
    tomoReportError(Context.Owner, prefix + problem);
    return false;
  }
  // A texture the driver refused (no memory, a size or format it lacks) would
  // leave its slices undefined while the run reported success.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    ReleaseTextures();
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    tomoReportError(Context.Owner, prefix + "the GPU refused the textures of " + TextureSummary() +
                                       " (OpenGL error " + code + ")");
    return false;
  }
  return true;
}

std::string tomoGlEngine::TextureSummary() const {
  return std::to_string(RunSettings.Blocks.Slices) + " slices of " + std::to_string(RunSettings.Width) +
         " x " + std::to_string(RunSettings.Height);
}

int tomoGlEngine::SamplerUnit(const char* name) const {
  for (const tomoSamplerRecord& record : Context.TexParams) {
    if (std::strcmp(record.Name, name) == 0) {
      return record.Unit;
    }
  }
  return -1;
}

void tomoGlEngine::EmitSliceQuad(float z) const {
  const float* quad = RunSettings.Quad;
  glVertex4f(quad[0], quad[2], z, 1.0f);
  glVertex4f(quad[1], quad[2], z, 1.0f);
  glVertex4f(quad[1], quad[3], z, 1.0f);
  glVertex4f(quad[0], quad[3], z, 1.0f);
}

void tomoGlEngine::ReadAndResetAccumulator(GLuint accumulator, float* out) {
  Context.MakeCurrent();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, accumulator);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE, GL_FLOAT, out);
  // Reset the accumulator: clear the render target and copy it over the
  // still bound accumulator.
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, RunSettings.Width, RunSettings.Height);
}

void tomoGlEngine::ZeroOutsideTheWindow(GLenum target, int layers) const {
  if (UploadedRows() >= RunSettings.ProjectionRows) {
    return;
  }
  if (target == GL_TEXTURE_2D_ARRAY_EXT) {
    tomoZeroArrayTexture(RunSettings.ProjectionColumns, RunSettings.ProjectionRows, layers);
  } else {
    tomoZero2DTexture(target, RunSettings.ProjectionColumns, RunSettings.ProjectionRows);
  }
}

void tomoGlEngine::Place(float angle) {
  Context.MakeCurrent();
  // A class with nine samplers leaves unit 8 active, past the units that have
  // a texture matrix: the matrices are built on unit 0.
  glActiveTextureARB(GL_TEXTURE0);
  if (!RunSettings.ProjectionMatrices.empty()) {
    tomoLoadProjectionTextureMatrices(RunSettings.ProjectionMatrices, static_cast<int>(angle),
                                      Context.TexMatrixParams, GroupSize());
    return;
  }
  tomoLoadGroupTextureMatrices(RunSettings.Frustum, angle, RunSettings.Dtheta, Context.TexMatrixParams,
                               GroupSize());
}

void tomoGlEngine::Stop() {
  Context.DestroyAll([this] { ReleaseTextures(); });
}
