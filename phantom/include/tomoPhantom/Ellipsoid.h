#pragma once

#include "tomoPhantom/Vec3.h"

namespace tomoPhantom {

// An ellipsoid of constant density.  Its semi-axes lie along x, y and z before
// it is turned counter-clockwise by `angleDeg` degrees about the z axis
// through its centre.
class Ellipsoid {
 public:
  Ellipsoid(Vec3 centre, Vec3 semiAxes, double angleDeg, double density);

  Vec3 Centre() const { return centre_; }
  Vec3 SemiAxes() const { return axes_; }
  double AngleDeg() const { return angleDeg_; }
  double Density() const { return density_; }

  bool Contains(Vec3 p) const;

  // Length of the part of the segment p0 -> p1 that lies inside the ellipsoid.
  double SegmentChord(Vec3 p0, Vec3 p1) const;
  // Length of the chord the infinite line through `point` along `direction` cuts.
  double LineChord(Vec3 point, Vec3 direction) const;
  // Length inside the shape of the half-line from `origin` along `direction`:
  // a ray from a source, however far behind the detector the shape reaches.
  double RayChord(Vec3 origin, Vec3 direction) const;

  Ellipsoid Scaled(double factor) const;

 private:
  bool Intersect(Vec3 p, Vec3 d, double& tIn, double& tOut) const;

  Vec3 centre_;
  Vec3 axes_;
  double angleDeg_, density_;
  double cos_, sin_;
};

}  // namespace tomoPhantom
