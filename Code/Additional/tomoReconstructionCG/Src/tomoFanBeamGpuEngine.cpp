/*
 * Backprojects fan-beam rows by drawing, keeping one running sum per slice in a float texture.
 * After SetUp, each group of seven projections goes through InputProjectionData and SetTexMatrix,
 * then Draw renders the old sum plus the group and copies the result back into the slice's
 * accumulator. ReadResult hands a finished slice to the caller and clears it for reuse. The steps
 * share the sizes in Run and the GL state of Context, so they depend on the order SetUp runs them
 * in.
 */
#include "tomoFanBeamGpuEngine.h"

#include <Cg/cgGL.h>

#include <cstdio>
#include <new>
#include <string>

#include "tomoGroupTextureMatrices.h"
#include "tomoReconstructionTimings.h"
#include "tomoReportError.h"

namespace
{
// Drops errors left by earlier calls, so that a later query sees only new ones.
void ClearGlErrors()
{
  // The limit of 32 matters when no context is current: glGetError may then keep returning an
  // error, and an open loop would never end.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i)
  {
  }
}

// Acts on the rectangle texture bound at the time. Nearest sampling lets a pixel read its own
// running sum without blending in its neighbours; the environment mode belongs to the active
// texture unit, not to the texture.
void SetRectangleParameters()
{
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
}

tomoFanBeamGpuEngine::tomoFanBeamGpuEngine(const tomoObject* owner,
                                           const tomoGpuContextDescription& description)
    : Context(owner, description)
{
}

tomoFanBeamGpuEngine::~tomoFanBeamGpuEngine()
{
  DestroyAll();
}

// Entries are stored by column, so index 4 * column + row; rows 1 and 2 stay zero. Example with d
// = 1000, r = 500, w = 400: frustum[4] is -2.5 and frustum[12] is 250. The rotated point u = 0, v
// = 40 gives s' = -100 + 250 = 150 and q = 500, so it samples at 0.3. w must not be zero.
void tomoFanBeamGpuEngine::BuildFrustum(float frustum[16], float d, float r, float w)
{
  for (int k = 0; k < 16; ++k)
  {
    frustum[k] = 0.0f;
  }
  frustum[0] = 0.5f;       // row 0, col 0
  frustum[3] = 1.0f;       // row 3, col 0: q = u + r
  frustum[4] = -(d / w);   // row 0, col 1: the detector coordinate grows towards -v
  frustum[12] = 0.5f * r;  // row 0, col 3: 0.5 on the central ray once divided by q
  frustum[15] = r;         // row 3, col 3
}

// Configure comes first because the later steps read Run, and the window next because GL calls
// need its context. Textures follow initCG since they are registered with Context by name, and the
// render texture must exist before AttachFBO. A false return leaves the window and programs in
// place until DestroyAll.
bool tomoFanBeamGpuEngine::SetUp(const Parameters& parameters)
{
  tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::GpuWork);
  Configure(parameters);
  if (!initWindow())
  {
    return false;
  }
  initFBO();
  initCG();
  if (!CreateTexture())
  {
    return false;
  }
  AttachFBO();
  EnableFshader();
  EnableVshader();
  return true;
}

bool tomoFanBeamGpuEngine::initWindow()
{
  return Context.initWindow();
}

void tomoFanBeamGpuEngine::initFBO()
{
  // Near and far lie symmetrically around zero, so the quad that Draw places at z = 0 is inside
  // the view.
  const tomoGpuContext::View view{Run.Width,
                                  Run.Height,
                                  Run.Fov[0],
                                  Run.Fov[1],
                                  Run.Fov[2],
                                  Run.Fov[3],
                                  -static_cast<double>(Run.OrthoDepth),
                                  static_cast<double>(Run.OrthoDepth)};
  Context.initFBO(view);
}

void tomoFanBeamGpuEngine::initCG()
{
  Context.initCG();
}

