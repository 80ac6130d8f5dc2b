#include "ParallelRanges.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tomorecon {
namespace {

std::size_t Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

ParallelRanges::ParallelRanges(std::size_t count, std::size_t minimum) : count_(count) {
  const std::size_t most = count / std::max<std::size_t>(1, minimum);
  ranges_ = std::max<std::size_t>(1, std::min(Processors(), most));
}

void ParallelRanges::Run(const std::function<void(std::size_t, std::size_t, std::size_t)>& work) const {
  std::vector<std::exception_ptr> failures(ranges_);
  auto range = [&](std::size_t k) {
    try {
      work(k, First(k), End(k));
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t k = 1; k < ranges_; ++k) threads.emplace_back(range, k);
  } catch (const std::system_error&) {
    // No more threads: the calling thread does the rest.
    for (std::size_t k = threads.size() + 1; k < ranges_; ++k) range(k);
  }
  range(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

void ZeroInParallel(unsigned char* data, std::size_t bytes) {
  // 16 MiB at least per thread: below that a thread costs more than it saves.
  const ParallelRanges ranges(bytes, std::size_t(16) << 20);
  ranges.Run(
      [data](std::size_t, std::size_t first, std::size_t end) { std::memset(data + first, 0, end - first); });
}

}  // namespace tomorecon
