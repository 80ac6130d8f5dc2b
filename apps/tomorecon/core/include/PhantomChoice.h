#pragma once

#include <string>

namespace tomorecon {

enum class PhantomShape { SheppLogan, SheppLogan3D, Disk, Point };

// Which object to scan.  Densities are per unit length of the geometry's unit,
// multiplied by `attenuation`.
struct PhantomChoice {
  PhantomShape shape = PhantomShape::SheppLogan;
  double radius = 1.0;  // Shepp-Logan: the head's outer radius; disk/ball: its radius
  double value = 1.0;   // disk/ball/point density
  double point[3] = {0, 0, 0};
  double pointRadius = 0.0;  // 0: two voxels of the output grid
  double attenuation = 1.0;

  static PhantomShape ParseShape(const std::string& name);
};

}  // namespace tomorecon
