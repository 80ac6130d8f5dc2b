#include "tomoFDKSpeedUsingGpu.h"

#include <algorithm>
#include <memory>
#include <string>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamReconstruction.h"
#include "tomoConeBeamRenderers.h"
#include "tomoExecuteFrame.h"
#include "tomoConeBeamSliceQuad.h"
#include "tomoFDKGpuEngine.h"
#include "tomoMakeGpuEngine.h"
#include "tomoRendererSet.h"
#include "tomoReportError.h"

namespace {
// One of several renderers: a layered engine of its own over its share of
// the slices.
class tomoEngineRenderer : public tomoRendererSet::Renderer {
 public:
  explicit tomoEngineRenderer(std::unique_ptr<tomoGpuEngine> engine) : Engine(std::move(engine)) {}
  void Place(float angle) override { Engine->Place(angle); }
  void Upload(const float* images) override { Engine->Upload(0, images); }
  void Draw(int block) override { Engine->Draw(block); }
  void ReadBack(int block, float* out) override { Engine->ReadBack(block, 1, out); }

 private:
  std::unique_ptr<tomoGpuEngine> Engine;
};
}  // namespace

tomoFDKSpeedUsingGpu::tomoFDKSpeedUsingGpu() = default;

tomoFDKSpeedUsingGpu::~tomoFDKSpeedUsingGpu() = default;

void tomoFDKSpeedUsingGpu::PrintSelf(std::ostream&) {}

void tomoFDKSpeedUsingGpu::SetFov(float* const v) {
  if (v == nullptr) {
    return;
  }
  for (int k = 0; k < 6; ++k) {
    Fov[k] = v[k];
  }
  // The slices are drawn centred on the z axis: ZOffset is minus half the z
  // extent, ZCenter the middle it is shifted back to, Dz the slice spacing.
  ZOffset = (Fov[5] - Fov[4]) * -0.5f;
  Dz = (Fov[5] - Fov[4]) / static_cast<float>(Imgslice);
  ZCenter = (Fov[4] + Fov[5]) * 0.5f;
}

