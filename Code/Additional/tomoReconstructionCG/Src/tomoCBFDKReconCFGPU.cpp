#include "tomoCBFDKReconCFGPU.h"

#include <memory>
#include <string>

#include "tomo3DBackProjectionUsingGPU.h"
#include "tomoConeBeamReconstruction.h"
#include "tomoConeBeamRenderers.h"
#include "tomoExecuteFrame.h"
#include "tomoGpuEngine.h"
#include "tomoMessageBox.h"
#include "tomoRendererSet.h"
#include "tomoReportError.h"

namespace {
// The backprojector lives for one run; Delete() releases its GPU objects on
// every way out of the body.
struct tomoDeleteObject {
  void operator()(tomoObject* object) const { object->Delete(); }
};
using tomoBackProjectorHandle = std::unique_ptr<tomo3DBackProjectionUsingGPU, tomoDeleteObject>;

// The backprojector seen through the run's verbs: it takes the groups
// through its own interface, one block per pass, and reads a block back
// slice after slice.
class tomoConeBeamBackProjectorRun {
 public:
  tomoConeBeamBackProjectorRun(tomo3DBackProjectionUsingGPU& backProjector, const tomoConeBeamRun& run)
      : BackProjector(backProjector) {
    Settings.ProjectionColumns = run.Columns;
    Settings.ProjectionRows = run.FrameRows;
    Settings.Width = run.Width;
    Settings.Height = run.Height;
    Settings.Blocks = run.Blocks;
  }

  int GroupSize() const { return tomoConeBeamRun::GroupSize; }
  int BlocksPerPass() const { return 1; }
  const tomoGpuEngineRun& Run() const { return Settings; }
  void Upload(int, const float* images) { BackProjector.InputProjectionData(const_cast<float*>(images)); }
  void Place(float angle) { BackProjector.Rotate(angle); }
  void Draw(int block) { BackProjector.Draw(block); }
  void AccumulateInto(int block, int, float* out) { BackProjector.SetResultDestination(block, out); }
  void ReadBack(int block, int, float* out) {
    const std::size_t sliceSize = static_cast<std::size_t>(Settings.Width) * Settings.Height;
    for (int i = 0; i < Settings.Blocks.SlicesIn(block); ++i)
      BackProjector.ReadResult(i, out + i * sliceSize);
  }

 private:
  // Not owned: the backprojector must outlive this object.
  tomo3DBackProjectionUsingGPU& BackProjector;
  tomoGpuEngineRun Settings;
};

// One of several renderers: a backprojector of its own drawing its share of
// every block (tomo3DBackProjectionUsingGPU::SetBlockShare).
class tomoBackProjectorRenderer : public tomoRendererSet::Renderer {
 public:
  tomoBackProjectorRenderer(tomoBackProjectorHandle backProjector, const tomoGpuEngineRun& share)
      : BackProjector(std::move(backProjector)), Share(share) {}
  void Place(float angle) override { BackProjector->Rotate(angle); }
  void Upload(const float* images) override {
    BackProjector->InputProjectionData(const_cast<float*>(images));
  }
  void Draw(int block) override { BackProjector->Draw(block); }
  void ReadBack(int block, float* out) override {
    const std::size_t sliceSize = static_cast<std::size_t>(Share.Width) * Share.Height;
    for (int i = 0; i < Share.Blocks.SlicesIn(block); ++i) BackProjector->ReadResult(i, out + i * sliceSize);
  }

 private:
  // Owned, so destroying the renderer also ends its backprojector through Delete().
  tomoBackProjectorHandle BackProjector;
  const tomoGpuEngineRun Share;
};
}  // namespace

tomoCBFDKReconCFGPU::tomoCBFDKReconCFGPU() {
  ResetReconstructionDefaults();
  VolumeBlockNum = 1;
}

tomoCBFDKReconCFGPU::~tomoCBFDKReconCFGPU() {
  delete Description;
  Description = nullptr;
}

