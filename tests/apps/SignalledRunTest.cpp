// A run ended by a signal, a kill included, leaves no output behind: neither
// a finished file nor a temporary one; nor does a run whose last output
// cannot be completed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

#include "ToolRun.h"

namespace {

struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

std::set<std::string> Names(const TestFolder& dir) {
  const auto files = dir.Files();
  return std::set<std::string>(files.begin(), files.end());
}

// Starts tomorecon in `dir` with its output thrown away (standard error
// into `errors` where one is named).
pid_t Start(const TestFolder& dir, std::vector<std::string> args, const std::string& errors = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = errors.empty() ? null : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(TOMORECON_BINARY)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(TOMORECON_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Whether the process holds open a file of `dir` (or of its sub-folder
// `under`) that is not one of `inputs`: a reserved output, which exists only
// as an open descriptor.
bool HoldsAnOutput(pid_t pid, const TestFolder& dir, const std::set<std::string>& inputs,
                   const std::string& under = "") {
  const std::string folder =
      std::filesystem::canonical(dir.Path()).string() + "/" + (under.empty() ? "" : under + "/");
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (error || target.rfind(folder, 0) != 0) continue;
    if (!inputs.count(target.substr(folder.size()))) return true;
  }
  return false;
}

class SignalledRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalledRun, LeavesNoOutput) {
  TestFolder dir;
  const ToolResult scan = RunTool(dir, "phantom --beam cone --columns 160 --projections 360 -o cone.mha -q");
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  const std::set<std::string> before = Names(dir);
  const pid_t pid = Start(dir, {"fdk", "cone.mha", "--geometry", "cone.json", "--size", "160,160,160", "-o",
                                "rec.mhd", "--png", "rec", "-q"});
  ASSERT_GT(pid, 0);
  // The outputs are reserved before the projections are read; the signal
  // comes while the run works.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool reserved = false;
  int status = 0;
  while (!reserved && std::chrono::steady_clock::now() < deadline) {
    reserved = HoldsAnOutput(pid, dir, before);
    if (!reserved) {
      if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "tomorecon ended before it reserved its outputs";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_TRUE(reserved) << "tomorecon never held an output open";
  ASSERT_EQ(::kill(pid, GetParam().signal), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The process ends by the signal itself, as it would without clean-up.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": the signal came too late";
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_EQ(Names(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun,
                         ::testing::Values(SignalCase{"interrupt", SIGINT}, SignalCase{"terminate", SIGTERM},
                                           SignalCase{"hang_up", SIGHUP}, SignalCase{"kill", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures' folder moves away while the volume is reconstructed: the
// pictures cannot be completed, and the volume, finished by then, must not
// appear either (one command, all outputs or none).
TEST(FailedPicture, LeavesNoVolume) {
  TestFolder dir;
  const ToolResult scan = RunTool(dir, "phantom --beam cone --columns 160 --projections 360 -o cone.mha -q");
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  ASSERT_EQ(dir.Run("mkdir pictures"), 0);
  const std::set<std::string> before = Names(dir);
  const std::string errors = dir / "run.err";
  const pid_t pid = Start(dir,
                          {"fdk", "cone.mha", "--geometry", "cone.json", "--size", "160,160,160", "-o",
                           "rec.mhd", "--png", "pictures/rec", "-q"},
                          errors);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool reserved = false;
  int status = 0;
  while (!reserved && std::chrono::steady_clock::now() < deadline) {
    reserved = HoldsAnOutput(pid, dir, before, "pictures");
    if (!reserved) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        FAIL() << "tomorecon ended before it reserved its pictures";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_TRUE(reserved) << "tomorecon never held a picture open";
  ASSERT_EQ(dir.Run("mv pictures moved"), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = ReadText(errors);
  EXPECT_EQ(err.rfind("tomorecon: pictures/rec_80.png: cannot write", 0), 0u) << err;
  std::remove(errors.c_str());
  std::set<std::string> expected = before;
  expected.erase("pictures");
  expected.insert("moved");
  EXPECT_EQ(Names(dir), expected);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "moved"));
}

}  // namespace
