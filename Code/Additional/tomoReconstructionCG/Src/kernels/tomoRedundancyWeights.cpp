#include "tomoRedundancyWeights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace {
const double Pi = 3.14159265358979323846;
const double DegreesPerRadian = 180.0 / Pi;

// sin^2(pi t / 2) rising from 0 at x = 0 to 1 at x = width, held at 0 below
// and at 1 above; a step at 0 when the width is not positive.
double Taper(double x, double width) {
  if (!(width > 0.0)) return x > 0.0 ? 1.0 : 0.0;
  const double t = std::min(std::max(x / width, 0.0), 1.0);
  const double s = std::sin(0.5 * Pi * t);
  return s * s;
}

// The scan in the frame where the weights are written: arc positions counted
// in the direction of rotation, and fan angles g = -direction * gamma, so
// that the conjugate of (beta, g) is (beta + pi + 2 g, -g) for either
// direction.
struct ArcFrame {
  double Range = 0.0;  // |range|, radians
  bool FullTurn = true;
  bool Offset = false;
  double Direction = 1.0;
  double EdgeLow = 0.0;  // detector edges in g
  double EdgeHigh = 0.0;
  double EdgeBand = 0.0;  // width of the band both sides see
};

ArcFrame MakeFrame(const tomoRedundancyScan& scan) {
  ArcFrame frame;
  frame.Range = std::fabs(scan.AngularRange) / DegreesPerRadian;
  frame.FullTurn = !tomoShortScanWeightingApplies(scan);
  frame.Offset = tomoOffsetDetectorWeightingApplies(scan);
  frame.Direction = scan.AngularRange < 0.0 ? -1.0 : 1.0;
  const double a = -frame.Direction * scan.EdgeFanAngleLow;
  const double b = -frame.Direction * scan.EdgeFanAngleHigh;
  frame.EdgeLow = std::min(a, b);
  frame.EdgeHigh = std::max(a, b);
  frame.EdgeBand = 2.0 * std::min(-frame.EdgeLow, frame.EdgeHigh);
  return frame;
}

// The taper f of the ray (beta, g).
double Taper(const ArcFrame& frame, double beta, double g) {
  double f = 1.0;
  if (!frame.FullTurn) {
    // The conjugate of the ray at the start of the arc lies pi + 2 g further
    // on: over the first range - pi - 2 g of the arc the line is seen again
    // before the end.  Likewise at the end, over range - pi + 2 g.
    f *= Taper(beta, frame.Range - Pi - 2.0 * g);
    f *= Taper(frame.Range - beta, frame.Range - Pi + 2.0 * g);
  }
  if (frame.Offset) f *= Taper(g - frame.EdgeLow, frame.EdgeBand) * Taper(frame.EdgeHigh - g, frame.EdgeBand);
  return f;
}

// The arc position of the conjugate of the ray (beta, g), within a turn.
double ConjugateBeta(double beta, double g) {
  double conjugateBeta = std::fmod(beta + Pi + 2.0 * g, 2.0 * Pi);
  if (conjugateBeta < 0.0) conjugateBeta += 2.0 * Pi;
  return conjugateBeta;
}

// `frame` holds the ray's own detector edges, `conjugateFrame` those of the
// projection that holds its conjugate.
double Weight(const ArcFrame& frame, const ArcFrame& conjugateFrame, double beta, double g) {
  const double own = Taper(frame, beta, g);
  bool conjugateMeasured = true;
  const double conjugateBeta = ConjugateBeta(beta, g);
  if (!frame.FullTurn && conjugateBeta > frame.Range) conjugateMeasured = false;
  if (conjugateFrame.Offset && (-g < conjugateFrame.EdgeLow || -g > conjugateFrame.EdgeHigh))
    conjugateMeasured = false;
  if (!conjugateMeasured) return 1.0;
  const double conjugate = Taper(conjugateFrame, conjugateBeta, -g);
  const double total = own + conjugate;
  // Only a ray on an edge of the data has no taper left; it shares its line
  // evenly.
  if (!(total > 0.0)) return 0.5;
  return own / total;
}

double Weight(const ArcFrame& frame, double beta, double g) { return Weight(frame, frame, beta, g); }
}  // namespace

double tomoFanAngleDegrees(const tomoRedundancyScan& scan) {
  return (scan.EdgeFanAngleHigh - scan.EdgeFanAngleLow) * DegreesPerRadian;
}

double tomoShortScanMinimumRange(const tomoRedundancyScan& scan) { return 180.0 + tomoFanAngleDegrees(scan); }

bool tomoIsFullScan(const tomoRedundancyScan& scan) {
  // Angles given to a few digits still count as a full turn.
  return std::fabs(scan.AngularRange) >= 360.0 * (1.0 - 1e-9);
}

