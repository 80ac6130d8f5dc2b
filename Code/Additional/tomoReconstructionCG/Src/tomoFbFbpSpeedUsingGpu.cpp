#include "tomoFbFbpSpeedUsingGpu.h"

#include "tomoExecuteFrame.h"
#include "tomoReportError.h"

tomoFbFbpSpeedUsingGpu::tomoFbFbpSpeedUsingGpu() = default;

tomoFbFbpSpeedUsingGpu::~tomoFbFbpSpeedUsingGpu() = default;

void tomoFbFbpSpeedUsingGpu::PrintSelf(std::ostream&)
{
}

void tomoFbFbpSpeedUsingGpu::SetFov(float* const v)
{
  if (v == nullptr)
  {
    return;
  }
  for (int k = 0; k < 4; ++k)
  {
    Fov[k] = v[k];
  }
}

template <typename T>
int tomoFbFbpSpeedUsingGpu::ReconstructTyped(tomoProjectData*, tomoVolume*,
                                            tomoFbFbpSpeedUsingGpu* filter)
{
  tomoReportError(filter, "tomoFbFbpSpeedUsingGpu: reconstruction is not available in this build");
  return -1;
}

bool tomoFbFbpSpeedUsingGpu::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoProjectData* input) { return input->DataType; },
    [this](auto tag, tomoProjectData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
