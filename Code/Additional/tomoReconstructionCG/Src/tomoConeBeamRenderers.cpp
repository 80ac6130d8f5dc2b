#include "tomoConeBeamRenderers.h"

#include <thread>

#include "tomoEglDisplay.h"
#include "tomoGlContextProvider.h"

int tomoAutomaticRenderers(int, int, int, int)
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
  return tomoAutomaticRenderers(width, height, cores > 0 ? cores : 1, tomoEglDisplay::RendererDisplays());
}
