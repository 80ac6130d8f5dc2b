#ifndef tomoFanBeamReconstruction_h
#define tomoFanBeamReconstruction_h

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tomoBackProjectionRun.h"
#include "tomoFanBeamGeometry.h"
#include "tomoFanBeamRowFilter.h"
#include "tomoProjectionTextureMatrices.h"
#include "tomoReconstructionTimings.h"
#include "tomoVolume.h"
#include "tomoWorkerPool.h"

// What the two fan-beam filter bodies share around their GPU engines: the
// refusal of unusable input before anything is allocated, the output volume,
// the row filters of one run and the run itself.

// One run's scan and output grid as a body read them.
struct tomoFanBeamRunSettings {
  tomoFanBeamGeometry Geometry;
  tomoScanOptions Options;
  // Every projection's own geometry (an irregular orbit), or empty.
  tomoConeBeamOrbit Orbit;
  int Slices = 0;  // S, one sinogram each
  int Width = 0;   // output slice size
  int Height = 0;
  float Fov[4] = {};  // x0, x1, y0, y1

  // Takes the geometry, field of view and angles from `scan`, a host object
  // with the fan-beam geometry fields (each double rounded to single), for
  // `slices` sinograms of `projections` rows of `channels` samples, the
  // output size from `output` and the filter's scan options.
  template <class Scan>
  void ReadScan(const Scan& scan, int channels, int projections, int slices, const tomoVolume& output,
                const tomoScanOptions& options) {
    Options = options;
    Geometry.Channels = channels;
    Geometry.Projections = projections;
    Slices = slices;
    Geometry.SourceToCenter = static_cast<float>(scan.SourceToCenter);
    Geometry.SourceToDetector = static_cast<float>(scan.SourceToDetector);
    Geometry.DetectorWidth = static_cast<float>(scan.DetectorWidth);
    Geometry.ChannelOffset = scan.ChannelOffset;
    Geometry.StartAngle = scan.StartAngle;
    Geometry.EndAngle = scan.EndAngle;
    Width = output.Width;
    Height = output.Height;
    for (int k = 0; k < 4; ++k) Fov[k] = static_cast<float>(scan.Fov[k]);
  }
};

// Empty when a run can go ahead; otherwise the reason, to be reported before
// anything is allocated.
inline std::string tomoCheckFanBeamRun(const tomoFanBeamRunSettings& run) {
  if (run.Width <= 0 || run.Height <= 0)
    return "the output size " + std::to_string(run.Width) + " x " + std::to_string(run.Height) +
           " must be positive (set the output volume's Width and Height before the run)";
  if (run.Slices <= 0) return "the number of slices must be positive";
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(run.Fov[k])) return "the field of view must be finite";
  if (!(run.Fov[1] != run.Fov[0]) || !(run.Fov[3] != run.Fov[2]))
    return "the field of view must have a non-zero width and height";
  return tomoFanBeamRowFilter::Check(run.Geometry, run.Options);
}

// Empty when every slice's sinogram is there whole, otherwise the reason.
template <class Input>
std::string tomoCheckFanBeamSinograms(Input* input, int slices) {
  for (int s = 0; s < slices; ++s) {
    if (input->GetFrameData(s) == nullptr) {
      return "the projection data holds no whole sinogram for slice " + std::to_string(s) + " of " +
             std::to_string(slices);
    }
  }
  return std::string();
}

// Makes the output the float volume of the run (one slice per sinogram; the
// z spacing is left alone) and allocates it.  Empty on success.
inline std::string tomoAllocateFanBeamOutput(tomoVolume* output, const tomoFanBeamRunSettings& g) {
  output->SpacingX = (g.Fov[1] - g.Fov[0]) / g.Width;
  output->SpacingY = (g.Fov[3] - g.Fov[2]) / g.Height;
  output->SliceNum = g.Slices;
  output->ChannelNum = 1;
  output->_computeIncrements();
  output->SetDataType(10);
  if (!output->AllocateData()) {
    return "cannot allocate the output volume of " + std::to_string(g.Slices) + " slices of " +
           std::to_string(g.Width) + " x " + std::to_string(g.Height);
  }
  return std::string();
}

// The row filters of one run, one per filtering worker (each with its own
// plans and buffers), and the workers' pool.
class tomoFanBeamRun {
 public:
  // Projections per drawing pass, one per projection texture.
  static constexpr int GroupSize = 7;

