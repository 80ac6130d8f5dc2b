#include "PhantomJob.h"

#include <cmath>
#include <cstring>

#include "Error.h"
#include "tomoPhantom/Intensity.h"

namespace tomorecon {

void PhantomJob::DefaultGeometry(ScanGeometry& g, double radius) {
  if (g.sourceToCenter == 0.0) g.sourceToCenter = 4.0 * radius;
  if (g.sourceToDetector == 0.0) g.sourceToDetector = 2.0 * g.sourceToCenter;
  const double seen = 1.15 * radius;
  if (g.detectorWidth == 0.0 && g.sourceToCenter > seen) {
    g.detectorWidth =
        2.0 * g.sourceToDetector * seen / std::sqrt(g.sourceToCenter * g.sourceToCenter - seen * seen);
  }
  if (g.beam == Beam::Cone && g.detectorHeight == 0.0 && g.sourceToCenter > seen) {
    // The top of a ball of radius `seen` nearest the source projects highest.
    g.detectorHeight = 2.0 * g.sourceToDetector * seen / (g.sourceToCenter - seen);
  }
}

ReconstructionSetup PhantomJob::ScanSetup(const ScanGeometry& geometry, double radius,
                                          std::optional<int> columns, std::optional<int> rows,
                                          std::optional<int> projections, int slices) {
  if (!(radius > 0.0)) throw Error("the phantom radius must be positive");
  for (const auto& [what, value] :
       {std::pair{"columns", columns}, std::pair{"rows", rows}, std::pair{"projections", projections},
        std::pair{"slices", std::optional<int>(slices)}}) {
    if (value && *value < 1)
      throw Error(std::string(what) + " must be at least 1, not " + std::to_string(*value));
  }
  const Beam beam = geometry.beam;
  ReconstructionSetup s;
  s.geometry = geometry;
  DefaultGeometry(s.geometry, radius);
  s.detectorColumns = columns.value_or(beam == Beam::Fan ? 256 : 128);
  s.detectorRows = beam == Beam::Cone ? rows.value_or(s.detectorColumns) : 1;
  s.projections = projections.value_or(beam == Beam::Fan ? 360 : 180);
  if (!geometry.perProjection.Empty()) {
    const int listed = static_cast<int>(geometry.perProjection.Count());
    if (projections && *projections != listed)
      throw Error("the geometry describes " + std::to_string(listed) + " projections, not the " +
                  std::to_string(*projections) + " of --projections");
    s.projections = listed;
  }
  s.dataSlices = beam == Beam::Fan ? slices : 1;
  s.TakeNominalCircle();
  s.SetDefaultGrid();
  return s;
}

void PhantomJob::Validate(const ReconstructionSetup& s) {
  ReconstructionSetup scan = s;
  scan.geometry.options.shortScan = false;
  scan.geometry.options.offsetDetector = false;
  scan.Validate();
}

void PhantomJob::RequireCountsLevel(double emptyLevel) {
  if (!(emptyLevel > 0.0 && emptyLevel <= 65535.0))
    throw Error("the empty-scan level must lie in (0, 65535]");
}

SampleStack PhantomJob::ToCounts(const SampleStack& lineIntegrals, double emptyLevel) {
  RequireCountsLevel(emptyLevel);
  const std::vector<std::uint16_t> counts = tomoPhantom::ToIntensity(lineIntegrals.ToFloat(), emptyLevel);
  SampleStack out(ElementType::UInt16, lineIntegrals.Nx(), lineIntegrals.Ny(), lineIntegrals.Nz());
  out.dims = lineIntegrals.dims;
  std::memcpy(out.Bytes(), counts.data(), out.ByteSize());
  return out;
}

}  // namespace tomorecon
