#pragma once

#include <vector>

#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomoPhantom {

// Exact cone-beam projections: every value is the integral of the phantom's
// density along the segment from the source to a detector pixel's centre.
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
