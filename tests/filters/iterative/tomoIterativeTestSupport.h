#ifndef tomoIterativeTestSupport_h
#define tomoIterativeTestSupport_h

// Shared pieces of the forward projector and iterative reconstruction tests:
// scans in the library's and the phantom library's terms, the rasterised
// truth, and relative errors.

#include <cmath>
#include <vector>

#include "tomoConeBeamGeometry.h"
#include "tomoFanBeamGeometry.h"
#include "tomoVoxelGrid.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/FanBeamGeometry.h"
#include "tomoPhantom/Grid3D.h"

namespace iterative {
struct ConeScan {
  int Columns = 96;
  int Rows = 96;
  int Projections = 8;
  double StartAngle = 0.0;
  double EndAngle = 360.0;
  double SourceToCenter = 500.0;
  double SourceToDetector = 800.0;
  double DetectorWidth = 180.0;
  double DetectorHeight = 180.0;
  double ColumnOffset = 0.0;
  double RowOffset = 0.0;

  tomoConeBeamGeometry Library() const {
    tomoConeBeamGeometry g;
    g.Columns = Columns;
    g.Rows = Rows;
    g.Projections = Projections;
    g.StartAngle = StartAngle;
    g.EndAngle = EndAngle;
    g.SourceToCenter = static_cast<float>(SourceToCenter);
    g.SourceToDetector = static_cast<float>(SourceToDetector);
    g.DetectorWidth = static_cast<float>(DetectorWidth);
    g.DetectorHeight = static_cast<float>(DetectorHeight);
    g.ColumnOffset = static_cast<float>(ColumnOffset);
    g.RowOffset = static_cast<float>(RowOffset);
    return g;
  }
  tomoPhantom::ConeBeamGeometry Phantom() const {
    tomoPhantom::ConeBeamGeometry g;
    g.projections = Projections;
    g.columns = Columns;
    g.rows = Rows;
    g.startAngleDeg = StartAngle;
    g.endAngleDeg = EndAngle;
    g.sourceToCenter = SourceToCenter;
    g.sourceToDetector = SourceToDetector;
    g.detectorWidth = DetectorWidth;
    g.detectorHeight = DetectorHeight;
    g.columnOffset = ColumnOffset;
    g.rowOffset = RowOffset;
    return g;
  }
};

struct FanScan {
  int Channels = 192;
  int Projections = 24;
  double StartAngle = 0.0;
  double EndAngle = 360.0;
  double SourceToCenter = 500.0;
  double SourceToDetector = 800.0;
  double DetectorWidth = 180.0;
  int ChannelOffset = 0;

  tomoFanBeamGeometry Library() const {
    tomoFanBeamGeometry g;
    g.Channels = Channels;
    g.Projections = Projections;
    g.StartAngle = StartAngle;
    g.EndAngle = EndAngle;
    g.SourceToCenter = static_cast<float>(SourceToCenter);
    g.SourceToDetector = static_cast<float>(SourceToDetector);
    g.DetectorWidth = static_cast<float>(DetectorWidth);
    g.ChannelOffset = static_cast<float>(ChannelOffset);
    return g;
  }
  tomoPhantom::FanBeamGeometry Phantom() const {
    tomoPhantom::FanBeamGeometry g;
    g.projections = Projections;
    g.channels = Channels;
    g.startAngleDeg = StartAngle;
    g.endAngleDeg = EndAngle;
    g.sourceToCenter = SourceToCenter;
    g.sourceToDetector = SourceToDetector;
    g.detectorWidth = DetectorWidth;
    g.channelOffset = ChannelOffset;
    return g;
  }
};

// A cube of n^3 voxels with half-width `half`, in both libraries' terms.
inline tomoVoxelGrid CubeGrid(int n, double half) {
  tomoVoxelGrid g;
  g.Width = g.Height = g.Slices = n;
  const double fov[6] = {-half, half, -half, half, -half, half};
  for (int k = 0; k < 6; ++k) g.Fov[k] = fov[k];
  return g;
}

inline tomoPhantom::Grid3D PhantomGrid(const tomoVoxelGrid& g) {
  tomoPhantom::Grid3D grid;
  grid.plane.x0 = g.Fov[0];
  grid.plane.x1 = g.Fov[1];
  grid.plane.y0 = g.Fov[2];
  grid.plane.y1 = g.Fov[3];
  grid.plane.width = g.Width;
  grid.plane.height = g.Height;
  grid.z0 = g.Fov[4];
  grid.z1 = g.Fov[5];
  grid.slices = g.Slices;
  return grid;
}

// ||a - b|| / ||b||.
inline double RelativeRmse(const std::vector<float>& a, const std::vector<float>& b) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    num += d * d;
    den += static_cast<double>(b[i]) * b[i];
  }
  return std::sqrt(num / den);
}

inline double Rmse(const std::vector<float>& a, const std::vector<float>& b) {
  double num = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    num += d * d;
  }
  return std::sqrt(num / static_cast<double>(a.size()));
}
}  // namespace iterative

#endif