  // Empty, or the reason the filters cannot be set up.
  // An irregular `orbit` weights every projection on its own and gives the
  // engine every projection's texture matrix (TextureMatrices).
  std::string Setup(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options,
                    const tomoConeBeamOrbit& orbit = tomoConeBeamOrbit()) {
    Pool.reset(new tomoWorkerPool(tomoFilterWorkers()));
    Filters = std::vector<tomoFanBeamRowFilter>(static_cast<std::size_t>(Pool->Workers()));
    const tomoConeBeamOrbit* own = orbit.Empty() || orbit.Regular() ? nullptr : &orbit;
    for (tomoFanBeamRowFilter& filter : Filters) {
      const std::string problem = filter.Setup(geometry, options, own);
      if (!problem.empty()) return problem;
    }
    TextureMatrices.clear();
    if (own)
      TextureMatrices =
          tomoProjectionTextureMatrices(*own, Filters.front().GetLead(), Filters.front().GetChannels(), 1);
    return std::string();
  }

  // An irregular orbit's texture matrices for the engine
  // (tomoGpuEngineRun::ProjectionMatrices), empty for a circle: groups are
  // then placed by their first projection's index.
  std::vector<float> TextureMatrices;

  // The detector the filtered rows lie on, for the engine: the scan's own
  // unless a shifted detector's rows are widened.
  const tomoFanBeamGeometry& OutputGeometry() const { return Filters.front().GetOutputGeometry(); }

  // Reconstructs every slice through `engine` (a tomoGpuEngine or a
  // backprojector seen through the same verbs), one block per slice: every
  // slice's P projections in groups of seven, the last group holding the
  // P mod 7 remaining projections followed by zero rows (it is drawn also when
  // nothing remains, so every slice gets P / 7 + 1 groups), group g at
  // θ0 + 7 g Δ in single precision.  The rows are filtered beside the
  // drawing; `report(int progress)` gets the progress after each group and
  // answers whether to go on.  True when the run went to its end; false when
  // `report` stopped it, or with the reason in `problem`.
  // The output allocated (tomoAllocateFanBeamOutput), then BackProject: 1
  // when the run went to its end, -1 when `report` stopped it; a failure is
  // handed to `fail(reason)`, whose answer is returned.
  template <class T, class Engine, class Input, class Report, class Fail>
  int Reconstruct(Engine& engine, Input* input, tomoVolume* output, const tomoFanBeamRunSettings& run,
                  std::uint32_t progressRange, Report&& report, Fail&& fail) {
    std::string problem = tomoAllocateFanBeamOutput(output, run);
    if (!problem.empty()) return fail(problem);
    const bool finished = BackProject<T>(engine, input, output, run, progressRange, report, problem);
    return !problem.empty() ? fail(problem) : finished ? 1 : -1;
  }

  template <class T, class Engine, class Input, class Report>
  bool BackProject(Engine& engine, Input* input, tomoVolume* output, const tomoFanBeamRunSettings& run,
                   std::uint32_t progressRange, Report&& report, std::string& problem) {
    const tomoFanBeamGeometry& g = run.Geometry;
    tomoBackProjectionPlan plan;
    plan.Projections = g.Projections;
    plan.Groups = g.Projections / GroupSize + 1;
    plan.StartAngle = TextureMatrices.empty() ? g.FirstAngle() : 0.0f;
    plan.Step = TextureMatrices.empty() ? g.AngularStep() : 1.0f;
    plan.DataPerBlock = true;
    // The rows are read at the input's channel count and come out at the
    // filtered rows' (the engine's).
    const std::size_t channels = static_cast<std::size_t>(Filters.front().GetInputChannels());
    return tomoBackProjectBlocks(
        engine, *Pool, plan, output, progressRange,
        [this, input, channels](int worker, int slice, int projection, float* out) {
          const T* sinogram = static_cast<const T*>(input->GetFrameData(slice));
          Filters[static_cast<std::size_t>(worker)].FilterRow(
              sinogram + static_cast<std::size_t>(projection) * channels, projection, out);
        },
        report, problem);
  }

 private:
  std::unique_ptr<tomoWorkerPool> Pool;
  std::vector<tomoFanBeamRowFilter> Filters;
};

#endif
