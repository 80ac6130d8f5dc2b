#pragma once

#include <string>

#include "ReconstructionSetup.h"
#include "SampleStack.h"
#include "tomoPhantom/Phantom2D.h"
#include "tomoPhantom/Phantom3D.h"

namespace tomorecon {

enum class PhantomShape { SheppLogan, SheppLogan3D, Disk, Point };

// Which object to scan.  Densities are per unit length of the geometry's unit,
// multiplied by `attenuation`.
struct PhantomSpec {
  PhantomShape shape = PhantomShape::SheppLogan;
  double radius = 1.0;       // Shepp-Logan: the head's outer radius; disk/ball: its radius
  double value = 1.0;        // disk/ball/point density
  double point[3] = {0, 0, 0};
  double pointRadius = 0.0;  // 0: two voxels of the output grid
  double attenuation = 1.0;

  static PhantomShape ParseShape(const std::string& name);
};

// Exact projections of analytic phantoms (chord lengths, no sampling) in the
// scan geometry of a ReconstructionSetup, laid out as the reconstruction
// reads them, and the phantom rasterised on the setup's output grid.
//
// Fan beam: slice s is the plane z = z min + (s + 0.5)(z max - z min)/S of
// the field of view.  "shepp-logan" is the slice phantom in every slice,
// "shepp-logan-3d" the cut of the volume phantom at each slice's height.
class PhantomScan {
 public:
  static SampleStack Project(const PhantomSpec& spec, const ReconstructionSetup& setup);
  static SampleStack Truth(const PhantomSpec& spec, const ReconstructionSetup& setup, int subsamples = 3);

  static tomoPhantom::Phantom2D Slice(const PhantomSpec& spec, const ReconstructionSetup& setup, int slice);
  static tomoPhantom::Phantom3D Volume(const PhantomSpec& spec, const ReconstructionSetup& setup);
};

}  // namespace tomorecon
