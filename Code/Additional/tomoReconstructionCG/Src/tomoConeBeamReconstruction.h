#ifndef tomoConeBeamReconstruction_h
#define tomoConeBeamReconstruction_h

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoConeBeamRunChecks.h"
#include "tomoDataType.h"
#include "tomoReconstructionTimings.h"
#include "tomoVolume.h"
#include "tomoVolumeBlocks.h"

// What the two cone-beam filter bodies share around their GPU engines: the
// refusals before anything is allocated, the projection filter and group
// buffer of one run, the output volume, and the groups drawn for each block.
// Each body reads the settings from its own host objects and keeps its own
// engine, its logarithm and its read-back.

// One run's scan and options as a body read them.
struct tomoConeBeamRunSettings
{
  tomoConeBeamGeometry Geometry;
  tomoScanOptions Options;
  float Fov[6] = {};  // x min, x max, y min, y max, z min, z max
  int VolumeBlockNum = 1;
  bool IsLineIntegral = true;
  tomoConeBeamProjectionFilter::Logarithm Logarithm =
    tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset;
  tomoVolume* EmptyScan = nullptr;  // read only when the samples are intensities

  // Takes the geometry, field of view and angles from `scan`, a host object
  // with the cone-beam geometry fields, each double rounded to single.
  template <class Scan>
  void ReadScan(const Scan& scan, int columns, int rows, int projections)
  {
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
    for (int k = 0; k < 6; ++k)
      Fov[k] = static_cast<float>(scan.Fov[k]);
  }
};

// One run: Prepare, then the body starts its engine, then AllocateOutput and
// BackProject.
class tomoConeBeamRun
{
public:
  // Projections per drawing pass, one per projection texture.
  static constexpr int GroupSize = 8;

