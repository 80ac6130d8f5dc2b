#include "tomo2DForwardProjectionUsingGPU.h"

#include <algorithm>

#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"

tomo2DForwardProjectionUsingGPU::tomo2DForwardProjectionUsingGPU() = default;

tomo2DForwardProjectionUsingGPU::~tomo2DForwardProjectionUsingGPU() = default;

void tomo2DForwardProjectionUsingGPU::SetParameter(int xrayNum, int angleNum, double startAngle,
                                                   double endAngle, double sourceToCenter,
                                                   double sourceToDetector, double detectorWidth,
                                                   float channelOffset, const double* fov, int width,
                                                   int height, int slices) {
  tomoFanBeamGeometry scan;
  scan.Channels = xrayNum;
  scan.Projections = angleNum;
  scan.StartAngle = startAngle;
  scan.EndAngle = endAngle;
  scan.SourceToCenter = static_cast<float>(sourceToCenter);
  scan.SourceToDetector = static_cast<float>(sourceToDetector);
  scan.DetectorWidth = static_cast<float>(detectorWidth);
  scan.ChannelOffset = channelOffset;
  SetGeometry(scan, tomoVoxelGrid::Of(width, height, slices, fov));
}

void tomo2DForwardProjectionUsingGPU::SetGeometry(const tomoFanBeamGeometry& scan,
                                                  const tomoVoxelGrid& grid) {
  Grid = grid;
  // The slices' heights only order them; a flat stack gets unit spacing.
  if (!(Grid.Fov[5] > Grid.Fov[4])) {
    Grid.Fov[4] = 0.0;
    Grid.Fov[5] = Grid.Slices;
  }
  Views = scan.Projections > 0 && scan.Channels > 0 && grid.Slices > 0
              ? tomoProjectionGeometry::CircularFan(scan, grid.Slices, Grid.Fov[4], Grid.Dz())
              : tomoProjectionGeometry();
}

void tomo2DForwardProjectionUsingGPU::SetOrbit(const tomoConeBeamOrbit& orbit, const tomoVoxelGrid& grid) {
  Grid = grid;
  if (!(Grid.Fov[5] > Grid.Fov[4])) {
    Grid.Fov[4] = 0.0;
    Grid.Fov[5] = Grid.Slices;
  }
  Views = orbit.Projections() > 0 && grid.Slices > 0
              ? tomoProjectionGeometry::FanOrbit(orbit, grid.Slices, Grid.Fov[4], Grid.Dz())
              : tomoProjectionGeometry();
}

// The engine holds view after view, one row per slice; the class slice after
// slice, one row per view.
void tomo2DForwardProjectionUsingGPU::ToClassLayout(const float* engine, float* out) const {
  const std::size_t n = static_cast<std::size_t>(Views.Columns);
  const std::size_t views = Views.Views.size();
  const std::size_t slices = static_cast<std::size_t>(Views.Rows);
  for (std::size_t p = 0; p < views; ++p) {
    for (std::size_t k = 0; k < slices; ++k) {
      const float* from = engine + (p * slices + k) * n;
      std::copy(from, from + n, out + (k * views + p) * n);
    }
  }
}

void tomo2DForwardProjectionUsingGPU::FromClassLayout(const float* in, float* engine) const {
  const std::size_t n = static_cast<std::size_t>(Views.Columns);
  const std::size_t views = Views.Views.size();
  const std::size_t slices = static_cast<std::size_t>(Views.Rows);
  for (std::size_t p = 0; p < views; ++p) {
    for (std::size_t k = 0; k < slices; ++k) {
      const float* from = in + (k * views + p) * n;
      std::copy(from, from + n, engine + (p * slices + k) * n);
    }
  }
}
