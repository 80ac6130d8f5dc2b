#include "tomo3DBackProjectionUsingGPU.h"

#include <GL/glew.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "tomoBlockShares.h"
#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamSliceQuad.h"
#include "tomoGpuContextDescription.h"
#include "tomoMakeGpuEngine.h"
#include "tomoReportError.h"
#include "tomoVolumeBlocks.h"

tomo3DBackProjectionUsingGPU::tomo3DBackProjectionUsingGPU() = default;

tomo3DBackProjectionUsingGPU::~tomo3DBackProjectionUsingGPU() {
  tomoReportDebug(this, "tomo3DBackProjectionUsingGPU", "Destructing tomo3DBackProjectionUsingGPU!");
  DestroyALL();
}

void tomo3DBackProjectionUsingGPU::PrintSelf(std::ostream&) {}

void tomo3DBackProjectionUsingGPU::SetFov(double* fov) {
  for (int k = 0; k < 6; ++k) {
    Fov[k] = fov[k];
  }
}

void tomo3DBackProjectionUsingGPU::SetFov(double x0, double x1, double y0, double y1, double z0, double z1) {
  double fov[6] = {x0, x1, y0, y1, z0, z1};
  SetFov(fov);
}

void tomo3DBackProjectionUsingGPU::SetFrustum(float a, float b, float c, float d, float e) {
  tomoConeBeamFrustum(a, b, c, d, e, Frustum, OrthoDepth);
}

void tomo3DBackProjectionUsingGPU::SetParameter(int xrayNumx, int xrayNumz, int angleNum, double startAngle,
                                                double endAngle, double sourceToCenter,
                                                double sourceToDetector, double detectorWidth,
                                                double detectorHeight, float detectorColOffset,
                                                float detectorRowOffset, double* fov, int interpolationType,
                                                int volumeBlockNum, int width, int height, int imgslice) {
  tomoConeBeamGeometry geometry;
  geometry.Columns = xrayNumx;
  geometry.Rows = xrayNumz;
  geometry.Projections = angleNum;
  geometry.SourceToCenter = static_cast<float>(sourceToCenter);
  geometry.SourceToDetector = static_cast<float>(sourceToDetector);
  geometry.DetectorWidth = static_cast<float>(detectorWidth);
  geometry.DetectorHeight = static_cast<float>(detectorHeight);
  geometry.ColumnOffset = detectorColOffset;
  geometry.RowOffset = detectorRowOffset;
  geometry.StartAngle = startAngle;
  geometry.EndAngle = endAngle;
  SetParameter(geometry, fov, interpolationType, volumeBlockNum, width, height, imgslice);
}

void tomo3DBackProjectionUsingGPU::SetParameter(const tomoConeBeamGeometry& geometry, const double* fov,
                                                int interpolationType, int volumeBlockNum, int width,
                                                int height, int imgslice) {
  SetXrayNumx(geometry.Columns);
  SetXrayNumz(geometry.Rows);
  SetAngleNum(geometry.Projections);
  SetWidth(width);
  SetHeight(height);
  SetImgslice(imgslice);

  // The frustum takes the detector scaled to the rotation axis.
  SetFrustum(geometry.AxisColumnShift(), geometry.AxisRowShift(), geometry.SourceToCenter,
             geometry.AxisWidth(), geometry.AxisHeight());

  if (fov != nullptr) {
    SetFov(fov[0], fov[1], fov[2], fov[3], fov[4], fov[5]);
  }
  InterpolationType = interpolationType;

  // Every slice belongs to a block (the last one may be shorter); a block
  // count below one leaves no block, which CreateTexture refuses.
  VolumeBlockNum = volumeBlockNum;
  FirstSlice = 0;
  SliceNum = 0;
  FirstRow = 0;
  RowCount = 0;
  SetVolumeBlockSize(tomoVolumeBlocks::Plan(imgslice, volumeBlockNum).Size);

  // The step as the host's angles give it, in single precision.
  SetDtheta(static_cast<float>(geometry.EndAngle - geometry.StartAngle) /
            static_cast<float>(geometry.Projections));
}

