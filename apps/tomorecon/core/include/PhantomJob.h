#pragma once

#include <optional>

#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "ScanGeometry.h"

namespace tomorecon {

// The steps of a phantom scan that the command line and Python share: the
// scan's geometry and sizes completed with the defaults, its checks, and its
// counts.
class PhantomJob {
 public:
  // Fills the geometry left at zero with defaults scaled to the phantom: the
  // source at 4 radii, the detector at twice that, wide (and high) enough to
  // see a circle of 1.15 radii whole.
  static void DefaultGeometry(ScanGeometry& g, double radius);

  // The scan this command makes: the geometry completed by DefaultGeometry,
  // the detector and scan sizes given or, where not, the defaults (256
  // channels or 128 columns, as many rows as columns, 360 or 180
  // projections), and the default output grid.  Throws Error for a size
  // below 1 or a radius that is not positive.
  static ReconstructionSetup ScanSetup(const ScanGeometry& geometry, double radius,
                                       std::optional<int> columns, std::optional<int> rows,
                                       std::optional<int> projections, int slices);
  // Throws Error for a scan that cannot be made (ReconstructionSetup::Validate),
  // but not for one that the reconstruction's weights could not take: a range
  // too short for a short scan or a detector shifted past the axis is still a
  // scan to simulate (limited-angle data, say).
  static void Validate(const ReconstructionSetup& s);
  // Unsigned 16-bit counts round(I0 exp(-p)) of the line integrals p.
  static SampleStack ToCounts(const SampleStack& lineIntegrals, double emptyLevel);
  // Throws Error unless I0 lies in (0, 65535].
  static void RequireCountsLevel(double emptyLevel);
};

}  // namespace tomorecon
