#include "PhantomScan.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "Error.h"
#include "PlaneSection.h"
#include "Reconstructor.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace tomorecon {
namespace {

// Line integrals are linear in density, so scaling each density by `factor` scales every
// projection value alike and leaves the shapes unchanged.
tomoPhantom::Phantom2D Attenuate(const tomoPhantom::Phantom2D& p, double factor) {
  tomoPhantom::Phantom2D out;
  for (const auto& e : p.Shapes())
    out.Add(tomoPhantom::Ellipse(e.Centre(), e.SemiAxisA(), e.SemiAxisB(), e.AngleDeg(), e.Density() * factor));
  return out;
}

tomoPhantom::Phantom3D Attenuate(const tomoPhantom::Phantom3D& p, double factor) {
  tomoPhantom::Phantom3D out;
  for (const auto& e : p.Shapes()) out.Add(tomoPhantom::Ellipsoid(e.Centre(), e.SemiAxes(), e.AngleDeg(), e.Density() * factor));
  return out;
}

double PointRadius(const PhantomSpec& spec, const ReconstructionSetup& s) {
  if (spec.pointRadius > 0.0) return spec.pointRadius;
  return 2.0 * std::max((s.fov[1] - s.fov[0]) / s.width, (s.fov[3] - s.fov[2]) / s.height);
}

double SliceZ(const ReconstructionSetup& s, int slice) {
  return s.fov[4] + (slice + 0.5) * (s.fov[5] - s.fov[4]) / s.OutputSlices();
}

tomoPhantom::Grid2D Plane(const ReconstructionSetup& s) {
  tomoPhantom::Grid2D grid;
  grid.x0 = s.fov[0];
  grid.x1 = s.fov[1];
  grid.y0 = s.fov[2];
  grid.y1 = s.fov[3];
  grid.width = s.width;
  grid.height = s.height;
  // Row 0 lies at y min, the order in which slices are stored here; the other order would mirror
  // the reference against the reconstruction.
  grid.rowOrder = tomoPhantom::RowOrder::YMinFirst;
  return grid;
}

// The orbit and the detector width, which both projectors' geometries name alike.
template <typename Geometry>
Geometry Orbit(const ReconstructionSetup& s) {
  const ScanGeometry& g = s.geometry;
  Geometry out;
  out.projections = s.projections;
  out.startAngleDeg = g.startAngle;
  out.endAngleDeg = g.endAngle;
  out.sourceToCenter = g.sourceToCenter;
  out.sourceToDetector = g.sourceToDetector;
  out.detectorWidth = g.detectorWidth;
  return out;
}

// Fills the fan-beam slices of `out`, each `perSlice` floats, one after the other.
template <typename SliceSamples>
void FillSlices(SampleStack& out, int slices, std::size_t perSlice, SliceSamples sliceSamples) {
  for (int k = 0; k < slices; ++k) {
    const std::vector<float> slice = sliceSamples(k);
    // A raw byte copy: `sliceSamples` must return at least `perSlice` floats, and `out` must be a
    // Float32 stack with room for all `slices`.
    std::memcpy(out.Bytes() + k * perSlice * sizeof(float), slice.data(), perSlice * sizeof(float));
  }
}

}  // namespace

PhantomShape PhantomSpec::ParseShape(const std::string& name) {
  if (name == "shepp-logan") return PhantomShape::SheppLogan;
  if (name == "shepp-logan-3d") return PhantomShape::SheppLogan3D;
  if (name == "disk" || name == "ball") return PhantomShape::Disk;
  if (name == "point") return PhantomShape::Point;
  throw Error("unknown phantom '" + name + "' (shepp-logan, shepp-logan-3d, disk, ball, point)");
}

tomoPhantom::Phantom3D PhantomScan::Volume(const PhantomSpec& spec, const ReconstructionSetup& s) {
  tomoPhantom::Phantom3D p;
  switch (spec.shape) {
    case PhantomShape::SheppLogan:
    case PhantomShape::SheppLogan3D: p = tomoPhantom::SheppLogan3D(spec.radius); break;
    case PhantomShape::Disk: p = tomoPhantom::UniformBall(spec.radius, spec.value); break;
    case PhantomShape::Point:
      p = tomoPhantom::PointBall({spec.point[0], spec.point[1], spec.point[2]}, PointRadius(spec, s), spec.value);
      break;
  }
  return Attenuate(p, spec.attenuation);
}

tomoPhantom::Phantom2D PhantomScan::Slice(const PhantomSpec& spec, const ReconstructionSetup& s, int slice) {
  tomoPhantom::Phantom2D p;
  switch (spec.shape) {
    case PhantomShape::SheppLogan: p = tomoPhantom::SheppLogan2D(spec.radius); break;
    case PhantomShape::SheppLogan3D:
    case PhantomShape::Point: return PlaneSection::At(Volume(spec, s), SliceZ(s, slice));
    case PhantomShape::Disk: p = tomoPhantom::UniformDisk(spec.radius, spec.value); break;
  }
  return Attenuate(p, spec.attenuation);
}

SampleStack PhantomScan::Project(const PhantomSpec& spec, const ReconstructionSetup& s) {
  const ScanGeometry& g = s.geometry;
  try {
    if (s.beam() == Beam::Fan) {
      auto fg = Orbit<tomoPhantom::FanBeamGeometry>(s);
      fg.channels = s.detectorColumns;
      fg.channelOffset = g.channelOffset;
      const tomoPhantom::FanBeamProjector projector(fg);
      SampleStack out(ElementType::Float32, s.detectorColumns, s.projections, s.dataSlices);
      out.dims = s.dataSlices == 1 ? 2 : 3;
      FillSlices(out, s.dataSlices, static_cast<std::size_t>(s.detectorColumns) * s.projections,
                 [&](int k) { return projector.Sinogram(Slice(spec, s, k)); });
      return out;
    }
    auto cg = Orbit<tomoPhantom::ConeBeamGeometry>(s);
    cg.columns = s.detectorColumns;
    cg.rows = s.detectorRows;
    cg.detectorHeight = g.detectorHeight;
    cg.columnOffset = g.columnOffset;
    cg.rowOffset = g.rowOffset;
    const tomoPhantom::ConeBeamProjector projector(cg);
    SampleStack out(ElementType::Float32, s.detectorColumns, s.detectorRows, s.projections);
    const std::vector<float> scan = projector.Scan(Volume(spec, s));
    std::memcpy(out.Bytes(), scan.data(), out.ByteSize());
    return out;
  } catch (const std::invalid_argument& e) {
    throw Error(std::string("phantom: ") + e.what());
  }
}

SampleStack PhantomScan::Truth(const PhantomSpec& spec, const ReconstructionSetup& s, int subsamples) {
  SampleStack out(ElementType::Float32, s.width, s.height, s.OutputSlices());
  const tomoPhantom::Grid2D plane = Plane(s);
  if (s.beam() == Beam::Fan) {
    FillSlices(out, s.dataSlices, plane.Size(),
               [&](int k) { return tomoPhantom::Rasterizer::Rasterize(Slice(spec, s, k), plane, subsamples); });
  } else {
    tomoPhantom::Grid3D grid;
    grid.plane = plane;
    grid.z0 = s.fov[4];
    grid.z1 = s.fov[5];
    grid.slices = s.slices;
    const std::vector<float> volume = tomoPhantom::Rasterizer::Rasterize(Volume(spec, s), grid, subsamples);
    std::memcpy(out.Bytes(), volume.data(), out.ByteSize());
  }
  Reconstructor::PlaceOutput(s, out);
  return out;
}

}  // namespace tomorecon
