#ifndef tomoConeBeamReconstruction_h
#define tomoConeBeamReconstruction_h

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tomoAvailableMemory.h"
#include "tomoBackProjectionRun.h"
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"
#include "tomoConeBeamPart.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoConeBeamRunChecks.h"
#include "tomoDataType.h"
#include "tomoProjectionTextureMatrices.h"
#include "tomoReconstructionTimings.h"
#include "tomoVolume.h"
#include "tomoVolumeBlocks.h"
#include "tomoWorkerPool.h"

// What the two cone-beam filter bodies share around their GPU engines: the
// refusals before anything is allocated, the projection filters of one run
// (one per filtering worker), the output volume, and the run itself.  Each
// body reads the settings from its own host objects and keeps its own engine
// and its logarithm.

// One run's scan and options as a body read them.
struct tomoConeBeamRunSettings {
  tomoConeBeamGeometry Geometry;
  // Every projection's own geometry (an irregular orbit), or empty.
  tomoConeBeamOrbit Orbit;
  tomoScanOptions Options;
  float Fov[6] = {};  // x min, x max, y min, y max, z min, z max
  int VolumeBlockNum = 1;
  bool IsLineIntegral = true;
  tomoConeBeamProjectionFilter::Logarithm Logarithm =
      tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset;
  tomoVolume* EmptyScan = nullptr;  // read only when the samples are intensities
  // The part of the volume and of the detector a run covers (see
  // tomoConeBeamPart); the defaults are the whole of both.
  tomoConeBeamPart Part;
  // Bytes the filtered projections of the whole scan may take to be filtered
  // once per run rather than once per block; negative: half of what the
  // system has available when the run starts.
  long long ProjectionMemory = -1;
  // Called after each block with its first output slice and slice count.
  std::function<void(int firstSlice, int sliceCount)> BlockDone;

  // Takes what a filter sets about the run itself (its part, blocks, sample
  // kind, empty scan, options, memory and block callback) from `filter`;
  // `part` is the part it covers.
  template <class Filter>
  void ReadFilter(Filter& filter, const tomoConeBeamPart& part) {
    Part = part;
    VolumeBlockNum = filter.GetVolumeBlockNum();
    IsLineIntegral = filter.IsLineIntegral;
    EmptyScan = filter.GetEmptyScanImage();
    Options = filter.GetScanOptions();
    ProjectionMemory = filter.GetProjectionMemory();
    BlockDone = filter.GetBlockDoneCallback();
    Orbit = filter.GetOrbit();
  }

  // Takes the geometry, field of view and angles from `scan`, a host object
  // with the cone-beam geometry fields, each double rounded to single.
  template <class Scan>
  void ReadScan(const Scan& scan, int columns, int rows, int projections) {
    Geometry.Columns = columns;
    Geometry.Rows = rows;
    Geometry.Projections = projections;
    Geometry.SourceToCenter = static_cast<float>(scan.SourceToCenter);
    Geometry.SourceToDetector = static_cast<float>(scan.SourceToDetector);
    Geometry.DetectorWidth = static_cast<float>(scan.DetectorWidth);
    Geometry.DetectorHeight = static_cast<float>(scan.DetectorHeight);
    Geometry.ColumnOffset = scan.DetectorColOffset;
    Geometry.RowOffset = scan.DetectorRowOffset;
    Geometry.StartAngle = scan.StartAngle;
    Geometry.EndAngle = scan.EndAngle;
    for (int k = 0; k < 6; ++k) Fov[k] = static_cast<float>(scan.Fov[k]);
  }
};

// A body's settings: the scan read from `scan` (the filter's input or its
// host base) for frames of `columns` samples of a detector of `detectorRows`
// rows, `projections` of them; the rest from `filter`, which covers `part`;
// the body's own logarithm.
template <class Filter, class Scan>
tomoConeBeamRunSettings tomoConeBeamSettingsOf(Filter& filter, const Scan& scan, int columns,
                                               int detectorRows, int projections,
                                               const tomoConeBeamPart& part,
                                               tomoConeBeamProjectionFilter::Logarithm logarithm) {
  tomoConeBeamRunSettings settings;
  settings.ReadScan(scan, columns, detectorRows, projections);
  settings.ReadFilter(filter, part);
  settings.Logarithm = logarithm;
  return settings;
}

// One run: Prepare, then the body starts its engine, then AllocateOutput and
// BackProject.
class tomoConeBeamRun {
 public:
  // Projections per drawing pass, one per projection texture.
  static constexpr int GroupSize = 8;

