#include "tomoConeBeamRenderers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tomoEglDisplay.h"
#include "tomoGlContextProvider.h"
#include "tomoGpuEngineChoice.h"
#include "tomoRendererThreads.h"
#include "tomoUsableProcessors.h"

namespace {
// The rasteriser threads a renderer can have: the processors this process
// may use, or fewer when LP_NUM_THREADS asks for fewer (a process sharing its
// node with others).
int AvailableThreads() {
  const int cores = tomoUsableProcessors();
  const char* value = std::getenv("LP_NUM_THREADS");
  if (value == nullptr || *value == '\0') {
    return cores;
  }
  char* end = nullptr;
  errno = 0;
  const long threads = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || threads < 1) {
    return cores;
  }
  return static_cast<int>(std::min<long>(threads, cores));
}
}  // namespace

int tomoAutomaticRenderers(int width, int height, int cores) {
  // llvmpipe's threads meet after every scene, and a scene of these slices
  // has only so many tiles: where they keep at most half of the threads
  // busy, a second renderer (a rasteriser of its own) takes the idle ones.
  // Measured here on 360 x 256^2 projections: 128^3 (4 tiles a slice) in
  // 0.69 (fast) and 0.74 (CT) of one renderer's time; 256^3 (16 tiles) in
  // 0.92 and 0.93, for 3 % more memory, so that keeps one.
  return 2 * tomoRendererTiles(width, height) <= cores ? 2 : 1;
}

int tomoConeBeamRenderers(int requested, tomoGpuEngineKind kind, int width, int height) {
  const bool shares = kind == tomoGpuEngineKind::Layered || kind == tomoGpuEngineKind::Tiled;
  if (!shares || requested == 1 || !tomoGlContextProvider::AllowsThreadRenderers()) {
    return 1;
  }
  // Only the layered and tiled engines draw shares of a block on several renderers.
  if (tomoEngineThatRuns(kind) != kind) {
    return 1;
  }
  if (requested > 1) {
    return requested;
  }
  const int chosen = tomoAutomaticRenderers(width, height, AvailableThreads());
  // The displays are asked only then: opening them starts the driver, which
  // reads its thread count once.
  return chosen > 1 ? std::max(1, std::min(chosen, tomoEglDisplay::RendererDisplays())) : 1;
}

int tomoConeBeamRendererThreads(int width, int height, int cores, int renderers) {
  const int threads = tomoRendererThreads(width, height, cores);
  return renderers > 1 ? (threads + renderers - 1) / renderers : threads;
}