  // Empty when the run can go ahead, otherwise the reason.  Everything that
  // can be refused is refused before anything is allocated; `inputRefusal` is
  // the body's own refusal of its input (empty when it has none), which comes
  // after the output's and before the geometry's.
  template <class Input>
  std::string Prepare(const tomoConeBeamRunSettings& settings, Input* input, tomoVolume* output,
                      const std::string& inputRefusal = std::string())
  {
    if (output == nullptr)
      return "there is no output volume";
    Width = output->Width;
    Height = output->Height;
    Slices = output->SliceNum;
    std::string problem =
      tomoCheckConeBeamOutput(Width, Height, Slices, settings.Fov, settings.VolumeBlockNum);
    if (!problem.empty())
      return problem;
    if (!inputRefusal.empty())
      return inputRefusal;
    const tomoConeBeamGeometry& geometry = settings.Geometry;
    problem = tomoConeBeamProjectionFilter::Check(geometry, settings.Options);
    if (!problem.empty())
      return problem;
    Projections = geometry.Projections;
    // The frames are contiguous: the last one being whole means all are.
    if (input->GetFrameData(Projections - 1) == nullptr)
      return "the input holds fewer than " + std::to_string(Projections) + " projections of " +
             std::to_string(geometry.Columns) + " x " + std::to_string(geometry.Rows) +
             " samples";

    Spacing[0] = (settings.Fov[1] - settings.Fov[0]) / Width;
    Spacing[1] = (settings.Fov[3] - settings.Fov[2]) / Height;
    Spacing[2] = (settings.Fov[5] - settings.Fov[4]) / Slices;

    double emptyScanLevel = 0.0;
    if (!settings.IsLineIntegral)
    {
      tomoVolume* emptyScan = settings.EmptyScan;
      const void* data = emptyScan ? emptyScan->GetData() : nullptr;
      const std::size_t values = emptyScan ? emptyScan->GetDataSize() / sizeof(std::uint16_t) : 0;
      if (!tomoConeBeamProjectionFilter::ReadEmptyScanLevel(data, values, geometry.Columns,
                                                            geometry.Rows, emptyScanLevel, problem))
        return problem;
    }
    problem = Filter.Setup(geometry, settings.IsLineIntegral, settings.Logarithm, emptyScanLevel,
                           settings.Options);
    if (!problem.empty())
      return problem;

    StartAngle = geometry.FirstAngle();
    Step = geometry.AngularStep();

    ImageSize = static_cast<std::size_t>(Filter.GetOutputColumns()) * geometry.Rows;
    try
    {
      Group.assign(GroupSize * ImageSize, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
      return "cannot allocate the group buffer of " + std::to_string(GroupSize) + " x " +
             std::to_string(ImageSize) + " floats";
    }
    Blocks = tomoVolumeBlocks::Plan(Slices, settings.VolumeBlockNum);
    return std::string();
  }

  // A float volume of the output grid with the voxel spacing of the field of
  // view; empty or the reason it cannot be had.
  std::string AllocateOutput(tomoVolume* output) const
  {
    output->ChannelNum = 1;
    output->SetSpacing(Spacing[0], Spacing[1], Spacing[2]);
    output->_computeIncrements();
    output->SetDataType(tomoDataType::Float32);
    if (!output->AllocateData())
      return "cannot allocate the output volume of " + std::to_string(Width) + " x " +
             std::to_string(Height) + " x " + std::to_string(Slices) + " floats";
    return std::string();
  }

  // Reconstructs block after block.  For each group of GroupSize projections
  // the filtered images go to `upload(float* images)`, then
  // `draw(int block, int slices, float angle)` draws them, the angle being that
  // of the group's first projection, θ0 + first * Δ in single precision; after
  // each group `report(int progress)` gets the progress on 0..progressRange
  // and answers whether to go on.  At the end of a block
  // `readBack(int slice, float* out)` fetches each of its slices into the
  // output.  False when `report` stopped the run.
  template <class T, class Input, class Upload, class Draw, class ReadBack, class Report>
  bool BackProject(Input* input, tomoVolume* output, std::uint32_t progressRange, Upload&& upload,
                   Draw&& draw, ReadBack&& readBack, Report&& report)
  {
    const int groups = Projections / GroupSize + (Projections % GroupSize != 0 ? 1 : 0);
    tomoConeBeamProgress progress(progressRange, Blocks.Count, groups);
    for (int b = 0; b < Blocks.Count; ++b)
    {
      const int slices = Blocks.SlicesIn(b);
      for (int g = 0; g < groups; ++g)
      {
        const int first = g * GroupSize;
        const int count = std::min(GroupSize, Projections - first);
        {
          tomoReconstructionPhase phase(&tomoReconstructionTimings::Filtering,
                                        tomoReconstructionPhase::ProcessorWork);
          // In a last, partial group the images past the last projection stay
          // zero and add nothing.
          if (count < GroupSize)
            std::fill(Group.begin(), Group.end(), 0.0f);
          for (int i = 0; i < count; ++i)
            Filter.FilterProjection(static_cast<const T*>(input->GetFrameData(first + i)),
                                    first + i, Group.data() + i * ImageSize);
        }
        {
          tomoReconstructionPhase phase(&tomoReconstructionTimings::Upload,
                                        tomoReconstructionPhase::GpuWork);
          upload(Group.data());
        }
        {
          tomoReconstructionPhase phase(&tomoReconstructionTimings::Drawing,
                                        tomoReconstructionPhase::GpuWork);
          draw(b, slices, static_cast<float>(first) * Step + StartAngle);
        }
        if (!report(progress.Step()))
          return false;
      }
      tomoReconstructionPhase phase(&tomoReconstructionTimings::ReadBack,
                                    tomoReconstructionPhase::GpuWork);
      for (int i = 0; i < slices; ++i)
        readBack(i, output->GetSliceData(Blocks.FirstSlice(b) + i));
    }
    return true;
  }

  // The detector the filtered projections lie on, for the engine: the scan's
  // own unless a shifted detector's rows are widened.
  const tomoConeBeamGeometry& EngineGeometry() const { return Filter.GetOutputGeometry(); }

  // The output grid and its voxel spacing.
  int Width = 0;
  int Height = 0;
  int Slices = 0;
  float Spacing[3] = {};
  int Projections = 0;
  // θ0 and Δ, the angle of projection 0 and the step, in single precision.
  float StartAngle = 0.0f;
  float Step = 0.0f;
  tomoVolumeBlocks Blocks;

private:
  tomoConeBeamProjectionFilter Filter;
  std::vector<float> Group;  // GroupSize filtered images of columns x rows
  std::size_t ImageSize = 0;
};

#endif
