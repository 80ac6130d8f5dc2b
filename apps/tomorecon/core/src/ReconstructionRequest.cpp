#include "ReconstructionRequest.h"

namespace tomorecon {

void ReconstructionRequest::AddRtkOptions(CLI::App& command) {
  command.add_option("--rtk-geometry", rtkGeometry,
                     "RTK geometry file (RTKThreeDCircularGeometry) of projections in "
                     "RTK's layout; the volume is written in RTK's frame");
  command.add_option("--dimension", dimension, "with --rtk-geometry: RTK volume size X[,Y,Z] (default 256)");
  command.add_option("--spacing", spacing, "with --rtk-geometry: RTK voxel spacing X[,Y,Z] (default 1)");
  command.add_option("--origin", origin,
                     "with --rtk-geometry: RTK centre of voxel 0, X[,Y,Z] (default: centred)");
  command.add_option(
      "--write-rtk-geometry", writeRtkGeometry,
      "also write the scan's geometry as an RTK geometry file, for its projections in RTK's layout");
}

}  // namespace tomorecon
