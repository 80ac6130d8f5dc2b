#include "IterativeReconstructor.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "Error.h"
#include "LibraryMessages.h"
#include "Reconstructor.h"
#include "SystemMemory.h"
#include "tomo2DForwardProjectionUsingGPU.h"
#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoIterativeReconstructionUsingGPU.h"

namespace tomorecon {
namespace {

struct HostDeleter {
  void operator()(tomoObject* object) const {
    if (object) object->Delete();
  }
};
using ProjectorPtr = std::unique_ptr<tomoForwardProjectionUsingGPU, HostDeleter>;

tomoVoxelGrid Grid(const ReconstructionSetup& s) {
  tomoVoxelGrid grid;
  grid.Width = s.width;
  grid.Height = s.height;
  grid.Slices = s.OutputSlices();
  for (int k = 0; k < 6; ++k) grid.Fov[k] = s.fov[k];
  return grid;
}

// A projector of the setup's scan and grid; with `textures`, its textures
// made, or Error with the library's reason.
ProjectorPtr MakeProjector(const ReconstructionSetup& s, bool textures) {
  ProjectorPtr projector;
  if (s.beam() == Beam::Fan) {
    auto* fan = new tomo2DForwardProjectionUsingGPU();
    projector.reset(fan);
    if (s.Irregular())
      fan->SetOrbit(s.Orbit(), Grid(s));
    else
      fan->SetGeometry(s.FanGeometry(), Grid(s));
  } else {
    auto* cone = new tomo3DForwardProjectionUsingGPU();
    projector.reset(cone);
    // A scan given per projection (angle lists, offsets, tilts, matrices)
    // is projected along every projection's own rays.
    if (s.Irregular())
      cone->SetOrbit(s.Orbit(), Grid(s));
    else
      cone->SetGeometry(s.ConeGeometry(), Grid(s));
  }
  if (textures && !projector->CreateTexture()) {
    const std::string reasons = LibraryMessages::TakeReasons();
    throw Error(reasons.empty() ? "the forward projector could not be set up on the GPU" : reasons);
  }
  return projector;
}

void RequireGridSize(const ReconstructionSetup& s, std::size_t values, const char* what) {
  const std::size_t expected = static_cast<std::size_t>(s.width) * s.height * s.OutputSlices();
  if (values != expected) {
    throw Error(std::string(what) + " has " + std::to_string(values) + " voxels, the grid " +
                std::to_string(s.width) + " x " + std::to_string(s.height) + " x " +
                std::to_string(s.OutputSlices()) + " = " + std::to_string(expected));
  }
}

// The data in the beam's layout: fan channels x projections x slices, cone columns x rows x projections.
SampleStack DataStack(const ReconstructionSetup& s) {
  SampleStack out = s.beam() == Beam::Fan
                        ? SampleStack(ElementType::Float32, s.detectorColumns, s.projections, s.dataSlices)
                        : SampleStack(ElementType::Float32, s.detectorColumns, s.detectorRows, s.projections);
  out.dims = out.Nz() == 1 ? 2 : 3;
  return out;
}

}  // namespace

SampleStack IterativeReconstructor::Project(const ReconstructionSetup& s, const std::vector<float>& volume) {
  RequireGridSize(s, volume.size(), "the volume");
  ProjectorPtr projector = MakeProjector(s, true);
  SampleStack out = DataStack(s);
  if (out.Count() != projector->GetProjectionSize())
    throw Error("the forward projector's data size differs from the scan's");  // a fault of this program
  projector->Project(volume.data(), reinterpret_cast<float*>(out.Bytes()));
  return out;
}

std::uint64_t IterativeReconstructor::HostBytes(const ReconstructionSetup& s,
                                                const tomoIterativeSettings& settings, bool floatData) {
  const ProjectorPtr projector = MakeProjector(s, false);
  const std::uint64_t volume = projector->GetVolumeSize(), data = projector->GetProjectionSize();
  const tomoTransposeKind transpose =
      settings.RayDrivenTranspose() ? tomoTransposeKind::RayDriven : tomoTransposeKind::VoxelDriven;
  return tomoIterativeReconstruction(settings).HostBytes(volume, data) + 4u * volume +
         (floatData ? 0u : 4u * data) + projector->GetTransposeHostBytes(transpose) +
         projector->GetGpuBytes();
}

void IterativeReconstructor::RequireMemory(const ReconstructionSetup& s,
                                           const tomoIterativeSettings& settings, bool floatData) {
  SystemMemory::Require(
      HostBytes(s, settings, floatData),
      std::string("this ") + tomoIterativeMethodName(settings.Method) + " run (its vectors and textures)");
}

IterativeResult IterativeReconstructor::Run(const ReconstructionSetup& s, const SampleView& lineIntegrals,
                                            std::vector<float> start, const tomoIterativeSettings& settings,
                                            ProgressSink& progress) {
  const std::string refused = tomoIterativeReconstruction(settings).Check();
  if (!refused.empty()) throw Error(refused);
  RequireGridSize(s, start.size(), "the start volume");
  RequireMemory(s, settings, lineIntegrals.Type() == ElementType::Float32);
  const auto began = std::chrono::steady_clock::now();
  // The filter makes the textures.
  ProjectorPtr projector = MakeProjector(s, false);
  if (lineIntegrals.Count() != projector->GetProjectionSize())
    throw Error("the data have " + std::to_string(lineIntegrals.Count()) + " samples, the scan " +
                std::to_string(projector->GetProjectionSize()));

  std::vector<float> data;
  const float* b = nullptr;
  if (lineIntegrals.Type() == ElementType::Float32) {
    b = reinterpret_cast<const float*>(lineIntegrals.Bytes());
  } else {
    data.resize(lineIntegrals.Count());
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(lineIntegrals.Value(i));
    b = data.data();
  }
  // The library's filter: the memory check, progress by iteration and a stop between iterations.
  std::unique_ptr<tomoIterativeReconstructionUsingGPU, HostDeleter> filter(
      new tomoIterativeReconstructionUsingGPU());
  filter->SetProjector(projector.get());
  filter->SetSettings(settings);
  filter->SetProjections(b);
  filter->SetVolume(&start);
  filter->AddObserver([&progress](tomoProcessObject* p) {
    progress.Update(p->GetProgressValue(), p->GetProgressRange());
    if (progress.StopRequested()) p->SetAbortExecute(true);
  });
  const bool finished = filter->Update();
  IterativeResult result;
  result.residuals = filter->GetResiduals();
  filter.reset();
  projector.reset();
  if (!finished) {
    progress.Abandon();
    if (progress.StopRequested())
      throw Error(std::string("the ") + tomoIterativeMethodName(settings.Method) + " run was stopped");
    const std::string reasons = LibraryMessages::TakeReasons();
    throw Error(reasons.empty()
                    ? std::string("the ") + tomoIterativeMethodName(settings.Method) + " run failed"
                    : reasons);
  }
  for (float v : start) {
    if (!std::isfinite(v)) {
      progress.Abandon();
      throw Error(
          std::string(tomoIterativeMethodName(settings.Method)) +
          " produced voxels that are not finite: the data or the relaxation let the iteration diverge");
    }
  }
  progress.Finish();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  result.volume = SampleStack::FromFloat(start, s.width, s.height, s.OutputSlices());
  Reconstructor::PlaceOutput(s, result.volume);
  return result;
}

}  // namespace tomorecon
