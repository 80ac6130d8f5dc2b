#include "PlaneSection.h"

#include <cmath>

namespace tomorecon {

tomoPhantom::Phantom2D PlaneSection::At(const tomoPhantom::Phantom3D& phantom, double z) {
  tomoPhantom::Phantom2D section;
  for (const auto& e : phantom.Shapes()) {
    const double t = (z - e.Centre().z) / e.SemiAxes().z;
    if (!(std::abs(t) < 1.0)) continue;
    const double scale = std::sqrt(1.0 - t * t);
    section.Add(tomoPhantom::Ellipse({e.Centre().x, e.Centre().y}, e.SemiAxes().x * scale,
                                     e.SemiAxes().y * scale, e.AngleDeg(), e.Density()));
  }
  return section;
}

}  // namespace tomorecon