  // Empty when the run can go ahead, otherwise the reason.  Everything that
  // can be refused is refused before anything is allocated; `inputRefusal` is
  // the body's own refusal of its input (empty when it has none), which comes
  // after the output's and before the geometry's.
  template <class Input>
  std::string Prepare(const tomoConeBeamRunSettings& settings, Input* input, tomoVolume* output,
                      const std::string& inputRefusal = std::string()) {
    if (output == nullptr) return "there is no output volume";
    Width = output->Width;
    Height = output->Height;
    Slices = output->SliceNum;
    std::string problem =
        tomoCheckConeBeamOutput(Width, Height, Slices, settings.Fov, settings.VolumeBlockNum);
    if (!problem.empty()) return problem;
    const tomoConeBeamOrbit* orbit =
        settings.Orbit.Empty() || settings.Orbit.Regular() ? nullptr : &settings.Orbit;
    // An irregular orbit's redundancy weights follow its own central rays.
    const tomoConeBeamGeometry geometry =
        orbit ? orbit->WeightingCircle(settings.Geometry) : settings.Geometry;
    problem = settings.Part.Check(Slices, geometry.Rows);
    if (!problem.empty()) return problem;
    FirstSlice = settings.Part.FirstSlice;
    VolumeSlices = settings.Part.VolumeSlicesFor(Slices);
    FirstRow = settings.Part.FirstRow;
    FrameRows = settings.Part.FrameRowsFor(geometry.Rows);
    if (!inputRefusal.empty()) return inputRefusal;
    problem = tomoConeBeamProjectionFilter::Check(geometry, settings.Options);
    if (!problem.empty()) return problem;
    Projections = geometry.Projections;
    // The frames are contiguous: the last one being whole means all are.
    if (input->GetFrameData(Projections - 1) == nullptr)
      return "the input holds fewer than " + std::to_string(Projections) + " projections of " +
             std::to_string(geometry.Columns) + " x " + std::to_string(FrameRows) + " samples";

    // A part of a volume has the voxels of the whole volume.
    Spacing[0] = (settings.Fov[1] - settings.Fov[0]) / Width;
    Spacing[1] = (settings.Fov[3] - settings.Fov[2]) / Height;
    Spacing[2] = (settings.Fov[5] - settings.Fov[4]) / VolumeSlices;

    double emptyScanLevel = 0.0;
    if (!settings.IsLineIntegral) {
      tomoVolume* emptyScan = settings.EmptyScan;
      const void* data = emptyScan ? emptyScan->GetData() : nullptr;
      const std::size_t values = emptyScan ? emptyScan->GetDataSize() / sizeof(std::uint16_t) : 0;
      if (!tomoConeBeamProjectionFilter::ReadEmptyScanLevel(data, values, geometry.Columns, geometry.Rows,
                                                            emptyScanLevel, problem))
        return problem;
    }
    // One filter per worker, each with its own plans and buffers.
    Pool.reset(new tomoWorkerPool(tomoFilterWorkers()));
    Filters = std::vector<tomoConeBeamProjectionFilter>(static_cast<std::size_t>(Pool->Workers()));
    for (tomoConeBeamProjectionFilter& filter : Filters) {
      problem = filter.Setup(geometry, settings.IsLineIntegral, settings.Logarithm, emptyScanLevel,
                             settings.Options, FirstRow, FrameRows, orbit);
      if (!problem.empty()) return problem;
    }
    Columns = Filters.front().GetOutputColumns();

    StartAngle = geometry.FirstAngle();
    Step = geometry.AngularStep();
    TextureMatrices.clear();
    if (orbit) {
      // The engines place each group by its first projection's index.
      TextureMatrices =
          tomoProjectionTextureMatrices(*orbit, Filters.front().GetLeadColumns(), Columns, geometry.Rows);
      StartAngle = 0.0f;
      Step = 1.0f;
    }
    Blocks = tomoVolumeBlocks::Plan(Slices, settings.VolumeBlockNum);
    KeepBudget = settings.ProjectionMemory >= 0 ? static_cast<std::uint64_t>(settings.ProjectionMemory)
                                                : tomoAvailableMemoryBytes() / 2;
    BlockDone = settings.BlockDone;
    return std::string();
  }

  // A float volume of the output grid with the voxel spacing of the field of
  // view; empty or the reason it cannot be had.
  std::string AllocateOutput(tomoVolume* output) const {
    output->ChannelNum = 1;
    output->SetSpacing(Spacing[0], Spacing[1], Spacing[2]);
    output->_computeIncrements();
    output->SetDataType(tomoDataType::Float32);
    if (!output->AllocateData())
      return "cannot allocate the output volume of " + std::to_string(Width) + " x " +
             std::to_string(Height) + " x " + std::to_string(Slices) + " floats";
    return std::string();
  }

