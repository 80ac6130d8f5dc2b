#include "tomoLayeredGpuEngine.h"

#include <algorithm>
#include <string>

#include "tomoFloatTexture.h"
#include "tomoShaderPrograms.h"

namespace {
// The layered variant of a class's description: the same class, view and
// teardown, the layered programs, no accumulator sampler.
tomoGpuContextDescription LayeredVariant(const tomoGpuContextDescription& perSlice) {
  tomoGpuContextDescription layered = perSlice;
  const bool fan = perSlice.TexMatrixCount == 7;
  layered.VertexProgramText = fan ? FanBeamLayeredVertexProgram : ConeBeamLayeredVertexProgram;
  if (fan)
    layered.FragmentProgramText = FanBeamGroupSumFragmentProgram;
  else if (perSlice.FragmentProgramText == ConeBeamArrayFragmentProgram)
    layered.FragmentProgramText = ConeBeamArrayGroupSumFragmentProgram;
  else
    layered.FragmentProgramText = ConeBeamGroupSumFragmentProgram;
  layered.PreResultTex = tomoGpuContextDescription::PreResultLookup::Never;
  layered.CheckedFragmentParameters = nullptr;
  return layered;
}

// Waits for a fence and deletes it.
}  // namespace

tomoLayeredGpuEngine::tomoLayeredGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& perSlice,
                                           const tomoGpuEngineRun& run)
    : tomoGlEngine(owner, LayeredVariant(perSlice), run) {
  if (perSlice.TexMatrixCount == 7)
    Kind = Projections::RowArrays;
  else if (perSlice.FragmentProgramText == ConeBeamArrayFragmentProgram)
    Kind = Projections::ImageArray;
  else
    Kind = Projections::Images;
}

tomoLayeredGpuEngine::~tomoLayeredGpuEngine() { Stop(); }

std::string tomoLayeredGpuEngine::BuildTextures() {
  const tomoGpuEngineRun& run = RunSettings;
  GLint maxLayers = 0;
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS_EXT, &maxLayers);
  if (Kind == Projections::RowArrays) {
    // Every slice keeps its sum over the whole run, as the fan-beam classes
    // promise of their accumulators.
    PassBlocks = std::max(1, run.Blocks.Count);
    LayerCount = PassBlocks;
  } else {
    PassBlocks = 1;
    LayerCount = std::max(1, run.Blocks.Size);
  }
  LayersPerTarget = std::max(1, std::min(LayerCount, static_cast<int>(maxLayers)));

  tomoFloatTexture accumulator;
  accumulator.Target = GL_TEXTURE_2D_ARRAY_EXT;
  accumulator.Width = run.Width;
  accumulator.Height = run.Height;
  glActiveTextureARB(GL_TEXTURE0);
  Accumulators.clear();
  for (int first = 0; first < LayerCount; first += LayersPerTarget) {
    accumulator.Depth = std::min(LayersPerTarget, LayerCount - first);
    Accumulators.push_back(accumulator.Make());
  }

  tomoFloatTexture projection;
  projection.Filter = run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  projection.Width = run.ProjectionColumns;
  projection.Height = run.ProjectionRows;
  int sets = 1;
  int perSet = GroupSize();
  switch (Kind) {
    case Projections::RowArrays:
      // A set per target: seven arrays of its slices' rows.
      projection.Target = GL_TEXTURE_1D_ARRAY_EXT;
      sets = Targets();
      break;
    case Projections::Images:
      projection.Target = GL_TEXTURE_2D;
      break;
    case Projections::ImageArray:
      projection.Target = GL_TEXTURE_2D_ARRAY_EXT;
      projection.Depth = GroupSize();
      perSet = 1;
      break;
  }
  ProjectionTextures.clear();
  ProjectionTextures.resize(2);
  for (std::vector<tomoGLTexture>& textures : ProjectionTextures) {
    textures.reserve(static_cast<std::size_t>(sets) * perSet);
    for (int k = 0; k < sets * perSet; ++k) {
      if (Kind == Projections::RowArrays)
        projection.Height = std::min(LayersPerTarget, LayerCount - k / perSet * LayersPerTarget);
      textures.push_back(projection.Make());
      // Uploads replace only the window's rows: the others must read as zero.
      // (Every slice's rows are uploaded before it is drawn.)
      if (Kind != Projections::RowArrays) ZeroOutsideTheWindow(projection.Target, projection.Depth);
    }
  }
  Uploads.Reset();
  UploadedIn.assign(static_cast<std::size_t>(Kind == Projections::RowArrays ? PassBlocks : 1), -1);
  Marked.clear();

  Units.clear();
  if (Kind == Projections::ImageArray)
    Units.push_back(SamplerUnit("projectDataTex"));
  else
    for (int i = 0; i < GroupSize(); ++i)
      Units.push_back(SamplerUnit(("projectDataTex" + std::to_string(i)).c_str()));
  for (int unit : Units)
    if (unit < 0) return "the layered fragment program has no projection sampler";
  return std::string();
}

