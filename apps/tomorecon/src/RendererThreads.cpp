#include "RendererThreads.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "tomoConeBeamRenderers.h"

namespace tomorecon {

void RendererThreads::Choose(int width, int height, int renderers) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const std::string threads =
      std::to_string(tomoConeBeamRendererThreads(width, height, cores > 0 ? cores : 1, renderers));
  setenv("LP_NUM_THREADS", threads.c_str(), 0);
}

}  // namespace tomorecon
