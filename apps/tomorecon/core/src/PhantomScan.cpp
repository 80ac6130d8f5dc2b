#include "PhantomScan.h"

#include <cstring>
#include <algorithm>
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

tomoPhantom::Phantom2D Attenuate(const tomoPhantom::Phantom2D& p, double factor) {
  tomoPhantom::Phantom2D out;
  for (const auto& e : p.Shapes())
    out.Add(
        tomoPhantom::Ellipse(e.Centre(), e.SemiAxisA(), e.SemiAxisB(), e.AngleDeg(), e.Density() * factor));
  return out;
}

tomoPhantom::Phantom3D Attenuate(const tomoPhantom::Phantom3D& p, double factor) {
  tomoPhantom::Phantom3D out;
  for (const auto& e : p.Shapes())
    out.Add(tomoPhantom::Ellipsoid(e.Centre(), e.SemiAxes(), e.AngleDeg(), e.Density() * factor));
  return out;
}

double PointRadius(const PhantomChoice& phantom, const ReconstructionSetup& s) {
  if (phantom.pointRadius > 0.0) return phantom.pointRadius;
  return 2.0 * std::max((s.fov[1] - s.fov[0]) / s.width, (s.fov[3] - s.fov[2]) / s.height);
}

tomoPhantom::Grid2D Plane(const ReconstructionSetup& s) {
  tomoPhantom::Grid2D grid;
  grid.x0 = s.fov[0];
  grid.x1 = s.fov[1];
  grid.y0 = s.fov[2];
  grid.y1 = s.fov[3];
  grid.width = s.width;
  grid.height = s.height;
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
    std::memcpy(out.Bytes() + k * perSlice * sizeof(float), slice.data(), perSlice * sizeof(float));
  }
}

}  // namespace

double PhantomScan::SliceZ(const ReconstructionSetup& s, int slice) {
  return s.fov[4] + (slice + 0.5) * (s.fov[5] - s.fov[4]) / s.OutputSlices();
}

tomoPhantom::Phantom3D PhantomScan::Volume(const PhantomChoice& phantom, const ReconstructionSetup& s) {
  tomoPhantom::Phantom3D p;
  switch (phantom.shape) {
    case PhantomShape::SheppLogan:
    case PhantomShape::SheppLogan3D:
      p = tomoPhantom::SheppLogan3D(phantom.radius);
      break;
    case PhantomShape::Disk:
      p = tomoPhantom::UniformBall(phantom.radius, phantom.value);
      break;
    case PhantomShape::Point:
      p = tomoPhantom::PointBall({phantom.point[0], phantom.point[1], phantom.point[2]},
                                 PointRadius(phantom, s), phantom.value);
      break;
  }
  return Attenuate(p, phantom.attenuation);
}

tomoPhantom::Phantom2D PhantomScan::Slice(const PhantomChoice& phantom, const ReconstructionSetup& s,
                                          int slice) {
  tomoPhantom::Phantom2D p;
  switch (phantom.shape) {
    case PhantomShape::SheppLogan:
      p = tomoPhantom::SheppLogan2D(phantom.radius);
      break;
    case PhantomShape::SheppLogan3D:
    case PhantomShape::Point:
      return PlaneSection::At(Volume(phantom, s), SliceZ(s, slice));
    case PhantomShape::Disk:
      p = tomoPhantom::UniformDisk(phantom.radius, phantom.value);
      break;
  }
  return Attenuate(p, phantom.attenuation);
}

SampleStack PhantomScan::Project(const PhantomChoice& phantom, const ReconstructionSetup& s) {
  const ScanGeometry& g = s.geometry;
  try {
    if (s.beam() == Beam::Fan) {
      auto fg = Orbit<tomoPhantom::FanBeamGeometry>(s);
      fg.channels = s.detectorColumns;
      fg.channelOffset = g.channelOffset;
      SampleStack out(ElementType::Float32, s.detectorColumns, s.projections, s.dataSlices);
      out.dims = s.dataSlices == 1 ? 2 : 3;
      if (s.Irregular()) {
        // Every projection along its own rays, in the slice's plane.
        const tomoConeBeamOrbit orbit = s.Orbit();
        FillSlices(out, s.dataSlices, static_cast<std::size_t>(s.detectorColumns) * s.projections,
                   [&](int k) {
                     const tomoPhantom::Phantom2D slice = Slice(phantom, s, k);
                     std::vector<float> sinogram;
                     for (int p = 0; p < orbit.Projections(); ++p) {
                       const tomoProjectionFrame& f = orbit.Frame(p);
                       for (int c = 0; c < orbit.Columns(); ++c) {
                         const std::array<double, 3> pixel = f.PixelCentre(c, 0);
                         sinogram.push_back(static_cast<float>(
                             slice.RayIntegral({f.Source[0], f.Source[1]}, {pixel[0], pixel[1]})));
                       }
                     }
                     return sinogram;
                   });
        return out;
      }
      const tomoPhantom::FanBeamProjector projector(fg);
      FillSlices(out, s.dataSlices, static_cast<std::size_t>(s.detectorColumns) * s.projections,
                 [&](int k) { return projector.Sinogram(Slice(phantom, s, k)); });
      return out;
    }
    auto cg = Orbit<tomoPhantom::ConeBeamGeometry>(s);
    cg.columns = s.detectorColumns;
    cg.rows = s.detectorRows;
    cg.detectorHeight = g.detectorHeight;
    cg.columnOffset = g.columnOffset;
    cg.rowOffset = g.rowOffset;
    if (s.Irregular()) {
      // Every projection along its own rays.
      const tomoConeBeamOrbit orbit = s.Orbit();
      const auto vec = [](const std::array<double, 3>& v) { return tomoPhantom::Vec3{v[0], v[1], v[2]}; };
      for (int p = 0; p < orbit.Projections(); ++p) {
        const tomoProjectionFrame& f = orbit.Frame(p);
        cg.frames.push_back({vec(f.Source), vec(f.FirstPixel), vec(f.ColumnStep), vec(f.RowStep)});
      }
    }
    const tomoPhantom::ConeBeamProjector projector(cg);
    SampleStack out(ElementType::Float32, s.detectorColumns, s.detectorRows, s.projections);
    const std::vector<float> scan = projector.Scan(Volume(phantom, s));
    std::memcpy(out.Bytes(), scan.data(), out.ByteSize());
    return out;
  } catch (const std::invalid_argument& e) {
    throw Error(std::string("phantom: ") + e.what());
  }
}

SampleStack PhantomScan::Truth(const PhantomChoice& phantom, const ReconstructionSetup& s, int subsamples) {
  SampleStack out(ElementType::Float32, s.width, s.height, s.OutputSlices());
  const tomoPhantom::Grid2D plane = Plane(s);
  if (s.beam() == Beam::Fan) {
    FillSlices(out, s.dataSlices, plane.Size(), [&](int k) {
      return tomoPhantom::Rasterizer::Rasterize(Slice(phantom, s, k), plane, subsamples);
    });
  } else {
    tomoPhantom::Grid3D grid;
    grid.plane = plane;
    grid.z0 = s.fov[4];
    grid.z1 = s.fov[5];
    grid.slices = s.slices;
    const std::vector<float> volume =
        tomoPhantom::Rasterizer::Rasterize(Volume(phantom, s), grid, subsamples);
    std::memcpy(out.Bytes(), volume.data(), out.ByteSize());
  }
  Reconstructor::PlaceOutput(s, out);
  return out;
}

}  // namespace tomorecon
