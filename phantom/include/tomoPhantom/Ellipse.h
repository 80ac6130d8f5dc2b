#pragma once

#include "tomoPhantom/Vec2.h"

namespace tomoPhantom {

// An ellipse of constant density in the slice plane.  Its first semi-axis lies
// along x and its second along y before the ellipse is turned counter-clockwise
// by `angleDeg` degrees about its centre.
class Ellipse {
 public:
  Ellipse(Vec2 centre, double semiAxisA, double semiAxisB, double angleDeg, double density);

  Vec2 Centre() const { return centre_; }
  double SemiAxisA() const { return a_; }
  double SemiAxisB() const { return b_; }
  double AngleDeg() const { return angleDeg_; }
  double Density() const { return density_; }

  // True for points inside or on the boundary.
  bool Contains(Vec2 p) const;

  // Length of the part of the segment p0 -> p1 that lies inside the ellipse.
  double SegmentChord(Vec2 p0, Vec2 p1) const;
  // Length of the chord the infinite line through `point` along `direction` cuts.
  double LineChord(Vec2 point, Vec2 direction) const;
  // Length inside the shape of the half-line from `origin` along `direction`:
  // a ray from a source, however far behind the detector the shape reaches.
  double RayChord(Vec2 origin, Vec2 direction) const;

  // The same ellipse with centre and semi-axes multiplied by `factor` (> 0).
  Ellipse Scaled(double factor) const;

 private:
  // Parameters t of the entry and exit of p + t*d; false if the line misses
  // the ellipse or only touches it.
  bool Intersect(Vec2 p, Vec2 d, double& tIn, double& tOut) const;

  Vec2 centre_;
  double a_, b_, angleDeg_, density_;
  double cos_, sin_;
};

}  // namespace tomoPhantom
