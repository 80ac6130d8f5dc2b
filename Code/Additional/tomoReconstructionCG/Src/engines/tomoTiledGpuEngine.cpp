#include "tomoTiledGpuEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <Cg/cgGL.h>

#include "tomoFloatTexture.h"
#include "tomoTiledPrograms.h"

namespace {
// The tiled variant of a class's description: the same class and teardown,
// the tiled programs, no accumulator sampler and no texture matrices.
tomoGpuContextDescription TiledVariant(const tomoGpuContextDescription& perSlice) {
  tomoGpuContextDescription tiled = perSlice;
  const bool fan = perSlice.TexMatrixCount == 7;
  tiled.VertexProgramText = TiledVertexProgram;
  tiled.FragmentProgramText = fan ? TiledFanBeamFragmentProgram() : TiledConeBeamFragmentProgram();
  tiled.PreResultTex = tomoGpuContextDescription::PreResultLookup::Never;
  tiled.CheckedFragmentParameters = nullptr;
  tiled.RecognizesArraySamplers = true;
  return tiled;
}

// Rows s w, t w and w (over x, y, z, 1 of the volume) of a projection's
// texture matrix: the class's frustum times a turn about z by `degrees`
// (the angle in single precision, as the GL matrix stack takes it), or the
// projection's own matrix (16 floats, column-major).
struct ProjectionRows {
  double Row[3][4];
};

ProjectionRows RowsAt(const float frustum[16], float degrees) {
  const double radians = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
  const double c = static_cast<double>(static_cast<float>(std::cos(radians)));
  const double s = static_cast<double>(static_cast<float>(std::sin(radians)));
  ProjectionRows rows;
  const int source[3] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    const int r = source[k];
    const double f0 = frustum[0 * 4 + r], f1 = frustum[1 * 4 + r];
    rows.Row[k][0] = static_cast<float>(f0 * c + f1 * s);
    rows.Row[k][1] = static_cast<float>(f1 * c - f0 * s);
    rows.Row[k][2] = frustum[2 * 4 + r];
    rows.Row[k][3] = frustum[3 * 4 + r];
  }
  return rows;
}

ProjectionRows RowsOf(const float* matrix) {
  ProjectionRows rows;
  const int source[3] = {0, 1, 3};
  for (int k = 0; k < 3; ++k)
    for (int column = 0; column < 4; ++column) rows.Row[k][column] = matrix[column * 4 + source[k]];
  return rows;
}
}  // namespace

tomoTiledGpuEngine::tomoTiledGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& perSlice,
                                       const tomoGpuEngineRun& run)
    : tomoGlEngine(owner, TiledVariant(perSlice), run), Fan(perSlice.TexMatrixCount == 7) {}

tomoTiledGpuEngine::~tomoTiledGpuEngine() { Stop(); }