void tomo3DBackProjectionUsingGPU::SetSliceRange(int firstSlice, int sliceNum) {
  FirstSlice = firstSlice;
  SliceNum = sliceNum;
  SetVolumeBlockSize(tomoVolumeBlocks::Plan(DrawnSlices(), VolumeBlockNum).Size);
}

void tomo3DBackProjectionUsingGPU::SetDetectorRowWindow(int firstRow, int rowCount) {
  FirstRow = firstRow;
  RowCount = rowCount;
}

bool tomo3DBackProjectionUsingGPU::CreateTexture() {
  // Nothing can be rendered for these; refuse before a window is made.
  if (XrayNumx < 1 || XrayNumz < 1 || Width < 1 || Height < 1 || Imgslice < 1 || VolumeBlockSize < 1) {
    return false;
  }
  if (FirstSlice < 0 || SliceNum < 0 || DrawnSlices() > Imgslice - FirstSlice || FirstRow < 0 ||
      RowCount < 0 || WindowRows() > XrayNumz - FirstRow || Share < 0 || Shares < 1) {
    return false;
  }
  DestroyALL();
  tomoGpuEngineRun run;
  run.ProjectionColumns = XrayNumx;
  run.ProjectionRows = XrayNumz;
  run.UploadFirstRow = FirstRow;
  run.UploadRows = WindowRows();
  // Only 2 samples the projections linearly; every other value nearest.
  run.LinearSampling = InterpolationType == 2;
  run.Width = Width;
  run.Height = Height;
  const double view[6] = {
      Fov[0], Fov[1], Fov[2], Fov[3], -static_cast<double>(OrthoDepth), static_cast<double>(OrthoDepth)};
  std::copy(view, view + 6, run.View);
  for (int k = 0; k < 4; ++k) {
    run.Quad[k] = static_cast<float>(Fov[k]);
  }
  const float centre = static_cast<float>((Fov[4] + Fov[5]) * 0.5);
  const float half = static_cast<float>((Fov[5] - Fov[4]) * -0.5);
  const float dz = static_cast<float>((Fov[5] - Fov[4]) / Imgslice);
  // The drawn slices' depths within the whole volume.
  const std::vector<float> depths = tomoConeBeamSliceDepths(Imgslice, dz, half, centre);
  run.SliceDepths.assign(depths.begin() + FirstSlice, depths.begin() + FirstSlice + DrawnSlices());
  run.Blocks = tomoVolumeBlocks::Plan(DrawnSlices(), VolumeBlockNum);
  std::copy(Frustum, Frustum + 16, run.Frustum);
  run.Dtheta = Dtheta;
  run.ProjectionMatrices = ProjectionMatrices;
  if (Shares > 1) {
    const tomoBlockShares split = tomoBlockShares::Plan(run.Blocks, Shares);
    if (Share >= split.Renderers) {
      return false;
    }
    run = split.RunOf(run, Share);
  }
  Engine = tomoMakeGpuEngine(EngineKind, this, ConeBeamBackProjectorContext, run);

  if (!Engine->initWindow()) {
    DestroyALL();
    return false;
  }
  Engine->initFBO();
  Engine->initCG();
  if (!_createTexture()) {
    DestroyALL();
    return false;
  }
  AttachFBO(0);
  Engine->EnableFshader();
  Engine->EnableVshader();
  return true;
}

bool tomo3DBackProjectionUsingGPU::_createTexture() { return Engine->CreateTexture(); }

void tomo3DBackProjectionUsingGPU::AttachFBO(int) { Engine->AttachFBO(); }

void tomo3DBackProjectionUsingGPU::InputProjectionData(float* data) { Engine->Upload(0, data); }

void tomo3DBackProjectionUsingGPU::Rotate(float angle) { Engine->Place(angle); }

void tomo3DBackProjectionUsingGPU::Draw(int block) { Engine->Draw(block); }

void tomo3DBackProjectionUsingGPU::ReadResult(int index, float* out) { Engine->ReadSlice(0, index, out); }

void tomo3DBackProjectionUsingGPU::SetResultDestination(int block, float* out) {
  if (Engine) Engine->AccumulateInto(block, 1, out);
}

void tomo3DBackProjectionUsingGPU::DestroyALL() { Engine.reset(); }
