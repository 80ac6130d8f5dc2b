#pragma once

#include <vector>

#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomoPhantom {

// Exact cone-beam projections: every value is the integral of the phantom's
// density along the ray from the source through a detector pixel's centre.  The ray
// does not stop at the detector, so a detector placed through the object (a
// virtual detector, e.g. at the rotation axis) still sees whole line integrals.
class ConeBeamProjector {
 public:
  explicit ConeBeamProjector(const ConeBeamGeometry& geometry);

  const ConeBeamGeometry& Geometry() const { return geometry_; }

  // One projection: `rows` rows of `columns` values, row r at offset r * columns.
  std::vector<float> Projection(const Phantom3D& phantom, int projection) const;
  // The whole scan, projection after projection.
  std::vector<float> Scan(const Phantom3D& phantom) const;

 private:
  void ProjectInto(const Phantom3D& phantom, int projection, int rowBegin, int rowEnd, float* out) const;

  ConeBeamGeometry geometry_;
};

}  // namespace tomoPhantom