std::string tomoTiledGpuEngine::BuildTextures() {
  const tomoGpuEngineRun& run = RunSettings;
  GLint maxSize = 0;
  GLint maxLayers = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS_EXT, &maxLayers);
  if (run.Width > maxSize || run.Height > maxSize)
    return "a slice of " + std::to_string(run.Width) + " x " + std::to_string(run.Height) +
           " exceeds the driver's texture size " + std::to_string(maxSize);
  if (Fan) {
    // Every slice keeps its sum over the whole run.
    PassBlocks = std::max(1, run.Blocks.Count);
    TileCount = PassBlocks;
  } else {
    PassBlocks = 1;
    TileCount = std::max(1, run.Blocks.Size);
  }
  const int across = std::max(1, static_cast<int>(maxSize) / run.Width);
  const int up = std::max(1, static_cast<int>(maxSize) / run.Height);
  int capacity = across * up;
  if (Fan) capacity = std::min(capacity, static_cast<int>(maxLayers));
  const int atlases = (TileCount + capacity - 1) / capacity;
  TilesPerAtlas = (TileCount + atlases - 1) / atlases;
  Columns = std::min(across, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(TilesPerAtlas)))));
  Rows = (TilesPerAtlas + Columns - 1) / Columns;
  if (Positions.size() != static_cast<std::size_t>(TilesPerAtlas)) {
    Positions.resize(static_cast<std::size_t>(TilesPerAtlas));
    for (int t = 0; t < TilesPerAtlas; ++t) Positions[static_cast<std::size_t>(t)] = t;
  }

  tomoFloatTexture accumulator;
  accumulator.Target = GL_TEXTURE_2D;
  accumulator.Width = Columns * run.Width;
  accumulator.Height = Rows * run.Height;
  glActiveTextureARB(GL_TEXTURE0);
  Accumulators.clear();
  for (int a = 0; a < atlases; ++a) Accumulators.push_back(accumulator.Make());

  tomoFloatTexture projection;
  projection.Filter = run.LinearSampling ? GL_LINEAR : GL_NEAREST;
  projection.Width = run.ProjectionColumns;
  projection.Height = run.ProjectionRows;
  const int sets = Fan ? atlases : 1;
  const int perSet = Fan ? GroupSize() : 1;
  if (Fan) {
    projection.Target = GL_TEXTURE_1D_ARRAY_EXT;
  } else {
    projection.Target = GL_TEXTURE_2D_ARRAY_EXT;
    projection.Depth = GroupSize();
  }
  ProjectionTextures.clear();
  ProjectionTextures.resize(2);
  for (std::vector<tomoGLTexture>& textures : ProjectionTextures) {
    textures.reserve(static_cast<std::size_t>(sets) * perSet);
    for (int k = 0; k < sets * perSet; ++k) {
      if (Fan) projection.Height = std::min(TilesPerAtlas, TileCount - k / perSet * TilesPerAtlas);
      textures.push_back(projection.Make());
      // Uploads replace only the window's rows: the others must read as zero.
      if (!Fan) ZeroOutsideTheWindow(projection.Target, projection.Depth);
    }
  }
  Uploads.Reset();
  UploadedIn.assign(static_cast<std::size_t>(Fan ? PassBlocks : 1), -1);
  Marked.clear();

  Units.clear();
  if (Fan)
    for (int i = 0; i < GroupSize(); ++i)
      Units.push_back(SamplerUnit(("projectDataTex" + std::to_string(i)).c_str()));
  else
    Units.push_back(SamplerUnit("projectDataTex"));
  for (int unit : Units)
    if (unit < 0) return "the tiled fragment program has no projection sampler";
  RowParams.clear();
  for (int i = 0; i < GroupSize(); ++i)
    for (const char* row : {"projS", "projT", "projW"}) {
      if (Fan && row[4] == 'T') continue;
      const std::string name = row + std::to_string(i);
      CGparameter parameter = cgGetNamedParameter(Context.FragmentProgram.get(), name.c_str());
      if (parameter == nullptr) return "the tiled fragment program has no parameter " + name;
      RowParams.push_back(parameter);
    }
  return std::string();
}

void tomoTiledGpuEngine::ReleaseTextures() {
  Uploads.Release();
  ProjectionTextures.clear();
  ProjectionTextures.shrink_to_fit();
  Accumulators.clear();
  Marked.clear();
  RowParams.clear();
  Attached = -1;
}

int tomoTiledGpuEngine::TileOf(int block, int slice) const { return Fan ? block % PassBlocks : slice; }

void tomoTiledGpuEngine::Origin(int tile, int& x, int& y) const {
  const int position = Positions[static_cast<std::size_t>(tile % TilesPerAtlas)];
  x = position % Columns * RunSettings.Width;
  y = position / Columns * RunSettings.Height;
}

void tomoTiledGpuEngine::Attach(int atlas) {
  Context.Bind();
  if (Attached == atlas) return;
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            Accumulators[static_cast<std::size_t>(atlas)].get(), 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  Attached = atlas;
}

void tomoTiledGpuEngine::AttachFBO() {
  Attach(0);
  Context.CheckFBOStatus();
  AddFragmentsUnclamped();
  // The tiles are drawn in the atlas's window coordinates; the volume's
  // coordinates are the programs' business.
  const int width = Columns * RunSettings.Width;
  const int height = Rows * RunSettings.Height;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ClearAtlases();
}

