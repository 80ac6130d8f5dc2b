#include "tomoPhantom/ConeBeamProjector.h"

#include <algorithm>
#include <stdexcept>

#include "ParallelFor.h"

namespace tomoPhantom {

ConeBeamProjector::ConeBeamProjector(const ConeBeamGeometry& geometry) : geometry_(geometry) {
  geometry_.Validate();
}

void ConeBeamProjector::ProjectInto(const Phantom3D& phantom, int projection, int rowBegin, int rowEnd,
                                    float* out) const {
  const Vec3 source = geometry_.Source(projection);
  const int NU = geometry_.columns;
  for (int r = rowBegin; r < rowEnd; ++r)
    for (int n = 0; n < NU; ++n)
      out[static_cast<std::size_t>(r) * NU + n] =
          static_cast<float>(phantom.RayIntegral(source, geometry_.DetectorPoint(projection, r, n)));
}

std::vector<float> ConeBeamProjector::Projection(const Phantom3D& phantom, int projection) const {
  if (projection < 0 || projection >= geometry_.projections)
    throw std::out_of_range("ConeBeamProjector: projection index out of range");
  const std::size_t NU = geometry_.columns, NV = geometry_.rows;
  std::vector<float> out(NU * NV);
  ParallelFor(NV, [&](std::size_t begin, std::size_t end) {
    ProjectInto(phantom, projection, static_cast<int>(begin), static_cast<int>(end), out.data());
  });
  return out;
}

std::vector<float> ConeBeamProjector::Scan(const Phantom3D& phantom) const {
  const std::size_t NU = geometry_.columns, NV = geometry_.rows, P = geometry_.projections;
  const std::size_t frame = NU * NV;
  std::vector<float> out(P * frame);
  // Work is split over (projection, row) pairs so that short scans of large
  // detectors still keep every core busy.
  ParallelFor(P * NV, [&](std::size_t begin, std::size_t end) {
    // A range may start inside one projection and end in another, so it is cut at frame borders.
    // With NV = 128, the range [100, 300) becomes rows 100 to 127 of projection 0, all of
    // projection 1 and rows 0 to 43 of projection 2.
    for (std::size_t i = begin; i < end;) {
      const std::size_t p = i / NV, r = i % NV;
      const std::size_t rowsHere = std::min(NV - r, end - i);
      ProjectInto(phantom, static_cast<int>(p), static_cast<int>(r), static_cast<int>(r + rowsHere),
                  out.data() + p * frame);
      i += rowsHere;
    }
  });
  return out;
}

}  // namespace tomoPhantom
