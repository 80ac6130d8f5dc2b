#include "tomoFBFBPReconCFGPU.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomoExecuteFrame.h"
#include "tomoGpuEngine.h"
#include "tomoFanBeamReconstruction.h"
#include "tomoReportError.h"

namespace {
const char* const ClassPrefix = "tomoFBFBPReconCFGPU: ";

// Deletes the run's backprojector (and with it every GPU object) on every way
// out of the body.
struct BackProjectorRelease {
  tomo2DBackProjectionUsingGPU* BackProjector = nullptr;
  ~BackProjectorRelease() {
    if (BackProjector) BackProjector->Delete();
  }
};

// The backprojector seen through the run's verbs: every slice is a block of
// its own, all of them kept on the GPU for the whole run.
class tomoFanBeamBackProjectorRun {
 public:
  // `channels`: of the filtered rows.
  tomoFanBeamBackProjectorRun(tomo2DBackProjectionUsingGPU& backProjector, int channels,
                              const tomoFanBeamRunSettings& run)
      : BackProjector(backProjector) {
    Settings.ProjectionColumns = channels;
    Settings.Width = run.Width;
    Settings.Height = run.Height;
    Settings.Blocks = tomoVolumeBlocks::Plan(run.Slices, run.Slices);
  }

  int GroupSize() const { return tomoFanBeamRun::GroupSize; }
  int BlocksPerPass() const { return Settings.Blocks.Count; }
  const tomoGpuEngineRun& Run() const { return Settings; }
  void Upload(int, const float* rows) { BackProjector.InputProjectionData(const_cast<float*>(rows)); }
  void Place(float angle) { BackProjector.Rotate(angle); }
  void Draw(int slice) { BackProjector.Draw(slice); }
  void ReadBack(int firstSlice, int slices, float* out) {
    const std::size_t sliceSize = static_cast<std::size_t>(Settings.Width) * Settings.Height;
    for (int s = 0; s < slices; ++s) BackProjector.ReadResult(firstSlice + s, out + s * sliceSize);
  }

 private:
  tomo2DBackProjectionUsingGPU& BackProjector;
  tomoGpuEngineRun Settings;
};
}  // namespace

tomoFBFBPReconCFGPU::tomoFBFBPReconCFGPU() { ResetReconstructionDefaults(); }

tomoFBFBPReconCFGPU::~tomoFBFBPReconCFGPU() {
  delete Description;
  Description = nullptr;
}

void tomoFBFBPReconCFGPU::PrintSelf(std::ostream&) {}

template <typename T>
int tomoFBFBPReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                          tomoFBFBPReconCFGPU* filter) {
  tomoFanBeamRunSettings run;
  // This filter reads its scan from its host base; the input holds only the
  // sinograms.
  run.ReadScan(*filter, input->FrameWidth, input->FrameHeight, input->FrameNum, *output,
               filter->GetScanOptions());
  const tomoFanBeamGeometry& g = run.Geometry;

  // Every failure from here on is reported with the class name first.
  auto fail = [filter](const std::string& message) {
    tomoReportError(filter, ClassPrefix + message);
    return -1;
  };

  // Everything that would overrun a buffer or give a meaningless image is
  // refused here, before any allocation and before the backprojector exists.
  std::string problem = tomoCheckFanBeamRun(run);
  if (problem.empty()) {
    problem = tomoCheckFanBeamSinograms(input, run.Slices);
  }
  if (!problem.empty()) {
    return fail(problem);
  }

  try {
    tomoFanBeamRun rows;
    const std::string setupProblem = rows.Setup(g, run.Options, filter->GetOrbit());
    if (!setupProblem.empty()) {
      return fail(setupProblem);
    }

    BackProjectorRelease release;
    release.BackProjector = new tomo2DBackProjectionUsingGPU();
    // The backprojector draws the filtered rows, which may reach further than
    // the detector (a shifted detector's rows are widened).
    const tomoFanBeamGeometry& filtered = rows.OutputGeometry();
    release.BackProjector->SetParameter(filtered, run.Slices, filter->Fov, filter->InterpolationType,
                                        run.Width, run.Height);
    release.BackProjector->SetEngine(filter->EngineKind);
    release.BackProjector->SetProjectionMatrices(rows.TextureMatrices);
    bool created = false;
    {
      tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::GpuWork);
      created = release.BackProjector->CreateTexture();
    }
    if (!created) {
      return -1;
    }
    tomo2DBackProjectionUsingGPU* backProjector = release.BackProjector;

    tomoFanBeamBackProjectorRun gpu(*backProjector, filtered.Channels, run);
    return rows.Reconstruct<T>(
        gpu, input, output, run, filter->ProgressRange,
        [filter](int value) { return filter->_reportProgress(value); }, fail);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

bool tomoFBFBPReconCFGPU::Execute() {
  return tomoExecuteFrame(
      this, GetInput(), [this] { return InputData->GetData(); },
      [](tomoCTProjectionData* input) { return input->GetDataType(); },
      [this](auto tag, tomoCTProjectionData* input, tomoVolume* output) {
        return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
      });
}