void tomoTiledGpuEngine::ClearAtlases() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (int atlas = Atlases() - 1; atlas >= 0; --atlas) {
    Attach(atlas);
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

void tomoTiledGpuEngine::NextGeneration() {
  DrawMarked();
  Uploads.Advance();
}

void tomoTiledGpuEngine::BindSet(int atlas) {
  const GLenum target = Fan ? GL_TEXTURE_1D_ARRAY_EXT : GL_TEXTURE_2D_ARRAY_EXT;
  const int perSet = static_cast<int>(Units.size());
  const int set = Fan ? atlas : 0;
  for (int i = 0; i < perSet; ++i) {
    glActiveTextureARB(GL_TEXTURE0 + Units[static_cast<std::size_t>(i)]);
    glBindTexture(target, ProjectionTextures[static_cast<std::size_t>(Uploads.Copy())]
                                            [static_cast<std::size_t>(set) * perSet + i]
                                                .get());
  }
}

void tomoTiledGpuEngine::Upload(int block, const float* images) {
  Context.MakeCurrent();
  const int slot = Fan ? block % PassBlocks : 0;
  if (!Fan || UploadedIn[static_cast<std::size_t>(slot)] == Uploads.Group()) NextGeneration();
  UploadedIn[static_cast<std::size_t>(slot)] = Uploads.Group();

  const tomoGpuEngineRun& run = RunSettings;
  const int rows = UploadedRows();
  if (!Fan) {
    BindSet(0);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY_EXT, 0, 0, run.UploadFirstRow, 0, run.ProjectionColumns, rows,
                    GroupSize(), GL_LUMINANCE, GL_FLOAT, images);
    return;
  }
  const int tile = TileOf(block, 0);
  const int atlas = tile / TilesPerAtlas;
  BindSet(atlas);
  for (int i = 0; i < GroupSize(); ++i) {
    glActiveTextureARB(GL_TEXTURE0 + Units[static_cast<std::size_t>(i)]);
    // The slice's row of projection i: its layer of the atlas's array.
    glTexSubImage2D(GL_TEXTURE_1D_ARRAY_EXT, 0, 0, tile - atlas * TilesPerAtlas, run.ProjectionColumns, 1,
                    GL_LUMINANCE, GL_FLOAT, images + static_cast<std::size_t>(i) * run.ProjectionColumns);
  }
}

void tomoTiledGpuEngine::Place(float angle) {
  Context.MakeCurrent();
  DrawMarked();
  const tomoGpuEngineRun& run = RunSettings;
  // A voxel (px, py) pixels from its tile's centre (pixel centres at
  // half-integers from the tile's origin) lies at x = cx + px dx,
  // y = cy + py dy, (cx, cy) the centre of the view: each row over
  // (x, y, z, 1) becomes one over (px, py, z, 1), formed in double.  Counted
  // from the centre, the terms are half as large as from a corner, and so
  // are their roundings.
  const double dx = (run.View[1] - run.View[0]) / run.Width;
  const double dy = (run.View[3] - run.View[2]) / run.Height;
  const double cx = 0.5 * (run.View[0] + run.View[1]);
  const double cy = 0.5 * (run.View[2] + run.View[3]);
  const int projections = static_cast<int>(run.ProjectionMatrices.size() / 16);
  std::size_t parameter = 0;
  for (int i = 0; i < GroupSize(); ++i) {
    ProjectionRows rows;
    if (projections > 0) {
      const int p = std::min(static_cast<int>(angle) + i, projections - 1);
      rows = RowsOf(run.ProjectionMatrices.data() + static_cast<std::size_t>(p) * 16);
    } else {
      rows = RowsAt(run.Frustum, static_cast<float>(i) * run.Dtheta + angle);
    }
    for (int k = 0; k < 3; ++k) {
      if (Fan && k == 1) continue;
      const double* r = rows.Row[k];
      cgSetParameter4f(RowParams[parameter++], static_cast<float>(r[0] * dx), static_cast<float>(r[1] * dy),
                       static_cast<float>(r[2]), static_cast<float>(r[0] * cx + r[1] * cy + r[3]));
    }
  }
}

