// Phantoms as sums of shapes: densities add, scaling moves every shape.
#include <cmath>

#include <gtest/gtest.h>

#include "tomoPhantom/StandardPhantoms.h"

using tomoPhantom::Phantom2D;
using tomoPhantom::Phantom3D;

namespace {

// Values at places of the head worked out from the ellipse table: the skull
// alone (2), the brain (2 - 0.98), a ventricle (-0.02 more), a tumour (+0.01),
// outside (0).
TEST(SheppLogan, DensitiesAddWhereShapesOverlap) {
  for (double radius : {1.0, 128.0}) {
    const Phantom2D head = tomoPhantom::SheppLogan2D(radius);
    auto at = [&](double x, double y) { return head.Value({x * radius, y * radius}); };
    EXPECT_NEAR(at(0.0, 0.9), 2.0, 1e-12);
    EXPECT_NEAR(at(0.0, 0.0), 1.02, 1e-12);
    EXPECT_NEAR(at(0.22, 0.0), 1.00, 1e-12);
    EXPECT_NEAR(at(0.0, -0.1), 1.03, 1e-12);
    EXPECT_NEAR(at(0.0, 0.95), 0.0, 1e-12);
  }
  const Phantom3D head3 = tomoPhantom::SheppLogan3D(50.0);
  EXPECT_NEAR(head3.Value({0.0, 0.0, 0.0}), 1.02, 1e-12);
  EXPECT_NEAR(head3.Value({0.0, 0.0, 0.89 * 50.0}), 2.0, 1e-12);  // top of the skull
  EXPECT_NEAR(head3.Value({0.0, 0.0, 0.91 * 50.0}), 0.0, 1e-12);
  EXPECT_NEAR(head3.Value({0.02 * 50.0, 0.12 * 50.0, -0.25 * 50.0}), 1.04, 1e-12);
}

// Along the x axis through the head's centre every ellipse's chord has the
// closed form 2 / sqrt(cos^2(phi)/a^2 + sin^2(phi)/b^2) for a centred line, or
// 2a sqrt(1 - (dy/b)^2) for an upright ellipse at height dy; only the skull,
// the brain and the two ventricles are crossed.
TEST(SheppLogan, LineIntegralThroughCentre) {
  auto turned = [](double a, double b, double phiDeg) {
    const double p = phiDeg * M_PI / 180.0;
    return 2.0 / std::sqrt(std::cos(p) * std::cos(p) / (a * a) + std::sin(p) * std::sin(p) / (b * b));
  };
  const double expected = 2.0 * 2.0 * 0.69 -
                          0.98 * 2.0 * 0.6624 * std::sqrt(1.0 - std::pow(0.0184 / 0.874, 2)) -
                          0.02 * turned(0.11, 0.31, -18.0) - 0.02 * turned(0.16, 0.41, 18.0);
  const double radius = 30.0;
  const Phantom2D head = tomoPhantom::SheppLogan2D(radius);
  EXPECT_NEAR(head.LineIntegral({0.0, 0.0}, {1.0, 0.0}), expected * radius, 1e-9);
  EXPECT_NEAR(head.SegmentIntegral({-radius, 0.0}, {radius, 0.0}), expected * radius, 1e-9);
  EXPECT_NEAR(head.RayIntegral({-2.0 * radius, 0.0}, {-1.5 * radius, 0.0}), expected * radius, 1e-9);
  EXPECT_NEAR(head.RayIntegral({2.0 * radius, 0.0}, {3.0 * radius, 0.0}), 0.0, 1e-12);
}

}  // namespace
