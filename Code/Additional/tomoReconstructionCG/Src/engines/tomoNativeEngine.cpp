#include "tomoNativeEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "tomoNativeEngineThreads.h"
#include "tomoReportError.h"
#include "tomoWorkerPool.h"

namespace {
// Lines of voxels a thread takes at a time.
constexpr int LinesPerTask = 16;
// Projections backprojected together at most, and the memory the groups
// waiting for them may take.  The images a pass reads must stay in the
// caches: 32 MiB keeps four groups of eight projections of 256^2 (4.2 MB a
// group) but one group of 512^2 (16.9 MB).  One group of 512^2 instead of
// three made a 512^3 reconstruction 12 % faster, one group of 256^2 instead
// of four made 256^3 20 % slower (the same volumes bit for bit either way:
// a voxel adds its groups in order).
constexpr int PassProjections = 32;
constexpr std::size_t WaitingGroupBytes = std::size_t(32) << 20;

// Rows s w, t w and w of the texture matrix of the projection at `degrees`:
// the base matrix (column-major) times a rotation about z, as the GL texture
// matrix is built for the programs.
tomoNativeProjection MatrixAt(const float frustum[16], float degrees) {
  const double radians = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
  const double c = static_cast<double>(static_cast<float>(std::cos(radians)));
  const double s = static_cast<double>(static_cast<float>(std::sin(radians)));
  auto row = [&](int r, double out[4]) {
    const double f0 = frustum[0 * 4 + r], f1 = frustum[1 * 4 + r];
    out[0] = static_cast<float>(f0 * c + f1 * s);
    out[1] = static_cast<float>(f1 * c - f0 * s);
    out[2] = frustum[2 * 4 + r];
    out[3] = frustum[3 * 4 + r];
  };
  tomoNativeProjection m;
  row(0, m.S);
  row(1, m.T);
  row(3, m.W);
  return m;
}

// Rows s w, t w and w of a projection's own texture matrix (16 floats,
// column-major), as the GL engines load it.
tomoNativeProjection MatrixOf(const float* matrix) {
  tomoNativeProjection m;
  for (int column = 0; column < 4; ++column) {
    m.S[column] = matrix[column * 4 + 0];
    m.T[column] = matrix[column * 4 + 1];
    m.W[column] = matrix[column * 4 + 3];
  }
  return m;
}
}  // namespace

tomoNativeEngine::tomoNativeEngine(const tomoObject* owner, const char* className, int groupSize,
                                   const tomoGpuEngineRun& run)
    : tomoGpuEngine(groupSize, run), Owner(owner), ClassName(className) {
  Fan = groupSize == 7;
}

tomoNativeEngine::~tomoNativeEngine() { Stop(); }

bool tomoNativeEngine::CreateTexture() {
  Stop();
  const tomoGpuEngineRun& run = RunSettings;
  PassBlocks = Fan ? std::max(1, run.Blocks.Count) : 1;
  Layers = Fan ? PassBlocks : std::max(1, run.Blocks.Size);
  RowStride = RowStrideFor(run.Width);
  Sampling.Columns = run.ProjectionColumns;
  Sampling.Rows = std::max(1, run.ProjectionRows);
  Sampling.TwoD = !Fan;
  Sampling.Linear = run.LinearSampling;
  Sampling.GroupSize = GroupSize();
  ImageFloats = tomoNativeImageFloats(Sampling.Columns, Sampling.Rows);
  SlotCount = SlotCountFor(GroupSize(), PassBlocks, ImageFloats);
  try {
    SumFloats = static_cast<std::size_t>(Layers) * run.Height * RowStride;
    Sums.reset(new float[SumFloats]);
    // The staged images (slot SlotCount) and the waiting groups'; the texels
    // an upload does not reach stay zero.
    const std::size_t imageFloats =
        static_cast<std::size_t>(Staged() + 1) * PassBlocks * GroupSize() * ImageFloats;
    Images.reset(new float[imageFloats]);
    Matrices.assign(static_cast<std::size_t>(Staged() + 1),
                    std::vector<tomoNativeProjection>(static_cast<std::size_t>(GroupSize())));
    Marks.assign(static_cast<std::size_t>(Staged()),
                 std::vector<int>(static_cast<std::size_t>(PassBlocks), -1));
    ThreadCount = tomoNativeEngineThreads();
    Pool.reset(new tomoWorkerPool(ThreadCount > 1 ? ThreadCount : 0));
    // The sums' pages are touched only by a pass that sums in them.
    SumsZeroed = false;
    Direct = nullptr;
    ZeroOnThreads(Images.get(), imageFloats);
  } catch (const std::bad_alloc&) {
    Stop();
    tomoReportError(Owner, std::string(ClassName) + ": cannot allocate the sums of " +
                               std::to_string(run.Blocks.Slices) + " slices of " + std::to_string(run.Width) +
                               " x " + std::to_string(run.Height) +
                               " and the projections of the processor engine");
    return false;
  }
  SlotsUsed = 0;
  FillingSet = 0;
  InFlight = false;
  PlacedSinceDraw = true;
  Live = true;
  return true;
}

