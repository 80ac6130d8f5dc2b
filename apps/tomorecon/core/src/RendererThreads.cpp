#include "RendererThreads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "tomoConeBeamRenderers.h"
#include "tomoUsableProcessors.h"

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

int RendererThreads::CoresOfThisProcess(int usable, int online, int ranksOnNode) {
  return std::max(1, std::min(std::max(1, usable), std::max(1, online) / std::max(1, ranksOnNode)));
}

int RendererThreads::RanksOnThisNode() {
  for (const char* variable : {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"}) {
    const int ranks = PositiveCount(std::getenv(variable));
    if (ranks > 0) return ranks;
  }
  return 1;
}

int RendererThreads::Cores() {
  return CoresOfThisProcess(tomoUsableProcessors(), static_cast<int>(std::thread::hardware_concurrency()),
                            RanksOnThisNode());
}

int RendererThreads::Count(int width, int height, int renderers) {
  const int set = PositiveCount(std::getenv("LP_NUM_THREADS"));
  return set > 0 ? set : tomoConeBeamRendererThreads(width, height, Cores(), renderers);
}

void RendererThreads::Choose(int width, int height, int renderers) {
  setenv("LP_NUM_THREADS", std::to_string(Count(width, height, renderers)).c_str(), 0);
}

}  // namespace tomorecon
