#pragma once

#include <vector>

#include "tomoPhantom/FanBeamGeometry.h"
#include "tomoPhantom/Phantom2D.h"

namespace tomoPhantom {

// Exact fan-beam projections: every value is the integral of the phantom's
// density along the ray from the source through a channel's detector point.  The ray
// does not stop at the detector, so a detector placed through the object (a
// virtual detector, e.g. at the rotation axis) still sees whole line integrals.
class FanBeamProjector {
 public:
  // Validates the geometry (std::invalid_argument).
  explicit FanBeamProjector(const FanBeamGeometry& geometry);

  const FanBeamGeometry& Geometry() const { return geometry_; }

  // One sinogram: `projections` rows of `channels` line integrals.
  std::vector<float> Sinogram(const Phantom2D& phantom) const;

  // A stack of sinograms (slice, projection, channel), one per entry of
  // `sliceScales`: slice s holds the phantom's sinogram times sliceScales[s],
  // so that a reconstruction which mixes up slices shows it.
  std::vector<float> Stack(const Phantom2D& phantom, const std::vector<double>& sliceScales) const;

 private:
  FanBeamGeometry geometry_;
};

}  // namespace tomoPhantom
