#ifndef tomoGpuEngine_h
#define tomoGpuEngine_h

#include <GL/glew.h>

#include <string>
#include <vector>

#include "tomoGpuContext.h"
#include "tomoGpuContextDescription.h"
#include "tomoGpuEngineKind.h"
#include "tomoVolumeBlocks.h"

class tomoObject;

// What an engine draws, the same for every kind within one GPU class.
struct tomoGpuEngineRun
{
  // One projection: columns texels wide (the channels of a fan-beam row) and
  // rows high (1 for fan beam).
  int ProjectionColumns = 0;
  int ProjectionRows = 1;
  // An upload holds only rows UploadFirstRow to UploadFirstRow + UploadRows - 1
  // of each projection (all rows when UploadRows is 0); the other rows of the
  // projection textures read as zero.
  int UploadFirstRow = 0;
  int UploadRows = 0;
  bool LinearSampling = true;
  // Slice size: viewport and every accumulator.
  int Width = 0;
  int Height = 0;
  // Orthographic view of a slice; viewport (0, 0, Width, Height).
  double View[6] = {};  // left, right, bottom, top, near, far
  // x0, x1, y0, y1 of every slice's quad, and the depth of slice k's quad,
  // one per slice drawn (0 for fan beam; a run over part of a volume gives
  // the depths of its slices within the whole).
  float Quad[4] = {};
  std::vector<float> SliceDepths;
  // The slices in blocks: a group's upload serves one block (fan beam: blocks
  // of one slice, each with its own sinogram).
  tomoVolumeBlocks Blocks;
  // Base texture matrix of a projection (column-major) and the angle between
  // the projections of a group, in degrees.
  float Frustum[16] = {};
  float Dtheta = 0.0f;
  // A scan of any geometry instead: every projection's texture matrix, 16
  // floats column-major (tomoProjectionTextureMatrices).  When present, Place
  // takes the index of the group's first projection in place of its angle,
  // and a last, partial group repeats the last projection's matrix (its images
  // are zero).
  std::vector<float> ProjectionMatrices;
};

// The one interface of every backprojection engine.  A run: Start; then per
// pass (BlocksPerPass consecutive blocks whose sums live on the GPU together),
// per group of GroupSize projections: Place the group at its angle, and for
// each block of the pass Upload its images and Draw them; after the last
// group ReadBack the pass; Stop.  Everything after Start needs the engine's
// context, which every operation makes current first.
class tomoGpuEngine
{
public:
  tomoGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& description,
                const tomoGpuEngineRun& run);
  virtual ~tomoGpuEngine();
  tomoGpuEngine(const tomoGpuEngine&) = delete;
  tomoGpuEngine& operator=(const tomoGpuEngine&) = delete;

  // The whole set-up of every GPU class: window, framebuffer and view,
  // programs, textures (every sum at zero), render target, programs enabled.
  // False, after a report, when no window can be made or the GPU refuses the
  // textures; Stop releases what exists.
  bool Start();
  // The steps of Start, for the classes' members of the same names.
  bool initWindow();
  void initFBO();
  void initCG();
  // The engine's textures, built and checked for GL errors in one place: false
  // after a report when the driver refused one (nothing is kept then).
  bool CreateTexture();
  virtual void AttachFBO() = 0;
  virtual void EnableFshader();
  void EnableVshader();

  // Projections per group: 7 (fan beam) or 8 (cone beam).
  int GroupSize() const { return Description.TexMatrixCount; }
  // Consecutive blocks that keep their sums on the GPU together.
  virtual int BlocksPerPass() const = 0;
  // One group's filtered projections for block `block`: GroupSize images of
  // UploadedRows() rows of ProjectionColumns floats, one after the other.
  virtual void Upload(int block, const float* images) = 0;
  // The texture matrices of a group whose first projection lies at `angle`
  // degrees, projection i at i * Dtheta + angle; with per-projection matrices
  // (tomoGpuEngineRun::ProjectionMatrices) `angle` is the index of the
  // group's first projection.
  virtual void Place(float angle);
  // Adds the uploaded group to every slice of block `block`.
  virtual void Draw(int block) = 0;
  // Slice `slice` of block `block` into `out` (Width x Height floats, row
  // after row from the bottom of the view), then that sum is reset to zero.
  virtual void ReadSlice(int block, int slice, float* out) = 0;
  // Every slice of blocks firstBlock .. firstBlock + blocks - 1 into `out`,
  // one after the other, each reset to zero.
  virtual void ReadBack(int firstBlock, int blocks, float* out);

  // Releases programs, context, framebuffer, textures and window; skips what
  // does not exist.  The destructor runs it too.
  void Stop();
  bool IsLive() const { return Context.IsLive(); }
  int UploadedRows() const
  {
    return RunSettings.UploadRows > 0 ? RunSettings.UploadRows : RunSettings.ProjectionRows;
  }
  const tomoGpuEngineRun& Run() const { return RunSettings; }

protected:
  // Builds the textures: empty, or the reason they cannot be had.  A GL error
  // afterwards fails CreateTexture as well.
  virtual std::string BuildTextures() = 0;
  // Releases every texture the engine holds.
  virtual void ReleaseTextures() = 0;
  // What a texture set is called in a message, e.g. "256 slices of 64 x 64".
  virtual std::string TextureSummary() const;
  // The sampler table's unit of the sampler called `name`, -1 if none.
  int SamplerUnit(const char* name) const;
  // The four vertices of a slice's quad at depth z, inside glBegin(GL_QUADS).
  void EmitSliceQuad(float z) const;
  // The per-slice engines' read-back: a rectangle accumulator into `out`, then
  // reset by copying the cleared render target over it.
  void ReadAndResetAccumulator(GLuint accumulator, float* out);
  // Zeroes the bound projection texture of `target` (`layers` layers of an
  // array) when uploads replace only a window of its rows.
  void ZeroOutsideTheWindow(GLenum target, int layers = 1) const;

  // The class's description, kept with the engine: the context refers to it.
  const tomoGpuContextDescription Description;
  tomoGpuContext Context;
  const tomoGpuEngineRun RunSettings;
};

#endif
