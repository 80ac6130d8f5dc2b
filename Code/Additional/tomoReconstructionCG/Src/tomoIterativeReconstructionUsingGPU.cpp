#include "tomoIterativeReconstructionUsingGPU.h"

#include <cstring>
#include <mutex>
#include <string>

#include "tomoCTProjectionData.h"
#include "tomoDataType.h"
#include "tomoVolume.h"

#include "tomoExecuteFrame.h"
#include "tomoForwardProjectionUsingGPU.h"
#include "tomoReportError.h"

tomoIterativeReconstructionUsingGPU::tomoIterativeReconstructionUsingGPU() : Output(new tomoVolume) {}

tomoIterativeReconstructionUsingGPU::~tomoIterativeReconstructionUsingGPU() {
  tomoAssignReference(Projector, static_cast<tomoForwardProjectionUsingGPU*>(nullptr));
  tomoAssignReference(Input, static_cast<tomoCTProjectionData*>(nullptr));
  Output->Delete();
}

void tomoIterativeReconstructionUsingGPU::SetInput(tomoCTProjectionData* input) {
  tomoAssignReference(Input, input);
}

void tomoIterativeReconstructionUsingGPU::PrintSelf(std::ostream& os) {
  os << "Method: " << tomoIterativeMethodName(Settings.Method) << "\n"
     << "Iterations: " << Settings.Iterations << "\n"
     << "Subsets: " << Settings.Subsets << "\n"
     << "Relaxation: " << Settings.Relaxation << "\n"
     << "TvWeight: " << Settings.TvWeight << "\n"
     << "NonNegative: " << Settings.NonNegative << "\n"
     << "Tolerance: " << Settings.Tolerance << "\n";
}

void tomoIterativeReconstructionUsingGPU::SetProjector(tomoForwardProjectionUsingGPU* projector) {
  tomoAssignReference(Projector, projector);
}

bool tomoIterativeReconstructionUsingGPU::Execute() {
  Residuals.clear();
  ProgressValue = 0;
  if (Projector == nullptr || (Projections == nullptr && Input == nullptr)) {
    tomoReportError(this,
                    "the forward projector and the projections (SetProjections or SetInput) must be set "
                    "before Update()");
    return false;
  }
  tomoIterativeReconstruction run(Settings);
  const std::string refused = run.Check();
  if (!refused.empty()) {
    tomoReportError(this, refused);
    return false;
  }
  if (Volume != nullptr && !Volume->empty() && Volume->size() != Projector->GetVolumeSize()) {
    tomoReportError(this, "the start volume has " + std::to_string(Volume->size()) +
                              " values, the projector's grid " + std::to_string(Projector->GetVolumeSize()));
    return false;
  }
  // What the run keeps is counted before anything is made on the GPU.
  const std::string tooLarge = run.CheckMemory(*Projector);
  if (!tooLarge.empty()) {
    tomoReportError(this, tooLarge);
    return false;
  }
  // Runs of the library's filters on several threads take their turns (GLUT,
  // the Cg runtime and the context switching are process-wide).
  std::lock_guard<std::recursive_mutex> turn(tomoReconstructionRunMutex());
  if (!Projector->IsReady() && !Projector->CreateTexture()) {
    return false;  // the projector has reported why
  }
  if (Projections != nullptr) {
    return Iterate(Projections);
  }
  const std::size_t samples = Projector->GetProjectionSize();
  return tomoExecuteFrame(
      this, Input, [this] { return Input->GetData(); },
      [](tomoCTProjectionData* input) { return input->GetDataType(); },
      [this, samples](auto tag, tomoCTProjectionData* input, tomoVolume*) -> int {
        using T = typename decltype(tag)::type;
        if (input->GetDataSize() != samples * sizeof(T)) {
          tomoReportError(this, "the input holds " + std::to_string(input->GetDataSize()) +
                                    " bytes, the projector's scan " + std::to_string(samples) +
                                    " samples of " + std::to_string(sizeof(T)) + " bytes");
          return -1;
        }
        const T* from = static_cast<const T*>(input->GetData());
        std::vector<float> projections(from, from + samples);
        return Iterate(projections.data()) ? 0 : -1;
      });
}

bool tomoIterativeReconstructionUsingGPU::Iterate(const float* projections) {
  std::vector<float> own;
  std::vector<float>& volume = Volume != nullptr ? *Volume : own;
  tomoIterativeReconstruction run(Settings);
  SetProgressRange(static_cast<std::uint32_t>(Settings.Iterations));
  const bool finished = run.Run(*Projector, projections, volume,
                                [this](int iteration, double) { return _reportProgress(iteration); });
  Residuals = run.Residuals();
  if (Volume == nullptr) {
    const tomoVoxelGrid& grid = Projector->GetGrid();
    Output->SetDimensions(grid.Width, grid.Height, grid.Slices);
    Output->SetSpacing(static_cast<float>(grid.Dx()), static_cast<float>(grid.Dy()),
                       static_cast<float>(grid.Dz()));
    Output->SetDataType(tomoDataType::Float32);
    Output->_computeIncrements();
    if (!Output->AllocateData()) {
      tomoReportError(this,
                      "the output volume of " + std::to_string(grid.Size()) + " floats cannot be allocated");
      return false;
    }
    std::memcpy(Output->GetData(), volume.data(), volume.size() * sizeof(float));
  }
  return finished;
}
