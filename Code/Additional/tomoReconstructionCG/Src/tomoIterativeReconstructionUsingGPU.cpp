#include "tomoIterativeReconstructionUsingGPU.h"

#include <mutex>
#include <string>

#include "tomoExecuteFrame.h"
#include "tomoForwardProjectionUsingGPU.h"
#include "tomoReportError.h"

tomoIterativeReconstructionUsingGPU::tomoIterativeReconstructionUsingGPU() = default;

tomoIterativeReconstructionUsingGPU::~tomoIterativeReconstructionUsingGPU()
{
  tomoAssignReference(Projector, static_cast<tomoForwardProjectionUsingGPU*>(nullptr));
}

void tomoIterativeReconstructionUsingGPU::PrintSelf(std::ostream& os)
{
  os << "Method: " << tomoIterativeMethodName(Settings.Method) << "\n"
     << "Iterations: " << Settings.Iterations << "\n"
     << "Subsets: " << Settings.Subsets << "\n"
     << "Relaxation: " << Settings.Relaxation << "\n"
     << "TvWeight: " << Settings.TvWeight << "\n"
     << "NonNegative: " << Settings.NonNegative << "\n"
     << "Tolerance: " << Settings.Tolerance << "\n";
}

void tomoIterativeReconstructionUsingGPU::SetProjector(tomoForwardProjectionUsingGPU* projector)
{
  tomoAssignReference(Projector, projector);
}

bool tomoIterativeReconstructionUsingGPU::Execute()
{
  Residuals.clear();
  ProgressValue = 0;
  if (Projector == nullptr || Projections == nullptr || Volume == nullptr)
  {
    tomoReportError(this, "the forward projector, the projections and the volume must be set before Update()");
    return false;
  }
  tomoIterativeReconstruction run(Settings);
  const std::string refused = run.Check();
  if (!refused.empty())
  {
    tomoReportError(this, refused);
    return false;
  }
  if (!Volume->empty() && Volume->size() != Projector->GetVolumeSize())
  {
    tomoReportError(this, "the start volume has " + std::to_string(Volume->size()) +
                            " values, the projector's grid " +
                            std::to_string(Projector->GetVolumeSize()));
    return false;
  }
  // What the run keeps is counted before anything is made on the GPU.
  const std::string tooLarge = run.CheckMemory(*Projector);
  if (!tooLarge.empty())
  {
    tomoReportError(this, tooLarge);
    return false;
  }
  // Runs of the library's filters on several threads take their turns (GLUT,
  // the Cg runtime and the context switching are process-wide).
  std::lock_guard<std::recursive_mutex> turn(tomoReconstructionRunMutex());
  if (!Projector->IsReady() && !Projector->CreateTexture())
  {
    return false;  // the projector has reported why
  }
  SetProgressRange(static_cast<std::uint32_t>(Settings.Iterations));
  const bool finished = run.Run(*Projector, Projections, *Volume,
                                [this](int iteration, double) { return _reportProgress(iteration); });
  Residuals = run.Residuals();
  return finished;
}
