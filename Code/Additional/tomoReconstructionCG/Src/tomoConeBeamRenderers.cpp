#include "tomoConeBeamRenderers.h"

#include <algorithm>
#include <thread>

#include "tomoEglDisplay.h"
#include "tomoGlContextProvider.h"
#include "tomoRendererThreads.h"

int tomoAutomaticRenderers(int, int, int)
{
  return 1;
}

int tomoConeBeamRenderers(int requested, tomoGpuEngineKind kind, int width, int height)
{
  if (kind != tomoGpuEngineKind::Layered || requested == 1 || !tomoGlContextProvider::AllowsThreadRenderers())
  {
    return 1;
  }
  if (requested > 1)
  {
    return requested;
  }
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int chosen = tomoAutomaticRenderers(width, height, cores > 0 ? cores : 1);
  // The displays are asked only then: opening them starts the driver, which
  // reads its thread count once.
  return chosen > 1 ? std::max(1, std::min(chosen, tomoEglDisplay::RendererDisplays())) : 1;
}

int tomoConeBeamRendererThreads(int width, int height, int cores, int renderers)
{
  const int threads = tomoRendererThreads(width, height, cores);
  return renderers > 1 ? (threads + renderers - 1) / renderers : threads;
}
