#include "tomoFDKSpeedUsingGpu.h"

#include <string>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamReconstruction.h"
#include "tomoExecuteFrame.h"
#include "tomoFDKGpuEngine.h"
#include "tomoReportError.h"

tomoFDKSpeedUsingGpu::tomoFDKSpeedUsingGpu() = default;

tomoFDKSpeedUsingGpu::~tomoFDKSpeedUsingGpu() = default;

void tomoFDKSpeedUsingGpu::PrintSelf(std::ostream&)
{
}

void tomoFDKSpeedUsingGpu::SetFov(float* const v)
{
  if (v == nullptr)
  {
    return;
  }
  for (int k = 0; k < 6; ++k)
  {
    Fov[k] = v[k];
  }
  // The slices are drawn centred on the z axis: ZOffset is minus half the z
  // extent, ZCenter the middle it is shifted back to, Dz the slice spacing.
  ZOffset = (Fov[5] - Fov[4]) * -0.5f;
  Dz = (Fov[5] - Fov[4]) / static_cast<float>(Imgslice);
  ZCenter = (Fov[4] + Fov[5]) * 0.5f;
}

void tomoFDKSpeedUsingGpu::SetFrustum(float a, float b, float f, float d, float e)
{
  tomoConeBeamFrustum(a, b, f, d, e, Frustum, OrthoDepth);
}

template <typename T>
int tomoFDKSpeedUsingGpu::ReconstructTyped(tomoProjectData* input, tomoVolume* output,
                                          tomoFDKSpeedUsingGpu* filter)
{
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoFDKSpeedUsingGpu: " + message);
    return -1;
  };

  const int nu = input->DetectorColNum;
  const int nv = input->DetectorRowNum;
  const int projections = input->ProjectionNum;
  filter->SetXrayNumx(nu);
  filter->SetXrayNumz(nv);
  filter->SetAngleNum(projections);

  // This filter reads its scan from its input.
  tomoConeBeamRunSettings settings;
  settings.ReadScan(*input, nu, nv, projections);
  settings.VolumeBlockNum = filter->VolumeBlockNum;
  settings.IsLineIntegral = filter->IsLineIntegral;
  settings.Logarithm = tomoConeBeamProjectionFilter::Logarithm::Single;
  settings.EmptyScan = filter->GetEmptyScanImage();
  settings.Options = filter->GetScanOptions();

  tomoConeBeamRun run;
  const std::string problem = run.Prepare(
    settings, input, output,
    input->GetFrameLayout() == tomoProjectData::ConeBeamProjections
      ? std::string()
      : std::string("the input must hold cone-beam projections, one frame per projection"));
  if (!problem.empty())
  {
    return fail(problem);
  }

  filter->SetImgslice(run.Slices);
  filter->SetWidth(run.Width);
  filter->SetHeight(run.Height);
  filter->SetFov(settings.Fov);
  // The frustum takes the detector of the filtered projections (a shifted
  // detector's rows are widened) scaled to the rotation axis.
  const tomoConeBeamGeometry& geometry = run.EngineGeometry();
  filter->SetFrustum(geometry.AxisColumnShift(), geometry.AxisRowShift(), geometry.SourceToCenter,
                     geometry.AxisWidth(), geometry.AxisHeight());
  filter->SetDtheta(run.Step);
  filter->SetVolumeBlockSize(run.Blocks.Size);

  tomoFDKGpuEngine engine(filter);
  tomoFDKGpuEngine::Parameters parameters;
  parameters.Geometry = geometry;
  parameters.Width = run.Width;
  parameters.Height = run.Height;
  parameters.VolumeBlockSize = run.Blocks.Size;
  for (int k = 0; k < 6; ++k)
  {
    parameters.Fov[k] = filter->Fov[k];
  }
  parameters.Dz = filter->Dz;
  parameters.ZOffset = filter->ZOffset;
  parameters.ZCenter = filter->ZCenter;
  parameters.Dtheta = filter->Dtheta;
  parameters.OrthoDepth = filter->OrthoDepth;
  for (int k = 0; k < 16; ++k)
  {
    parameters.Frustum[k] = filter->Frustum[k];
  }
  parameters.InterpolationType = filter->InterpolationType;
  parameters.LayerOffset = filter->LayerOffset;
  bool started = false;
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp,
                                  tomoReconstructionPhase::GpuWork);
    started = engine.Start(parameters);
  }
  if (!started)
  {
    return -1;
  }

  const std::string refusal = run.AllocateOutput(output);
  if (!refusal.empty())
  {
    return fail(refusal);
  }
  const bool finished = run.BackProject<T>(
    input, output, filter->ProgressRange,
    [&engine](const float* images) { engine.InputPrjectData(images); },
    [&engine](int block, int slices, float angle) {
      engine.SetTexMatrix(angle);
      engine.DrawQuad(block, slices);
    },
    [&engine](int slice, float* out) { engine.ReadData(slice, out); },
    [filter](int progress) { return filter->_reportProgress(progress); });

  filter->LayerOffset = engine.Ring().Offset;
  engine.DestroyALL();
  return finished ? 1 : -1;
}

bool tomoFDKSpeedUsingGpu::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoProjectData* input) { return input->DataType; },
    [this](auto tag, tomoProjectData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