bool tomoFanBeamGpuEngine::CreateTexture()
{
  const std::string prefix = std::string(Context.Description.ClassName) + ": ";
  ClearGlErrors();
  try
  {
    // One zero image in main memory serves all the slices. The casts come before the product
    // because a large slice, such as 50000 x 50000, would overflow an int.
    const std::vector<float> zeros(static_cast<std::size_t>(Run.Width) *
                                   static_cast<std::size_t>(Run.Height), 0.0f);
    AccumulatorTextures.clear();
    AccumulatorTextures.reserve(static_cast<std::size_t>(Run.Slices));

    // The accumulators start at zero; the render target gets its content from
    // the first pass.
    const GLenum accumulatorFormat = tomoGpuContext::AccumulatorInternalFormat();
    for (int s = 0; s < Run.Slices; ++s)
    {
      // The vector owns each texture as soon as it is made, so a failure part way through can
      // still release the earlier ones.
      AccumulatorTextures.push_back(tomoGenerateTexture());
      glBindTexture(GL_TEXTURE_RECTANGLE_ARB, AccumulatorTextures.back().get());
      SetRectangleParameters();
      glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, static_cast<GLint>(accumulatorFormat), Run.Width,
                   Run.Height, 0, GL_LUMINANCE, GL_FLOAT, zeros.data());
    }
  }
  catch (const std::bad_alloc&)
  {
    tomoReportError(Context.Owner, prefix + "cannot allocate the accumulators of " +
                                     std::to_string(Run.Slices) + " slices");
    ReleaseTextures();
    return false;
  }

  RenderTexture = tomoGenerateTexture();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, RenderTexture.get());
  SetRectangleParameters();
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE32F_ARB, Run.Width, Run.Height, 0,
               GL_LUMINANCE, GL_FLOAT, nullptr);

  // Linear sampling interpolates between neighbouring channels; nearest takes the closest one.
  const GLint filter = Run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  for (int i = 0; i < PassWidth; ++i)
  {
    ProjectionTextures[i] = tomoGenerateTexture();
    glBindTexture(GL_TEXTURE_1D, ProjectionTextures[i].get());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Null data only reserves storage; the rows arrive later through InputProjectionData.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE32F_ARB, Run.Geometry.Channels, 0, GL_LUMINANCE,
                 GL_FLOAT, nullptr);
    // The names run from projectDataTex0 to projectDataTex6. Index i must mean the same projection
    // here, in the uploaded rows and in the texture matrices.
    const std::string name = "projectDataTex" + std::to_string(i);
    Context._setTexture(name.c_str(), ProjectionTextures[i].get());
  }
  Context._bindTextures();

  // A texture the driver refused (no memory, a format it lacks) would leave
  // its slice undefined while the run reported success.
  const GLenum error = glGetError();
  // GL keeps an error until it is read, so this single query covers the calls made since
  // ClearGlErrors.
  if (error != GL_NO_ERROR)
  {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    tomoReportError(Context.Owner, prefix + "the GPU refused the textures of " +
                                     std::to_string(Run.Slices) + " slices of " +
                                     std::to_string(Run.Width) + " x " +
                                     std::to_string(Run.Height) + " (OpenGL error " + code + ")");
    ReleaseTextures();
    return false;
  }
  return true;
}

void tomoFanBeamGpuEngine::AttachFBO()
{
  // Attaches to the framebuffer bound at this moment, which makes RenderTexture the target of
  // later passes.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                            RenderTexture.get(), 0);
}

void tomoFanBeamGpuEngine::EnableFshader()
{
  Context.EnableFshader();
}

void tomoFanBeamGpuEngine::EnableVshader()
{
  Context.EnableVshader();
}

