#include "tomoUsableProcessors.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {
// The first line of a file; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A cgroup path and its ancestors, the deepest first: "/a/b", "/a", "".
std::vector<std::string> WithAncestors(std::string path) {
  std::vector<std::string> paths;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  for (;;) {
    paths.push_back(path);
    if (path.empty()) {
      return paths;
    }
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}

// The smallest quota over the cgroup's folders under `mount` (0: none).
// `quotaOf` reads one folder's quota in processors (0: none or unreadable).
template <typename QuotaOf>
int SmallestQuota(const std::string& mount, const std::string& path, QuotaOf quotaOf) {
  int smallest = 0;
  for (const std::string& folder : WithAncestors(path)) {
    const int processors = quotaOf(mount + folder);
    if (processors > 0 && (smallest == 0 || processors < smallest)) {
      smallest = processors;
    }
  }
  return smallest;
}

int VersionTwoQuota(const std::string& folder) {
  // "max 100000" or "400000 100000".
  std::istringstream in(FirstLine(folder + "/cpu.max"));
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") {
    return 0;
  }
  try {
    return tomoQuotaProcessors(std::stoll(quota), period);
  } catch (...) {
    return 0;
  }
}

int VersionOneQuota(const std::string& folder) {
  long long quota = 0;
  long long period = 0;
  std::istringstream(FirstLine(folder + "/cpu.cfs_quota_us")) >> quota;
  std::istringstream(FirstLine(folder + "/cpu.cfs_period_us")) >> period;
  return tomoQuotaProcessors(quota, period);
}

// The processors of the affinity set; 0 when it cannot be read.
int AffinityProcessors() {
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) {
      return 0;
    }
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) {
      return count;
    }
    if (errno != EINVAL) {
      return 0;
    }
  }
  return 0;
}
}  // namespace

int tomoQuotaProcessors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) {
    return 0;
  }
  return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

int tomoUsableProcessorsUnder(int allowed, const std::string& root) {
  const std::string base = root.empty() || root.back() != '/' ? root + "/" : root;
  std::ifstream groups(base + "proc/self/cgroup");
  int quota = 0;
  // "0::/user.slice/x" (v2) or "4:cpu,cpuacct:/docker/abc" (v1).
  for (std::string line; std::getline(groups, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    int found = 0;
    if (controllers.empty()) {
      found = SmallestQuota(base + "sys/fs/cgroup", path, VersionTwoQuota);
    } else {
      std::istringstream names(controllers);
      bool cpu = false;
      for (std::string name; std::getline(names, name, ',');) {
        cpu = cpu || name == "cpu";
      }
      if (cpu) {
        found = SmallestQuota(base + "sys/fs/cgroup/" + controllers, path, VersionOneQuota);
      }
    }
    if (found > 0 && (quota == 0 || found < quota)) {
      quota = found;
    }
  }
  if (allowed <= 0) {
    return quota;
  }
  return quota > 0 ? std::min(allowed, quota) : allowed;
}

int tomoUsableProcessors() {
  int allowed = AffinityProcessors();
  if (allowed <= 0) {
    allowed = static_cast<int>(std::thread::hardware_concurrency());
  }
  return std::max(1, tomoUsableProcessorsUnder(std::max(1, allowed), "/"));
}
