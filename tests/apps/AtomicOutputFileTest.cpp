// Output files appear whole or not at all: under the final name only after
// Publish(), with an older file kept until then, and nothing left behind by
// a file never published, by a process killed, or (where the temporary has a
// name) by a process ended by SIGINT, SIGTERM or SIGHUP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>

#include "AtomicOutputFile.h"
#include "Error.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

using Temporary = AtomicOutputFile::Temporary;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TemporaryCase {
  const char* name;
  Temporary temporary;
};
void PrintTo(const TemporaryCase& c, std::ostream* os) { *os << c.name; }
class EitherTemporary : public ::testing::TestWithParam<TemporaryCase> {};

TEST_P(EitherTemporary, OlderFileStaysUntilPublished) {
  TestFolder dir;
  const std::string path = dir / "out.mha";
  { std::ofstream(path) << "old"; }
  {
    AtomicOutputFile file(path, GetParam().temporary);
    file.Write("new data", 8);
    EXPECT_EQ(ReadText(path), "old");
    file.Stage();
    EXPECT_EQ(ReadText(path), "old");
    file.Publish();
    EXPECT_EQ(ReadText(path), "new data");
  }
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.mha"});
}

TEST_P(EitherTemporary, UnpublishedFileLeavesNothing) {
  TestFolder dir;
  {
    AtomicOutputFile file(dir / "a.mha", GetParam().temporary);
    file.Write("abc", 3);
  }
  {
    AtomicOutputFile file(dir / "b.mha", GetParam().temporary);
    file.Write("abc", 3);
    file.Stage();
  }
  EXPECT_TRUE(dir.Files().empty());
}

// A child process holds an output in the making when the signal comes.
void ExpectNothingLeftAfter(int signal, Temporary temporary) {
  TestFolder dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    AtomicOutputFile file(dir / "out.mha", temporary);
    file.Write("partial", 7);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  if (temporary == Temporary::Named) {
    EXPECT_EQ(dir.Files().size(), 1u) << "the named temporary should exist";
  }
  ASSERT_EQ(::kill(pid, signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), signal);  // the clean-up passes the signal on
  EXPECT_TRUE(dir.Files().empty()) << dir.Files()[0];
}

TEST_P(EitherTemporary, EndedBySignalLeavesNothing) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ExpectNothingLeftAfter(signal, GetParam().temporary);
}

// Large blocks take another way into the file than small ones; what arrives
// must be the same: the bytes in order after a header that ends mid-page,
// blocks that are no multiple of a page, small writes between them appended.
TEST_P(EitherTemporary, LargeBlocksArriveWholeBetweenSmallWrites) {
  TestFolder dir;
  const std::string path = dir / "out.raw";
  auto pattern = [](std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return bytes;
  };
  const std::string header(437, 'h');
  const std::string first = pattern((std::size_t(48) << 20) + 12345, 1);
  const std::string second = pattern((std::size_t(33) << 20) + 7, 2);
  {
    AtomicOutputFile file(path, GetParam().temporary);
    file.Write(header.data(), header.size());
    file.Write(first.data(), first.size());
    file.Write("between", 7);
    file.Write(second.data(), second.size());
    file.Write("end", 3);
    file.Commit();
  }
  const std::string written = ReadText(path);
  ASSERT_EQ(written.size(), header.size() + first.size() + 7 + second.size() + 3);
  EXPECT_TRUE(written == header + first + "between" + second + "end");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.raw"});
}

// A large block beyond the process's file-size limit is refused with the
// reason, as a small one is, and leaves nothing.
TEST(LargeBlock, BeyondTheFileSizeLimitIsRefused) {
  TestFolder dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {rlim_t(1) << 20, rlim_t(1) << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    const std::string block(std::size_t(40) << 20, 'x');
    try {
      AtomicOutputFile file(dir / "big.raw");
      file.Write(block.data(), block.size());
      file.Commit();
    } catch (const Error& e) {
      ::_exit(std::string(e.what()).find("big.raw: cannot write: File too large") != std::string::npos ? 0
                                                                                                       : 4);
    }
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit set, 4: another message, 5: not refused";
  EXPECT_TRUE(dir.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EitherTemporary,
                         ::testing::Values(TemporaryCase{"unnamed", Temporary::Unnamed},
                                           TemporaryCase{"named", Temporary::Named}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child process that holds a named temporary of `path` open until it is killed.
pid_t Writer(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    AtomicOutputFile file(path, Temporary::Named);
    file.Write("partial", 7);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char c = 0;
  if (::read(ready[0], &c, 1) != 1) return -1;
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// SIGKILL (the OOM killer, a batch system's time limit) leaves a named
// temporary behind; the next run on the same output removes it and says so,
// and keeps every hidden file that a live run may still be writing.
TEST(NamedTemporary, LeftoverOfAKilledRunIsRemovedByTheNextRun) {
  TestFolder dir;
  const pid_t killed = Writer(dir / "out.mha");
  const pid_t live = Writer(dir / "out.mha");
  ASSERT_GT(killed, 0);
  ASSERT_GT(live, 0);
  // The writers go on an early return too, so that none outlives the test.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reapLive{live};
  // A writer's hidden name counts on from the names this process made before.
  auto hiddenNameOf = [&dir](pid_t writer) {
    const std::string lead = ".out.mha.part-" + std::to_string(writer) + "-";
    for (const std::string& name : dir.Files())
      if (name.compare(0, lead.size(), lead) == 0) return name;
    return std::string();
  };
  const std::string killedName = hiddenNameOf(killed);
  const std::string liveName = hiddenNameOf(live);
  ASSERT_FALSE(killedName.empty() || liveName.empty());
  ASSERT_TRUE(Has(dir.Files(), killedName));
  ASSERT_TRUE(Has(dir.Files(), liveName));
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  ASSERT_TRUE(Has(dir.Files(), killedName)) << "SIGKILL cannot be cleaned up after";

  // A run whose process this machine does not know (another host, another
  // PID namespace) but that holds its file's lock; one whose PID is alive; and
  // another output's leftover.
  const std::string lockedName = ".out.mha.part-" + std::to_string(killed) + "-999999";
  const int locked = ::open((dir / lockedName).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  const std::string alivePidName = ".out.mha.part-1-0";
  const std::string otherName = ".other.mha.part-" + std::to_string(killed) + "-0";
  ASSERT_EQ(dir.Run("touch " + alivePidName + " " + otherName), 0);

  ::testing::internal::CaptureStderr();
  {
    AtomicOutputFile file(dir / "out.mha", Temporary::Named);
    file.Write("whole", 5);
    file.Commit();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string> files = dir.Files();
  EXPECT_FALSE(Has(files, killedName));
  EXPECT_NE(said.find("removed " + dir / killedName), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  for (const std::string& kept : {liveName, lockedName, alivePidName, otherName})
    EXPECT_TRUE(Has(files, kept)) << kept;
  EXPECT_EQ(ReadText(dir / "out.mha"), "whole");

  ::close(locked);
  ASSERT_EQ(::kill(live, SIGTERM), 0);
  ASSERT_EQ(::waitpid(live, nullptr, 0), live);
}

TEST(UnnamedTemporary, IsInvisibleAndSurvivesNoKill) {
  TestFolder dir;
  {
    AtomicOutputFile file(dir / "out.mha");
    ASSERT_TRUE(file.IsUnnamed()) << "this file system should offer O_TMPFILE";
    file.Write("abc", 3);
    EXPECT_TRUE(dir.Files().empty());
  }
  ExpectNothingLeftAfter(SIGKILL, Temporary::Unnamed);
}

}  // namespace
