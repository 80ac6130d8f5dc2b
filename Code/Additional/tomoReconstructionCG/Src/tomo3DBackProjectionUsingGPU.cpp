#include "tomo3DBackProjectionUsingGPU.h"

#include <GL/glew.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamSliceQuad.h"
#include "tomoGpuContext.h"
#include "tomoGpuContextDescription.h"
#include "tomoGroupTextureMatrices.h"
#include "tomoReportError.h"
#include "tomoVolumeBlocks.h"

namespace
{
const int GroupSize = 8;
}

struct tomo3DBackProjectionGpuState
{
  explicit tomo3DBackProjectionGpuState(const tomoObject* owner)
    : Context(owner, ConeBeamBackProjectorContext)
  {
  }

  tomoGpuContext Context;
  // One rectangle accumulator per slice of a block.
  std::vector<tomoGLTexture> AccumulatorTextures;
  // The eight two-dimensional projection textures of a group.
  std::vector<tomoGLTexture> ProjectionTextures;
  // Render target on colour attachment 0; every pass is copied from it into
  // the slice's accumulator.
  tomoGLTexture RenderTexture;
};

tomo3DBackProjectionUsingGPU::tomo3DBackProjectionUsingGPU()
  : Gpu(new tomo3DBackProjectionGpuState(this))
{
}

tomo3DBackProjectionUsingGPU::~tomo3DBackProjectionUsingGPU()
{
  tomoReportDebug(this, "tomo3DBackProjectionUsingGPU", "Destructing tomo3DBackProjectionUsingGPU!");
  DestroyALL();
}

void tomo3DBackProjectionUsingGPU::PrintSelf(std::ostream&)
{
}

void tomo3DBackProjectionUsingGPU::SetFov(double* fov)
{
  for (int k = 0; k < 6; ++k)
  {
    Fov[k] = fov[k];
  }
}

void tomo3DBackProjectionUsingGPU::SetFov(double x0, double x1, double y0, double y1, double z0,
                                          double z1)
{
  double fov[6] = {x0, x1, y0, y1, z0, z1};
  SetFov(fov);
}

void tomo3DBackProjectionUsingGPU::SetFrustum(float a, float b, float c, float d, float e)
{
  tomoConeBeamFrustum(a, b, c, d, e, Frustum, OrthoDepth);
}

void tomo3DBackProjectionUsingGPU::SetParameter(
  int xrayNumx, int xrayNumz, int angleNum, double startAngle, double endAngle,
  double sourceToCenter, double sourceToDetector, double detectorWidth, double detectorHeight,
  float detectorColOffset, float detectorRowOffset, double* fov, int interpolationType,
  int volumeBlockNum, int width, int height, int imgslice)
{
  SetXrayNumx(xrayNumx);
  SetXrayNumz(xrayNumz);
  SetAngleNum(angleNum);
  SetWidth(width);
  SetHeight(height);
  SetImgslice(imgslice);

  // The frustum takes the detector scaled to the rotation axis.
  tomoConeBeamGeometry geometry;
  geometry.Columns = xrayNumx;
  geometry.Rows = xrayNumz;
  geometry.SourceToCenter = static_cast<float>(sourceToCenter);
  geometry.SourceToDetector = static_cast<float>(sourceToDetector);
  geometry.DetectorWidth = static_cast<float>(detectorWidth);
  geometry.DetectorHeight = static_cast<float>(detectorHeight);
  geometry.ColumnOffset = detectorColOffset;
  geometry.RowOffset = detectorRowOffset;
  SetFrustum(geometry.AxisColumnShift(), geometry.AxisRowShift(), geometry.SourceToCenter,
             geometry.AxisWidth(), geometry.AxisHeight());

  if (fov != nullptr)
  {
    SetFov(fov);
  }
  InterpolationType = interpolationType;

  // Every slice belongs to a block (the last one may be shorter); a block
  // count below one leaves no block, which CreateTexture refuses.
  SetVolumeBlockSize(tomoVolumeBlocks::Plan(imgslice, volumeBlockNum).Size);

  SetDtheta(static_cast<float>(endAngle - startAngle) / static_cast<float>(angleNum));
}

bool tomo3DBackProjectionUsingGPU::CreateTexture()
{
  // Nothing can be rendered for these; refuse before a window is made.
  if (XrayNumx < 1 || XrayNumz < 1 || Width < 1 || Height < 1 || Imgslice < 1 ||
      VolumeBlockSize < 1)
  {
    return false;
  }
  tomoGpuContext& context = Gpu->Context;
  if (!context.initWindow())
  {
    return false;
  }
  context.initFBO(tomoGpuContext::View{Width, Height, Fov[0], Fov[1], Fov[2], Fov[3],
                                       -static_cast<double>(OrthoDepth),
                                       static_cast<double>(OrthoDepth)});
  context.initCG();
  if (!_createTexture())
  {
    DestroyALL();
    return false;
  }
  AttachFBO(0);
  context.EnableFshader();
  context.EnableVshader();
  return true;
}

namespace
{
void SetUpFloatTexture(GLenum target, GLint filter, GLsizei width, GLsizei height, const float* data)
{
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexImage2D(target, 0, GL_LUMINANCE32F_ARB, width, height, 0, GL_LUMINANCE, GL_FLOAT, data);
}
}

