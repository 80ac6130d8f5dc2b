#ifndef tomoOrbitWeights_h
#define tomoOrbitWeights_h

#include <string>
#include <utility>
#include <vector>

#include "tomoConeBeamOrbit.h"
#include "tomoRedundancyWeights.h"

// The angular spacing of a scan whose projections lie at angles of their own,
// and the angular weight each projection gets in the backprojection.

// A gap in the angles: the step from the projection at `After` degrees to
// the next is `Degrees`, more than 1.5 times the median step.
struct tomoAngularGap {
  double After = 0.0;
  double Degrees = 0.0;
};

struct tomoAngularSpacing {
  double SmallestStep = 0.0;  // degrees, between neighbours in angle order
  double LargestStep = 0.0;
  double MedianStep = 0.0;
  // The angles go round: the step from the last back to the first (through
  // 360 degrees) is at most three median steps.
  bool FullTurn = false;
  std::vector<tomoAngularGap> Gaps;
};

// `angles` in degrees, unwrapped (as tomoConeBeamOrbit::SourceAngles gives
// them), in any order and either direction.
tomoAngularSpacing tomoAngularSpacingOf(const std::vector<double>& angles);

// The arc each projection stands for, in radians: half the distance between
// its two neighbours in angle order.  On a full turn the neighbours wrap
// around 360 degrees (RTK's FDK weights); on an open arc the end projections
// have one neighbour and stand for the full step to it, so that evenly
// spaced angles all get their step.  Projections at the same angle share
// their arc.
std::vector<double> tomoAngularWeights(const std::vector<double>& angles);

// The weights of every projection of an irregular orbit, relative to the
// circular scale the filters give every projection ((pi / P) R^2 / du of a
// circle, with R, D and du = D du0 / R its pitch at the axis, du0 the
// detector pitch): FDK gives projection p half its angular weight times
// R D / du0 of its own frame, and the cosine of each ray against the
// projection's central ray (tomoProjectionFrame::CentralDirection).  With
// redundancy weights, which add up to one over the rays of a line, a ray
// gets its whole angular weight; without them the angular weights are scaled
// to the circle's, as the circular path scales an arc whatever its range.
class tomoOrbitWeighting {
 public:
  // `circle` is the scan the filter is set up with (the orbit's pixel counts
  // and projections); `redundancy` what its redundancy weights would see,
  // whose angular range is replaced by the orbit's covered arc.  With
  // `ownDetectorEdges`, where offset-detector weights apply, every
  // projection's taper lies between the fan angles of its own detector's
  // edges, and a ray's conjugate is weighed with the edges of the projection
  // nearest to it on the arc (measured better for fan beam; for cone beam the
  // edges of `redundancy`, the mean central ray's, measured better).  Empty,
  // or the reason the orbit does not fit the scan (or a detector that does not
  // reach the axis).
  std::string Setup(const tomoConeBeamOrbit& orbit, double circleSourceToCenter,
                    double circleSourceToDetector, double circleColumnPitch, int circleColumns,
                    int circleRows, int circleProjections, const tomoRedundancyScan& redundancy,
                    bool ownDetectorEdges = false);

  bool Empty() const { return Frames.empty(); }
  // The weights of detector rows firstRow to firstRow + rows - 1, columns
  // firstColumn to firstColumn + columns - 1 of `projection`, row after row.
  void Weigh(int projection, int firstRow, int rows, int firstColumn, int columns, float* out) const;

 private:
  std::vector<tomoProjectionFrame> Frames;
  std::vector<double> Scale;
  // Radians from the start of the covered arc.
  std::vector<double> ArcPosition;
  tomoRedundancyScan Redundancy;
  bool Redundant = false;
  // Per projection, with offset-detector weights: the scan with the
  // projection's own edges; and the projections in the order of their arc
  // positions, to find the one that holds a conjugate.
  std::vector<tomoRedundancyScan> OwnRedundancy;
  std::vector<std::pair<double, int>> ByArc;
  // The projection whose arc position lies nearest to `beta` (radians,
  // within one turn).
  int _nearestOnArc(double beta) const;
};

#endif
