#ifndef tomoNativeEngine_h
#define tomoNativeEngine_h

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tomoGpuEngine.h"
#include "tomoNativeBackProjection.h"

class tomoObject;
class tomoWorkerPool;

// The engine for machines without a graphics processor: the GPU programs'
// sums computed on the processor (tomoNativeBackProjectLine), with no OpenGL
// context at all.  It takes the run exactly as the GPU engines do (the same
// groups, blocks, passes and read-backs); the volumes agree with theirs to
// float rounding.
//
// Upload copies a group's images into pair-row images of its own, Place
// keeps the group's texture matrices, and Draw gives the group a slot of the
// filling set.  Once SlotCount groups wait there (32 projections of cone
// beam), the threads backproject the set in the background while the run
// goes on filtering into the other set; a read-back waits for both.  The
// threads take the lines of voxels (a slice's row) 16 at a time as they come
// free; every voxel adds its projections in the same order, the sets one
// after the other, so the volume is the same bit for bit whatever the thread
// count.
class tomoNativeEngine : public tomoGpuEngine {
 public:
  // `className` names the class in messages; `groupSize` is 7 (fan beam: a
  // block is one slice with its own rows, all blocks in one pass) or 8 (cone
  // beam: one block per pass).
  tomoNativeEngine(const tomoObject* owner, const char* className, int groupSize,
                   const tomoGpuEngineRun& run);
  ~tomoNativeEngine() override;

  // No window, framebuffer or programs.
  bool initWindow() override { return true; }
  void initFBO() override {}
  void initCG() override {}
  // The sums (at zero) and the pair-row images; false after a report when
  // the memory cannot be had.
  bool CreateTexture() override;
  void AttachFBO() override {}
  void EnableFshader() override {}
  void EnableVshader() override {}

  int BlocksPerPass() const override { return PassBlocks; }
  void Upload(int block, const float* images) override;
  void Place(float angle) override;
  void Draw(int block) override;
  void ReadSlice(int block, int slice, float* out) override;
  // The slices copied out (and reset) on the threads, a slice each; nothing
  // to copy when the pass was summed in `out` itself.
  void ReadBack(int firstBlock, int blocks, float* out) override;
  // Cone beam, rows of a whole number of lines: the pass is summed in the
  // output (set to zero first), so the engine's own sums are never touched
  // and take no memory.
  void AccumulateInto(int firstBlock, int blocks, float* out) override;
  void Stop() override;
  bool IsLive() const override { return Live; }

  // Bytes the engine holds for a run of `groupSize` projections per group on
  // images of columns x rows into `layers` sums of width x height, with
  // `passBlocks` blocks per pass (fan beam: every slice); `sumsInOutput`: the
  // run says where each pass goes (AccumulateInto).
  static std::uint64_t HeldBytes(int groupSize, int columns, int rows, int width, int height, int layers,
                                 int passBlocks, bool sumsInOutput = false);

  // Threads the lines are shared among, and groups backprojected together.
  int Threads() const { return ThreadCount; }
  int Slots() const { return SlotCount; }

 private:
  // Groups that wait to be backprojected together: up to 32 projections,
  // within 32 MiB of images.
  static int SlotCountFor(int groupSize, int passBlocks, std::size_t imageFloats);
  static int RowStrideFor(int width);
  // Whether a pass of slices `width` voxels wide can be summed in the output:
  // cone beam, and rows that are whole lines (a line's last quantum of
  // voxels is computed whole).
  static bool SumsFitOutput(int groupSize, int width);
  // Starts the threads on the groups of the filling set (after the set in
  // flight is done) and fills the other set from then on.
  void Flush();
  // Waits for the set in flight.
  void Finish();
  // Task `task` of the set in flight: its LinesPerTask lines.
  void BackProjectLines(int task);
  // Slot k of the filling set, and the staged group's slot.
  int SlotOf(int k) const { return FillingSet * SlotCount + k; }
  int Staged() const { return 2 * SlotCount; }
  int LayerOf(int block, int slice) const;
  float* SumsOf(int layer);
  std::size_t ImageIndex(int slot, int blockInPass, int projection) const;
  // Slice `slice` of block `block` into `out`, then its sums to zero.
  void CopySlice(int block, int slice, float* out);
  // Sets `count` floats from `data` to zero on the threads: the pages of a
  // new buffer are first touched there, side by side.
  void ZeroOnThreads(float* data, std::size_t count);

  const tomoObject* Owner;
  const char* ClassName;
  bool Fan = false;
  int PassBlocks = 1;
  int Layers = 1;     // sums kept: a cone-beam block's slices, or every fan-beam slice
  int RowStride = 0;  // floats of a row of sums (a multiple of tomoNativeLineQuantum)
  int SlotCount = 1;
  int ThreadCount = 1;
  bool Live = false;
  tomoNativeSampling Sampling;
  std::size_t ImageFloats = 0;
  // Made without values and zeroed on the threads (ZeroOnThreads) before the
  // first pass that sums in them.
  std::unique_ptr<float[]> Sums;
  std::size_t SumFloats = 0;
  bool SumsZeroed = false;
  // The output that the pass in progress sums in (AccumulateInto), or null.
  float* Direct = nullptr;
  std::unique_ptr<float[]> Images;  // [slot][block of the pass][projection] pair-row images
  // Per slot, the group's texture matrix rows (one projection each).
  std::vector<std::vector<tomoNativeProjection>> Matrices;
  // Per slot and block of the pass: the block drawn with that slot's group,
  // -1 if none; two sets of SlotCount slots.  Slot 2 SlotCount of Images and
  // Matrices is what the last Upload and Place staged.
  std::vector<std::vector<int>> Marks;
  int SlotsUsed = 0;  // of the filling set
  int FillingSet = 0;
  bool InFlight = false;
  bool PlacedSinceDraw = true;
  // The set in flight: per block of the pass its groups' projections in runs
  // of one block, and every line of voxels they reach.
  struct Run {
    int Block;
    std::vector<tomoNativeProjection> Projections;
  };
  struct Line {
    int BlockInPass;
    int Slice;
    int Row;
  };
  std::vector<std::vector<Run>> BatchRuns;
  std::vector<Line> BatchLines;
  std::unique_ptr<tomoWorkerPool> Pool;
};

#endif
