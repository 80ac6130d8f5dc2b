// The processors a process may use, from fixture trees of cgroup files (v1
// and v2, quotas on the process's own cgroup or an ancestor) and from this
// process's own affinity set, narrowed for the test.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tomoUsableProcessors.h"

namespace {
// A temporary folder with files written under it; removed afterwards.
class FixtureTree {
 public:
  FixtureTree() {
    char name[] = "/tmp/tomoUsableProcessorsXXXXXX";
    Root = mkdtemp(name);
  }
  ~FixtureTree() { std::system(("rm -rf '" + Root + "'").c_str()); }
  void Write(const std::string& path, const std::string& text) const {
    const std::string full = Root + "/" + path;
    std::system(("mkdir -p '" + full.substr(0, full.rfind('/')) + "'").c_str());
    std::ofstream(full) << text;
  }
  std::string Root;
};

struct CgroupCase {
  const char* Name;
  int Allowed;
  // Files of the tree: path, contents.
  std::vector<std::pair<std::string, std::string>> Files;
  int Expected;
};

class UsableProcessors : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(UsableProcessors, AreTheAffinitySetWithinTheQuota) {
  const CgroupCase& c = GetParam();
  FixtureTree tree;
  for (const auto& file : c.Files) tree.Write(file.first, file.second);
  EXPECT_EQ(tomoUsableProcessorsUnder(c.Allowed, tree.Root), c.Expected);
}

const std::pair<std::string, std::string> V2Self = {"proc/self/cgroup", "0::/user.slice/job\n"};
const std::pair<std::string, std::string> V1Self = {
    "proc/self/cgroup", "12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n"};

INSTANTIATE_TEST_SUITE_P(
    Trees, UsableProcessors,
    ::testing::Values(
        CgroupCase{"NoCgroupFiles", 15, {}, 15},
        CgroupCase{"V2NoLimit", 15, {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}}, 15},
        // 400000 us of every 100000 us: four processors.
        CgroupCase{
            "V2FourCoreQuota", 15, {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "400000 100000\n"}}, 4},
        // 1.5 processors' time keeps two threads busy part of the time.
        CgroupCase{"V2FractionRoundsUp",
                   15,
                   {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "150000 100000\n"}},
                   2},
        // An ancestor's quota limits its descendants too.
        CgroupCase{"V2AncestorsQuota",
                   15,
                   {V2Self,
                    {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"},
                    {"sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n"}},
                   3},
        CgroupCase{"V2TheSmallestOfTwo",
                   15,
                   {V2Self,
                    {"sys/fs/cgroup/user.slice/job/cpu.max", "200000 100000\n"},
                    {"sys/fs/cgroup/user.slice/cpu.max", "600000 100000\n"}},
                   2},
        // The affinity set is smaller than the quota.
        CgroupCase{"V2QuotaAboveTheAffinitySet",
                   4,
                   {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "800000 100000\n"}},
                   4},
        // Inside a container the mount's root is the container's own cgroup,
        // while /proc/self/cgroup still names the host's path.
        CgroupCase{"V1ContainerSeesItsCgroupAtTheMountsRoot",
                   15,
                   {V1Self,
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                   4},
        CgroupCase{"V1OwnCgroup",
                   15,
                   {V1Self,
                    {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "50000\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                   5},
        CgroupCase{"V1NoLimit",
                   15,
                   {V1Self,
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                    {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                   15},
        // A quota on another controller's hierarchy is no CPU quota.
        CgroupCase{"V1OnlyTheCpuController",
                   15,
                   {{"proc/self/cgroup", "4:memory:/x\n"},
                    {"sys/fs/cgroup/memory/x/cpu.cfs_quota_us", "100000\n"},
                    {"sys/fs/cgroup/memory/x/cpu.cfs_period_us", "100000\n"}},
                   15},
        CgroupCase{"UnreadableFilesAreNoLimit",
                   15,
                   {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "garbage\n"}},
                   15},
        // Affinity unknown: the quota alone.
        CgroupCase{"OnlyTheQuotaKnown",
                   0,
                   {V2Self, {"sys/fs/cgroup/user.slice/job/cpu.max", "400000 100000\n"}},
                   4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(QuotaProcessors, AreTheQuotasShareRoundedUp) {
  EXPECT_EQ(tomoQuotaProcessors(400000, 100000), 4);
  EXPECT_EQ(tomoQuotaProcessors(400001, 100000), 5);
  EXPECT_EQ(tomoQuotaProcessors(50000, 100000), 1);
  EXPECT_EQ(tomoQuotaProcessors(-1, 100000), 0) << "no limit";
  EXPECT_EQ(tomoQuotaProcessors(100000, 0), 0) << "no period";
}

// The affinity set counts, not the machine: narrowed to two processors (as
// taskset -c would), the count is two or the quota's, whichever is smaller.
TEST(UsableProcessorsHere, FollowTheAffinitySet) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "fewer than two processors allowed";
  const int quota = tomoUsableProcessorsUnder(0, "/");
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int usable = tomoUsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usable, quota > 0 && quota < 2 ? quota : 2);
  EXPECT_LE(tomoUsableProcessors(), static_cast<int>(std::thread::hardware_concurrency()));
}
}  // namespace
