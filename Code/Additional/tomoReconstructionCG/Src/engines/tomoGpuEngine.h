#ifndef tomoGpuEngine_h
#define tomoGpuEngine_h

#include <cstddef>
#include <string>
#include <vector>

#include "tomoGpuEngineKind.h"
#include "tomoVolumeBlocks.h"

// What an engine draws, the same for every kind within one GPU class.
struct tomoGpuEngineRun {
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

// The one interface of every backprojection engine, on the GPU (tomoGlEngine
// and its kinds) or on the processor (tomoNativeEngine).  A run: Start; then
// per pass (BlocksPerPass consecutive blocks whose sums the engine keeps
// together), per group of GroupSize projections: Place the group at its
// angle, and for each block of the pass Upload its images and Draw them;
// after the last group ReadBack the pass; Stop.
class tomoGpuEngine {
 public:
  tomoGpuEngine(int groupSize, const tomoGpuEngineRun& run);
  virtual ~tomoGpuEngine();
  tomoGpuEngine(const tomoGpuEngine&) = delete;
  tomoGpuEngine& operator=(const tomoGpuEngine&) = delete;

  // The whole set-up: the steps below in order.  False, after a report, when
  // the engine cannot be had; Stop releases what exists.
  bool Start();
  // The steps of Start, for the classes' members of the same names (an
  // engine without a GPU has nothing to do in most of them): the context,
  // the framebuffer and view, the programs, the buffers of sums and
  // projections (every sum at zero; false after a report when refused), the
  // render target, the programs enabled.
  virtual bool initWindow() = 0;
  virtual void initFBO() = 0;
  virtual void initCG() = 0;
  virtual bool CreateTexture() = 0;
  virtual void AttachFBO() = 0;
  virtual void EnableFshader() = 0;
  virtual void EnableVshader() = 0;

  // Projections per group: 7 (fan beam) or 8 (cone beam).
  int GroupSize() const { return Group; }
  // Consecutive blocks that keep their sums together.
  virtual int BlocksPerPass() const = 0;
  // One group's filtered projections for block `block`: GroupSize images of
  // UploadedRows() rows of ProjectionColumns floats, one after the other.
  // The engine copies them: `images` may change once Upload returns.
  virtual void Upload(int block, const float* images) = 0;
  // The group whose first projection lies at `angle` degrees, projection i at
  // i * Dtheta + angle.
  virtual void Place(float angle) = 0;
  // Adds the uploaded group to every slice of block `block`.
  virtual void Draw(int block) = 0;
  // Slice `slice` of block `block` into `out` (Width x Height floats, row
  // after row from the bottom of the view), then that sum is reset to zero.
  virtual void ReadSlice(int block, int slice, float* out) = 0;
  // Every slice of blocks firstBlock .. firstBlock + blocks - 1 into `out`,
  // one after the other, each reset to zero.
  virtual void ReadBack(int firstBlock, int blocks, float* out);
  // Said before the first Draw of a pass: its ReadBack will go to `out`, which
  // nothing reads until then.  An engine may keep the pass's sums there
  // instead of in memory of its own; the others ignore it.
  virtual void AccumulateInto(int firstBlock, int blocks, float* out) {
    (void)firstBlock;
    (void)blocks;
    (void)out;
  }

  // Releases everything the engine holds; skips what does not exist.  Each
  // engine's destructor runs it too.
  virtual void Stop() = 0;
  virtual bool IsLive() const = 0;
  int UploadedRows() const {
    return RunSettings.UploadRows > 0 ? RunSettings.UploadRows : RunSettings.ProjectionRows;
  }
  const tomoGpuEngineRun& Run() const { return RunSettings; }

 protected:
  const int Group;
  const tomoGpuEngineRun RunSettings;
};

#endif
