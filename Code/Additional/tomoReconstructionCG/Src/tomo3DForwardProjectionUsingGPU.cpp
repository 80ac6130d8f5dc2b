#include "tomo3DForwardProjectionUsingGPU.h"

#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"

tomo3DForwardProjectionUsingGPU::tomo3DForwardProjectionUsingGPU() = default;

tomo3DForwardProjectionUsingGPU::~tomo3DForwardProjectionUsingGPU() = default;

void tomo3DForwardProjectionUsingGPU::SetParameter(int xrayNumx, int xrayNumz, int angleNum,
                                                   double startAngle, double endAngle, double sourceToCenter,
                                                   double sourceToDetector, double detectorWidth,
                                                   double detectorHeight, float detectorColOffset,
                                                   float detectorRowOffset, const double* fov, int width,
                                                   int height, int imgslice) {
  tomoConeBeamGeometry scan;
  scan.Columns = xrayNumx;
  scan.Rows = xrayNumz;
  scan.Projections = angleNum;
  scan.StartAngle = startAngle;
  scan.EndAngle = endAngle;
  scan.SourceToCenter = static_cast<float>(sourceToCenter);
  scan.SourceToDetector = static_cast<float>(sourceToDetector);
  scan.DetectorWidth = static_cast<float>(detectorWidth);
  scan.DetectorHeight = static_cast<float>(detectorHeight);
  scan.ColumnOffset = detectorColOffset;
  scan.RowOffset = detectorRowOffset;
  SetGeometry(scan, tomoVoxelGrid::Of(width, height, imgslice, fov));
}

void tomo3DForwardProjectionUsingGPU::SetGeometry(const tomoConeBeamGeometry& scan,
                                                  const tomoVoxelGrid& grid) {
  Grid = grid;
  Views = scan.Projections > 0 && scan.Columns > 0 && scan.Rows > 0
              ? tomoProjectionGeometry::CircularCone(scan)
              : tomoProjectionGeometry();
}

void tomo3DForwardProjectionUsingGPU::SetOrbit(const tomoConeBeamOrbit& orbit, const tomoVoxelGrid& grid) {
  Views = tomoProjectionGeometry::Orbit(orbit);
  Grid = grid;
}
