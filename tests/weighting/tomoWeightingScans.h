#ifndef tomoWeightingScans_h
#define tomoWeightingScans_h

// The scans the weighting tests reconstruct: the source at 500 from the axis,
// the detector at 1000 from the source, elements of 1.875 (0.9375 at the
// axis), one projection per degree.

#include "tomoPhantom/FanBeamGeometry.h"

#include <cmath>

namespace tomoWeightingScans {
const double Pi = 3.14159265358979323846;
const double SourceToCenter = 500.0;
const double SourceToDetector = 1000.0;
const double Pitch = 1.875;

// 180 degrees plus the fan angle of `columns` centred elements plus 10
// degrees, as a whole number of one-degree steps.
inline int ShortScanDegrees(int columns) {
  const double fan = 2.0 * std::atan(0.5 * columns * Pitch / SourceToDetector) * 180.0 / Pi;
  return static_cast<int>(std::ceil(180.0 + fan + 10.0));
}

// `channels` shifted by `offset` channels, one-degree steps over `range`
// degrees from `start` (either way round).
inline tomoPhantom::FanBeamGeometry FanScan(int channels, int offset, double start, double range) {
  tomoPhantom::FanBeamGeometry g;
  g.projections = static_cast<int>(std::lround(std::fabs(range)));
  g.channels = channels;
  g.startAngleDeg = start;
  g.endAngleDeg = start + range;
  g.sourceToCenter = SourceToCenter;
  g.sourceToDetector = SourceToDetector;
  g.detectorWidth = channels * Pitch;
  g.channelOffset = offset;
  return g;
}
}  // namespace tomoWeightingScans

#endif