void tomoTiledGpuEngine::EmitTile(int tile, float depth) const {
  int x = 0;
  int y = 0;
  Origin(tile, x, y);
  const float x0 = static_cast<float>(x);
  const float y0 = static_cast<float>(y);
  const float x1 = static_cast<float>(x + RunSettings.Width);
  const float y1 = static_cast<float>(y + RunSettings.Height);
  // The same for every vertex, so every fragment receives it unchanged: the
  // tile's centre in window coordinates (exact: whole or half pixels), the
  // slice's depth and its layer of rows.
  glMultiTexCoord4f(GL_TEXTURE0, x0 + 0.5f * RunSettings.Width, y0 + 0.5f * RunSettings.Height, depth,
                    static_cast<float>(tile % TilesPerAtlas));
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
}

void tomoTiledGpuEngine::Draw(int block) {
  Context.MakeCurrent();
  const tomoGpuEngineRun& run = RunSettings;
  if (Fan) {
    Marked.push_back(block);
    if (block % PassBlocks == PassBlocks - 1 || block == run.Blocks.Count - 1) DrawMarked();
    return;
  }
  const int first = run.Blocks.FirstSlice(block);
  const int slices = run.Blocks.SlicesIn(block);
  BindSet(0);
  int i = 0;
  while (i < slices) {
    const int atlas = TileOf(block, i) / TilesPerAtlas;
    Attach(atlas);
    glBegin(GL_QUADS);
    for (; i < slices && TileOf(block, i) / TilesPerAtlas == atlas; ++i)
      EmitTile(TileOf(block, i), run.SliceDepths[static_cast<std::size_t>(first + i)]);
    glEnd();
  }
  Uploads.MarkDrawn();
}

void tomoTiledGpuEngine::DrawMarked() {
  if (Marked.empty()) return;
  const tomoGpuEngineRun& run = RunSettings;
  std::size_t k = 0;
  while (k < Marked.size()) {
    const int atlas = TileOf(Marked[k], 0) / TilesPerAtlas;
    Attach(atlas);
    BindSet(atlas);
    glBegin(GL_QUADS);
    for (; k < Marked.size() && TileOf(Marked[k], 0) / TilesPerAtlas == atlas; ++k)
      EmitTile(TileOf(Marked[k], 0),
               run.SliceDepths[static_cast<std::size_t>(run.Blocks.FirstSlice(Marked[k]))]);
    glEnd();
  }
  Marked.clear();
  Uploads.MarkDrawn();
}

void tomoTiledGpuEngine::ReadTile(int tile, float* out) {
  const tomoGpuEngineRun& run = RunSettings;
  int x = 0;
  int y = 0;
  Origin(tile, x, y);
  const std::size_t bytes = static_cast<std::size_t>(run.Width) * run.Height * sizeof(float);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTextureSubImage(Accumulators[static_cast<std::size_t>(tile / TilesPerAtlas)].get(), 0, x, y, 0,
                       run.Width, run.Height, 1, GL_LUMINANCE, GL_FLOAT, static_cast<GLsizei>(bytes), out);
}

void tomoTiledGpuEngine::ReadSlice(int block, int slice, float* out) {
  Context.MakeCurrent();
  DrawMarked();
  const int tile = TileOf(block, slice);
  ReadTile(tile, out);
  int x = 0;
  int y = 0;
  Origin(tile, x, y);
  const float zero = 0.0f;
  glClearTexSubImage(Accumulators[static_cast<std::size_t>(tile / TilesPerAtlas)].get(), 0, x, y, 0,
                     RunSettings.Width, RunSettings.Height, 1, GL_LUMINANCE, GL_FLOAT, &zero);
}

void tomoTiledGpuEngine::ReadBack(int firstBlock, int blocks, float* out) {
  Context.MakeCurrent();
  DrawMarked();
  const tomoGpuEngineRun& run = RunSettings;
  const std::size_t sliceFloats = static_cast<std::size_t>(run.Width) * run.Height;
  for (int b = firstBlock; b < firstBlock + blocks; ++b)
    for (int s = 0; s < run.Blocks.SlicesIn(b); ++s) {
      ReadTile(TileOf(b, s), out);
      out += sliceFloats;
    }
  ClearAtlases();
}
