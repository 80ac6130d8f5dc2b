#ifndef tomoUsableProcessors_h
#define tomoUsableProcessors_h

#include <string>

// The processors this process may keep busy, for sizing its threads: those
// its CPU affinity allows (taskset, a batch system's core binding, a
// container's cpuset), or fewer where the CPU quota of its cgroup (cgroup v2
// cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us, of its own cgroup or
// an ancestor) allows fewer; at least 1.  A quota's fraction counts as a
// processor: 1.5 processors' time keeps two threads busy part of the time.
int tomoUsableProcessors();

// The kernel of it: `allowed` processors in the affinity set (0 when
// unknown: counts the quota only, 0 when there is none either), the cgroup
// files read under the folder `root` ("/" for the machine's own):
// root/proc/self/cgroup, and root/sys/fs/cgroup/PATH/cpu.max (v2) or
// root/sys/fs/cgroup/CONTROLLERS/PATH/cpu.cfs_quota_us and cpu.cfs_period_us
// (v1), PATH and its ancestors up to the mount's root (a container sees its
// own cgroup there).
int tomoUsableProcessorsUnder(int allowed, const std::string& root);

// The processors a quota of `quota` microseconds per `period` gives: the
// quota's share rounded up; 0 for no limit (quota <= 0 or period <= 0).
int tomoQuotaProcessors(long long quota, long long period);

#endif
