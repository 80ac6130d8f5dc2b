#ifndef tomoBackProjectionRun_h
#define tomoBackProjectionRun_h

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tomoGpuEngine.h"
#include "tomoReconstructionTimings.h"
#include "tomoRunProgress.h"
#include "tomoVolume.h"
#include "tomoWorkerPool.h"

// The one run shape of all four filters, whatever their engine: pass after
// pass (the blocks whose sums the engine keeps on the GPU together), group
// after group, every block of the pass gets the group uploaded and drawn;
// after the last group the pass is read back into the output in one go.
//
// The filtering runs beside the drawing: while group g is drawn, the worker
// pool filters group g + 1 (into the other of two buffers where a pass holds
// several blocks), each worker with its own kernel.  When the projections are the same for
// every block (cone beam) and the filtered projections of the whole scan fit
// the memory budget, the first pass keeps them and the later passes only
// draw: each projection is filtered once per run instead of once per block.
struct tomoBackProjectionPlan {
  int Projections = 0;  // P
  int Groups = 0;       // groups per pass
  // θ0 and Δ: group g's first projection lies at (g * GroupSize) * Δ + θ0,
  // formed in single precision.
  float StartAngle = 0.0f;
  float Step = 0.0f;
  // Every block has projections of its own (fan beam: one sinogram per slice).
  bool DataPerBlock = false;
  // Bytes the filtered projections of the whole scan may take to be kept over
  // the passes (0: filter them again for every pass).
  std::uint64_t KeepBudget = 0;
  // Called after each pass's read-back with the first output slice and the
  // count of the slices it put into the output (none when empty).
  std::function<void(int firstSlice, int slices)> PassDone;
};

// What a run did, for benchmarks and tests.
struct tomoBackProjectionRunFacts {
  int Passes = 0;
  long long Filterings = 0;  // projection images filtered (zero images not counted)
  bool KeptFilteredProjections = false;
};

// `engine` is a tomoGpuEngine or anything with its run verbs (GroupSize,
// BlocksPerPass, Run, Upload, Place, Draw, ReadBack), such as a backprojector
// seen through them.  `filter(worker, block, projection, out)` writes the
// filtered image of `projection` (< P) for `block` to `out` on worker thread
// `worker`; `report(progress)` gets the progress after each group of each
// pass and answers whether to go on.  True when the run went to its end;
// false when `report` stopped it, or with the reason in `problem` when it
// could not go ahead (a buffer that cannot be had).
// Whether a run's engine can be told where a pass will be read back to
// (tomoGpuEngine::AccumulateInto); the others keep their sums to themselves.
template <class Engine, class = void>
struct tomoTakesOutputForSums : std::false_type {};
template <class Engine>
struct tomoTakesOutputForSums<
    Engine, std::void_t<decltype(std::declval<Engine&>().AccumulateInto(0, 0, static_cast<float*>(nullptr)))>>
    : std::true_type {};

