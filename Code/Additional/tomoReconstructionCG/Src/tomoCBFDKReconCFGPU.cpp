#include "tomoCBFDKReconCFGPU.h"

#include "tomoExecuteFrame.h"
#include "tomoReportError.h"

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
int tomoCBFDKReconCFGPU::ReconstructTyped(tomoCTProjectionData*, tomoVolume*,
                                         tomoCBFDKReconCFGPU* filter)
{
  tomoReportError(filter, "tomoCBFDKReconCFGPU: reconstruction is not available in this build");
  return -1;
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
