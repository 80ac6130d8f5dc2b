#pragma once

#include "tomoPhantom/Phantom2D.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomoPhantom {

// The Shepp-Logan head with its original densities (skull 2, brain 1.02,
// features 0.01 to 0.04 off the brain), defined in [-1, 1] and scaled so that
// the unit circle becomes `radius`.
Phantom2D SheppLogan2D(double radius = 1.0);

// The usual three-dimensional extension of the same head, same densities, z
// the axial direction; its z = 0 plane differs from the slice phantom because
// several ellipsoids sit off that plane.
Phantom3D SheppLogan3D(double radius = 1.0);

// A uniform disk or ball centred on the rotation axis.
Phantom2D UniformDisk(double radius, double value);
Phantom3D UniformBall(double radius, double value);

// A small disk or ball: a "point" whose projection shows where the geometry
// puts a given place of the object.
Phantom2D PointDisk(Vec2 centre, double radius, double value);
Phantom3D PointBall(Vec3 centre, double radius, double value);

}  // namespace tomoPhantom
