#pragma once

#include <array>
#include <string>

#include "ProjectionFolder.h"
#include "ReconstructionSetup.h"
#include "SampleStack.h"

namespace tomorecon {

// An output volume in RTK's frame, given as rtkfdk takes it: --dimension and
// --spacing list up to three values (the first fills the rest; defaults 256
// and 1), --origin the centre of voxel (0, 0, 0) (default: the volume centred
// on the isocentre).  RTK's X is x here, its Y the rotation axis z, its Z y;
// its volumes are stored X fastest, then Y, then Z.
struct RtkVolumeGrid {
  std::array<int, 3> size{256, 256, 256};
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{-127.5, -127.5, -127.5};

  // Refuses what a command is given against RTK data: the grid options
  // without an RTK geometry file (`rtkGeometry` empty), and RTK's geometry
  // for raw samples, whose files carry no detector header.
  static void CheckOptions(const std::string& rtkGeometry, bool raw, const std::string& inputName,
                           const std::string& dimension, const std::string& spacing,
                           const std::string& origin);
  // Empty texts take the defaults.
  static RtkVolumeGrid FromOptions(const std::string& dimension, const std::string& spacing,
                                   const std::string& origin);

  // Output size and field of view of `setup` whose voxel centres are RTK's.
  void Apply(ReconstructionSetup& setup) const;
  // The volume of this program (x fastest, rows along y, slices along z) in
  // RTK's order, with RTK's spacing and origin.
  SampleStack ToRtkVolume(const SampleStack& volume) const;
  // The inverse: a volume of RTK's order and this grid's size in this
  // program's order (placed by Apply's field of view, not by its header).
  SampleStack FromRtkVolume(const SampleStack& rtkVolume) const;

  // Geometry, data sizes and this grid in `setup` for the projections
  // `files` (in RTK's layout, MetaImage) of RTK's geometry file `geometryPath`.
  void SetUp(ReconstructionSetup& setup, const ProjectionFolder& files, const std::string& inputName,
             const std::string& geometryPath) const;
};

}  // namespace tomorecon
