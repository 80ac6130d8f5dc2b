#ifndef tomoFanBeamReconstruction_h
#define tomoFanBeamReconstruction_h

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tomoFanBeamGeometry.h"
#include "tomoFanBeamRowFilter.h"
#include "tomoReconstructionTimings.h"
#include "tomoVolume.h"

// What the two fan-beam filter bodies share beyond the row filter and the GPU
// engine: the refusal of unusable input before anything is allocated, and the
// passes of one slice.

// One run's scan and output grid as a body read them.
struct tomoFanBeamRunSettings
{
  tomoFanBeamGeometry Geometry;
  tomoScanOptions Options;
  int Slices = 0;      // S, one sinogram each
  int Width = 0;       // output slice size
  int Height = 0;
  float Fov[4] = {};   // x0, x1, y0, y1
};

// Empty when a run can go ahead; otherwise the reason, to be reported before
// anything is allocated.
inline std::string tomoCheckFanBeamRun(const tomoFanBeamRunSettings& run)
{
  if (run.Width <= 0 || run.Height <= 0)
    return "the output size " + std::to_string(run.Width) + " x " + std::to_string(run.Height) +
           " must be positive (set the output volume's Width and Height before the run)";
  if (run.Slices <= 0)
    return "the number of slices must be positive";
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(run.Fov[k]))
      return "the field of view must be finite";
  if (!(run.Fov[1] != run.Fov[0]) || !(run.Fov[3] != run.Fov[2]))
    return "the field of view must have a non-zero width and height";
  return tomoFanBeamRowFilter::Check(run.Geometry, run.Options);
}

// Filters the P projections of one sinogram in groups of seven and hands each
// group to `pass(const float* rows, float angle)`, the angle being that of the
// group's first projection: θ0 + first * Δ, formed in single precision.  The
// last pass holds the P mod 7 remaining projections followed by zero rows; it
// is made also when nothing remains, so every slice gets P / 7 + 1 passes.
template <class T, class Pass>
void tomoFanBeamSlicePasses(tomoFanBeamRowFilter& rows, const T* sinogram, int projections,
                            float startAngle, float step, std::vector<float>& group, Pass&& pass)
{
  const int n = rows.GetInputChannels();
  const int filtered = rows.GetChannels();
  const int passWidth = 7;
  const int remainder = projections % passWidth;
  const int full = projections - remainder;
  int counter = 0;
  while (counter < full)
  {
    {
      tomoReconstructionPhase phase(&tomoReconstructionTimings::Filtering,
                                    tomoReconstructionPhase::ProcessorWork);
      for (int r = 0; r < passWidth; ++r)
        rows.FilterRow(sinogram + static_cast<std::size_t>(counter + r) * n, counter + r,
                       group.data() + static_cast<std::size_t>(r) * filtered);
    }
    pass(group.data(), static_cast<float>(counter) * step + startAngle);
    counter += passWidth;
  }
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::Filtering,
                                  tomoReconstructionPhase::ProcessorWork);
    std::fill(group.begin(), group.end(), 0.0f);
    for (int r = 0; r < remainder; ++r)
      rows.FilterRow(sinogram + static_cast<std::size_t>(full + r) * n, full + r,
                     group.data() + static_cast<std::size_t>(r) * filtered);
  }
  pass(group.data(), static_cast<float>(counter) * step + startAngle);
}

// Empty when every slice's sinogram is there whole, otherwise the reason.
template <class Input>
std::string tomoCheckFanBeamSinograms(Input* input, int slices)
{
  for (int s = 0; s < slices; ++s)
  {
    if (input->GetFrameData(s) == nullptr)
    {
      return "the projection data holds no whole sinogram for slice " + std::to_string(s) + " of " +
             std::to_string(slices);
    }
  }
  return std::string();
}

// Makes the output the float volume of the run (one slice per sinogram; the
// z spacing is left alone) and allocates it.  Empty on success.
inline std::string tomoAllocateFanBeamOutput(tomoVolume* output, const tomoFanBeamRunSettings& g)
{
  output->SpacingX = (g.Fov[1] - g.Fov[0]) / g.Width;
  output->SpacingY = (g.Fov[3] - g.Fov[2]) / g.Height;
  output->SliceNum = g.Slices;
  output->ChannelNum = 1;
  output->_computeIncrements();
  output->SetDataType(10);
  if (!output->AllocateData())
  {
    return "cannot allocate the output volume of " + std::to_string(g.Slices) + " slices of " +
           std::to_string(g.Width) + " x " + std::to_string(g.Height);
  }
  return std::string();
}

// Reconstructs every slice: its passes go to `pass(slice, rows, angle)`, then
// `readBack(slice, out)` fills the output slice, and `progress(value)` gets the
// truncated running total of ProgressRange / S after each slice and answers
// whether to go on.  False when `progress` stopped the run.
template <class T, class Input, class Pass, class ReadBack, class Progress>
bool tomoFanBeamReconstructSlices(Input* input, tomoVolume* output, const tomoFanBeamRunSettings& g,
                                  tomoFanBeamRowFilter& rows, std::uint32_t progressRange,
                                  Pass&& pass, ReadBack&& readBack, Progress&& progress)
{
  const float startAngle = g.Geometry.FirstAngle();
  const float step = g.Geometry.AngularStep();
  const double progressStep = static_cast<double>(progressRange) / static_cast<double>(g.Slices);
  // One pass of seven rows.
  std::vector<float> group(static_cast<std::size_t>(7) * rows.GetChannels(), 0.0f);
  double total = 0.0;
  for (int s = 0; s < g.Slices; ++s)
  {
    const T* sinogram = static_cast<const T*>(input->GetFrameData(s));
    tomoFanBeamSlicePasses(rows, sinogram, g.Geometry.Projections, startAngle, step, group,
                           [&pass, s](float* rowsOfGroup, float angle) { pass(s, rowsOfGroup, angle); });
    readBack(s, output->GetSliceData(s));
    total += progressStep;
    if (!progress(static_cast<int>(total)))
      return false;
  }
  return true;
}

#endif
