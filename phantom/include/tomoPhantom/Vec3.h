#pragma once

namespace tomoPhantom {

// A point or direction in the volume; z is the world height (the rotation axis).
struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

}  // namespace tomoPhantom