  // Reconstructs block after block through `engine` (a tomoGpuEngine or a
  // backprojector seen through the same verbs), the projections filtered
  // beside the drawing into images of Columns x FrameRows; after each group
  // `report(int progress)` gets the progress on 0..progressRange and answers
  // whether to go on.  True when the run went to its end; false when
  // `report` stopped it, or with the reason in `problem`.
  template <class T, class Engine, class Input, class Report>
  bool BackProject(Engine& engine, Input* input, tomoVolume* output, std::uint32_t progressRange,
                   Report&& report, std::string& problem) {
    tomoBackProjectionPlan plan;
    plan.Projections = Projections;
    plan.Groups = Projections / GroupSize + (Projections % GroupSize != 0 ? 1 : 0);
    plan.StartAngle = StartAngle;
    plan.Step = Step;
    plan.DataPerBlock = false;
    plan.KeepBudget = KeepBudget;
    plan.PassDone = BlockDone;
    return tomoBackProjectBlocks(
        engine, *Pool, plan, output, progressRange,
        [this, input](int worker, int, int projection, float* out) {
          Filters[static_cast<std::size_t>(worker)].FilterProjection(
              static_cast<const T*>(input->GetFrameData(projection)), projection, out);
        },
        report, problem, &Facts);
  }

  // AllocateOutput, then BackProject: 1 when the run went to its end, -1
  // when `report` stopped it or, with the reason in `problem`, when it
  // failed.
  template <class T, class Engine, class Input, class Report>
  int AllocateAndBackProject(Engine& engine, Input* input, tomoVolume* output, std::uint32_t progressRange,
                             Report&& report, std::string& problem) {
    problem = AllocateOutput(output);
    if (!problem.empty()) return -1;
    const bool finished = BackProject<T>(engine, input, output, progressRange, report, problem);
    return finished && problem.empty() ? 1 : -1;
  }

  // AllocateAndBackProject, a failure handed to `fail(reason)`, whose answer
  // is returned: what every body does once its engine has started.
  template <class T, class Engine, class Input, class Report, class Fail>
  int Reconstruct(Engine& engine, Input* input, tomoVolume* output, std::uint32_t progressRange,
                  Report&& report, Fail&& fail) {
    std::string failure;
    const int result = AllocateAndBackProject<T>(engine, input, output, progressRange, report, failure);
    return failure.empty() ? result : fail(failure);
  }

  // Starts several renderers, one from `make` each, timed as set-up; false
  // when one could not be made (each reports its own failure).
  template <class Set, class Make>
  static bool StartRenderers(Set& set, Make&& make) {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::ProcessorWork);
    std::string problem;
    return set.Start(make, problem);
  }

  // The detector the filtered projections lie on, for the engine: the scan's
  // own unless a shifted detector's rows are widened.
  const tomoConeBeamGeometry& EngineGeometry() const { return Filters.front().GetOutputGeometry(); }

  // The output grid and its voxel spacing.
  int Width = 0;
  int Height = 0;
  int Slices = 0;
  // The output's slices are slices FirstSlice to FirstSlice + Slices - 1 of a
  // volume of VolumeSlices; the frames hold detector rows FirstRow to
  // FirstRow + FrameRows - 1.
  int FirstSlice = 0;
  int VolumeSlices = 0;
  int FirstRow = 0;
  int FrameRows = 0;
  float Spacing[3] = {};
  int Projections = 0;
  // Columns of the filtered images (a shifted detector's rows are widened).
  int Columns = 0;
  // θ0 and Δ, the angle of projection 0 and the step, in single precision
  // (0 and 1 with per-projection matrices: Place gets projection indices).
  float StartAngle = 0.0f;
  float Step = 0.0f;
  // An irregular orbit's texture matrices for the engine
  // (tomoGpuEngineRun::ProjectionMatrices), empty for a circle.
  std::vector<float> TextureMatrices;
  tomoVolumeBlocks Blocks;
  std::uint64_t KeepBudget = 0;
  std::function<void(int firstSlice, int sliceCount)> BlockDone;
  tomoBackProjectionRunFacts Facts;

 private:
  std::unique_ptr<tomoWorkerPool> Pool;
  std::vector<tomoConeBeamProjectionFilter> Filters;
};

#endif
