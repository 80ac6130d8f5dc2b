#pragma once

#include "tomoPhantom/Phantom2D.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomorecon {

// The plane z = const through a volume phantom, as a slice phantom: each
// ellipsoid the plane cuts becomes the ellipse of the cut.  The ellipsoids
// turn about z only, so the cut keeps the turn and scales both semi-axes by
// sqrt(1 - ((z - cz) / c)^2).  Fan-beam scans of these planes are exact
// fan-beam data of the volume's slices.
class PlaneSection {
 public:
  static tomoPhantom::Phantom2D At(const tomoPhantom::Phantom3D& phantom, double z);
};

}  // namespace tomorecon