template <typename T>
int tomoFDKSpeedUsingGpu::ReconstructTyped(tomoProjectData* input, tomoVolume* output,
                                           tomoFDKSpeedUsingGpu* filter) {
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoFDKSpeedUsingGpu: " + message);
    return -1;
  };
  const auto report = [filter](int progress) { return filter->_reportProgress(progress); };
  // A failed run ends at once; one that went to its end or was stopped tears
  // its engine down first.
  bool failed = false;
  const auto failAndEnd = [&failed, &fail](const std::string& message) {
    failed = true;
    return fail(message);
  };

  // This filter reads its scan from its input, whose frames hold
  // DetectorRowNum rows: the whole detector, or a window of the filter's
  // detector.
  const int frameRows = input->DetectorRowNum;
  filter->SetXrayNumx(input->DetectorColNum);
  filter->SetXrayNumz(filter->DetectorRowsFor(frameRows));
  filter->SetAngleNum(input->ProjectionNum);
  tomoConeBeamRunSettings settings =
      tomoConeBeamSettingsOf(*filter, *input, filter->XrayNumx, filter->XrayNumz, filter->AngleNum,
                             filter->PartFor(frameRows), tomoConeBeamProjectionFilter::Logarithm::Single);

  tomoConeBeamRun run;
  const std::string problem =
      run.Prepare(settings, input, output,
                  input->GetFrameLayout() == tomoProjectData::ConeBeamProjections
                      ? std::string()
                      : std::string("the input must hold cone-beam projections, one frame per projection"));
  if (!problem.empty()) {
    return fail(problem);
  }

  // The slice spacing and heights are the whole volume's.
  filter->SetImgslice(run.VolumeSlices);
  filter->SetWidth(run.Width);
  filter->SetHeight(run.Height);
  filter->SetFov(settings.Fov);
  const tomoConeBeamGeometry& geometry = run.EngineGeometry();
  filter->SetVolumeBlockSize(run.Blocks.Size);

  tomoGpuEngineRun engineRun;
  // The filtered projections' detector (a shifted detector's rows are
  // widened); the frames hold a window of its rows, or all.
  engineRun.ProjectionColumns = geometry.Columns;
  engineRun.ProjectionRows = geometry.Rows;
  engineRun.UploadFirstRow = run.FirstRow;
  engineRun.UploadRows = run.FrameRows;
  // Only 2 samples the projections linearly; every other value nearest.
  engineRun.LinearSampling = filter->InterpolationType == 2;
  engineRun.Width = run.Width;
  engineRun.Height = run.Height;
  // y max at the bottom row of the target, which is read back first.
  // The frustum takes the detector of the filtered projections (a shifted
  // detector's rows are widened) scaled to the rotation axis.
  float orthoDepth = 0.0f;
  tomoConeBeamFrustum(geometry.AxisColumnShift(), geometry.AxisRowShift(), geometry.SourceToCenter,
                      geometry.AxisWidth(), geometry.AxisHeight(), engineRun.Frustum, orthoDepth);
  const double view[6] = {filter->Fov[0],
                          filter->Fov[1],
                          filter->Fov[3],
                          filter->Fov[2],
                          -static_cast<double>(orthoDepth),
                          static_cast<double>(orthoDepth)};
  std::copy(view, view + 6, engineRun.View);
  std::copy(filter->Fov, filter->Fov + 4, engineRun.Quad);
  // The run's slices' depths within the whole volume.
  const std::vector<float> depths =
      tomoConeBeamSliceDepths(run.VolumeSlices, filter->Dz, filter->ZOffset, filter->ZCenter);
  engineRun.SliceDepths.assign(depths.begin() + run.FirstSlice, depths.begin() + run.FirstSlice + run.Slices);
  engineRun.Blocks = run.Blocks;
  engineRun.Dtheta = run.Step;
  engineRun.ProjectionMatrices = run.TextureMatrices;

  const int renderers = tomoConeBeamRenderers(filter->Renderers, filter->EngineKind, run.Width, run.Height);
  if (renderers > 1) {
    tomoRendererSet set(engineRun, tomoConeBeamRun::GroupSize, renderers);
    // Each engine reports its own failure to start.
    const bool started =
        tomoConeBeamRun::StartRenderers(set, [filter](int, const tomoGpuEngineRun& share, std::string&) {
          std::unique_ptr<tomoGpuEngine> engine =
              tomoMakeGpuEngine(filter->EngineKind, filter, FastConeBeamContext, share);
          return engine->Start()
                     ? std::unique_ptr<tomoRendererSet::Renderer>(new tomoEngineRenderer(std::move(engine)))
                     : nullptr;
        });
    if (!started) {
      return -1;
    }
    const int result = run.Reconstruct<T>(set, input, output, filter->ProgressRange, report, failAndEnd);
    if (failed) {
      return result;
    }
    tomoReconstructionPhase phase(&tomoReconstructionTimings::TearDown,
                                  tomoReconstructionPhase::ProcessorWork);
    set.Stop();
    return result;
  }

  const std::unique_ptr<tomoGpuEngine> engine =
      tomoMakeGpuEngine(filter->EngineKind, filter, FastConeBeamContext, engineRun, filter->LayerOffset);
  bool started = false;
  {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::GpuWork);
    started = engine->Start();
  }
  if (!started) {
    return -1;
  }

  const int result = run.Reconstruct<T>(*engine, input, output, filter->ProgressRange, report, failAndEnd);
  if (failed) {
    return result;
  }

  // The per-slice engine's ring goes on where this run left it.
  if (const tomoFDKGpuEngine* ring = dynamic_cast<const tomoFDKGpuEngine*>(engine.get())) {
    filter->LayerOffset = ring->Ring().Offset;
  }
  tomoReconstructionPhase phase(&tomoReconstructionTimings::TearDown, tomoReconstructionPhase::ProcessorWork);
  engine->Stop();
  return result;
}

bool tomoFDKSpeedUsingGpu::Execute() {
  return tomoExecuteFrame(
      this, GetInput(), [this] { return InputData->GetData(); },
      [](tomoProjectData* input) { return input->DataType; },
      [this](auto tag, tomoProjectData* input, tomoVolume* output) {
        return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
      });
}
