#ifndef tomoRedundancyWeights_h
#define tomoRedundancyWeights_h

#include <string>

// Redundancy weights of a circular fan-beam scan (and of the central plane of
// a cone-beam scan, applied to every row: the usual FDK extension).  On a
// full turn every line through the field of view is measured twice, by a ray
// and its conjugate, and the filters' scale pi / P gives each of the two half
// the weight.  A short scan measures some lines once and some twice; a
// detector shifted off the axis sees the lines near the axis from both sides
// but the outer ones from one side only.  Both call for weights that add up
// to one over every set of rays that measure the same line.
//
// Angles: the projection angle theta in the library's frame (a point (u, v)
// of the frame turned by theta is (u cos theta + v sin theta,
// -u sin theta + v cos theta), the source at (-R, 0)); the fan angle gamma of
// the ray to detector coordinate v is atan(v / SourceToDetector).  The ray
// (theta, gamma) measures the same line as its conjugate
// (theta + pi - 2 gamma, -gamma).
//
// The weight of a ray is w = f / (sum of f over the rays that measure its
// line), where f is a smooth taper that vanishes at every edge of the data:
// the two ends of a short scan's arc and, for a shifted detector, both edges
// of the detector.  The taper at an end of the arc spans the angles over
// which the ray's conjugate lies inside the arc; on a centred detector this
// makes w Parker's weight (with the generalised half fan angle
// (range - 180 degrees) / 2).  The taper at a detector edge spans the band
// that both sides see, so that on a full turn with a detector shifted far
// enough w is Wang's sin^2 weight over that band.  Whichever edges there are,
// the weights of every line add up to one and change smoothly.

struct tomoRedundancyScan {
  // EndAngle - StartAngle, in degrees.  Projection p lies at
  // StartAngle + p * range / P and stands for the arc of |range| / P centred
  // on it, so the scan covers an arc of |range|.  The sign is the direction of
  // rotation.
  double AngularRange = 360.0;
  int Projections = 0;
  // Fan angles (radians) of the detector's two outer edges, low < high.
  double EdgeFanAngleLow = 0.0;
  double EdgeFanAngleHigh = 0.0;
  // What the caller asks for; each applies only where the scan needs it.
  bool ShortScan = false;
  bool OffsetDetector = false;
};

// The whole fan angle, high - low edge, in degrees.
double tomoFanAngleDegrees(const tomoRedundancyScan& scan);

// 180 degrees plus the whole fan angle: the shortest arc a short scan can be
// reconstructed from.
double tomoShortScanMinimumRange(const tomoRedundancyScan& scan);

// The arc covers a full turn (or more): no short-scan weights.
bool tomoIsFullScan(const tomoRedundancyScan& scan);

// The detector sees both sides of the axis equally far.
bool tomoIsCentredDetector(const tomoRedundancyScan& scan);

// Short-scan weights apply: asked for, and the arc is below a full turn.
bool tomoShortScanWeightingApplies(const tomoRedundancyScan& scan);

// Offset-detector weights apply: asked for, and the detector is not centred.
bool tomoOffsetDetectorWeightingApplies(const tomoRedundancyScan& scan);

// Either weighting applies: the projections are to be multiplied by
// tomoRedundancyFactors before filtering.
bool tomoRedundancyWeightingApplies(const tomoRedundancyScan& scan);

// Empty when the weights asked for can be applied, otherwise the reason:
// a short scan below 180 degrees plus the fan angle (both figures given),
// unless reconstructAnyway is set; an offset detector that does not reach
// past the rotation axis.  Scans where neither weighting applies pass.
std::string tomoCheckRedundancyScan(const tomoRedundancyScan& scan, bool reconstructAnyway);

// w for the ray at arc position beta (radians from the start of the covered
// arc, 0 to |range|, counted in the direction of rotation) and fan angle
// gamma (radians).  1 where no weighting applies.
double tomoRedundancyWeight(const tomoRedundancyScan& scan, double beta, double gamma);

// Where the conjugate of the ray (beta, gamma) lies on the arc: radians from
// the start of the covered arc, within one turn (beyond |range| on a short
// scan when the conjugate was not measured).
double tomoConjugateArcPosition(const tomoRedundancyScan& scan, double beta, double gamma);

// w of the ray (beta, gamma) when its own projection's detector edges are
// those of `scan` and the projection that holds its conjugate has the edges
// of `conjugateScan` (a scan whose detector offsets vary from projection to
// projection); the arc and the requests are `scan`'s.  The same as the
// function above when both scans are the same.
double tomoRedundancyWeight(const tomoRedundancyScan& scan, const tomoRedundancyScan& conjugateScan,
                            double beta, double gamma);

// The factor by which the filters multiply sample i of projection p before
// filtering, written to factors[p * count + i] for the rays of fan angles
// fanAngles[0 .. count - 1]: the weight w times the ratio of the ray's share
// of the arc to the pi / P share the filters' scale gives it.  On a full turn
// that ratio is 2 (the scale halves every ray); on a short scan it is
// |range in radians| / pi.  All factors are 1 where no weighting applies.
void tomoRedundancyFactors(const tomoRedundancyScan& scan, const double* fanAngles, int count,
                           float* factors);

#endif
