// The program on both kinds of OpenGL context: a GLUT window on an X display
// and EGL without one.  The same scan gives the same volume on both, runs
// without a display need nothing but EGL, a forced kind that cannot be had is
// one clear line, and an X server that dies under a run ends it with one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "PrivateXServer.h"
#include "ToolRun.h"

namespace {

// Runs without any X display: DISPLAY is removed from the environment.
const std::string kNoDisplay = "env -u DISPLAY";

// One filter to compare on both contexts: `scan` holds the options handed to `phantom`, `recon`
// the subcommand with its options. Both are pasted into command lines as text, so a case needs no
// code of its own.
struct FilterCase {
  const char* name;
  std::string scan;
  std::string recon;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class BothPaths : public ::testing::TestWithParam<FilterCase> {};

// The two kinds run the same driver (the volumes would differ in their last
// bits if anything in the set-up, a viewport or a sampling state, did).
TEST_P(BothPaths, GiveBitIdenticalVolumes) {
  const FilterCase& c = GetParam();
  TestFolder dir;
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ToolResult r = RunTool(dir, "phantom -q " + c.scan + " -o scan.mha", kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The GPU engine: the processor engine needs no context at all.
  r = RunTool(dir, c.recon + " scan.mha --geometry scan.json --engine layered -o glut.mha",
              "DISPLAY=" + server.Display() + " TOMO_GL_CONTEXT=glut");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = RunTool(dir, c.recon + " scan.mha --geometry scan.json --engine layered -o egl.mha",
              kNoDisplay + " TOMO_GL_CONTEXT=egl");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string glut = ReadText(dir / "glut.mha");
  const std::string egl = ReadText(dir / "egl.mha");
  ASSERT_GT(glut.size(), 1000u);
  EXPECT_TRUE(glut == egl) << "the volumes differ";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, BothPaths,
    ::testing::Values(FilterCase{"fbp_fast", "--beam fan --channels 64 --projections 90 --slices 3",
                                 "fbp --filter fast --size 48,48"},
                      FilterCase{"fbp_ct", "--beam fan --channels 64 --projections 90 --slices 3",
                                 "fbp --filter ct --size 48,48"},
                      FilterCase{"fdk_fast", "--beam cone --columns 32 --projections 60",
                                 "fdk --filter fast --size 24,24,24 --blocks 2"},
                      FilterCase{"fdk_ct", "--beam cone --columns 32 --projections 60",
                                 "fdk --filter ct --size 24,24,24 --blocks 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithoutADisplay, FourProcessesAtOnceAllSucceedAndAgree) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 48 --projections 90 -o scan.mha", kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string script =
      "cd '" + dir.Path() + "' && pids='' && for i in 1 2 3 4; do " + kNoDisplay + " " + TOMORECON_BINARY +
      " fdk scan.mha --geometry scan.json --size 48,48,48 --engine layered -o rec$i.mha 2> err$i & "
      "pids=\"$pids $!\"; done; for p in $pids; do wait $p; echo $? >> codes; done";
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(ReadText(dir / "codes"), "0\n0\n0\n0\n");
  const std::string first = ReadText(dir / "rec1.mha");
  ASSERT_GT(first.size(), 48u * 48 * 48 * 4);
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(ReadText(dir / ("err" + n)), "") << "process " << n;
    EXPECT_TRUE(ReadText(dir / ("rec" + n + ".mha")) == first) << "process " << n << " differs";
  }
}

struct InfoCase {
  const char* name;
  std::string env;      // @ stands for the private server's display
  const char* context;  // the same
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }
class InfoContext : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoContext, NamesTheKindAndTheDriver) {
  TestFolder dir;
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const auto withDisplay = [&server](std::string text) {
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, server.Display());
    return text;
  };
  const ToolResult r = RunTool(dir, "info", withDisplay(GetParam().env));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("OpenGL context: " + withDisplay(GetParam().context), 0), 0u) << r.out;
  EXPECT_NE(r.out.find(", OpenGL "), std::string::npos) << r.out;
  // Then the engine a run would take (here the renderer is a software one)
  // and the processors a run keeps busy.
  EXPECT_NE(r.out.find("\nengine: native (auto: the OpenGL renderer is llvmpipe"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nprocessors: "), std::string::npos) << r.out;
  EXPECT_EQ(CountOf(r.out, "\n"), 3u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InfoContext,
    ::testing::Values(InfoCase{"automatic_with_a_display", "DISPLAY=@", "a GLUT window on the X display '@'"},
                      InfoCase{"automatic_without_a_display", kNoDisplay, "EGL without a surface on "},
                      InfoCase{"egl_forced_with_a_display", "DISPLAY=@ TOMO_GL_CONTEXT=egl",
                               "EGL without a surface on "}),
    [](const auto& info) { return std::string(info.param.name); });

// What cannot be had, each forced or missing for real: no X display, no EGL
// driver behind libEGL, no loadable libEGL at all.
struct UnavailableCase {
  const char* name;
  // Shell commands run in the test's folder after the scan is made and before the reconstruction;
  // empty when the case needs none.
  std::string prepare;
  std::string env;
  const char* message;
};
void PrintTo(const UnavailableCase& c, std::ostream* os) { *os << c.name; }
class Unavailable : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(Unavailable, OneLineNamingItAndNoOutput) {
  const UnavailableCase& c = GetParam();
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam fan --channels 32 --projections 30 -o scan.mha", kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  if (!c.prepare.empty()) {
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && " + c.prepare).c_str()), 0);
  }
  r = RunTool(dir, "fbp scan.mha --geometry scan.json --size 16,16 --engine layered -o rec.mha", c.env);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("tomorecon: GPU set-up: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  for (const std::string& f : dir.Files())
    EXPECT_EQ(f.find("rec"), std::string::npos) << "left behind: " << f;
}

// Names a vendor file that does not exist, so libEGL itself still loads but finds no driver behind
// it.
const std::string kNoEglDriver = "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/no-egl-vendor.json";
// A libEGL.so.1 that the loader finds first and cannot load.
const std::string kBrokenLibEgl = "mkdir lib && : > lib/libEGL.so.1";

INSTANTIATE_TEST_SUITE_P(
    Cases, Unavailable,
    ::testing::Values(
        UnavailableCase{"glut_forced_without_a_display", "", kNoDisplay + " TOMO_GL_CONTEXT=glut",
                        "cannot open the X display '' for a GLUT window (forced by TOMO_GL_CONTEXT=glut)"},
        UnavailableCase{
            "egl_forced_without_an_egl_driver", "", kNoDisplay + " TOMO_GL_CONTEXT=egl " + kNoEglDriver,
            "no OpenGL context through EGL (forced by TOMO_GL_CONTEXT=egl): no EGL driver is installed"},
        UnavailableCase{
            "egl_forced_without_libegl", kBrokenLibEgl,
            kNoDisplay + " TOMO_GL_CONTEXT=egl LD_LIBRARY_PATH=lib",
            "no OpenGL context through EGL (forced by TOMO_GL_CONTEXT=egl): cannot load libEGL.so.1"},
        UnavailableCase{"neither_kind", "", kNoDisplay + " " + kNoEglDriver,
                        "a GLUT window failed (cannot open the X display ''), and so did EGL (no EGL driver"},
        UnavailableCase{"unknown_kind", "", "TOMO_GL_CONTEXT=vulkan", "TOMO_GL_CONTEXT is 'vulkan'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no context can be made, the automatic choice takes the processor
// engine: the run succeeds with the volume of an explicit --engine native,
// and info says why.
TEST_P(Unavailable, TheAutomaticEngineReconstructsOnTheProcessorInstead) {
  const UnavailableCase& c = GetParam();
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam fan --channels 32 --projections 30 -o scan.mha", kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  if (!c.prepare.empty()) {
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && " + c.prepare).c_str()), 0);
  }
  r = RunTool(dir, "fbp scan.mha --geometry scan.json --size 16,16 -q -o auto.mha", c.env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = RunTool(dir, "fbp scan.mha --geometry scan.json --size 16,16 -q --engine native -o native.mha",
              kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string automatic = ReadText(dir / "auto.mha");
  ASSERT_GT(automatic.size(), 16u * 16 * 4);
  EXPECT_TRUE(automatic == ReadText(dir / "native.mha"));
  r = RunTool(dir, "info", c.env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("engine: native (auto: no OpenGL context can be made"), std::string::npos) << r.out;
}

// The progress bar's redraws ("fdk fast [###...]  17 %") taken out, what is
// left of standard error, line by line.
std::vector<std::string> LinesBesideTheProgressBar(const std::string& err) {
  // Splits at both carriage return and newline, since a bar redraws itself on one line. For
  // example, "fdk 17 %\rfdk 18 %\ntomorecon: x" leaves only "tomorecon: x".
  std::vector<std::string> lines;
  std::string piece;
  // The added newline closes a last piece that has no line end of its own.
  for (char ch : err + "\n") {
    if (ch != '\n' && ch != '\r') {
      piece += ch;
      continue;
    }
    // Whatever holds " %" is taken for the bar. A message printed straight after a redraw, with no
    // line end between them, would be dropped along with it.
    if (!piece.empty() && piece.find(" %") == std::string::npos) lines.push_back(piece);
    piece.clear();
  }
  return lines;
}

TEST(XServer, KilledUnderARunEndsItWithOneLine) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir, "phantom -q --beam cone --columns 96 --projections 240 -o scan.mha", kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

  const std::string errPath = dir / "run.err";
  const pid_t run = ::fork();
  if (run == 0) {
    if (::chdir(dir.Path().c_str()) != 0 || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(126);
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("TOMO_GL_CONTEXT", "glut", 1);
    ::execl(TOMORECON_BINARY, TOMORECON_BINARY, "fdk", "scan.mha", "--geometry", "scan.json", "--size",
            "96,96,96", "--engine", "layered", "--progress", "-o", "rec.mha", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(run, 0);
  // Kill the server once the reconstruction runs on its window's context.
  int status = 0;
  bool exited = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadText(errPath).find(" %") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(run, &status, WNOHANG) == run) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(exited) << "the run ended before the server was killed: " << ReadText(errPath);
  server.Kill();
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    exited = ::waitpid(run, &status, WNOHANG) == run;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    ::kill(run, SIGKILL);
    ::waitpid(run, &status, 0);
    FAIL() << "the run did not end after its X server was killed";
  }

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = ReadText(errPath);
  const std::vector<std::string> lines = LinesBesideTheProgressBar(err);
  ASSERT_EQ(lines.size(), 1u) << err;
  EXPECT_EQ(lines[0].rfind("tomorecon: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("the connection to the X server of the display '" + server.Display() + "' is lost"),
            std::string::npos)
      << lines[0];
  for (const std::string& f : dir.Files())
    EXPECT_EQ(f.find("rec"), std::string::npos) << "left behind: " << f;
}

}  // namespace
