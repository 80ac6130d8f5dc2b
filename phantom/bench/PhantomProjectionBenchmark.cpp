// Prints how long the exact projectors and the rasteriser take on scans of the
// size the reconstruction tests use.  Figures only; nothing is asserted.
#include <chrono>
#include <cstdio>
#include <thread>

#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"
#include "tomoUsableProcessors.h"

namespace {

// Runs f once and times it on the monotonic clock, so a change of the system time cannot distort
// the figure.
template <typename F>
double Seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  using namespace tomoPhantom;
  std::printf("threads available: %d of %u processors online\n", tomoUsableProcessors(),
              std::thread::hardware_concurrency());

  ConeBeamGeometry cone;
  cone.projections = 360;
  cone.columns = 128;
  cone.rows = 128;
  cone.sourceToCenter = 500.0;
  cone.sourceToDetector = 1000.0;
  cone.detectorWidth = 256.0;
  cone.detectorHeight = 256.0;
  const Phantom3D head3 = SheppLogan3D(60.0);
  const ConeBeamProjector coneProjector(cone);
  volatile float sink = 0.0f;
  const double tCone = Seconds([&] { sink = sink + coneProjector.Scan(head3)[0]; });
  std::printf("cone-beam scan 360 x 128 x 128, 3-D Shepp-Logan: %.3f s (%.1f Mrays/s)\n", tCone,
              360.0 * 128 * 128 / tCone / 1e6);

  FanBeamGeometry fan;
  fan.projections = 360;
  fan.channels = 512;
  fan.sourceToCenter = 500.0;
  fan.sourceToDetector = 1000.0;
  fan.detectorWidth = 256.0;
  const FanBeamProjector fanProjector(fan);
  const Phantom2D head2 = SheppLogan2D(60.0);
  const double tFan = Seconds([&] { sink = sink + fanProjector.Stack(head2, {1.0, 2.0, 3.0})[0]; });
  std::printf("fan-beam stack 3 x 360 x 512, 2-D Shepp-Logan: %.3f s\n", tFan);

  Grid3D grid;
  grid.plane.x0 = -64.0;
  grid.plane.x1 = 64.0;
  grid.plane.y0 = -64.0;
  grid.plane.y1 = 64.0;
  grid.plane.width = 128;
  grid.plane.height = 128;
  grid.z0 = -64.0;
  grid.z1 = 64.0;
  grid.slices = 128;
  const double tRaster = Seconds([&] { sink = sink + Rasterizer::Rasterize(head3, grid, 2)[0]; });
  std::printf("rasterised 128^3 volume, 2 x 2 x 2 sub-samples: %.3f s\n", tRaster);
  return 0;
}
