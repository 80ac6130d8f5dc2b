#include "tomoFanBeamGeometry.h"

#include <cmath>
#include <cstdlib>

namespace {
bool PositiveFinite(float value) { return value > 0.0f && std::isfinite(value); }
}  // namespace

std::string tomoFanBeamGeometry::Check() const {
  if (Channels <= 0) return "the number of channels must be positive";
  if (Projections <= 0) return "the number of projections must be positive";
  if (!PositiveFinite(SourceToCenter)) return "the source-to-centre distance must be positive";
  if (!PositiveFinite(SourceToDetector)) return "the source-to-detector distance must be positive";
  if (DetectorWidth == 0.0f || !std::isfinite(DetectorWidth)) return "the detector width must not be zero";
  // |shift| channels are dropped at each end of a filtered row: with
  // 2 |shift| >= N nothing is left of any row, and larger shifts would read
  // outside the row.
  const int shift = ChannelShift();
  const long long dropped = std::llabs(static_cast<long long>(shift));
  if (2 * dropped >= Channels)
    return "the channel shift " + std::to_string(shift) + " leaves no channel of a row of " +
           std::to_string(Channels);
  return std::string();
}

int tomoFanBeamGeometry::ChannelShift() const {
  if (!std::isfinite(ChannelOffset) || std::fabs(ChannelOffset) >= 1.0e9f)
    return ChannelOffset < 0.0f ? -1000000000 : 1000000000;
  return static_cast<int>(ChannelOffset);
}

float tomoFanBeamGeometry::AxisHalfWidth() const {
  return static_cast<float>(static_cast<double>(DetectorWidth) * 0.5) * AxisScale();
}

double tomoFanBeamGeometry::CentralRayChannel() const { return 0.5 * Channels + ChannelShift(); }

tomoDetectorFan tomoFanBeamGeometry::Fan() const {
  return tomoDetectorFan::Of(Channels, static_cast<double>(DetectorWidth) / Channels, CentralRayChannel(),
                             SourceToDetector, SourceToCenter);
}

float tomoFanBeamGeometry::AngularStep() const {
  return static_cast<float>((EndAngle - static_cast<double>(FirstAngle())) / Projections);
}
