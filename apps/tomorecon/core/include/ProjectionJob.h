#pragma once

#include <array>
#include <optional>
#include <vector>

#include "ProjectionFolder.h"
#include "ReconstructionSetup.h"
#include "RtkVolumeGrid.h"
#include "SampleStack.h"
#include "ScanGeometry.h"

namespace tomorecon {

// The steps of a simulated scan that `tomorecon project` and Python's
// project() share: the scan of a volume's grid, its line integrals, and
// Poisson counts of them.
class ProjectionJob {
 public:
  // The outer edges x0, x1, y0, y1, z0, z1 of a volume of `size` voxels
  // (x, y, z) whose voxel 0 is centred at `origin`.
  static std::array<double, 6> VolumeFov(const std::array<int, 3>& size, const std::array<double, 3>& spacing,
                                         const std::array<double, 3>& origin);
  // The scan of a volume of `size` voxels over `fov` (fan beam: one sinogram
  // per slice): columns default to the volume's width, cone-beam rows to its
  // slices, projections to 360 (fan) or 180 (cone).  Throws Error for a size
  // below 1, rows given for fan beam, or a scan that cannot be made
  // (PhantomJob::Validate).
  static ReconstructionSetup ScanSetup(const ScanGeometry& geometry, const std::array<int, 3>& size,
                                       const std::array<double, 6>& fov, std::optional<int> columns,
                                       std::optional<int> rows, std::optional<int> projections);
  // The line integrals, float, with the detector's placement in the header.
  static SampleStack Project(const ReconstructionSetup& scan, const std::vector<float>& volume);

  // A scan of RTK's geometry file of a volume in RTK's frame (X fastest,
  // then Y, the rotation axis, then Z; its header's spacing and origin place
  // it), its projections in RTK's layout.
  struct RtkScan {
    ReconstructionSetup setup;
    RtkVolumeGrid volumeGrid;     // the volume's place in RTK's frame
    DetectorPlacement placement;  // RTK's pixel pitch and pixel (0, 0)
  };
  // The detector as RTK's forward projection takes it: `dimension` NU[,NV]
  // (default: the volume's X and Y voxel counts; a third value must be the
  // file's projection count), `spacing` DU[,DV] (default: the volume's X and
  // Y voxel spacing magnified to the detector, SDD / SID of projection 0),
  // `origin` the centre of pixel (0, 0) (default: the detector centred).
  static RtkScan RtkScanSetup(const SampleStack& volume, const std::string& geometryPath,
                              const std::string& dimension, const std::string& spacing,
                              const std::string& origin);
  // The line integrals of the volume (RTK's frame) in RTK's layout and header.
  static SampleStack ProjectRtk(const RtkScan& scan, const SampleStack& volume);
  // Throws Error unless the level lies in (0, 65535]; `name` is the option's.
  static void RequireNoiseLevel(double emptyLevel, const std::string& name);
  // Unsigned 16-bit counts drawn from Poisson(I0 exp(-p)) for every line
  // integral p (at most 65535), the same for the same seed.
  static SampleStack PoissonCounts(const SampleStack& lineIntegrals, double emptyLevel,
                                   unsigned long long seed);
};

}  // namespace tomorecon
