#include "ProjectionJob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "CommandOptions.h"
#include "DetectorHeader.h"
#include "Error.h"
#include "IterativeReconstructor.h"
#include "NumberText.h"
#include "PhantomJob.h"
#include "RtkGeometryFile.h"

namespace tomorecon {

std::array<double, 6> ProjectionJob::VolumeFov(const std::array<int, 3>& size,
                                               const std::array<double, 3>& spacing,
                                               const std::array<double, 3>& origin) {
  std::array<double, 6> fov{};
  for (int a = 0; a < 3; ++a) {
    fov[2 * a] = origin[a] - 0.5 * spacing[a];
    fov[2 * a + 1] = fov[2 * a] + size[a] * spacing[a];
  }
  return fov;
}

ReconstructionSetup ProjectionJob::ScanSetup(const ScanGeometry& geometry, const std::array<int, 3>& size,
                                             const std::array<double, 6>& fov, std::optional<int> columns,
                                             std::optional<int> rows, std::optional<int> projections) {
  const bool fan = geometry.beam == Beam::Fan;
  for (const auto& [what, value] :
       {std::pair{"columns", columns}, std::pair{"rows", rows}, std::pair{"projections", projections}}) {
    if (value && *value < 1)
      throw Error(std::string(what) + " must be at least 1, not " + std::to_string(*value));
  }
  if (fan && rows)
    throw Error("rows are for cone beam: a fan-beam scan has one detector row per volume slice");
  ReconstructionSetup s;
  s.geometry = geometry;
  s.width = size[0];
  s.height = size[1];
  if (fan)
    s.dataSlices = size[2];
  else
    s.slices = size[2];
  s.fov = fov;
  s.detectorColumns = columns.value_or(size[0]);
  s.detectorRows = fan ? 1 : rows.value_or(size[2]);
  s.projections = projections.value_or(fan ? 360 : 180);
  // A scan given per projection has as many projections as its lists (or
  // matrices), and the circle that stands for it, as phantom takes it.
  if (!geometry.perProjection.Empty()) {
    const int listed = static_cast<int>(geometry.perProjection.Count());
    if (projections && *projections != listed)
      throw Error("the geometry describes " + std::to_string(listed) + " projections, not the " +
                  std::to_string(*projections) + " of --projections");
    s.projections = listed;
    s.TakeNominalCircle();
  }
  PhantomJob::Validate(s);
  return s;
}

SampleStack ProjectionJob::Project(const ReconstructionSetup& scan, const std::vector<float>& volume) {
  SampleStack projections = IterativeReconstructor::Project(scan, volume);
  DetectorHeader::Place(scan, projections);
  return projections;
}

ProjectionJob::RtkScan ProjectionJob::RtkScanSetup(const SampleStack& volume, const std::string& geometryPath,
                                                   const std::string& dimension, const std::string& spacing,
                                                   const std::string& origin) {
  RtkScan scan;
  RtkVolumeGrid& grid = scan.volumeGrid;
  grid.size = {volume.Nx(), volume.Ny(), volume.Nz()};
  grid.spacing = volume.spacing;
  grid.origin = volume.origin;
  for (double d : grid.spacing)
    if (!(std::isfinite(d) && d > 0.0)) throw Error("the volume's ElementSpacing must be positive");
  const RtkCircularOrbit orbit = RtkGeometryFile::Load(geometryPath);
  const int projections = static_cast<int>(orbit.gantryAngles.size());
  // The defaults as texts, so that RTK's grid options read them as they read the given ones.
  const double magnification = orbit.sourceToDetector / orbit.sourceToIsocenter;
  const RtkVolumeGrid detector = RtkVolumeGrid::FromOptions(
      dimension.empty() ? std::to_string(grid.size[0]) + "," + std::to_string(grid.size[1]) : dimension,
      spacing.empty()
          ? NumberText(grid.spacing[0] * magnification) + "," + NumberText(grid.spacing[1] * magnification)
          : spacing,
      origin);
  if (!dimension.empty() && ParseNumberList(dimension, "--dimension", 1, 3).size() == 3 &&
      detector.size[2] != projections) {
    throw Error("--dimension: " + geometryPath + " describes " + std::to_string(projections) +
                " projections, not " + std::to_string(detector.size[2]));
  }
  const int nu = detector.size[0], nv = detector.size[1];
  scan.placement.given = true;
  scan.placement.pitch = {detector.spacing[0], detector.spacing[1]};
  scan.placement.origin = {detector.origin[0], detector.origin[1]};
  ReconstructionSetup placed;
  grid.Apply(placed);
  scan.setup = ScanSetup(RtkGeometryFile::ToScanGeometry(orbit, nu, nv, scan.placement),
                         {placed.width, placed.height, placed.slices}, placed.fov, nu, nv, projections);
  return scan;
}

SampleStack ProjectionJob::ProjectRtk(const RtkScan& scan, const SampleStack& volume) {
  SampleStack projections =
      IterativeReconstructor::Project(scan.setup, scan.volumeGrid.FromRtkVolume(volume).ToFloat());
  RtkGeometryFile::ToRtkProjections(projections, scan.placement);
  return projections;
}

void ProjectionJob::RequireNoiseLevel(double emptyLevel, const std::string& name) {
  if (!(emptyLevel > 0.0 && emptyLevel <= 65535.0))
    throw Error(name + " must lie in (0, 65535]: the counts are unsigned 16-bit values");
}

SampleStack ProjectionJob::PoissonCounts(const SampleStack& lineIntegrals, double emptyLevel,
                                         unsigned long long seed) {
  RequireNoiseLevel(emptyLevel, "the empty level");
  SampleStack out(ElementType::UInt16, lineIntegrals.Nx(), lineIntegrals.Ny(), lineIntegrals.Nz());
  out.dims = lineIntegrals.dims;
  out.spacing = lineIntegrals.spacing;
  out.origin = lineIntegrals.origin;
  std::mt19937_64 random(seed);
  auto* counts = reinterpret_cast<std::uint16_t*>(out.Bytes());
  for (std::size_t i = 0; i < out.Count(); ++i) {
    const double mean = emptyLevel * std::exp(-lineIntegrals.Value(i));
    // Far above the largest count (or a line integral of -inf): the count saturates.
    long long n = 65535;
    if (mean < 1e6) {
      n = 0;
      std::poisson_distribution<long long> draw(mean);
      if (mean > 0.0) n = draw(random);
    }
    counts[i] = static_cast<std::uint16_t>(std::min<long long>(n, 65535));
  }
  return out;
}

}  // namespace tomorecon
