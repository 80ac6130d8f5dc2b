#pragma once

#include "tomoPhantom/Vec2.h"

namespace tomoPhantom {

// The fan-beam scan the library reconstructs: a source on a circle of radius
// `sourceToCenter`, a flat detector row of `channels` channels, `detectorWidth`
// wide, at `sourceToDetector` from the source, and `projections` views spread
// evenly over [startAngleDeg, endAngleDeg) degrees.
//
// In the frame turned by the view angle θ, u = x cosθ - y sinθ and
// v = x sinθ + y cosθ, the source sits at (u, v) = (-R, 0) and the detector on
// the line u = D - R.  Data channel j is measured at
// v = (0.5 - (j - channelOffset + 0.5) / channels) * detectorWidth, so a positive
// channel shift moves the data towards higher channel numbers.
struct FanBeamGeometry {
  int projections = 360;
  int channels = 256;
  double startAngleDeg = 0.0;
  double endAngleDeg = 360.0;
  double sourceToCenter = 0.0;
  double sourceToDetector = 0.0;
  double detectorWidth = 0.0;
  int channelOffset = 0;

  // Throws std::invalid_argument naming the first unusable field.
  void Validate() const;

  double AngleDeg(int projection) const;
  // Detector coordinate v of data channel j.
  double ChannelPosition(int channel) const;
  // World positions of the source and of channel j's detector point at a view.
  Vec2 Source(int projection) const;
  Vec2 DetectorPoint(int projection, int channel) const;
};

}  // namespace tomoPhantom