void tomoCBFDKReconCFGPU::PrintSelf(std::ostream&) {}

template <typename T>
int tomoCBFDKReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                          tomoCBFDKReconCFGPU* filter) {
  // This filter reads its scan from its host base; the input holds only the
  // frames, of FrameHeight rows: the whole detector, or a window of the
  // filter's detector.
  const int nu = input->FrameWidth;
  const int nv = filter->DetectorRowsFor(input->FrameHeight);
  const int projections = input->FrameNum;
  const tomoConeBeamRunSettings settings =
      tomoConeBeamSettingsOf(*filter, *filter, nu, nv, projections, filter->PartFor(input->FrameHeight),
                             tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset);

  // Every failure after the settings is reported with the class name first.
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoCBFDKReconCFGPU: " + message);
    return -1;
  };
  const auto report = [filter](int progress) { return filter->_reportProgress(progress); };

  tomoConeBeamRun run;
  const std::string problem = run.Prepare(settings, input, output);
  if (!problem.empty()) {
    return fail(problem);
  }

  // A backprojector drawing the run (or a share of it, see SetBlockShare).
  const auto makeBackProjector = [&](int share, int shares) {
    tomoBackProjectorHandle backProjector(new tomo3DBackProjectionUsingGPU);
    // The backprojector draws the filtered projections, which may reach further
    // than the detector (a shifted detector's rows are widened).
    backProjector->SetParameter(run.EngineGeometry(), filter->Fov, filter->InterpolationType,
                                filter->VolumeBlockNum, run.Width, run.Height, run.VolumeSlices);
    backProjector->SetSliceRange(run.FirstSlice, run.Slices);
    backProjector->SetDetectorRowWindow(run.FirstRow, run.FrameRows);
    backProjector->SetEngine(filter->EngineKind);
    backProjector->SetBlockShare(share, shares);
    backProjector->SetProjectionMatrices(run.TextureMatrices);
    return backProjector;
  };

  const int renderers = tomoConeBeamRenderers(filter->Renderers, filter->EngineKind, run.Width, run.Height);
  if (renderers > 1) {
    tomoGpuEngineRun whole;
    whole.ProjectionColumns = run.Columns;
    whole.ProjectionRows = run.FrameRows;
    whole.Width = run.Width;
    whole.Height = run.Height;
    whole.Blocks = run.Blocks;
    whole.SliceDepths.assign(static_cast<std::size_t>(run.Slices), 0.0f);
    tomoRendererSet set(whole, tomoConeBeamRun::GroupSize, renderers);
    const bool started =
        tomoConeBeamRun::StartRenderers(set, [&](int renderer, const tomoGpuEngineRun& share, std::string&) {
          tomoBackProjectorHandle backProjector = makeBackProjector(renderer, renderers);
          return backProjector->CreateTexture()
                     ? std::unique_ptr<tomoRendererSet::Renderer>(
                           new tomoBackProjectorRenderer(std::move(backProjector), share))
                     : nullptr;
        });
    if (!started) {
      tomoShowMessageBox("CreateTexture error", "Information");
      return -1;
    }
    const int result = run.Reconstruct<T>(set, input, output, filter->ProgressRange, report, fail);
    return result;
  }

  tomoBackProjectorHandle backProjector = makeBackProjector(0, 1);
  bool created = false;
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::GpuWork);
    created = backProjector->CreateTexture();
  }
  if (!created) {
    tomoShowMessageBox("CreateTexture error", "Information");
    return -1;
  }

  tomoConeBeamBackProjectorRun gpu(*backProjector, run);
  const int result = run.Reconstruct<T>(gpu, input, output, filter->ProgressRange, report, fail);
  return result;
}

bool tomoCBFDKReconCFGPU::Execute() {
  return tomoExecuteFrame(
      this, GetInput(), [this] { return InputData->GetData(); },
      [](tomoCTProjectionData* input) { return input->GetDataType(); },
      [this](auto tag, tomoCTProjectionData* input, tomoVolume* output) {
        return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
      });
}
