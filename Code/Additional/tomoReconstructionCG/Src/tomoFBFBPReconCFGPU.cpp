#include "tomoFBFBPReconCFGPU.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomoExecuteFrame.h"
#include "tomoFanBeamReconstruction.h"
#include "tomoReportError.h"

namespace
{
const char* const ClassPrefix = "tomoFBFBPReconCFGPU: ";
const int PassWidth = 7;

// Deletes the run's backprojector (and with it every GPU object) on every way
// out of the body.
struct BackProjectorRelease
{
  tomo2DBackProjectionUsingGPU* BackProjector = nullptr;
  ~BackProjectorRelease()
  {
    if (BackProjector)
      BackProjector->Delete();
  }
};
}

tomoFBFBPReconCFGPU::tomoFBFBPReconCFGPU()
{
  ResetReconstructionDefaults();
}

tomoFBFBPReconCFGPU::~tomoFBFBPReconCFGPU()
{
  delete Description;
  Description = nullptr;
}

void tomoFBFBPReconCFGPU::PrintSelf(std::ostream&)
{
}

template <typename T>
int tomoFBFBPReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                         tomoFBFBPReconCFGPU* filter)
{
  auto fail = [filter](const std::string& problem) {
    tomoReportError(filter, ClassPrefix + problem);
    return -1;
  };

  tomoFanBeamRunGeometry g;
  g.Channels = input->FrameWidth;
  g.Projections = input->FrameHeight;
  g.Slices = input->FrameNum;
  g.SourceToCenter = static_cast<float>(filter->SourceToCenter);
  g.SourceToDetector = static_cast<float>(filter->SourceToDetector);
  g.DetectorWidth = static_cast<float>(filter->DetectorWidth);
  g.ChannelOffset = filter->ChannelOffset;
  g.Width = output->Width;
  g.Height = output->Height;
  for (int k = 0; k < 4; ++k)
  {
    g.Fov[k] = static_cast<float>(filter->Fov[k]);
  }

  // Everything that would overrun a buffer or give a meaningless image is
  // refused here, before any allocation and before the backprojector exists.
  const std::string problem = tomoCheckFanBeamRun(g);
  if (!problem.empty())
  {
    return fail(problem);
  }
  for (int s = 0; s < g.Slices; ++s)
  {
    if (input->GetFrameData(s) == nullptr)
    {
      return fail("the projection data holds no whole sinogram for slice " + std::to_string(s) +
                  " of " + std::to_string(g.Slices));
    }
  }

  try
  {
    const int n = g.Channels;
    const int p = g.Projections;
    const int slices = g.Slices;
    const double progressStep = static_cast<double>(filter->ProgressRange) / static_cast<double>(slices);

    tomoFanBeamRowFilter rows;
    const std::string setupProblem = rows.Setup(n, p, g.SourceToCenter, g.SourceToDetector,
                                                g.DetectorWidth,
                                                tomoFanBeamChannelShift(g.ChannelOffset));
    if (!setupProblem.empty())
    {
      return fail(setupProblem);
    }

    const float startAngle = static_cast<float>(filter->StartAngle);
    const float step =
      static_cast<float>((filter->EndAngle - static_cast<double>(startAngle)) / p);

    // The backprojector's engine charges its own set-up to the installed timings.
    BackProjectorRelease release;
    release.BackProjector = new tomo2DBackProjectionUsingGPU();
    release.BackProjector->SetParameter(n, p, slices, filter->StartAngle, filter->EndAngle,
                                        filter->SourceToCenter, filter->SourceToDetector,
                                        filter->DetectorWidth, filter->Fov,
                                        filter->InterpolationType, g.Width, g.Height);
    if (!release.BackProjector->CreateTexture())
    {
      return -1;
    }
    tomo2DBackProjectionUsingGPU* backProjector = release.BackProjector;

    output->SpacingX = (g.Fov[1] - g.Fov[0]) / g.Width;
    output->SpacingY = (g.Fov[3] - g.Fov[2]) / g.Height;
    output->SliceNum = slices;
    output->ChannelNum = 1;
    output->_computeIncrements();
    output->SetDataType(10);
    if (!output->AllocateData())
    {
      return fail("cannot allocate the output volume of " + std::to_string(slices) + " slices of " +
                  std::to_string(g.Width) + " x " + std::to_string(g.Height));
    }

    std::vector<float> group(static_cast<std::size_t>(PassWidth) * n, 0.0f);
    double progress = 0.0;
    for (int s = 0; s < slices; ++s)
    {
      const T* sinogram = static_cast<const T*>(input->GetFrameData(s));
      tomoFanBeamSlicePasses(rows, sinogram, p, startAngle, step, group,
                             [backProjector, s](float* rowsOfGroup, float angle) {
                               backProjector->InputProjectionData(rowsOfGroup);
                               backProjector->Rotate(angle);
                               backProjector->Draw(s);
                             });
      backProjector->ReadResult(s, output->GetSliceData(s));
      progress += progressStep;
      filter->ProgressValue = static_cast<int>(progress);
      filter->_updateObservers();
    }
    return 1;
  }
  catch (const std::bad_alloc&)
  {
    return fail("out of memory");
  }
}

bool tomoFBFBPReconCFGPU::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoCTProjectionData* input) { return input->GetDataType(); },
    [this](auto tag, tomoCTProjectionData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
