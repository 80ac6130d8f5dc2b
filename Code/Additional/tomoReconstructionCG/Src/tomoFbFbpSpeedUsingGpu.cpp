#include "tomoFbFbpSpeedUsingGpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tomoExecuteFrame.h"
#include "tomoFanBeamGpuEngine.h"
#include "tomoMakeGpuEngine.h"
#include "tomoFanBeamReconstruction.h"
#include "tomoReportError.h"

namespace {
const char* const ClassPrefix = "tomoFbFbpSpeedUsingGpu: ";
}

tomoFbFbpSpeedUsingGpu::tomoFbFbpSpeedUsingGpu() = default;

tomoFbFbpSpeedUsingGpu::~tomoFbFbpSpeedUsingGpu() = default;

void tomoFbFbpSpeedUsingGpu::PrintSelf(std::ostream&) {}

void tomoFbFbpSpeedUsingGpu::SetFov(float* const v) {
  if (v == nullptr) {
    return;
  }
  for (int k = 0; k < 4; ++k) {
    Fov[k] = v[k];
  }
}

void tomoFbFbpSpeedUsingGpu::SetFrustum(float nearDistance, float d, float r, float w) {
  FrustumNear = nearDistance;
  SourceToDetector = d;
  SourceToCenter = r;
  FrustumNearWidth = nearDistance * w / d;
  tomoFanBeamGpuEngine::BuildFrustum(Frustum, d, r, w);
}

bool tomoFbFbpSpeedUsingGpu::initWindow() {
  // The filtered rows' channels (a shifted detector's rows are widened).
  tomoGpuEngineRun run = tomoFanBeamEngineRun(Geometry.Channels, Width, Height, Imgslice, Fov,
                                              SourceToDetector, InterpolationType != 0, Frustum, Dtheta);
  run.ProjectionMatrices = ProjectionMatrices;
  Engine = tomoMakeGpuEngine(EngineKind, this, FastFanBeamContext, run);
  Rows.assign(static_cast<std::size_t>(tomoFanBeamGpuEngine::PassWidth) * Geometry.Channels, 0.0f);
  return Engine->initWindow();
}

void tomoFbFbpSpeedUsingGpu::initFBO() { Engine->initFBO(); }

void tomoFbFbpSpeedUsingGpu::initCG() { Engine->initCG(); }

bool tomoFbFbpSpeedUsingGpu::CreateTexture() { return Engine->CreateTexture(); }

void tomoFbFbpSpeedUsingGpu::AttachFBO() { Engine->AttachFBO(); }

void tomoFbFbpSpeedUsingGpu::EnableFshader() { Engine->EnableFshader(); }

void tomoFbFbpSpeedUsingGpu::EnableVshader() { Engine->EnableVshader(); }

void tomoFbFbpSpeedUsingGpu::SetTexMatrix(float angle) { Engine->Place(angle); }

void tomoFbFbpSpeedUsingGpu::InputPrjectData(float* data) {
  // Every slice has its own sinogram: the rows go to the GPU with the slice
  // that DrawQuad names.
  std::copy(data, data + Rows.size(), Rows.begin());
}

void tomoFbFbpSpeedUsingGpu::DrawQuad(int slice) {
  Engine->Upload(slice, Rows.data());
  Engine->Draw(slice);
}

void tomoFbFbpSpeedUsingGpu::ReadData(int slice, float* out) { Engine->ReadSlice(slice, 0, out); }

void tomoFbFbpSpeedUsingGpu::DestroyAll() {
  if (Engine) {
    tomoReconstructionPhase phase(&tomoReconstructionTimings::TearDown,
                                  tomoReconstructionPhase::ProcessorWork);
    Engine.reset();
  }
}

template <typename T>
int tomoFbFbpSpeedUsingGpu::ReconstructTyped(tomoProjectData* input, tomoVolume* output,
                                             tomoFbFbpSpeedUsingGpu* filter) {
  auto fail = [filter](const std::string& problem) {
    tomoReportError(filter, ClassPrefix + problem);
    return -1;
  };

  tomoFanBeamRunSettings run;
  // This filter reads its scan from its input.
  run.ReadScan(*input, input->DetectorRowNum, input->ProjectionNum, input->DetectorColNum, *output,
               filter->GetScanOptions());
  const tomoFanBeamGeometry& g = run.Geometry;
  filter->SetXrayNum(g.Channels);
  filter->SetAngleNum(g.Projections);
  filter->SetImgslice(run.Slices);

  // Everything that would overrun a buffer or give a meaningless image is
  // refused here, before any allocation and before the GPU context exists.
  const std::string problem = tomoCheckFanBeamRun(run);
  if (!problem.empty()) {
    return fail(problem);
  }
  if (input->GetFrameLayout() != tomoProjectData::FanBeamSinograms) {
    return fail("the projection data must be laid out as fan-beam sinograms (one frame per slice)");
  }
  const std::string missing = tomoCheckFanBeamSinograms(input, run.Slices);
  if (!missing.empty()) {
    return fail(missing);
  }

  try {
    filter->SetWidth(run.Width);
    filter->SetHeight(run.Height);
    filter->SetFov(run.Fov);
    tomoFanBeamRun rows;
    const std::string setupProblem = rows.Setup(g, run.Options, filter->GetOrbit());
    if (!setupProblem.empty()) {
      return fail(setupProblem);
    }

    // The engine draws the filtered rows, which may reach further than the
    // detector (a shifted detector's rows are widened).
    const tomoFanBeamGeometry& filtered = rows.OutputGeometry();
    const float fw = run.Fov[1] - run.Fov[0];
    const float fh = run.Fov[3] - run.Fov[2];
    const float extent = std::fabs(fw) > std::fabs(fh) ? std::fabs(fw) : std::fabs(fh);
    filter->SetFrustum(static_cast<float>(static_cast<double>(g.SourceToCenter) - 1.5 * extent),
                       filtered.SourceToDetector, filtered.SourceToCenter, filtered.DetectorWidth);
    filter->SetDtheta(g.AngularStep());
    filter->Geometry = filtered;
    filter->ProjectionMatrices = rows.TextureMatrices;

    // The engine is released on every way out of this scope.
    struct EngineRelease {
      tomoFbFbpSpeedUsingGpu* Filter;
      ~EngineRelease() { Filter->DestroyAll(); }
    } release{filter};

    {
      tomoReconstructionPhase phase(&tomoReconstructionTimings::SetUp, tomoReconstructionPhase::GpuWork);
      if (!filter->initWindow()) {
        return -1;
      }
      filter->initFBO();
      filter->initCG();
      if (!filter->CreateTexture()) {
        return -1;
      }
      filter->AttachFBO();
      filter->EnableFshader();
      filter->EnableVshader();
    }

    return rows.Reconstruct<T>(
        *filter->Engine, input, output, run, filter->ProgressRange,
        [filter](int value) { return filter->_reportProgress(value); }, fail);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

bool tomoFbFbpSpeedUsingGpu::Execute() {
  return tomoExecuteFrame(
      this, GetInput(), [this] { return InputData->GetData(); },
      [](tomoProjectData* input) { return input->DataType; },
      [this](auto tag, tomoProjectData* input, tomoVolume* output) {
        return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
      });
}