template <class Engine, class Filter, class Report>
bool tomoBackProjectBlocks(Engine& engine, tomoWorkerPool& pool, const tomoBackProjectionPlan& plan,
                           tomoVolume* output, std::uint32_t progressRange, Filter&& filter, Report&& report,
                           std::string& problem, tomoBackProjectionRunFacts* facts = nullptr) {
  const tomoGpuEngineRun& run = engine.Run();
  const tomoVolumeBlocks& blocks = run.Blocks;
  const int groupSize = engine.GroupSize();
  const int passBlocks = std::max(1, engine.BlocksPerPass());
  const int passes = blocks.Count / passBlocks + (blocks.Count % passBlocks != 0 ? 1 : 0);
  // An image holds the uploaded rows (a window of the detector, or all).
  const std::size_t imageFloats = static_cast<std::size_t>(run.ProjectionColumns) *
                                  (run.UploadRows > 0 ? run.UploadRows : run.ProjectionRows);
  const std::size_t groupFloats = imageFloats * groupSize;
  const int dataBlocks = plan.DataPerBlock ? passBlocks : 1;

  // Keeping pays only when a later pass would filter the same projections.
  const std::uint64_t scanBytes = static_cast<std::uint64_t>(plan.Groups) * groupFloats * sizeof(float);
  const bool keep = !plan.DataPerBlock && passes > 1 && scanBytes <= plan.KeepBudget;
  // With one block per pass the upload copies a group into its textures
  // before the drawing starts, so the next group can be filtered into the same
  // buffer while the GPU draws.
  const bool oneBuffer = !keep && passBlocks == 1;

  std::vector<float> buffers[2];
  std::vector<float> kept;
  try {
    if (keep)
      kept.assign(static_cast<std::size_t>(plan.Groups) * groupFloats, 0.0f);
    else
      for (int k = 0; k < (oneBuffer ? 1 : 2); ++k) buffers[k].assign(dataBlocks * groupFloats, 0.0f);
  } catch (const std::bad_alloc&) {
    problem = "cannot allocate the buffers of filtered projections";
    return false;
  }
  // Where group g of the current pass is filtered to and uploaded from.
  auto groupImages = [&](int g) {
    return keep ? kept.data() + static_cast<std::size_t>(g) * groupFloats
                : buffers[oneBuffer ? 0 : g % 2].data();
  };

  tomoBackProjectionRunFacts done;
  done.Passes = passes;
  done.KeptFilteredProjections = keep;
  tomoRunProgress progress(progressRange, static_cast<long long>(passes) * plan.Groups);
  for (int pass = 0; pass < passes; ++pass) {
    const int firstBlock = pass * passBlocks;
    const int blocksHere = std::min(passBlocks, blocks.Count - firstBlock);
    const int dataBlocksHere = plan.DataPerBlock ? blocksHere : 1;
    const bool filtering = !keep || pass == 0;
    if constexpr (tomoTakesOutputForSums<Engine>::value)
      engine.AccumulateInto(firstBlock, blocksHere, output->GetSliceData(blocks.FirstSlice(firstBlock)));
    // Starts filtering group g of this pass on the workers.
    auto startGroup = [&](int g) {
      if (!filtering || g >= plan.Groups) return;
      float* images = groupImages(g);
      const int tasks = dataBlocksHere * groupSize;
      done.Filterings +=
          static_cast<long long>(dataBlocksHere) * std::min(groupSize, plan.Projections - g * groupSize);
      pool.Start(tasks, [&, images, g](int worker, int task) {
        const int b = task / groupSize;
        const int i = task % groupSize;
        const int projection = g * groupSize + i;
        float* out = images + static_cast<std::size_t>(b) * groupFloats + i * imageFloats;
        // In a last, partial group the images past the last projection are
        // zero and add nothing.
        if (projection < plan.Projections)
          filter(worker, firstBlock + b, projection, out);
        else
          std::fill(out, out + imageFloats, 0.0f);
      });
    };

    startGroup(0);
    for (int g = 0; g < plan.Groups; ++g) {
      if (filtering) {
        tomoReconstructionPhase phase(&tomoReconstructionTimings::Filtering,
                                      tomoReconstructionPhase::ProcessorWork);
        pool.Wait();
      }
      if (!oneBuffer) startGroup(g + 1);
      const float* images = groupImages(g);
      // The GPU draws in the background; with a timing record installed the
      // wait for it after each group is charged to the drawing.
      {
        tomoReconstructionPhase phase(&tomoReconstructionTimings::Drawing,
                                      tomoReconstructionPhase::ProcessorWork);
        engine.Place(static_cast<float>(g * groupSize) * plan.Step + plan.StartAngle);
      }
      for (int b = 0; b < blocksHere; ++b) {
        {
          tomoReconstructionPhase phase(&tomoReconstructionTimings::Upload,
                                        tomoReconstructionPhase::ProcessorWork);
          engine.Upload(firstBlock + b,
                        images + (plan.DataPerBlock ? static_cast<std::size_t>(b) * groupFloats : 0));
        }
        if (oneBuffer) startGroup(g + 1);
        tomoReconstructionPhase phase(&tomoReconstructionTimings::Drawing,
                                      tomoReconstructionPhase::ProcessorWork);
        engine.Draw(firstBlock + b);
      }
      tomoReconstructionPhase::ChargeGpuWait(&tomoReconstructionTimings::Drawing);
      if (!report(progress.Step())) {
        // The workers may be filtering the next group into a buffer of ours.
        pool.Wait();
        return false;
      }
    }
    {
      tomoReconstructionPhase phase(&tomoReconstructionTimings::ReadBack, tomoReconstructionPhase::GpuWork);
      engine.ReadBack(firstBlock, blocksHere, output->GetSliceData(blocks.FirstSlice(firstBlock)));
    }
    if (plan.PassDone) {
      int slices = 0;
      for (int b = firstBlock; b < firstBlock + blocksHere; ++b) slices += blocks.SlicesIn(b);
      plan.PassDone(blocks.FirstSlice(firstBlock), slices);
    }
  }
  if (facts) *facts = done;
  if (tomoReconstructionTimings* timings = tomoReconstructionTimings::Installed())
    timings->FilteredImages += done.Filterings;
  return true;
}

#endif
