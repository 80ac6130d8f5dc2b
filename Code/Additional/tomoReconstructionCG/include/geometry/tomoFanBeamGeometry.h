#ifndef tomoFanBeamGeometry_h
#define tomoFanBeamGeometry_h

#include <string>

#include "tomoDetectorFan.h"

// The scan of one fan-beam slice as the library reconstructs it: the source on
// a circle of radius R (SourceToCenter) around the rotation axis, a flat
// detector of N equally spaced channels and width W at distance D
// (SourceToDetector) from the source, P projections from StartAngle towards
// EndAngle.  Lengths are in the unit of the projection data, every double host
// value rounded to single as the filters read it; angles in degrees.
//
// Channel positions are counted in channels from the outer edge of data
// channel 0.  The channel offset moves the data by whole channels: data
// channel i + ChannelShift() is used as channel i, so the central ray meets the
// detector at N/2 + ChannelShift().  A negative width mirrors the detector.
struct tomoFanBeamGeometry {
  int Channels = 0;     // N
  int Projections = 0;  // P
  float SourceToCenter = 0.0f;
  float SourceToDetector = 0.0f;
  float DetectorWidth = 0.0f;  // all channels
  float ChannelOffset = 0.0f;  // as given; only whole channels are used
  // Projection p lies at StartAngle + p (EndAngle - StartAngle) / P.
  double StartAngle = 0.0;
  double EndAngle = 0.0;

  // Empty when the geometry can be reconstructed, otherwise the reason.
  std::string Check() const;

  // The whole channels the data are moved by: the offset truncated toward
  // zero.  An offset that is not finite or too large for an int becomes 10^9
  // channels of its sign, which Check refuses.
  int ChannelShift() const;

  // Channel pitch on the detector, W / N (negative for a mirrored detector).
  float ChannelPitch() const { return DetectorWidth / Channels; }
  // R / D: the factor that brings a length on the detector to the rotation
  // axis.
  float AxisScale() const { return SourceToCenter / SourceToDetector; }
  // Channel pitch at the rotation axis, (R / D) W / N.
  float AxisChannelPitch() const { return AxisScale() * ChannelPitch(); }
  // Half the detector width at the rotation axis, (R / D) W / 2.
  float AxisHalfWidth() const;

  // Where the central ray meets the detector, in channels from the outer edge
  // of data channel 0: N/2 + ChannelShift().
  double CentralRayChannel() const;
  // The fan of rays to the detector row (edge angles, the full fan angle,
  // the radii seen whole and reached), the edges being the outer edges of
  // data channels 0 and N - 1.
  tomoDetectorFan Fan() const;

  // θ0, the angle of projection 0 in single precision.
  float FirstAngle() const { return static_cast<float>(StartAngle); }
  // Δ, the step between projections in single precision: (EndAngle - θ0) / P.
  float AngularStep() const;
  // EndAngle - StartAngle, in double.
  double AngularRange() const { return EndAngle - StartAngle; }
};

#endif