void tomoNativeEngine::ZeroOnThreads(float* data, std::size_t count) {
  // Pieces of 1 MiB.
  const std::size_t piece = std::size_t(1) << 18;
  const int pieces = static_cast<int>((count + piece - 1) / piece);
  Pool->Start(pieces, [data, count, piece](int, int k) {
    const std::size_t first = static_cast<std::size_t>(k) * piece;
    std::fill(data + first, data + std::min(count, first + piece), 0.0f);
  });
  Pool->Wait();
}

int tomoNativeEngine::SlotCountFor(int groupSize, int passBlocks, std::size_t imageFloats) {
  const std::size_t slotBytes =
      static_cast<std::size_t>(passBlocks) * groupSize * imageFloats * sizeof(float);
  return static_cast<int>(std::max<std::size_t>(
      1, std::min<std::size_t>(PassProjections / groupSize,
                               WaitingGroupBytes / std::max<std::size_t>(1, slotBytes))));
}

int tomoNativeEngine::RowStrideFor(int width) {
  return (width + tomoNativeLineQuantum - 1) / tomoNativeLineQuantum * tomoNativeLineQuantum;
}

bool tomoNativeEngine::SumsFitOutput(int groupSize, int width) {
  return groupSize != 7 && RowStrideFor(width) == width;
}

std::uint64_t tomoNativeEngine::HeldBytes(int groupSize, int columns, int rows, int width, int height,
                                          int layers, int passBlocks, bool sumsInOutput) {
  const std::size_t imageFloats = tomoNativeImageFloats(columns, std::max(1, rows));
  const int slots = SlotCountFor(groupSize, passBlocks, imageFloats);
  const std::uint64_t sums = sumsInOutput && SumsFitOutput(groupSize, width)
                                 ? 0
                                 : static_cast<std::uint64_t>(layers) * height * RowStrideFor(width);
  const std::uint64_t images =
      static_cast<std::uint64_t>(2 * slots + 1) * passBlocks * groupSize * imageFloats;
  return (sums + images) * sizeof(float);
}

std::size_t tomoNativeEngine::ImageIndex(int slot, int blockInPass, int projection) const {
  return ((static_cast<std::size_t>(slot) * PassBlocks + blockInPass) * GroupSize() + projection) *
         ImageFloats;
}

int tomoNativeEngine::LayerOf(int block, int slice) const { return Fan ? block % PassBlocks : slice; }

float* tomoNativeEngine::SumsOf(int layer) {
  // In the output the rows lie Width apart, which AccumulateInto made sure is RowStride.
  float* base = Direct ? Direct : Sums.get();
  return base + static_cast<std::size_t>(layer) * RunSettings.Height * RowStride;
}

void tomoNativeEngine::AccumulateInto(int firstBlock, int blocks, float* out) {
  if (!Live) return;
  Finish();
  const tomoGpuEngineRun& run = RunSettings;
  Direct = nullptr;
  if (!SumsFitOutput(GroupSize(), run.Width) || blocks != 1 || out == nullptr || SlotsUsed != 0) return;
  ZeroOnThreads(out, static_cast<std::size_t>(run.Blocks.SlicesIn(firstBlock)) * run.Height * RowStride);
  Direct = out;
}

