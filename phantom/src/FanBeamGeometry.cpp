/*
 * Places the source and the detector channels of a flat fan-beam scanner in world coordinates for
 * a given projection. Source and DetectorPoint set up their point in a frame that turns with the
 * scanner, with the rotation centre at its origin, and ToWorld turns it by the angle from
 * AngleDeg. Validate should pass first, because the counts are used as divisors.
 */
#include "tomoPhantom/FanBeamGeometry.h"

#include <cmath>
#include <stdexcept>

namespace tomoPhantom {

namespace {
constexpr double kPi = 3.14159265358979323846;

// World coordinates of a point given in the frame turned by `angleDeg`.
Vec2 ToWorld(double u, double v, double angleDeg) {
  const double t = angleDeg * kPi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  // A positive angle turns clockwise: (1, 0) at 90 degrees becomes (0, -1).
  return {u * c + v * s, -u * s + v * c};
}
}  // namespace

void FanBeamGeometry::Validate() const {
  if (projections <= 0) throw std::invalid_argument("FanBeamGeometry: projections must be positive");
  if (channels <= 0) throw std::invalid_argument("FanBeamGeometry: channels must be positive");
  if (!std::isfinite(startAngleDeg) || !std::isfinite(endAngleDeg))
    throw std::invalid_argument("FanBeamGeometry: angles must be finite");
  if (!(std::isfinite(sourceToCenter) && sourceToCenter > 0.0))
    throw std::invalid_argument("FanBeamGeometry: sourceToCenter must be positive");
  if (!(std::isfinite(sourceToDetector) && sourceToDetector > 0.0))
    throw std::invalid_argument("FanBeamGeometry: sourceToDetector must be positive");
  if (!(std::isfinite(detectorWidth) && detectorWidth > 0.0))
    throw std::invalid_argument("FanBeamGeometry: detectorWidth must be positive");
}

// The end angle itself is not reached: 0 to 360 degrees in 4 projections gives 0, 90, 180 and 270.
double FanBeamGeometry::AngleDeg(int projection) const {
  return startAngleDeg + projection * (endAngleDeg - startAngleDeg) / projections;
}

// Positions fall as the channel number rises. With 4 channels, width 8 and no offset, channel 0
// lies at 3 and channel 3 at -3.
double FanBeamGeometry::ChannelPosition(int channel) const {
  return (0.5 - (channel - channelOffset + 0.5) / channels) * detectorWidth;
}

Vec2 FanBeamGeometry::Source(int projection) const {
  return ToWorld(-sourceToCenter, 0.0, AngleDeg(projection));
}

Vec2 FanBeamGeometry::DetectorPoint(int projection, int channel) const {
  return ToWorld(sourceToDetector - sourceToCenter, ChannelPosition(channel), AngleDeg(projection));
}

}  // namespace tomoPhantom
