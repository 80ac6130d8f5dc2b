#include "RtkVolumeGrid.h"

#include <cmath>
#include <cstring>

#include "CommandOptions.h"
#include "Error.h"
#include "RtkGeometryFile.h"

namespace tomorecon {
namespace {

// Slices and rows exchanged: row r of slice k of `in` becomes row k of slice
// r (RTK's Y, the rotation axis, is our z; its Z our y).
SampleStack SlicesAndRowsExchanged(const SampleStack& in) {
  SampleStack out(in.Type(), in.Nx(), in.Nz(), in.Ny());
  const std::size_t row = static_cast<std::size_t>(in.Nx()) * Info(in.Type()).size;
  for (int k = 0; k < in.Nz(); ++k)
    for (int r = 0; r < in.Ny(); ++r)
      std::memcpy(out.Bytes() + (static_cast<std::size_t>(r) * out.Ny() + k) * row,
                  in.Bytes() + (static_cast<std::size_t>(k) * in.Ny() + r) * row, row);
  return out;
}

}  // namespace

void RtkVolumeGrid::CheckOptions(const std::string& rtkGeometry, bool raw, const std::string& inputName,
                                 const std::string& dimension, const std::string& spacing,
                                 const std::string& origin) {
  if (rtkGeometry.empty() && (!dimension.empty() || !spacing.empty() || !origin.empty()))
    throw Error(
        "--dimension, --spacing and --origin place the volume in RTK's frame: they need --rtk-geometry");
  if (!rtkGeometry.empty() && raw)
    throw Error(inputName + ": RTK projections must be MetaImage files, not raw");
}

RtkVolumeGrid RtkVolumeGrid::FromOptions(const std::string& dimension, const std::string& spacing,
                                         const std::string& origin) {
  RtkVolumeGrid g;
  if (!dimension.empty()) {
    const std::vector<double> v = ParseNumberList(dimension, "--dimension", 1, 3);
    for (double d : v)
      if (!(d >= 1 && d <= 1000000) || d != std::floor(d))
        throw Error("--dimension values must be whole numbers between 1 and 1000000");
    g.size.fill(static_cast<int>(v[0]));
    for (std::size_t i = 0; i < v.size(); ++i) g.size[i] = static_cast<int>(v[i]);
  }
  if (!spacing.empty()) {
    const std::vector<double> v = ParseNumberList(spacing, "--spacing", 1, 3);
    for (double s : v)
      if (!(std::isfinite(s) && s > 0.0)) throw Error("--spacing values must be positive");
    g.spacing.fill(v[0]);
    for (std::size_t i = 0; i < v.size(); ++i) g.spacing[i] = v[i];
  }
  for (int i = 0; i < 3; ++i) g.origin[i] = -0.5 * g.spacing[i] * (g.size[i] - 1);
  if (!origin.empty()) {
    const std::vector<double> v = ParseNumberList(origin, "--origin", 1, 3);
    for (double o : v)
      if (!std::isfinite(o)) throw Error("--origin values must be finite");
    for (std::size_t i = 0; i < v.size(); ++i) g.origin[i] = v[i];
  }
  return g;
}

void RtkVolumeGrid::Apply(ReconstructionSetup& s) const {
  // RTK axis a of this program's output axis (x, y, z).
  const int rtkAxis[3] = {0, 2, 1};
  const int count[3] = {size[0], size[2], size[1]};
  s.width = count[0];
  s.height = count[1];
  s.slices = count[2];
  for (int axis = 0; axis < 3; ++axis) {
    const int a = rtkAxis[axis];
    // Voxel centres at origin + n spacing: the field of view reaches half a voxel beyond them.
    s.fov[2 * axis] = origin[a] - 0.5 * spacing[a];
    s.fov[2 * axis + 1] = origin[a] + (size[a] - 0.5) * spacing[a];
  }
}

void RtkVolumeGrid::SetUp(ReconstructionSetup& s, const ProjectionFolder& files, const std::string& inputName,
                          const std::string& geometryPath) const {
  if (!files.HasHeaders())
    throw Error(inputName +
                ": RTK projections must be MetaImage files: their header gives the pixel pitch and origin");
  const RtkCircularOrbit orbit = RtkGeometryFile::Load(geometryPath);
  if (static_cast<long long>(orbit.gantryAngles.size()) != files.Frames()) {
    throw Error(geometryPath + " describes " + std::to_string(orbit.gantryAngles.size()) + " projections, " +
                inputName + " holds " + std::to_string(files.Frames()));
  }
  s.geometry = RtkGeometryFile::ToScanGeometry(orbit, files.Width(), files.Height(), files.Placement());
  s.SetDataSize({files.Width(), files.Height(), files.Frames()});
  Apply(s);
}

SampleStack RtkVolumeGrid::ToRtkVolume(const SampleStack& volume) const {
  const int nx = size[0], ny = size[1], nz = size[2];
  if (volume.Nx() != nx || volume.Ny() != nz || volume.Nz() != ny)
    throw Error("internal: the volume does not have the RTK grid's size");
  // Our slice j (z = RTK's Y), row k (y = RTK's Z) is RTK's row j of slice k.
  SampleStack out = SlicesAndRowsExchanged(volume);
  out.spacing = spacing;
  out.origin = origin;
  out.dims = 3;
  return out;
}

SampleStack RtkVolumeGrid::FromRtkVolume(const SampleStack& rtkVolume) const {
  const int nx = size[0], ny = size[1], nz = size[2];
  if (rtkVolume.Nx() != nx || rtkVolume.Ny() != ny || rtkVolume.Nz() != nz)
    throw Error("internal: the RTK volume does not have the RTK grid's size");
  SampleStack out = SlicesAndRowsExchanged(rtkVolume);
  out.spacing = {spacing[0], spacing[2], spacing[1]};
  out.origin = {origin[0], origin[2], origin[1]};
  out.dims = 3;
  return out;
}

}  // namespace tomorecon
