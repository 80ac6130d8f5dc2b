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

namespace
{
// The backprojector lives for one run; Delete() releases its GPU objects on
// every way out of the body.
struct tomoDeleteObject
{
  void operator()(tomoObject* object) const { object->Delete(); }
};
using tomoBackProjectorHandle = std::unique_ptr<tomo3DBackProjectionUsingGPU, tomoDeleteObject>;

// The backprojector seen through the run's verbs: it takes the groups
// through its own interface, one block per pass, and reads a block back
// slice after slice.
class tomoConeBeamBackProjectorRun
{
public:
  tomoConeBeamBackProjectorRun(tomo3DBackProjectionUsingGPU& backProjector,
                               const tomoConeBeamRun& run)
    : BackProjector(backProjector)
  {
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
  void ReadBack(int block, int, float* out)
  {
    const std::size_t sliceSize = static_cast<std::size_t>(Settings.Width) * Settings.Height;
    for (int i = 0; i < Settings.Blocks.SlicesIn(block); ++i)
      BackProjector.ReadResult(i, out + i * sliceSize);
  }

private:
  tomo3DBackProjectionUsingGPU& BackProjector;
  tomoGpuEngineRun Settings;
};

// One of several renderers: a backprojector of its own drawing its share of
// every block (tomo3DBackProjectionUsingGPU::SetBlockShare).
class tomoBackProjectorRenderer : public tomoRendererSet::Renderer
{
public:
  tomoBackProjectorRenderer(tomoBackProjectorHandle backProjector, const tomoGpuEngineRun& share)
      : BackProjector(std::move(backProjector)), Share(share)
  {
  }
  void Place(float angle) override { BackProjector->Rotate(angle); }
  void Upload(const float* images) override { BackProjector->InputProjectionData(const_cast<float*>(images)); }
  void Draw(int block) override { BackProjector->Draw(block); }
  void ReadBack(int block, float* out) override
  {
    const std::size_t sliceSize = static_cast<std::size_t>(Share.Width) * Share.Height;
    for (int i = 0; i < Share.Blocks.SlicesIn(block); ++i)
      BackProjector->ReadResult(i, out + i * sliceSize);
  }

private:
  tomoBackProjectorHandle BackProjector;
  const tomoGpuEngineRun Share;
};
}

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
int tomoCBFDKReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                         tomoCBFDKReconCFGPU* filter)
{
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoCBFDKReconCFGPU: " + message);
    return -1;
  };

  // This filter reads its scan from its host base; the input holds only the
  // frames.
  // The frames hold FrameHeight rows: the whole detector, or a window of the
  // filter's detector.
  const int nu = input->FrameWidth;
  const int frameRows = input->FrameHeight;
  const int nv = filter->DetectorRowsFor(frameRows);
  const int projections = input->FrameNum;
  tomoConeBeamRunSettings settings;
  settings.ReadScan(*filter, nu, nv, projections);
  settings.Part = filter->PartFor(frameRows);
  settings.VolumeBlockNum = filter->VolumeBlockNum;
  settings.IsLineIntegral = filter->IsLineIntegral;
  settings.Logarithm = tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset;
  settings.EmptyScan = filter->GetEmptyScanImage();
  settings.Options = filter->GetScanOptions();
  settings.ProjectionMemory = filter->ProjectionMemory;
  settings.BlockDone = filter->GetBlockDoneCallback();
  settings.Orbit = filter->GetOrbit();

  tomoConeBeamRun run;
  const std::string problem = run.Prepare(settings, input, output);
  if (!problem.empty())
  {
    return fail(problem);
  }

  // A backprojector drawing the run (or a share of it, see SetBlockShare).
  const auto makeBackProjector = [&](int share, int shares) {
    tomoBackProjectorHandle backProjector(new tomo3DBackProjectionUsingGPU);
    // The backprojector draws the filtered projections, which may reach further
    // than the detector (a shifted detector's rows are widened).
    const tomoConeBeamGeometry& filtered = run.EngineGeometry();
    const bool widened = filtered.Columns != nu;
    backProjector->SetParameter(
      filtered.Columns, nv, projections, filter->StartAngle, filter->EndAngle,
      filter->SourceToCenter, filter->SourceToDetector,
      widened ? static_cast<double>(filtered.DetectorWidth) : filter->DetectorWidth,
      filter->DetectorHeight, widened ? filtered.ColumnOffset : filter->DetectorColOffset,
      filter->DetectorRowOffset, filter->Fov, filter->InterpolationType, filter->VolumeBlockNum,
      run.Width, run.Height, run.VolumeSlices);
    backProjector->SetSliceRange(run.FirstSlice, run.Slices);
    backProjector->SetDetectorRowWindow(run.FirstRow, run.FrameRows);
    backProjector->SetEngine(filter->EngineKind);
    backProjector->SetBlockShare(share, shares);
    backProjector->SetProjectionMatrices(run.TextureMatrices);
    return backProjector;
  };

  const int renderers =
    tomoConeBeamRenderers(filter->Renderers, filter->EngineKind, run.Width, run.Height);
  if (renderers > 1)
  {
    tomoGpuEngineRun whole;
    whole.ProjectionColumns = run.Columns;
    whole.ProjectionRows = run.FrameRows;
    whole.Width = run.Width;
    whole.Height = run.Height;
    whole.Blocks = run.Blocks;
    whole.SliceDepths.assign(static_cast<std::size_t>(run.Slices), 0.0f);
    tomoRendererSet set(whole, tomoConeBeamRun::GroupSize, renderers);
    bool started = false;
    std::string problem;
    {
      tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp,
                                    tomoReconstructionPhase::ProcessorWork);
      started = set.Start(
        [&](int renderer, const tomoGpuEngineRun& share, std::string&) {
          tomoBackProjectorHandle backProjector = makeBackProjector(renderer, renderers);
          return backProjector->CreateTexture()
                   ? std::unique_ptr<tomoRendererSet::Renderer>(
                       new tomoBackProjectorRenderer(std::move(backProjector), share))
                   : nullptr;
        },
        problem);
    }
    if (!started)
    {
      tomoShowMessageBox("CreateTexture error", "Information");
      return -1;
    }
    std::string failure;
    const int result = run.AllocateAndBackProject<T>(
      set, input, output, filter->ProgressRange,
      [filter](int progress) { return filter->_reportProgress(progress); }, failure);
    if (!failure.empty())
    {
      return fail(failure);
    }
    return result;
  }

  tomoBackProjectorHandle backProjector = makeBackProjector(0, 1);
  bool created = false;
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp,
                                  tomoReconstructionPhase::GpuWork);
    created = backProjector->CreateTexture();
  }
  if (!created)
  {
    tomoShowMessageBox("CreateTexture error", "Information");
    return -1;
  }

  tomoConeBeamBackProjectorRun gpu(*backProjector, run);
  std::string failure;
  const int result = run.AllocateAndBackProject<T>(
    gpu, input, output, filter->ProgressRange,
    [filter](int progress) { return filter->_reportProgress(progress); }, failure);
  if (!failure.empty())
  {
    return fail(failure);
  }
  return result;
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
