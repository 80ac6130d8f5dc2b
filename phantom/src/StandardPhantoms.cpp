/*
 * Builds ready-made test phantoms: head-like sets of overlapping shapes, and single disks or
 * balls. The Shepp-Logan tables are written for a field of radius 1 and enlarged by Scaled at the
 * end, while the single shapes take their sizes directly. A radius that is not positive and finite
 * throws from the shape classes.
 */
#include "tomoPhantom/StandardPhantoms.h"

namespace tomoPhantom {

// Densities are increments, not final values. The outer shell has 2.0, the interior 2.0 - 0.98 =
// 1.02, and the two large tilted ellipses lower that to 1.00.
Phantom2D SheppLogan2D(double radius) {
  // centre x, centre y, semi-axis along x, along y, turn (deg), density
  Phantom2D p({
      Ellipse({0.0, 0.0}, 0.69, 0.92, 0.0, 2.0),
      Ellipse({0.0, -0.0184}, 0.6624, 0.874, 0.0, -0.98),
      Ellipse({0.22, 0.0}, 0.11, 0.31, -18.0, -0.02),
      Ellipse({-0.22, 0.0}, 0.16, 0.41, 18.0, -0.02),
      Ellipse({0.0, 0.35}, 0.21, 0.25, 0.0, 0.01),
      Ellipse({0.0, 0.1}, 0.046, 0.046, 0.0, 0.01),
      Ellipse({0.0, -0.1}, 0.046, 0.046, 0.0, 0.01),
      Ellipse({-0.08, -0.605}, 0.046, 0.023, 0.0, 0.01),
      Ellipse({0.0, -0.605}, 0.023, 0.023, 0.0, 0.01),
      Ellipse({0.06, -0.605}, 0.023, 0.046, 0.0, 0.01),
  });
  return p.Scaled(radius);
}

// The tilted pair matches the 2D outlines with the axes swapped: semi-axes 0.41 and 0.16 turned by
// 108 degrees describe the same ellipse as 0.16 and 0.41 turned by 18.
Phantom3D SheppLogan3D(double radius) {
  // centre (x, y, z), semi-axes (x, y, z), turn about z (deg), density
  Phantom3D p({
      Ellipsoid({0.0, 0.0, 0.0}, {0.69, 0.92, 0.90}, 0.0, 2.0),
      Ellipsoid({0.0, -0.0184, 0.0}, {0.6624, 0.874, 0.88}, 0.0, -0.98),
      Ellipsoid({-0.22, 0.0, -0.25}, {0.41, 0.16, 0.21}, 108.0, -0.02),
      Ellipsoid({0.22, 0.0, -0.25}, {0.31, 0.11, 0.22}, 72.0, -0.02),
      Ellipsoid({0.0, 0.35, -0.25}, {0.21, 0.25, 0.50}, 0.0, 0.01),
      Ellipsoid({0.0, 0.1, -0.25}, {0.046, 0.046, 0.046}, 0.0, 0.01),
      Ellipsoid({-0.08, -0.605, -0.25}, {0.046, 0.023, 0.02}, 0.0, 0.01),
      Ellipsoid({0.06, -0.605, -0.25}, {0.046, 0.023, 0.02}, 90.0, 0.01),
      Ellipsoid({0.06, -0.105, 0.625}, {0.056, 0.04, 0.10}, 90.0, 0.02),
      Ellipsoid({0.0, 0.1, 0.625}, {0.056, 0.056, 0.10}, 0.0, -0.02),
  });
  return p.Scaled(radius);
}

// A line through the centre integrates to 2 * radius * value, a handy check for projections.
Phantom2D UniformDisk(double radius, double value) {
  return Phantom2D({Ellipse({0.0, 0.0}, radius, radius, 0.0, value)});
}

Phantom3D UniformBall(double radius, double value) {
  return Phantom3D({Ellipsoid({0.0, 0.0, 0.0}, {radius, radius, radius}, 0.0, value)});
}

// The disk has a real extent, and centre and radius are used unscaled, in the grid's coordinates.
Phantom2D PointDisk(Vec2 centre, double radius, double value) {
  return Phantom2D({Ellipse(centre, radius, radius, 0.0, value)});
}

Phantom3D PointBall(Vec3 centre, double radius, double value) {
  return Phantom3D({Ellipsoid(centre, {radius, radius, radius}, 0.0, value)});
}

}  // namespace tomoPhantom
