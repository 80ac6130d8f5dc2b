#include "tomoFDKGpuEngine.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include "tomoFloatTexture.h"

tomoFDKGpuEngine::tomoFDKGpuEngine(const tomoObject* owner, const tomoGpuEngineRun& run, int layerOffset)
    : tomoGlEngine(owner, FastConeBeamContext, run) {
  LayerRing.LayerNum = run.Blocks.Size + 1;
  LayerRing.Offset = layerOffset % LayerRing.LayerNum;
}

tomoFDKGpuEngine::~tomoFDKGpuEngine() { Stop(); }

void tomoFDKGpuEngine::EnableFshader() {
  Context.EnableFshader();
  cgSetParameter1f(WParam, static_cast<float>(RunSettings.Width));
  cgSetParameter1f(HParam, static_cast<float>(RunSettings.Height));
}

std::string tomoFDKGpuEngine::BuildTextures() {
  // Looked up by the context in the order "layer", "W", "H".
  const std::vector<CGparameter>& parameters = Context.FragmentParams;
  LayerParam = parameters.size() > 0 ? parameters[0] : nullptr;
  WParam = parameters.size() > 1 ? parameters[1] : nullptr;
  HParam = parameters.size() > 2 ? parameters[2] : nullptr;

  const tomoGpuEngineRun& run = RunSettings;
  tomoFloatTexture accumulator;
  accumulator.Target = GL_TEXTURE_3D;
  accumulator.Width = run.Width;
  accumulator.Height = run.Height;
  accumulator.Depth = LayerRing.LayerNum;
  accumulator.Wrap = GL_CLAMP_TO_BORDER;
  AccumulatorTexture = accumulator.Make();

  AttachFBO(0);
  Context.CheckFBOStatus();

  // The texture is created without data, and the first pass of the first
  // block adds to whatever its layers hold: start every layer at zero.
  for (int layer = 0; layer < LayerRing.LayerNum; ++layer) {
    AttachFBO(layer);
    ClearTarget();
  }

  Context._setTexture("preResultTex", AccumulatorTexture.get());

  tomoFloatTexture projections;
  projections.Target = GL_TEXTURE_2D_ARRAY_EXT;
  projections.Width = run.ProjectionColumns;
  projections.Height = run.ProjectionRows;
  projections.Depth = GroupSize();
  projections.Filter = run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  ProjectionTexture = projections.Make();
  // Uploads replace only the window's rows: the others must read as zero.
  ZeroOutsideTheWindow(GL_TEXTURE_2D_ARRAY_EXT, GroupSize());

  Context._setTexture("projectDataTex", ProjectionTexture.get());
  Context._bindTextures();
  return std::string();
}

void tomoFDKGpuEngine::ReleaseTextures() {
  AccumulatorTexture.reset();
  ProjectionTexture.reset();
  LayerParam = WParam = HParam = nullptr;
}

void tomoFDKGpuEngine::AttachFBO(int layer) {
  Context._bindCurrentFBO();
  glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_3D,
                            AccumulatorTexture.get(), 0, layer);
  Context._unBind();
}

void tomoFDKGpuEngine::ClearTarget() {
  Context._bindCurrentFBO();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  Context._unBind();
}

void tomoFDKGpuEngine::Upload(int, const float* images) {
  Context.MakeCurrent();
  glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, ProjectionTexture.get());
  glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, RunSettings.UploadFirstRow, 0, RunSettings.ProjectionColumns,
                  UploadedRows(), GroupSize(), GL_LUMINANCE, GL_FLOAT, images);
}

void tomoFDKGpuEngine::Draw(int block) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  const int first = run.Blocks.FirstSlice(block);
  const int slices = run.Blocks.SlicesIn(block);
  Context.Bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // Increasing order: slice i writes the layer slice i - 1 has just read.
  for (int i = 0; i < slices; ++i) {
    const int readLayer = LayerRing.ReadLayer(i);
    cgSetParameter1f(LayerParam,
                     (static_cast<float>(readLayer) + 0.5f) / static_cast<float>(LayerRing.LayerNum));
    AttachFBO(LayerRing.WriteLayer(i));
    glClear(GL_COLOR_BUFFER_BIT);

    glBegin(GL_QUADS);
    EmitSliceQuad(run.SliceDepths[static_cast<std::size_t>(first + i)]);
    glEnd();
  }
  LayerRing.Advance();
}

void tomoFDKGpuEngine::ReadLayer(int layer, float* out) {
  Context.MakeCurrent();
  AttachFBO(layer);
  Context._bindCurrentFBO();
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, RunSettings.Width, RunSettings.Height, GL_LUMINANCE, GL_FLOAT, out);
  Context._unBind();
}

void tomoFDKGpuEngine::ReadSlice(int, int slice, float* out) {
  ReadLayer(LayerRing.ReadLayer(slice), out);
  ClearTarget();
}
