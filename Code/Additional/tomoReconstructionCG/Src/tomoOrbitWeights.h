#ifndef tomoOrbitWeights_h
#define tomoOrbitWeights_h

#include <vector>

// The angular spacing of a scan whose projections lie at angles of their own,
// and the angular weight each projection gets in the backprojection.

// A gap in the angles: the step from the projection at `After` degrees to
// the next is `Degrees`, more than 1.5 times the median step.
struct tomoAngularGap
{
  double After = 0.0;
  double Degrees = 0.0;
};

struct tomoAngularSpacing
{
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

#endif
