#include "RendererThreads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "tomoConeBeamRenderers.h"

namespace tomorecon {

namespace {

// A launcher's count, or 0 when the text is not a positive whole number.
int PositiveCount(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

int RendererThreads::CoresOfThisProcess(int online, int ranksOnNode) {
  return std::max(1, std::max(1, online) / std::max(1, ranksOnNode));
}

int RendererThreads::RanksOnThisNode() {
  for (const char* variable : {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"}) {
    const int ranks = PositiveCount(std::getenv(variable));
    if (ranks > 0) return ranks;
  }
  return 1;
}

void RendererThreads::Choose(int width, int height, int renderers) {
  const int online = static_cast<int>(std::thread::hardware_concurrency());
  const int cores = CoresOfThisProcess(online, RanksOnThisNode());
  const std::string threads = std::to_string(tomoConeBeamRendererThreads(width, height, cores, renderers));
  setenv("LP_NUM_THREADS", threads.c_str(), 0);
}

}  // namespace tomorecon
