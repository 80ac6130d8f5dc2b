#include "tomoCBFDKReconCFGPU.h"

#include <memory>
#include <string>

#include "tomo3DBackProjectionUsingGPU.h"
#include "tomoConeBeamReconstruction.h"
#include "tomoExecuteFrame.h"
#include "tomoMessageBox.h"
#include "tomoReportError.h"

namespace
{
// The backprojector lives for one run; Delete() releases its GPU objects on
// every way out of the body.
struct tomoDeleteObject
{
  void operator()(tomoObject* object) const { object->Delete(); }
};
using tomoBackProjectorHandle = std::unique_ptr<tomo3DBackProjectionUsingGPU, tomoDeleteObject>;
}

tomoCBFDKReconCFGPU::tomoCBFDKReconCFGPU()
{
  ResetReconstructionDefaults();
  VolumeBlockNum = 1;
}

tomoCBFDKReconCFGPU::~tomoCBFDKReconCFGPU()
{
  delete Description;
  Description = nullptr;
}

void tomoCBFDKReconCFGPU::PrintSelf(std::ostream&)
{
}

template <typename T>
int tomoCBFDKReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                         tomoCBFDKReconCFGPU* filter)
{
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoCBFDKReconCFGPU: " + message);
    return -1;
  };

  // This filter reads its scan from its host base; the input holds only the
  // frames.
  const int nu = input->FrameWidth;
  const int nv = input->FrameHeight;
  const int projections = input->FrameNum;
  tomoConeBeamRunSettings settings;
  settings.ReadScan(*filter, nu, nv, projections);
  settings.VolumeBlockNum = filter->VolumeBlockNum;
  settings.IsLineIntegral = filter->IsLineIntegral;
  settings.Logarithm = tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset;
  settings.EmptyScan = filter->GetEmptyScanImage();
  settings.Options = filter->GetScanOptions();

  tomoConeBeamRun run;
  const std::string problem = run.Prepare(settings, input, output);
  if (!problem.empty())
  {
    return fail(problem);
  }

  tomoBackProjectorHandle backProjector(new tomo3DBackProjectionUsingGPU);
  // The backprojector draws the filtered projections, which may reach further
  // than the detector (a shifted detector's rows are widened).
  const tomoConeBeamGeometry& filtered = run.EngineGeometry();
  const bool widened = filtered.Columns != nu;
  backProjector->SetParameter(
    filtered.Columns, nv, projections, filter->StartAngle, filter->EndAngle,
    filter->SourceToCenter, filter->SourceToDetector,
    widened ? static_cast<double>(filtered.DetectorWidth) : filter->DetectorWidth,
    filter->DetectorHeight, widened ? filtered.ColumnOffset : filter->DetectorColOffset,
    filter->DetectorRowOffset, filter->Fov, filter->InterpolationType, filter->VolumeBlockNum,
    run.Width, run.Height, run.Slices);
  bool created = false;
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp,
                                  tomoReconstructionPhase::GpuWork);
    created = backProjector->CreateTexture();
  }
  if (!created)
  {
    tomoShowMessageBox("CreateTexture error", "Information");
    return -1;
  }

  const std::string refusal = run.AllocateOutput(output);
  if (!refusal.empty())
  {
    return fail(refusal);
  }
  tomo3DBackProjectionUsingGPU& gpu = *backProjector;
  const bool finished = run.BackProject<T>(
    input, output, filter->ProgressRange,
    [&gpu](float* images) { gpu.InputProjectionData(images); },
    [&gpu](int block, int, float angle) {
      gpu.Rotate(angle);
      gpu.Draw(block);
    },
    [&gpu](int slice, float* out) { gpu.ReadResult(slice, out); },
    [filter](int progress) { return filter->_reportProgress(progress); });
  return finished ? 1 : -1;
}

bool tomoCBFDKReconCFGPU::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoCTProjectionData* input) { return input->GetDataType(); },
    [this](auto tag, tomoCTProjectionData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
