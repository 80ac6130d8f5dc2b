#include "tomoFDKSpeedUsingGpu.h"

#include "tomoExecuteFrame.h"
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

template <typename T>
int tomoFDKSpeedUsingGpu::ReconstructTyped(tomoProjectData*, tomoVolume*,
                                          tomoFDKSpeedUsingGpu* filter)
{
  tomoReportError(filter, "tomoFDKSpeedUsingGpu: reconstruction is not available in this build");
  return -1;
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