// data must hold 7 * Channels floats even for a short last group, whose unused rows should be zero
// because all seven textures are uploaded. With 512 channels, projection 3 starts at float 1536.
void tomoFanBeamGpuEngine::InputProjectionData(const float* data)
{
  Context.MakeCurrent();
  tomoReconstructionPhase phase(&tomoReconstructionTimings::Upload, tomoReconstructionPhase::GpuWork);
  for (int i = 0; i < PassWidth; ++i)
  {
    glBindTexture(GL_TEXTURE_1D, ProjectionTextures[i].get());
    const int channels = Run.Geometry.Channels;
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, channels, GL_LUMINANCE, GL_FLOAT,
                    data + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels));
  }
  // The uploads went through whichever unit was active; give every sampler's
  // unit its own texture back.
  Context._bindTextures();
}

// Call this before drawing a group at new angles. With angle = 10 and dtheta = 0.5, the seventh
// projection lies at 13 degrees.
void tomoFanBeamGpuEngine::SetTexMatrix(const float frustum[16], float angle, float dtheta)
{
  Context.MakeCurrent();
  tomoLoadGroupTextureMatrices(frustum, angle, dtheta, Context.TexMatrixParams, PassWidth);
}

// The pass reads the accumulator but writes RenderTexture, because sampling a texture while
// rendering into it is undefined. slice is not range-checked and must be in 0 to Slices - 1.
void tomoFanBeamGpuEngine::Draw(int slice)
{
  Context.MakeCurrent();
  tomoReconstructionPhase phase(&tomoReconstructionTimings::Drawing, tomoReconstructionPhase::GpuWork);
  const GLuint accumulator = AccumulatorTextures[slice].get();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // Each slice has its own accumulator, so the sampler is pointed at the right one before every
  // pass.
  cgGLSetTextureParameter(Context.PreResultTexParam, accumulator);
  cgGLEnableTextureParameter(Context.PreResultTexParam);
  glClear(GL_COLOR_BUFFER_BIT);
  // The quad spans exactly the field of view given to initFBO, so it covers the whole slice. The
  // y0 edge falls on texture row 0, which is why ReadResult returns that row first.
  glBegin(GL_QUADS);
  glVertex3f(Run.Fov[0], Run.Fov[2], 0.0f);
  glVertex3f(Run.Fov[1], Run.Fov[2], 0.0f);
  glVertex3f(Run.Fov[1], Run.Fov[3], 0.0f);
  glVertex3f(Run.Fov[0], Run.Fov[3], 0.0f);
  glEnd();
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // The copy goes into whichever texture is bound on the active unit. Without it the group just
  // drawn would be lost at the next clear.
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, accumulator);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, Run.Width, Run.Height);
}

void tomoFanBeamGpuEngine::ReadResult(int slice, float* out)
{
  Context.MakeCurrent();
  tomoReconstructionPhase phase(&tomoReconstructionTimings::ReadBack, tomoReconstructionPhase::GpuWork);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, AccumulatorTextures[slice].get());
  // Float rows are always multiples of 4 bytes, so this packs them without gaps. An alignment of 8
  // left by other code would pad a row of 5 floats from 20 to 24 bytes and overrun out.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE, GL_FLOAT, out);
  // Reset: a cleared render target copied over the still bound accumulator.
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, Run.Width, Run.Height);
}

// Deleting GL names needs their context, so this must run before the context goes. Afterwards no
// accumulator index is valid until CreateTexture runs again.
void tomoFanBeamGpuEngine::ReleaseTextures()
{
  for (tomoGLTexture& texture : ProjectionTextures)
  {
    texture.reset();
  }
  RenderTexture.reset();
  AccumulatorTextures.clear();
  AccumulatorTextures.shrink_to_fit();
}

void tomoFanBeamGpuEngine::DestroyAll()
{
  if (!Context.IsLive())
  {
    // Without a window there is no context, so no GL name can exist either.
    Context.DestroyAll();
    return;
  }
  tomoReconstructionPhase phase(&tomoReconstructionTimings::TearDown,
                                tomoReconstructionPhase::ProcessorWork);
  // The textures are released through a callback so that they go as part of the context's own
  // teardown.
  Context.DestroyAll([this] { ReleaseTextures(); });
}
