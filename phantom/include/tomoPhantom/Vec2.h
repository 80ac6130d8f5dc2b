#pragma once

namespace tomoPhantom {

// A point or direction in the slice plane.
struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

}  // namespace tomoPhantom