void tomoLayeredGpuEngine::ReleaseTextures() {
  Uploads.Release();
  ProjectionTextures.clear();
  ProjectionTextures.shrink_to_fit();
  Accumulators.clear();
  Marked.clear();
  Attached = -1;
}

void tomoLayeredGpuEngine::Attach(int target) {
  Context.Bind();
  if (Attached == target) return;
  glFramebufferTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, Accumulators[target].get(), 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  Attached = target;
}

void tomoLayeredGpuEngine::AttachFBO() {
  Attach(0);
  Context.CheckFBOStatus();
  AddFragmentsUnclamped();
  ClearLayers();
}

void tomoLayeredGpuEngine::ClearLayers() {
  // A layered attachment is cleared in every layer at once.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (int target = Targets() - 1; target >= 0; --target) {
    Attach(target);
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

int tomoLayeredGpuEngine::SetOf(int block) const {
  return Kind == Projections::RowArrays ? LayerOf(block, 0) / LayersPerTarget : 0;
}

int tomoLayeredGpuEngine::LayerOf(int block, int slice) const {
  return Kind == Projections::RowArrays ? block % PassBlocks : slice;
}

void tomoLayeredGpuEngine::NextGeneration() {
  // The fence must follow every slice drawn from this copy.
  DrawMarked();
  Uploads.Advance();
}

void tomoLayeredGpuEngine::BindSet(int set) {
  const int perSet = Kind == Projections::ImageArray ? 1 : GroupSize();
  const GLenum target = Kind == Projections::RowArrays
                            ? GL_TEXTURE_1D_ARRAY_EXT
                            : (Kind == Projections::Images ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY_EXT);
  for (int i = 0; i < perSet; ++i) {
    glActiveTextureARB(GL_TEXTURE0 + Units[i]);
    glBindTexture(target,
                  ProjectionTextures[Uploads.Copy()][static_cast<std::size_t>(set) * perSet + i].get());
  }
}

void tomoLayeredGpuEngine::Upload(int block, const float* images) {
  Context.MakeCurrent();
  const int slot = Kind == Projections::RowArrays ? block % PassBlocks : 0;
  if (Kind != Projections::RowArrays || UploadedIn[slot] == Uploads.Group()) NextGeneration();
  UploadedIn[slot] = Uploads.Group();

  const tomoGpuEngineRun& run = RunSettings;
  const int rows = UploadedRows();
  const std::size_t imageSize = static_cast<std::size_t>(run.ProjectionColumns) * rows;
  if (Kind == Projections::ImageArray) {
    glActiveTextureARB(GL_TEXTURE0 + Units[0]);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, ProjectionTextures[Uploads.Copy()][0].get());
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, run.UploadFirstRow, 0, run.ProjectionColumns, rows,
                    GroupSize(), GL_LUMINANCE, GL_FLOAT, images);
    return;
  }
  const int set = SetOf(block);
  const GLenum target = Kind == Projections::RowArrays ? GL_TEXTURE_1D_ARRAY_EXT : GL_TEXTURE_2D;
  for (int i = 0; i < GroupSize(); ++i) {
    glActiveTextureARB(GL_TEXTURE0 + Units[i]);
    glBindTexture(target,
                  ProjectionTextures[Uploads.Copy()][static_cast<std::size_t>(set) * GroupSize() + i].get());
    if (Kind == Projections::RowArrays)
      // The slice's row of projection i: one layer of the array.
      glTexSubImage2D(target, 0, 0, LayerOf(block, 0) - set * LayersPerTarget, run.ProjectionColumns, 1,
                      GL_LUMINANCE, GL_FLOAT, images + i * imageSize);
    else
      glTexSubImage2D(target, 0, 0, run.UploadFirstRow, run.ProjectionColumns, rows, GL_LUMINANCE, GL_FLOAT,
                      images + i * imageSize);
  }
}