bool tomoIsCentredDetector(const tomoRedundancyScan& scan) {
  const double fan = scan.EdgeFanAngleHigh - scan.EdgeFanAngleLow;
  return std::fabs(scan.EdgeFanAngleHigh + scan.EdgeFanAngleLow) <= 1e-9 * std::fabs(fan);
}

bool tomoShortScanWeightingApplies(const tomoRedundancyScan& scan) {
  return scan.ShortScan && !tomoIsFullScan(scan);
}

bool tomoOffsetDetectorWeightingApplies(const tomoRedundancyScan& scan) {
  return scan.OffsetDetector && !tomoIsCentredDetector(scan);
}

bool tomoRedundancyWeightingApplies(const tomoRedundancyScan& scan) {
  return tomoShortScanWeightingApplies(scan) || tomoOffsetDetectorWeightingApplies(scan);
}

std::string tomoCheckRedundancyScan(const tomoRedundancyScan& scan, bool reconstructAnyway) {
  if (!tomoRedundancyWeightingApplies(scan)) return std::string();
  if (scan.Projections <= 0) return "the number of projections must be positive";
  if (!std::isfinite(scan.AngularRange) || scan.AngularRange == 0.0)
    return "the angular range must be finite and not zero";
  if (!std::isfinite(scan.EdgeFanAngleLow) || !std::isfinite(scan.EdgeFanAngleHigh) ||
      !(scan.EdgeFanAngleLow < scan.EdgeFanAngleHigh))
    return "the detector's fan angles must be finite, the low edge below the high one";
  if (tomoOffsetDetectorWeightingApplies(scan) &&
      !(scan.EdgeFanAngleLow < 0.0 && scan.EdgeFanAngleHigh > 0.0)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the detector does not reach the rotation axis: its edges lie at fan angles "
                  "%.2f and %.2f degrees, both on one side",
                  scan.EdgeFanAngleLow * DegreesPerRadian, scan.EdgeFanAngleHigh * DegreesPerRadian);
    return text;
  }
  if (tomoShortScanWeightingApplies(scan) && !reconstructAnyway &&
      std::fabs(scan.AngularRange) < tomoShortScanMinimumRange(scan)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "the angular range of %.2f degrees is shorter than the %.2f degrees a short scan "
                  "needs (180 degrees plus the fan angle of %.2f degrees)",
                  std::fabs(scan.AngularRange), tomoShortScanMinimumRange(scan), tomoFanAngleDegrees(scan));
    return text;
  }
  return std::string();
}

double tomoRedundancyWeight(const tomoRedundancyScan& scan, double beta, double gamma) {
  if (!tomoRedundancyWeightingApplies(scan)) return 1.0;
  const ArcFrame frame = MakeFrame(scan);
  return Weight(frame, beta, -frame.Direction * gamma);
}

double tomoConjugateArcPosition(const tomoRedundancyScan& scan, double beta, double gamma) {
  const double direction = scan.AngularRange < 0.0 ? -1.0 : 1.0;
  return ConjugateBeta(beta, -direction * gamma);
}

double tomoRedundancyWeight(const tomoRedundancyScan& scan, const tomoRedundancyScan& conjugateScan,
                            double beta, double gamma) {
  if (!tomoRedundancyWeightingApplies(scan)) return 1.0;
  const ArcFrame frame = MakeFrame(scan);
  return Weight(frame, MakeFrame(conjugateScan), beta, -frame.Direction * gamma);
}

void tomoRedundancyFactors(const tomoRedundancyScan& scan, const double* fanAngles, int count,
                           float* factors) {
  if (count <= 0 || scan.Projections <= 0) return;
  const std::size_t total = static_cast<std::size_t>(scan.Projections) * count;
  if (!tomoRedundancyWeightingApplies(scan)) {
    std::fill(factors, factors + total, 1.0f);
    return;
  }
  const ArcFrame frame = MakeFrame(scan);
  // The filters' scale gives every ray pi / P, half the step of a full turn.
  // A ray's own share of the arc is its weight times the step: on a full turn
  // 2 pi / P, on a short scan range / P.
  const double share = frame.FullTurn ? 2.0 : frame.Range / Pi;
  const double step = frame.Range / scan.Projections;
  for (int p = 0; p < scan.Projections; ++p) {
    const double beta = (p + 0.5) * step;
    float* row = factors + static_cast<std::size_t>(p) * count;
    for (int i = 0; i < count; ++i)
      row[i] = static_cast<float>(share * Weight(frame, beta, -frame.Direction * fanAngles[i]));
  }
}
