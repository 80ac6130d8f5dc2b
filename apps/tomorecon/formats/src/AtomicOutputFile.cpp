#include "AtomicOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Error.h"
#include "ParallelRanges.h"
#include "PrintableText.h"

namespace tomorecon {
namespace {

// The hidden names that exist now, for removal when the process ends early.
// A signal handler walks this list, so it is built from nodes that are never
// freed, published with atomic stores, and a node's name is written only
// while the node is free; threads take the mutex to claim and free nodes.
struct PendingName {
  std::atomic<bool> live{false};
  char* path = nullptr;
  std::size_t capacity = 0;
  PendingName* next = nullptr;
};

std::atomic<PendingName*> gPendingHead{nullptr};
std::mutex gPendingMutex;

void RemovePendingNames() {
  for (PendingName* p = gPendingHead.load(std::memory_order_acquire); p; p = p->next)
    if (p->live.load(std::memory_order_acquire)) ::unlink(p->path);
}

// Only async-signal-safe calls: unlink and raise.  SA_RESETHAND has put back
// the default action, so the re-raised signal ends the process as it would
// have without this handler once the handler returns.
extern "C" void RemovePendingNamesAndDie(int signal) {
  const int savedErrno = errno;
  RemovePendingNames();
  errno = savedErrno;
  ::raise(signal);
}

void InstallCleanUp() {
  std::atexit(RemovePendingNames);  // the library ends the process with exit() on some GPU failures
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;  // ignored or taken
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemovePendingNamesAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

PendingName* Track(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, InstallCleanUp);
  std::lock_guard<std::mutex> lock(gPendingMutex);
  PendingName* node = nullptr;
  for (PendingName* p = gPendingHead.load(std::memory_order_relaxed); p && !node; p = p->next)
    if (!p->live.load(std::memory_order_relaxed) && p->capacity > path.size()) node = p;
  if (!node) {
    node = new PendingName;
    node->capacity = path.size() + 1;
    node->path = new char[node->capacity];
    node->next = gPendingHead.load(std::memory_order_relaxed);
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    node->live.store(true, std::memory_order_release);
    gPendingHead.store(node, std::memory_order_release);
    return node;
  }
  std::memcpy(node->path, path.c_str(), path.size() + 1);
  node->live.store(true, std::memory_order_release);
  return node;
}

void Untrack(void*& pending) {
  if (!pending) return;
  std::lock_guard<std::mutex> lock(gPendingMutex);
  static_cast<PendingName*>(pending)->live.store(false, std::memory_order_release);
  pending = nullptr;
}

std::atomic<unsigned> gCounter{0};

// A name beside the final one that no listing shows and no other run uses.
std::string HiddenName(const std::string& folderPrefix, const std::string& name) {
  // Long names are cut so that the suffix still fits in a file name.
  return folderPrefix + "." + name.substr(0, 200) + ".part-" + std::to_string(::getpid()) + "-" +
         std::to_string(gCounter++);
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The writer's PID in a hidden name that HiddenName made for `name`, or 0.
pid_t WriterOf(const std::string& entry, const std::string& name) {
  const std::string lead = "." + name.substr(0, 200) + ".part-";
  if (entry.compare(0, lead.size(), lead) != 0) return 0;
  std::size_t i = lead.size();
  long long pid = 0;
  const std::size_t pidStart = i;
  while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && i - pidStart < 12)
    pid = pid * 10 + (entry[i++] - '0');
  if (i == pidStart || i >= entry.size() || entry[i] != '-' || pid <= 0 || pid > 0x7fffffff) return 0;
  const std::size_t counterStart = ++i;
  while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') ++i;
  if (i == counterStart || i != entry.size()) return 0;
  return static_cast<pid_t>(pid);
}

// Takes the lock that marks a hidden file as being written (held on a
// descriptor kept open until the file is published or removed): without
// blocking, so that a file whose lock another process holds is left alone.
bool TryLock(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// The hidden files of `name` in `folder` left by runs that ended without
// removing them (SIGKILL, a node's crash).  One is removed only when both say
// its writer is gone: no process has the PID in its name, and no process holds
// its lock (a writer on another host or in another PID namespace does; a new
// process under a reused PID does not hold it).
void RemoveLeftovers(const std::string& folder, const std::string& prefix, const std::string& name) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const pid_t me = ::getpid();
  std::vector<std::pair<std::string, pid_t>> dead;
  while (const struct dirent* e = ::readdir(d)) {
    const pid_t writer = WriterOf(e->d_name, name);
    if (writer == 0 || writer == me) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;  // alive, perhaps another user's
    dead.emplace_back(e->d_name, writer);
  }
  ::closedir(d);
  for (const auto& [entry, writer] : dead) {
    const std::string path = prefix + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat open, named;
    // Removed under the lock, and only the very file that was locked.
    if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && TryLock(fd) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
        ::unlink(path.c_str()) == 0) {
      std::fprintf(stderr,
                   "tomorecon: removed %s (%.1f MiB), the unfinished output of run %s, which was ended "
                   "before it could clean up\n",
                   PrintableText(path).c_str(), static_cast<double>(open.st_size) / (1 << 20),
                   std::to_string(writer).c_str());
    }
    ::close(fd);
  }
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string finalPath, Temporary temporary)
    : finalPath_(std::move(finalPath)) {
  if (finalPath_.empty()) throw Error("an output file name is empty");
  const auto slash = finalPath_.find_last_of('/');
  const std::string prefix = slash == std::string::npos ? std::string() : finalPath_.substr(0, slash + 1);
  name_ = slash == std::string::npos ? finalPath_ : finalPath_.substr(slash + 1);
  folder_ = prefix.empty() ? "." : prefix;
  if (name_.empty() || name_ == "." || name_ == "..")
    throw Error(finalPath_ + ": cannot write: the name is a folder");
  const std::string shownFolder = prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : folder_;

  struct stat st;
  if (::stat(folder_.c_str(), &st) != 0) {
    if (errno == ENOENT)
      throw Error(finalPath_ + ": cannot write: the folder " + shownFolder + " does not exist");
    if (errno == ENOTDIR) throw Error(finalPath_ + ": cannot write: " + shownFolder + " is not a folder");
    throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw Error(finalPath_ + ": cannot write: " + shownFolder + " is not a folder");
  const struct stat folderStat = st;
  if (::stat(finalPath_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Error(finalPath_ + ": cannot write: a folder has this name");
    if (!S_ISREG(st.st_mode)) throw Error(finalPath_ + ": cannot write: it exists and is not a regular file");
    // In a sticky folder (/tmp) only the owner of a file or of the folder may replace it.
    const uid_t me = ::geteuid();
    if ((folderStat.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && folderStat.st_uid != me)
      throw Error(finalPath_ + ": cannot write: it belongs to another user in a shared folder");
  } else if (errno != ENOENT) {
    throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
  }

  RemoveLeftovers(folder_, prefix, name_);
  if (temporary == Temporary::Unnamed) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::access(ProcFdPath(fd_).c_str(), F_OK) != 0) {
      // Without /proc the unnamed file could not be linked into place.
      ::close(fd_);
      fd_ = -1;
    } else if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
    }
    unnamed_ = fd_ >= 0;
  }
  if (!unnamed_) {
    for (;;) {
      stagedPath_ = HiddenName(prefix, name_);
      // Listed before it exists, so that no signal finds it unlisted.
      pending_ = Track(stagedPath_);
      fd_ = ::open(stagedPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        HoldLock();
        break;
      }
      const int error = errno;
      Untrack(pending_);
      if (error != EEXIST) throw Error(finalPath_ + ": cannot write: " + std::strerror(error));
    }
  }
}

AtomicOutputFile::~AtomicOutputFile() { Discard(); }

void AtomicOutputFile::HoldLock() {
  // A descriptor of its own, so that the lock outlives fd_, which Stage() closes.
  if (lockFd_ >= 0 || !TryLock(fd_)) return;  // a file system without locks: the PID alone protects the file
  lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void AtomicOutputFile::ReleaseLock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

void AtomicOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (state_ != State::Published && !stagedPath_.empty()) {
    ::unlink(stagedPath_.c_str());
    stagedPath_.clear();
  }
  ReleaseLock();
  Untrack(pending_);
}

void AtomicOutputFile::Write(const void* data, std::size_t count) {
  if (state_ != State::Open) throw Error("internal: " + finalPath_ + " written after it was completed");
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Below this a single stream is as fast.
  constexpr std::size_t mappedFrom = std::size_t(32) << 20;
  if (count >= mappedFrom && WriteMapped(bytes, count)) return;
  WriteStream(bytes, count, -1);
}

void AtomicOutputFile::WriteStream(const unsigned char* bytes, std::size_t count, off_t at) const {
  while (count > 0) {
    const std::size_t most = std::min<std::size_t>(count, std::size_t(1) << 30);
    const ssize_t n = at < 0 ? ::write(fd_, bytes, most) : ::pwrite(fd_, bytes, most, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
    if (at >= 0) at += n;
  }
}

// One thread's write() of a volume makes the kernel allocate (and, here, clear)
// every new page-cache page on that thread alone: 512 MiB took 0.15 to 0.6 s
// on this kind of machine, and renaming the file over an existing one then
// allocated its delayed blocks as well.  Pages faulted in through mappings are
// allocated on every thread that copies, and blocks reserved beforehand leave
// the rename nothing to allocate: the same 512 MiB in about 0.12 s.  The
// reservation also reports a full disk here, before any page is touched, so
// that no store into the mapping can meet a missing block.
bool AtomicOutputFile::WriteMapped(const unsigned char* data, std::size_t count) {
  // Only where a reservation is known to be a promise: a store into a mapping
  // that meets a full disk is a SIGBUS, not an error a writer can report, and
  // on copy-on-write or pooled file systems a reservation may not hold.
  struct statfs place;
  if (::fstatfs(fd_, &place) != 0) return false;
  constexpr long ext = 0xEF53, xfs = 0x58465342;
  if (place.f_type != ext && place.f_type != xfs) return false;
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  if (start < 0) return false;
  int reserved;
  do reserved = ::fallocate(fd_, 0, start, static_cast<off_t>(count));
  while (reserved != 0 && errno == EINTR);
  if (reserved != 0) {
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
      throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
    return false;  // no reservations on this file system: written as a stream
  }
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // At most eight threads, one window each at a time: 512 MiB took 0.12 s on
  // eight as on fifteen, 0.19 s on four, and the mapped pages count as the
  // process's memory while mapped (128 MiB at most this way).
  constexpr std::size_t window = std::size_t(16) << 20;
  const ParallelRanges ranges(count, std::max(window, count / 8));
  ranges.Run([&](std::size_t, std::size_t first, std::size_t end) {
    for (std::size_t from = first; from < end; from += window) {
      const std::size_t to = std::min(end, from + window);
      const std::size_t fileFrom = static_cast<std::size_t>(start) + from;
      const std::size_t mapFrom = fileFrom / page * page;
      const std::size_t length = static_cast<std::size_t>(start) + to - mapFrom;
      void* map =
          ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(mapFrom));
      if (map != MAP_FAILED) {
        std::memcpy(static_cast<unsigned char*>(map) + (fileFrom - mapFrom), data + from, to - from);
        ::munmap(map, length);
        continue;
      }
      // A file that cannot be mapped takes the rest of this range as a stream.
      WriteStream(data + from, end - from, static_cast<off_t>(fileFrom));
      return;
    }
  });
  if (::lseek(fd_, start + static_cast<off_t>(count), SEEK_SET) < 0)
    throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
  return true;
}

void AtomicOutputFile::Stage() {
  if (state_ != State::Open) return;
  // What would keep Publish() from renaming the file is found here, before a
  // set publishes any of its files: a folder that appeared under the final
  // name, or a named temporary that is no longer where it was (its folder
  // moved or removed while the command worked).
  struct stat st;
  if (::stat(finalPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Discard();
    throw Error(finalPath_ + ": cannot write: a folder has this name");
  }
  if (!unnamed_) {
    struct stat open;
    if (::fstat(fd_, &open) != 0 || ::stat(stagedPath_.c_str(), &st) != 0 || st.st_dev != open.st_dev ||
        st.st_ino != open.st_ino) {
      // Where the file went with its folder, it is removed there.
      char moved[4096];
      const ssize_t n = ::readlink(ProcFdPath(fd_).c_str(), moved, sizeof moved - 1);
      if (n > 0) {
        moved[n] = '\0';
        if (::stat(moved, &st) == 0 && st.st_dev == open.st_dev && st.st_ino == open.st_ino) ::unlink(moved);
      }
      Discard();
      throw Error(finalPath_ + ": cannot write: the temporary file " + stagedPath_ + " is gone");
    }
  }
  if (unnamed_) {
    // linkat() cannot replace a name, so the file gets a hidden name first and
    // Publish() renames it over the final one.
    const std::string source = ProcFdPath(fd_);
    HoldLock();  // before the file has a name
    for (;;) {
      stagedPath_ = HiddenName(folder_ == "." ? std::string() : folder_, name_);
      pending_ = Track(stagedPath_);
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, stagedPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      const int error = errno;
      Untrack(pending_);
      stagedPath_.clear();
      if (error != EEXIST) {
        Discard();
        throw Error(finalPath_ + ": cannot write: " + std::strerror(error));
      }
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw Error(finalPath_ + ": cannot write: " + reason);
  }
  state_ = State::Staged;
}

void AtomicOutputFile::Publish() {
  if (state_ == State::Open) Stage();
  if (state_ == State::Published) return;
  if (::rename(stagedPath_.c_str(), finalPath_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw Error(finalPath_ + ": cannot write: " + reason);
  }
  state_ = State::Published;
  ReleaseLock();
  Untrack(pending_);
}

}  // namespace tomorecon
