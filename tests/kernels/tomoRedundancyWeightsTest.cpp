#include "tomoRedundancyWeights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {
const double Pi = 3.14159265358979323846;
const double Degree = Pi / 180.0;

struct ScanCase {
  const char* name;
  double startAngle;  // degrees
  double range;       // EndAngle - StartAngle, degrees
  int projections;
  double lowEdge;  // fan angles of the detector edges, degrees
  double highEdge;
  bool shortScan;
  bool offset;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

tomoRedundancyScan ScanOf(const ScanCase& c) {
  tomoRedundancyScan scan;
  scan.AngularRange = c.range;
  scan.Projections = c.projections;
  scan.EdgeFanAngleLow = c.lowEdge * Degree;
  scan.EdgeFanAngleHigh = c.highEdge * Degree;
  scan.ShortScan = c.shortScan;
  scan.OffsetDetector = c.offset;
  return scan;
}

double Step(const ScanCase& c) { return c.range / c.projections; }

// Arc position (radians) of the projection angle theta (degrees): the arc
// starts half a step before the first projection and runs in the direction
// of rotation.
double ArcPosition(const ScanCase& c, double theta) {
  const double direction = c.range < 0.0 ? -1.0 : 1.0;
  const double arcStart = c.startAngle - 0.5 * Step(c);
  double along = std::fmod((theta - arcStart) * direction, 360.0);
  if (along < 0.0) along += 360.0;
  return along * Degree;
}

struct Ray {
  double theta;  // degrees
  double gamma;  // radians
};

// The other ray of the same line, found from the geometry alone: the line
// from the source through the detector meets the source circle a second time
// at the conjugate source, and runs back from there.  Frame: (u, v) of the
// frame turned by theta is (u cos + v sin, -u sin + v cos), source at (-R, 0).
Ray Conjugate(const Ray& ray) {
  const double radius = 700.0;
  const double t = ray.theta * Degree;
  const double c = std::cos(t), s = std::sin(t);
  const double sx = -radius * c, sy = radius * s;
  const double du = std::cos(ray.gamma), dv = std::sin(ray.gamma);
  const double dx = du * c + dv * s, dy = -du * s + dv * c;
  const double along = -2.0 * (sx * dx + sy * dy);
  const double ox = sx + along * dx, oy = sy + along * dy;
  const double other = std::atan2(oy, -ox);
  const double oc = std::cos(other), os = std::sin(other);
  // Direction back towards the first source, in the other frame.
  const double bu = -dx * oc + dy * os, bv = -dx * os - dy * oc;
  return {other / Degree, std::atan2(bv, bu)};
}

bool OnDetector(const ScanCase& c, double gamma) {
  return gamma >= c.lowEdge * Degree && gamma <= c.highEdge * Degree;
}

const ScanCase Scans[] = {
    {"centred short scan, the shortest arc", 0.0, 200.0, 400, -10.0, 10.0, true, false},
    {"centred short scan 10 degrees longer, turning back", 37.0, -210.0, 420, -10.0, 10.0, true, false},
    {"centred short scan of 250 degrees", -100.0, 250.0, 500, -10.0, 10.0, true, true},
    {"full turn, detector shifted far", 0.0, 360.0, 360, -3.0, 12.0, false, true},
    {"full turn, detector shifted far, turning back", 90.0, -360.0, 360, -12.0, 3.0, false, true},
    {"full turn, detector shifted a little", 15.0, 360.0, 360, -9.0, 10.0, true, true},
    {"short scan, detector shifted a little", 30.0, 220.0, 440, -8.5, 9.67, true, true},
    {"short scan, detector shifted a little, turning back", 250.0, -220.0, 440, -8.5, 9.67, true, true},
    {"short scan, detector shifted far", -45.0, 205.0, 410, -3.0, 12.0, true, true},
    {"short scan, detector shifted far, turning back", 200.0, -205.0, 410, -12.0, 3.0, true, true},
};

class RedundancyScan : public ::testing::TestWithParam<ScanCase> {};

// The weights of a ray and of its conjugate, found from the geometry and
// weighed where it lies on the arc, add up to one; a ray whose line is not
// measured again has weight one.
TEST_P(RedundancyScan, WeightsOfEveryLineAddUpToOne) {
  const ScanCase& c = GetParam();
  const tomoRedundancyScan scan = ScanOf(c);
  ASSERT_EQ(tomoCheckRedundancyScan(scan, false), "");
  ASSERT_TRUE(tomoRedundancyWeightingApplies(scan));
  const bool detectorLimits = tomoOffsetDetectorWeightingApplies(scan);
  int pairs = 0, singles = 0;
  for (int p = 0; p < c.projections; p += 3) {
    for (int k = 0; k <= 40; ++k) {
      const double gamma = (c.lowEdge + (c.highEdge - c.lowEdge) * (k + 0.5) / 41.0) * Degree;
      const Ray ray{c.startAngle + p * Step(c), gamma};
      const double w = tomoRedundancyWeight(scan, ArcPosition(c, ray.theta), gamma);
      ASSERT_GE(w, 0.0);
      ASSERT_LE(w, 1.0);
      const Ray other = Conjugate(ray);
      ASSERT_NEAR(other.gamma, -gamma, 1e-9);
      const double otherPosition = ArcPosition(c, other.theta);
      const bool measured = (tomoIsFullScan(scan) || otherPosition <= std::fabs(c.range) * Degree) &&
                            (!detectorLimits || OnDetector(c, other.gamma));
      if (measured) {
        const double wOther = tomoRedundancyWeight(scan, otherPosition, other.gamma);
        ASSERT_NEAR(w + wOther, 1.0, 1e-9) << "projection " << p << ", fan angle " << gamma / Degree;
        ++pairs;
      } else {
        ASSERT_NEAR(w, 1.0, 1e-12) << "projection " << p << ", fan angle " << gamma / Degree;
        ++singles;
      }
    }
  }
  EXPECT_GT(pairs, 0);
}

// Largest difference between neighbouring weights on a lattice of spacing h
// (radians) over the whole arc and detector, leaving out the fan angles that
// `skip` names.
template <class Skip>
double LargestStep(const tomoRedundancyScan& scan, const ScanCase& c, double h, Skip&& skip) {
  const double arc = std::fabs(c.range) * Degree;
  const int nb = static_cast<int>(arc / h);
  const int ng = static_cast<int>((c.highEdge - c.lowEdge) * Degree / h);
  double largest = 0.0;
  std::vector<double> previous(static_cast<std::size_t>(ng) + 1, std::nan(""));
  for (int i = 0; i <= nb; ++i) {
    double last = std::nan("");
    for (int j = 0; j <= ng; ++j) {
      const double gamma = c.lowEdge * Degree + j * h;
      if (skip(gamma)) {
        previous[j] = last = std::nan("");
        continue;
      }
      const double w = tomoRedundancyWeight(scan, i * h, gamma);
      if (!std::isnan(last)) largest = std::max(largest, std::fabs(w - last));
      if (!std::isnan(previous[j])) largest = std::max(largest, std::fabs(w - previous[j]));
      previous[j] = last = w;
    }
  }
  return largest;
}

// No jumps: halving the lattice spacing halves the largest step between
// neighbouring weights (a jump would stay the same), and the steps are small.
TEST_P(RedundancyScan, WeightsChangeSmoothly) {
  const ScanCase& c = GetParam();
  const tomoRedundancyScan scan = ScanOf(c);
  // On the shortest arc Parker's tapers shrink to nothing at the corners
  // (the first and last ray at the detector's edge): steep there by design.
  if (std::fabs(c.range) < tomoShortScanMinimumRange(scan) + 1.0) return;
  // A line seen at the short edge of a shifted detector and again at an end
  // of a short scan's arc has no continuous weighting: moving off the
  // detector must take the first ray's weight to 0, moving off the arc the
  // second's.  The jump stays at those corners, on lines that pass outside
  // the radius the short side sees, which a short scan cannot reconstruct
  // anyway; a degree away from the short edge the weights are smooth.
  const bool shortEdgeCorners =
      tomoShortScanWeightingApplies(scan) && tomoOffsetDetectorWeightingApplies(scan);
  const double shortEdge = std::min(-c.lowEdge, c.highEdge) * Degree;
  auto skip = [&](double gamma) {
    return shortEdgeCorners && std::fabs(std::fabs(gamma) - shortEdge) < 1.0 * Degree;
  };
  const double coarse = LargestStep(scan, c, 1e-3, skip);
  const double fine = LargestStep(scan, c, 5e-4, skip);
  EXPECT_LT(coarse, 0.1) << c.name;
  EXPECT_LT(fine, 0.6 * coarse) << c.name;
}

// The factors carry the normalisation: summed over the projections, times the
// filters' pi / P, a ray and its mirror ray (fan angle -gamma) give 2 pi,
// the measure of the lines a full turn sees twice at half weight; where the
// mirror ray falls off a shifted detector the ray alone gives 2 pi.
TEST_P(RedundancyScan, FactorsNormaliseLikeAFullTurn) {
  const ScanCase& c = GetParam();
  const tomoRedundancyScan scan = ScanOf(c);
  std::vector<double> gammas;
  for (int k = 0; k < 25; ++k)
    gammas.push_back((c.lowEdge + (c.highEdge - c.lowEdge) * (k + 0.5) / 25.0) * Degree);
  const int count = static_cast<int>(gammas.size());
  std::vector<double> mirrored(gammas.size());
  std::transform(gammas.begin(), gammas.end(), mirrored.begin(), [](double g) { return -g; });
  std::vector<float> factors(static_cast<std::size_t>(c.projections) * count);
  std::vector<float> mirroredFactors(factors.size());
  tomoRedundancyFactors(scan, gammas.data(), count, factors.data());
  tomoRedundancyFactors(scan, mirrored.data(), count, mirroredFactors.data());
  const bool detectorLimits = tomoOffsetDetectorWeightingApplies(scan);
  for (int k = 0; k < count; ++k) {
    const bool mirrorSeen = !detectorLimits || OnDetector(c, -gammas[k]);
    // A short scan sees the lines of the rays that have no mirror ray only
    // over part of a turn: they cannot add up to a full turn's measure.
    if (!mirrorSeen && !tomoIsFullScan(scan)) continue;
    double sum = 0.0;
    for (int p = 0; p < c.projections; ++p) {
      sum += factors[static_cast<std::size_t>(p) * count + k];
      if (mirrorSeen) sum += mirroredFactors[static_cast<std::size_t>(p) * count + k];
    }
    EXPECT_NEAR(sum * Pi / c.projections, 2.0 * Pi, 2e-3) << "fan angle " << gammas[k] / Degree;
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, RedundancyScan, ::testing::ValuesIn(Scans));

// Parker's weights in their own convention: the conjugate of (beta, g) is
// (beta + pi + 2 g, -g), and the arc is pi + 2 delta long.
double Parker(double beta, double g, double delta) {
  if (beta < 2.0 * delta - 2.0 * g) {
    const double s = std::sin(Pi / 4.0 * beta / (delta - g));
    return s * s;
  }
  if (beta <= Pi - 2.0 * g) return 1.0;
  const double s = std::sin(Pi / 4.0 * (Pi + 2.0 * delta - beta) / (delta + g));
  return s * s;
}

// On a centred detector the weights are Parker's, with the half fan angle
// (range - 180 degrees) / 2: the detector's own on the shortest arc.  Parker
// counts fan angles against the direction of rotation in this frame.
TEST(RedundancyWeights, CentredShortScanGivesParkerWeights) {
  for (double range : {200.0, 210.0, -200.0, -230.0}) {
    tomoRedundancyScan scan;
    scan.AngularRange = range;
    scan.Projections = 300;
    scan.EdgeFanAngleLow = -10.0 * Degree;
    scan.EdgeFanAngleHigh = 10.0 * Degree;
    scan.ShortScan = true;
    scan.OffsetDetector = true;  // centred: nothing to do for it
    EXPECT_FALSE(tomoOffsetDetectorWeightingApplies(scan));
    const double delta = 0.5 * (std::fabs(range) * Degree - Pi);
    const double direction = range < 0.0 ? -1.0 : 1.0;
    for (double beta = 0.0; beta <= std::fabs(range) * Degree; beta += 0.01)
      for (double gamma = -9.99 * Degree; gamma <= 10.0 * Degree; gamma += 0.37 * Degree)
        ASSERT_NEAR(tomoRedundancyWeight(scan, beta, gamma), Parker(beta, -direction * gamma, delta), 1e-12)
            << "range " << range << ", beta " << beta << ", gamma " << gamma / Degree;
  }
}

// A detector whose shift varies from projection to projection: each ray
// weighed with its own projection's edges and the edges of the projection
// that holds its conjugate (found from the geometry, and where the weights
// place it on the arc).  The two weights of every line measured twice add up
// to one, a ray whose conjugate falls off its detector has weight one, and
// with the same edges on both sides the weights are the scan's.
TEST(RedundancyWeights, WeightsAddUpToOneWhenTheEdgesVaryByProjection) {
  for (double range : {360.0, -360.0}) {
    const ScanCase c{"full turn, varying shift", 20.0, range, 360, -3.0, 12.0, false, true};
    const tomoRedundancyScan scan = ScanOf(c);
    // Edges of the projection at theta degrees: shifted by up to 1.5 degrees.
    auto edgesAt = [&scan](double theta) {
      tomoRedundancyScan own = scan;
      const double shift = 1.5 * Degree * std::sin(theta * Degree);
      own.EdgeFanAngleLow += shift;
      own.EdgeFanAngleHigh += shift;
      return own;
    };
    int pairs = 0, singles = 0;
    for (int p = 0; p < c.projections; p += 3) {
      const double theta = c.startAngle + p * Step(c);
      const tomoRedundancyScan own = edgesAt(theta);
      for (int k = 0; k <= 40; ++k) {
        const double gamma =
            own.EdgeFanAngleLow + (own.EdgeFanAngleHigh - own.EdgeFanAngleLow) * (k + 0.5) / 41.0;
        const double beta = ArcPosition(c, theta);
        const Ray other = Conjugate({theta, gamma});
        const double otherBeta = ArcPosition(c, other.theta);
        const double placed = tomoConjugateArcPosition(scan, beta, gamma);
        ASSERT_NEAR(std::remainder(placed - otherBeta, 2.0 * Pi), 0.0, 1e-9) << "gamma " << gamma / Degree;
        const tomoRedundancyScan conjugate = edgesAt(other.theta);
        const double w = tomoRedundancyWeight(own, conjugate, beta, gamma);
        ASSERT_GE(w, 0.0);
        ASSERT_LE(w, 1.0);
        ASSERT_DOUBLE_EQ(tomoRedundancyWeight(scan, scan, beta, gamma),
                         tomoRedundancyWeight(scan, beta, gamma));
        if (other.gamma >= conjugate.EdgeFanAngleLow && other.gamma <= conjugate.EdgeFanAngleHigh) {
          const double wOther = tomoRedundancyWeight(conjugate, own, otherBeta, other.gamma);
          ASSERT_NEAR(w + wOther, 1.0, 1e-9)
              << "range " << range << ", projection " << p << ", fan angle " << gamma / Degree;
          ++pairs;
        } else {
          ASSERT_NEAR(w, 1.0, 1e-12) << "range " << range << ", projection " << p;
          ++singles;
        }
      }
    }
    EXPECT_GT(pairs, 0);
    EXPECT_GT(singles, 0);
  }
}

// A full turn with the detector shifted so far that the band both sides see
// is narrower than the rest: Wang's sin^2 weight over that band, 1 beyond,
// in either direction of rotation.
TEST(RedundancyWeights, FullTurnOnAFarShiftedDetectorGivesWangWeights) {
  for (double range : {360.0, -360.0}) {
    tomoRedundancyScan scan;
    scan.AngularRange = range;
    scan.Projections = 360;
    scan.EdgeFanAngleLow = -3.0 * Degree;
    scan.EdgeFanAngleHigh = 12.0 * Degree;
    scan.OffsetDetector = true;
    const double band = 3.0 * Degree;
    for (double gamma = -2.99 * Degree; gamma <= 12.0 * Degree; gamma += 0.05 * Degree) {
      double expected = 1.0;
      if (gamma < band) {
        const double s = std::sin(Pi / 4.0 * (gamma + band) / band);
        expected = s * s;
      }
      for (double beta : {0.0, 1.0, 4.0, 6.2})
        ASSERT_NEAR(tomoRedundancyWeight(scan, beta, gamma), expected, 1e-12)
            << "range " << range << ", gamma " << gamma / Degree;
    }
  }
}

// The limits: a full turn on a centred detector needs no weights, whatever
// is asked for (every factor is exactly 1, the filters' own scale), and the
// weights of a full turn on a shifted detector approach the even 1/2 as the
// shift vanishes.
TEST(RedundancyWeights, FullTurnOnACentredDetectorNeedsNoWeights) {
  tomoRedundancyScan scan;
  scan.AngularRange = 360.0;
  scan.Projections = 90;
  scan.EdgeFanAngleLow = -10.0 * Degree;
  scan.EdgeFanAngleHigh = 10.0 * Degree;
  scan.ShortScan = true;
  scan.OffsetDetector = true;
  EXPECT_FALSE(tomoShortScanWeightingApplies(scan));
  EXPECT_FALSE(tomoOffsetDetectorWeightingApplies(scan));
  const std::vector<double> gammas = {-0.17, -0.05, 0.0, 0.1, 0.17};
  std::vector<float> factors(90 * gammas.size(), 0.0f);
  tomoRedundancyFactors(scan, gammas.data(), static_cast<int>(gammas.size()), factors.data());
  for (float f : factors) ASSERT_EQ(f, 1.0f);

  scan.EdgeFanAngleHigh = 10.001 * Degree;
  ASSERT_TRUE(tomoOffsetDetectorWeightingApplies(scan));
  tomoRedundancyFactors(scan, gammas.data(), static_cast<int>(gammas.size()), factors.data());
  for (std::size_t k = 1; k + 1 < gammas.size(); ++k)
    EXPECT_NEAR(factors[k], 1.0f, 1e-3) << "fan angle " << gammas[k];
}

// At least 180 degrees plus the fan angle, else refused with both figures,
// unless asked to reconstruct anyway.
TEST(RedundancyWeights, ShortArcsAreRefused) {
  tomoRedundancyScan scan;
  scan.AngularRange = -195.0;
  scan.Projections = 195;
  scan.EdgeFanAngleLow = -8.0 * Degree;
  scan.EdgeFanAngleHigh = 9.5 * Degree;
  scan.ShortScan = true;
  const std::string problem = tomoCheckRedundancyScan(scan, false);
  EXPECT_NE(problem.find("195.00 degrees"), std::string::npos) << problem;
  EXPECT_NE(problem.find("197.50 degrees"), std::string::npos) << problem;
  EXPECT_EQ(tomoCheckRedundancyScan(scan, true), "");
  scan.AngularRange = 197.5;
  EXPECT_EQ(tomoCheckRedundancyScan(scan, false), "");
  // Not asked for: nothing to refuse.
  scan.AngularRange = 100.0;
  scan.ShortScan = false;
  EXPECT_EQ(tomoCheckRedundancyScan(scan, false), "");
}

TEST(RedundancyWeights, DetectorThatMissesTheAxisIsRefused) {
  tomoRedundancyScan scan;
  scan.AngularRange = 360.0;
  scan.Projections = 360;
  scan.EdgeFanAngleLow = 0.5 * Degree;
  scan.EdgeFanAngleHigh = 15.0 * Degree;
  scan.OffsetDetector = true;
  const std::string problem = tomoCheckRedundancyScan(scan, true);
  EXPECT_NE(problem.find("does not reach the rotation axis"), std::string::npos) << problem;
  scan.EdgeFanAngleLow = -15.0 * Degree;
  scan.EdgeFanAngleHigh = 0.0;
  EXPECT_NE(tomoCheckRedundancyScan(scan, false), "");
  scan.OffsetDetector = false;
  EXPECT_EQ(tomoCheckRedundancyScan(scan, false), "");
}
}  // namespace
