#include "tomo2DBackProjectionUsingGPU.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tomoFanBeamGpuEngine.h"
#include "tomoMakeGpuEngine.h"
#include "tomoReportError.h"

// Constructor and destructor are defined here because the header only forward-declares
// tomoFanBeamGpuEngine, and unique_ptr needs the complete type to delete it.
tomo2DBackProjectionUsingGPU::tomo2DBackProjectionUsingGPU() = default;

tomo2DBackProjectionUsingGPU::~tomo2DBackProjectionUsingGPU() {
  tomoReportDebug(this, "tomo2DBackProjectionUsingGPU", "Destructing tomo2DBackProjectionUsingGPU!");
  DestroyAll();
}

void tomo2DBackProjectionUsingGPU::PrintSelf(std::ostream&) {}

void tomo2DBackProjectionUsingGPU::SetParameter(int xrayNum, int angleNum, int imgslice, double startAngle,
                                                double endAngle, double sourceToCenter,
                                                double sourceToDetector, double detectorWidth, double* fov,
                                                int interpolationType, int width, int height) {
  tomoFanBeamGeometry geometry;
  geometry.Channels = xrayNum;
  geometry.Projections = angleNum;
  geometry.SourceToCenter = static_cast<float>(sourceToCenter);
  geometry.SourceToDetector = static_cast<float>(sourceToDetector);
  geometry.DetectorWidth = static_cast<float>(detectorWidth);
  geometry.StartAngle = startAngle;
  geometry.EndAngle = endAngle;
  SetParameter(geometry, imgslice, fov, interpolationType, width, height);
}

void tomo2DBackProjectionUsingGPU::SetParameter(const tomoFanBeamGeometry& geometry, int imgslice,
                                                const double* fov, int interpolationType, int width,
                                                int height) {
  SetXrayNum(geometry.Channels);
  SetAngleNum(geometry.Projections);
  SetImgslice(imgslice);
  SetWidth(width);
  SetHeight(height);
  SetDtheta(static_cast<float>(geometry.EndAngle - geometry.StartAngle) /
            static_cast<float>(geometry.Projections));
  if (fov != nullptr) {
    SetFov(fov[0], fov[1], fov[2], fov[3]);
  }
  const float fw = std::fabs(static_cast<float>(Fov[1]) - static_cast<float>(Fov[0]));
  const float fh = std::fabs(static_cast<float>(Fov[3]) - static_cast<float>(Fov[2]));
  const float extent = fw > fh ? fw : fh;
  SetFrustum(static_cast<float>(static_cast<double>(geometry.SourceToCenter) - 1.5 * extent),
             geometry.SourceToDetector, geometry.SourceToCenter, geometry.DetectorWidth);
  InterpolationType = interpolationType;

  // The backprojector draws the rows as given: no channel shift of its own.
  Geometry = tomoFanBeamGeometry();
  Geometry.Channels = geometry.Channels;
  Geometry.Projections = geometry.Projections;
  Geometry.SourceToCenter = geometry.SourceToCenter;
  Geometry.SourceToDetector = geometry.SourceToDetector;
  Geometry.DetectorWidth = geometry.DetectorWidth;
  Geometry.StartAngle = geometry.StartAngle;
  Geometry.EndAngle = geometry.EndAngle;
}

void tomo2DBackProjectionUsingGPU::SetFov(double* v) { SetFov(v[0], v[1], v[2], v[3]); }

void tomo2DBackProjectionUsingGPU::SetFov(double x0, double x1, double y0, double y1) {
  Fov[0] = x0;
  Fov[1] = x1;
  Fov[2] = y0;
  Fov[3] = y1;
}

void tomo2DBackProjectionUsingGPU::SetFrustum(float nearDistance, float d, float r, float w) {
  FrustumNear = nearDistance;
  SourceToDetector = d;
  SourceToCenter = r;
  FrustumNearWidth = nearDistance * w / d;
  tomoFanBeamGpuEngine::BuildFrustum(Frustum, d, r, w);
}

bool tomo2DBackProjectionUsingGPU::CreateTexture() {
  // Sizes that would give empty textures or out-of-range reads are refused
  // before any GPU object exists.
  std::string problem;
  if (XrayNum <= 0)
    problem = "the number of channels must be positive";
  else if (Width <= 0 || Height <= 0)
    problem =
        "the slice size " + std::to_string(Width) + " x " + std::to_string(Height) + " must be positive";
  else if (Imgslice <= 0)
    problem = "the number of slices must be positive";
  else if (!(SourceToDetector > 0.0f) || !std::isfinite(Frustum[4]))
    problem = "the source-to-detector distance must be positive and the detector width non-zero";
  if (!problem.empty()) {
    tomoReportError(this, "tomo2DBackProjectionUsingGPU: " + problem);
    return false;
  }

  DestroyAll();
  float fov[4];
  for (int k = 0; k < 4; ++k) {
    fov[k] = static_cast<float>(Fov[k]);
  }
  tomoGpuEngineRun run = tomoFanBeamEngineRun(XrayNum, Width, Height, Imgslice, fov, SourceToDetector,
                                              InterpolationType != 0, Frustum, Dtheta);
  run.ProjectionMatrices = ProjectionMatrices;
  Engine = tomoMakeGpuEngine(EngineKind, this, FanBeamBackProjectorContext, run);
  Rows.assign(static_cast<std::size_t>(tomoFanBeamGpuEngine::PassWidth) * XrayNum, 0.0f);
  if (!Engine->Start()) {
    DestroyAll();
    return false;
  }
  return true;
}

void tomo2DBackProjectionUsingGPU::AttachFBO() { Engine->AttachFBO(); }

void tomo2DBackProjectionUsingGPU::InputProjectionData(float* data) {
  // Every slice has its own sinogram: the rows go to the GPU with the slice
  // that Draw names.
  std::copy(data, data + Rows.size(), Rows.begin());
}

void tomo2DBackProjectionUsingGPU::Rotate(float angle) { Engine->Place(angle); }

void tomo2DBackProjectionUsingGPU::Draw(int index) {
  Engine->Upload(index, Rows.data());
  Engine->Draw(index);
}

void tomo2DBackProjectionUsingGPU::ReadResult(int index, float* out) { Engine->ReadSlice(index, 0, out); }

void tomo2DBackProjectionUsingGPU::DestroyAll() { Engine.reset(); }
