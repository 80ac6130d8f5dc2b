#include "tomoFBFBPReconCFGPU.h"

#include "tomoExecuteFrame.h"
#include "tomoReportError.h"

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
int tomoFBFBPReconCFGPU::ReconstructTyped(tomoCTProjectionData*, tomoVolume*,
                                         tomoFBFBPReconCFGPU* filter)
{
  tomoReportError(filter, "tomoFBFBPReconCFGPU: reconstruction is not available in this build");
  return -1;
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