void tomoLayeredGpuEngine::Place(float angle) {
  // The marked slices are drawn with the group they were uploaded for.
  Context.MakeCurrent();
  DrawMarked();
  tomoGlEngine::Place(angle);
}

void tomoLayeredGpuEngine::Draw(int block) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  if (Kind == Projections::RowArrays) {
    Marked.push_back(block);
    // The last slice of the pass: the whole group goes to the driver now.
    if (block % PassBlocks == PassBlocks - 1 || block == run.Blocks.Count - 1) DrawMarked();
    return;
  }
  const int first = run.Blocks.FirstSlice(block);
  const int slices = run.Blocks.SlicesIn(block);
  int i = 0;
  while (i < slices) {
    const int layer = LayerOf(block, i);
    const int target = layer / LayersPerTarget;
    Attach(target);
    // The slices that go to this target, in one draw.
    const int end = std::min(slices, i + (target + 1) * LayersPerTarget - layer);
    glBegin(GL_QUADS);
    for (; i < end; ++i) {
      glMultiTexCoord1f(GL_TEXTURE0, static_cast<float>(LayerOf(block, i) - target * LayersPerTarget));
      EmitSliceQuad(run.SliceDepths[static_cast<std::size_t>(first + i)]);
    }
    glEnd();
  }
  Uploads.MarkDrawn();
}

void tomoLayeredGpuEngine::DrawMarked() {
  if (Marked.empty()) return;
  const tomoGpuEngineRun& run = RunSettings;
  std::size_t k = 0;
  while (k < Marked.size()) {
    const int target = SetOf(Marked[k]);
    Attach(target);
    BindSet(target);
    // The marked slices of this target, in one draw; each quad names its
    // slice's layer, of the accumulators and of the rows alike.
    glBegin(GL_QUADS);
    for (; k < Marked.size() && SetOf(Marked[k]) == target; ++k) {
      const int block = Marked[k];
      glMultiTexCoord1f(GL_TEXTURE0, static_cast<float>(LayerOf(block, 0) - target * LayersPerTarget));
      EmitSliceQuad(run.SliceDepths[static_cast<std::size_t>(run.Blocks.FirstSlice(block))]);
    }
    glEnd();
  }
  Marked.clear();
  Uploads.MarkDrawn();
}

void tomoLayeredGpuEngine::ReadLayers(int layer, int count, float* out) {
  const tomoGpuEngineRun& run = RunSettings;
  const std::size_t layerFloats = static_cast<std::size_t>(run.Width) * run.Height;
  // As few reads as the byte count of one call allows (the driver waits for
  // the drawing before the first).
  const int layersPerRead =
      static_cast<int>(std::max<std::size_t>(1, (std::size_t(1) << 30) / (layerFloats * sizeof(float))));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  while (count > 0) {
    const int target = layer / LayersPerTarget;
    const int within = layer - target * LayersPerTarget;
    const int inTarget = std::min(count, LayersPerTarget - within);
    const int n = std::min(inTarget, layersPerRead);
    glGetTextureSubImage(Accumulators[target].get(), 0, 0, 0, within, run.Width, run.Height, n, GL_LUMINANCE,
                         GL_FLOAT, static_cast<GLsizei>(layerFloats * sizeof(float) * n), out);
    out += layerFloats * n;
    layer += n;
    count -= n;
  }
}

void tomoLayeredGpuEngine::ReadSlice(int block, int slice, float* out) {
  Context.MakeCurrent();
  DrawMarked();
  const tomoGpuEngineRun& run = RunSettings;
  const int layer = LayerOf(block, slice);
  ReadLayers(layer, 1, out);
  const int target = layer / LayersPerTarget;
  const float zero = 0.0f;
  glClearTexSubImage(Accumulators[target].get(), 0, 0, 0, layer - target * LayersPerTarget, run.Width,
                     run.Height, 1, GL_LUMINANCE, GL_FLOAT, &zero);
}

void tomoLayeredGpuEngine::ReadBack(int firstBlock, int blocks, float* out) {
  Context.MakeCurrent();
  DrawMarked();
  const tomoGpuEngineRun& run = RunSettings;
  int layers = 0;
  for (int b = firstBlock; b < firstBlock + blocks; ++b) layers += run.Blocks.SlicesIn(b);
  ReadLayers(LayerOf(firstBlock, 0), layers, out);
  ClearLayers();
}