void tomoNativeEngine::Place(float angle) {
  std::vector<tomoNativeProjection>& staged = Matrices[static_cast<std::size_t>(Staged())];
  const std::vector<float>& own = RunSettings.ProjectionMatrices;
  if (!own.empty()) {
    // `angle` is the index of the group's first projection; a last, partial
    // group repeats the last projection's matrix (its images are zero).
    const int projections = static_cast<int>(own.size() / 16);
    for (int i = 0; i < GroupSize(); ++i) {
      const int projection = std::min(static_cast<int>(angle) + i, projections - 1);
      staged[static_cast<std::size_t>(i)] = MatrixOf(own.data() + static_cast<std::size_t>(projection) * 16);
    }
    PlacedSinceDraw = true;
    return;
  }
  for (int i = 0; i < GroupSize(); ++i)
    staged[static_cast<std::size_t>(i)] =
        MatrixAt(RunSettings.Frustum, static_cast<float>(i) * RunSettings.Dtheta + angle);
  PlacedSinceDraw = true;
}

void tomoNativeEngine::Upload(int block, const float* images) {
  const tomoGpuEngineRun& run = RunSettings;
  const int rows = UploadedRows();
  const std::size_t imageSize = static_cast<std::size_t>(run.ProjectionColumns) * rows;
  const int blockInPass = Fan ? block % PassBlocks : 0;
  for (int i = 0; i < GroupSize(); ++i)
    tomoNativeStoreImage(images + i * imageSize, run.ProjectionColumns, Sampling.Rows,
                         Fan ? 0 : run.UploadFirstRow, Fan ? 1 : rows,
                         Images.get() + ImageIndex(Staged(), blockInPass, i));
}

void tomoNativeEngine::Draw(int block) {
  if (!Live) return;
  const int blockInPass = Fan ? block % PassBlocks : 0;
  // A group waits in a slot of its own: a new one when the matrices or the
  // block's images may have changed since the slot was taken.
  if (SlotsUsed == 0 || PlacedSinceDraw ||
      Marks[static_cast<std::size_t>(SlotOf(SlotsUsed - 1))][static_cast<std::size_t>(blockInPass)] >= 0) {
    if (SlotsUsed == SlotCount) Flush();
    Matrices[static_cast<std::size_t>(SlotOf(SlotsUsed))] = Matrices[static_cast<std::size_t>(Staged())];
    ++SlotsUsed;
    PlacedSinceDraw = false;
  }
  const int slot = SlotOf(SlotsUsed - 1);
  std::memcpy(Images.get() + ImageIndex(slot, blockInPass, 0),
              Images.get() + ImageIndex(Staged(), blockInPass, 0),
              static_cast<std::size_t>(GroupSize()) * ImageFloats * sizeof(float));
  Marks[static_cast<std::size_t>(slot)][static_cast<std::size_t>(blockInPass)] = block;
}

void tomoNativeEngine::Flush() {
  Finish();
  if (SlotsUsed == 0) return;
  if (!Direct && !SumsZeroed) {
    ZeroOnThreads(Sums.get(), SumFloats);
    SumsZeroed = true;
  }
  const tomoGpuEngineRun& run = RunSettings;
  // Per block of the pass, its waiting groups in order, in runs of one
  // block each (a run's slices lie at that block's depths).
  BatchRuns.assign(static_cast<std::size_t>(PassBlocks), std::vector<Run>());
  for (int k = 0; k < SlotsUsed; ++k) {
    const int slot = SlotOf(k);
    for (int b = 0; b < PassBlocks; ++b) {
      int& block = Marks[static_cast<std::size_t>(slot)][static_cast<std::size_t>(b)];
      if (block < 0) continue;
      std::vector<Run>& own = BatchRuns[static_cast<std::size_t>(b)];
      if (own.empty() || own.back().Block != block) own.push_back(Run{block, {}});
      for (int i = 0; i < GroupSize(); ++i) {
        tomoNativeProjection p = Matrices[static_cast<std::size_t>(slot)][static_cast<std::size_t>(i)];
        p.Pairs = Images.get() + ImageIndex(slot, b, i);
        own.back().Projections.push_back(p);
      }
      block = -1;
    }
  }
  // Every line of voxels of the blocks drawn: (block of the pass, slice, row).
  BatchLines.clear();
  for (int b = 0; b < PassBlocks; ++b) {
    int slices = 0;
    for (const Run& r : BatchRuns[static_cast<std::size_t>(b)])
      slices = std::max(slices, run.Blocks.SlicesIn(r.Block));
    for (int i = 0; i < slices; ++i)
      for (int j = 0; j < run.Height; ++j) BatchLines.push_back(Line{b, i, j});
  }
  // The threads backproject this set while the other one fills.
  const int tasks = static_cast<int>((BatchLines.size() + LinesPerTask - 1) / LinesPerTask);
  Pool->Start(tasks, [this](int, int task) { BackProjectLines(task); });
  InFlight = true;
  FillingSet = 1 - FillingSet;
  SlotsUsed = 0;
}

