// A run ended by a signal, a kill included, leaves no output behind: neither
// a finished file nor a temporary one.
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

// Starts tomorecon in `dir` with its output thrown away.
pid_t Start(const TestFolder& dir, std::vector<std::string> args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(TOMORECON_BINARY)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(TOMORECON_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Whether the process holds open a file of `dir` that is not one of `inputs`:
// its reserved output, which exists only as an open descriptor.
bool HoldsAnOutput(pid_t pid, const TestFolder& dir, const std::set<std::string>& inputs) {
  const std::string folder = std::filesystem::canonical(dir.Path()).string() + "/";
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
  const pid_t pid = Start(dir, {"fdk", "cone.mha", "--geometry", "cone.json", "--size", "160,160,160", "-o", "rec.mhd",
                                "--png", "rec", "-q"});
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

}  // namespace