bool tomo3DBackProjectionUsingGPU::_createTexture()
{
  tomoGpuContext& context = Gpu->Context;
  try
  {
    const std::vector<float> zeros(static_cast<std::size_t>(Width) * Height, 0.0f);

    Gpu->AccumulatorTextures.clear();
    Gpu->AccumulatorTextures.reserve(static_cast<std::size_t>(VolumeBlockSize));
    for (int i = 0; i < VolumeBlockSize; ++i)
    {
      Gpu->AccumulatorTextures.push_back(tomoGenerateTexture());
      glBindTexture(GL_TEXTURE_RECTANGLE_ARB, Gpu->AccumulatorTextures.back().get());
      SetUpFloatTexture(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, Width, Height, zeros.data());
    }

    Gpu->RenderTexture = tomoGenerateTexture();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, Gpu->RenderTexture.get());
    SetUpFloatTexture(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, Width, Height, nullptr);

    AttachFBO(0);
    context.CheckFBOStatus();
    context.CheckForCgError("Attach FBO");

    // Only 2 samples the projections linearly; every other value nearest.
    const GLint filter = InterpolationType == 2 ? GL_LINEAR : GL_NEAREST;
    Gpu->ProjectionTextures.clear();
    Gpu->ProjectionTextures.reserve(GroupSize);
    for (int i = 0; i < GroupSize; ++i)
    {
      Gpu->ProjectionTextures.push_back(tomoGenerateTexture());
      glBindTexture(GL_TEXTURE_2D, Gpu->ProjectionTextures.back().get());
      SetUpFloatTexture(GL_TEXTURE_2D, filter, XrayNumx, XrayNumz, nullptr);
      const std::string name = "projectDataTex" + std::to_string(i);
      context._setTexture(name.c_str(), Gpu->ProjectionTextures.back().get());
    }
  }
  catch (const std::bad_alloc&)
  {
    return false;
  }
  context._bindTextures();
  return true;
}

void tomo3DBackProjectionUsingGPU::AttachFBO(int)
{
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                            Gpu->RenderTexture.get(), 0);
}

void tomo3DBackProjectionUsingGPU::InputProjectionData(float* data)
{
  Gpu->Context.MakeCurrent();
  const std::size_t imageSize = static_cast<std::size_t>(XrayNumx) * XrayNumz;
  for (int i = 0; i < GroupSize; ++i)
  {
    // Upload through the image's own unit, so that no other sampler's 2-D
    // binding is replaced by this texture.
    const GLuint texture = Gpu->ProjectionTextures[i].get();
    for (const tomoSamplerRecord& record : Gpu->Context.TexParams)
    {
      if (record.Texture == texture)
      {
        glActiveTextureARB(GL_TEXTURE0 + record.Unit);
        break;
      }
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, XrayNumx, XrayNumz, GL_LUMINANCE, GL_FLOAT,
                    data + i * imageSize);
  }
}

void tomo3DBackProjectionUsingGPU::Rotate(float angle)
{
  Gpu->Context.MakeCurrent();
  // The nine samplers reach unit 8, past the units that have a texture
  // matrix (GL_MAX_TEXTURE_COORDS is 8 here): build the matrices on unit 0.
  glActiveTextureARB(GL_TEXTURE0);
  tomoLoadGroupTextureMatrices(Frustum, angle, Dtheta, Gpu->Context.TexMatrixParams, GroupSize);
}

void tomo3DBackProjectionUsingGPU::Draw(int block)
{
  Gpu->Context.MakeCurrent();
  const float centre = static_cast<float>((Fov[4] + Fov[5]) * 0.5);
  const float half = static_cast<float>((Fov[5] - Fov[4]) * -0.5);
  const float dz = static_cast<float>((Fov[5] - Fov[4]) / Imgslice);
  const float x0 = static_cast<float>(Fov[0]);
  const float x1 = static_cast<float>(Fov[1]);
  const float y0 = static_cast<float>(Fov[2]);
  const float y1 = static_cast<float>(Fov[3]);

  tomoGpuContext& context = Gpu->Context;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, context.Framebuffer.get());
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  for (int i = 0; i < VolumeBlockSize; ++i)
  {
    const int k = VolumeBlockSize * block + i;
    if (k >= Imgslice)
    {
      // The last block of a volume whose slice count is not a multiple of the
      // block size is shorter.
      break;
    }
    const GLuint accumulator = Gpu->AccumulatorTextures[i].get();
    cgGLSetTextureParameter(context.PreResultTexParam, accumulator);
    cgGLEnableTextureParameter(context.PreResultTexParam);

    tomoDrawConeBeamSliceQuad(x0, x1, y0, y1, k, dz, half, centre);

    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, accumulator);
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, Width, Height);
  }
}

void tomo3DBackProjectionUsingGPU::ReadResult(int index, float* out)
{
  Gpu->Context.MakeCurrent();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, Gpu->AccumulatorTextures[index].get());
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE, GL_FLOAT, out);
  // Reset the accumulator for the next block: clear the render target and
  // copy it into the still bound accumulator.
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, Width, Height);
}

void tomo3DBackProjectionUsingGPU::DestroyALL()
{
  if (!Gpu)
  {
    return;
  }
  Gpu->Context.DestroyAll([this] {
    Gpu->AccumulatorTextures.clear();
    Gpu->ProjectionTextures.clear();
    Gpu->RenderTexture.reset();
  });
}