void tomoNativeEngine::BackProjectLines(int task) {
  const tomoGpuEngineRun& run = RunSettings;
  const double dx = (run.View[1] - run.View[0]) / run.Width;
  const double dy = (run.View[3] - run.View[2]) / run.Height;
  const double x0 = run.View[0] + 0.5 * dx;
  const std::size_t end = std::min(BatchLines.size(), static_cast<std::size_t>(task + 1) * LinesPerTask);
  for (std::size_t k = static_cast<std::size_t>(task) * LinesPerTask; k < end; ++k) {
    const Line& line = BatchLines[k];
    const double y = run.View[2] + (line.Row + 0.5) * dy;
    for (const Run& r : BatchRuns[static_cast<std::size_t>(line.BlockInPass)]) {
      if (line.Slice >= run.Blocks.SlicesIn(r.Block)) continue;
      const double z = run.SliceDepths[static_cast<std::size_t>(run.Blocks.FirstSlice(r.Block) + line.Slice)];
      float* sums = SumsOf(LayerOf(r.Block, line.Slice)) + static_cast<std::size_t>(line.Row) * RowStride;
      tomoNativeBackProjectLine(Sampling, r.Projections.data(), static_cast<int>(r.Projections.size()), x0,
                                dx, y, z, RowStride, sums);
    }
  }
}

void tomoNativeEngine::Finish() {
  if (InFlight) {
    Pool->Wait();
    InFlight = false;
  }
}

void tomoNativeEngine::ReadSlice(int block, int slice, float* out) {
  if (!Live) return;
  Flush();
  Finish();
  CopySlice(block, slice, out);
}

void tomoNativeEngine::CopySlice(int block, int slice, float* out) {
  const tomoGpuEngineRun& run = RunSettings;
  if (!Direct && !SumsZeroed) {
    // Nothing was summed: the slice is zero.
    std::fill(out, out + static_cast<std::size_t>(run.Height) * run.Width, 0.0f);
    return;
  }
  float* sums = SumsOf(LayerOf(block, slice));
  if (Direct) {
    // The output's own sums: copied, and left as they are.
    if (sums != out) std::copy(sums, sums + static_cast<std::size_t>(run.Height) * run.Width, out);
    return;
  }
  for (int j = 0; j < run.Height; ++j)
    std::copy(sums + static_cast<std::size_t>(j) * RowStride,
              sums + static_cast<std::size_t>(j) * RowStride + run.Width,
              out + static_cast<std::size_t>(j) * run.Width);
  std::fill(sums, sums + static_cast<std::size_t>(run.Height) * RowStride, 0.0f);
}

void tomoNativeEngine::ReadBack(int firstBlock, int blocks, float* out) {
  if (!Live) return;
  Flush();
  Finish();
  const tomoGpuEngineRun& run = RunSettings;
  if (Direct && out == Direct && blocks == 1) {
    // Summed where it belongs.
    Direct = nullptr;
    return;
  }
  struct Slice {
    int Block;
    int Index;
  };
  std::vector<Slice> slices;
  for (int b = firstBlock; b < firstBlock + blocks; ++b)
    for (int i = 0; i < run.Blocks.SlicesIn(b); ++i) slices.push_back(Slice{b, i});
  const std::size_t sliceSize = static_cast<std::size_t>(run.Width) * run.Height;
  Pool->Start(static_cast<int>(slices.size()), [this, &slices, out, sliceSize](int, int k) {
    CopySlice(slices[static_cast<std::size_t>(k)].Block, slices[static_cast<std::size_t>(k)].Index,
              out + static_cast<std::size_t>(k) * sliceSize);
  });
  Pool->Wait();
  Direct = nullptr;
}

void tomoNativeEngine::Stop() {
  // The threads may still be adding a set of groups into the sums.
  Finish();
  Live = false;
  Pool.reset();
  Sums.reset();
  SumFloats = 0;
  SumsZeroed = false;
  Direct = nullptr;
  Images.reset();
  Matrices.clear();
  Marks.clear();
  BatchRuns.clear();
  BatchLines.clear();
  SlotsUsed = 0;
}
