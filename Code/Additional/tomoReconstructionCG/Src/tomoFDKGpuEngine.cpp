#include "tomoFDKGpuEngine.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include "tomoConeBeamSliceQuad.h"
#include "tomoGpuContextDescription.h"
#include "tomoGroupTextureMatrices.h"

namespace
{
const int GroupSize = 8;
}

tomoFDKGpuEngine::tomoFDKGpuEngine(const tomoObject* owner) : Context(owner, FastConeBeamContext)
{
}

tomoFDKGpuEngine::~tomoFDKGpuEngine()
{
  DestroyALL();
}

bool tomoFDKGpuEngine::Start(const Parameters& parameters)
{
  Run = parameters;
  LayerRing.LayerNum = Run.VolumeBlockSize + 1;
  LayerRing.Offset = Run.LayerOffset % LayerRing.LayerNum;

  if (!Context.initWindow())
  {
    return false;
  }
  // y max at the bottom row of the target, which is read back first.
  Context.initFBO(tomoGpuContext::View{Run.Width, Run.Height, Run.Fov[0],
                                       Run.Fov[1], Run.Fov[3], Run.Fov[2],
                                       -static_cast<double>(Run.OrthoDepth),
                                       static_cast<double>(Run.OrthoDepth)});
  Context.initCG();
  // Looked up by the context in the order "layer", "W", "H".
  LayerParam = Context.FragmentParams.size() > 0 ? Context.FragmentParams[0] : nullptr;
  WParam = Context.FragmentParams.size() > 1 ? Context.FragmentParams[1] : nullptr;
  HParam = Context.FragmentParams.size() > 2 ? Context.FragmentParams[2] : nullptr;
  CreateTexture();
  EnableFshader();
  Context.EnableVshader();
  return true;
}

void tomoFDKGpuEngine::EnableFshader()
{
  Context.EnableFshader();
  cgSetParameter1f(WParam, static_cast<float>(Run.Width));
  cgSetParameter1f(HParam, static_cast<float>(Run.Height));
}

bool tomoFDKGpuEngine::CreateTexture()
{
  AccumulatorTexture = tomoGenerateTexture();
  glBindTexture(GL_TEXTURE_3D, AccumulatorTexture.get());
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE32F_ARB, Run.Width, Run.Height,
               LayerRing.LayerNum, 0, GL_LUMINANCE, GL_FLOAT, nullptr);

  AttachFBO(0);
  Context.CheckFBOStatus();

  // The texture is created without data, and the first pass of the first
  // block adds to whatever its layers hold: start every layer at zero.
  for (int layer = 0; layer < LayerRing.LayerNum; ++layer)
  {
    AttachFBO(layer);
    ClearTarget();
  }

  Context._setTexture("preResultTex", AccumulatorTexture.get());

  ProjectionTexture = tomoGenerateTexture();
  glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, ProjectionTexture.get());
  // Only 2 samples the projections linearly; every other value nearest.
  const GLint filter = Run.InterpolationType == 2 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_R, GL_CLAMP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_LUMINANCE32F_ARB, Run.Geometry.Columns,
               Run.Geometry.Rows, GroupSize, 0, GL_LUMINANCE, GL_FLOAT, nullptr);

  Context._setTexture("projectDataTex", ProjectionTexture.get());
  Context._bindTextures();
  return true;
}

void tomoFDKGpuEngine::AttachFBO(int layer)
{
  Context._bindCurrentFBO();
  glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_3D,
                            AccumulatorTexture.get(), 0, layer);
  Context._unBind();
}

// Clears whichever layer AttachFBO attached last, so the caller must attach the wanted one first.
void tomoFDKGpuEngine::ClearTarget()
{
  Context._bindCurrentFBO();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  Context._unBind();
}

void tomoFDKGpuEngine::InputPrjectData(const float* data)
{
  Context.MakeCurrent();
  glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, ProjectionTexture.get());
  glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, 0, 0, Run.Geometry.Columns, Run.Geometry.Rows,
                  GroupSize, GL_LUMINANCE, GL_FLOAT, data);
}

void tomoFDKGpuEngine::SetTexMatrix(float angle)
{
  Context.MakeCurrent();
  tomoLoadGroupTextureMatrices(Run.Frustum, angle, Run.Dtheta, Context.TexMatrixParams,
                               GroupSize);
}

void tomoFDKGpuEngine::DrawQuad(int block, int slices)
{
  Context.MakeCurrent();
  if (Run.VolumeBlockSize < 1)
  {
    return;
  }
  if (slices > Run.VolumeBlockSize)
  {
    slices = Run.VolumeBlockSize;
  }
  const float x0 = Run.Fov[0];
  const float x1 = Run.Fov[1];
  const float y0 = Run.Fov[2];
  const float y1 = Run.Fov[3];

  Context.Bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // Increasing order: slice i writes the layer slice i - 1 has just read.
  for (int i = 0; i < slices; ++i)
  {
    const int readLayer = LayerRing.ReadLayer(i);
    cgSetParameter1f(LayerParam, (static_cast<float>(readLayer) + 0.5f) /
                                   static_cast<float>(LayerRing.LayerNum));
    AttachFBO(LayerRing.WriteLayer(i));
    glClear(GL_COLOR_BUFFER_BIT);

    const int k = Run.VolumeBlockSize * block + i;
    tomoDrawConeBeamSliceQuad(x0, x1, y0, y1, k, Run.Dz, Run.ZOffset, Run.ZCenter);
  }
  LayerRing.Advance();
}

void tomoFDKGpuEngine::ReadLayer(int layer, float* out)
{
  AttachFBO(layer);
  Context._bindCurrentFBO();
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadPixels(0, 0, Run.Width, Run.Height, GL_LUMINANCE, GL_FLOAT, out);
  Context._unBind();
}

void tomoFDKGpuEngine::ReadData(int slice, float* out)
{
  Context.MakeCurrent();
  ReadLayer(LayerRing.ReadLayer(slice), out);
  ClearTarget();
}

void tomoFDKGpuEngine::DestroyALL()
{
  Context.DestroyAll([this] {
    AccumulatorTexture.reset();
    ProjectionTexture.reset();
  });
  LayerParam = WParam = HParam = nullptr;
}
