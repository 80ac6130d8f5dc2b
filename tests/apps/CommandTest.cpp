// The program's progress bar, its handling of the library's message boxes,
// and what `info` reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <vector>

#include "DemoCommand.h"
#include "Error.h"
#include "LibraryMessages.h"
#include "MetaImageReader.h"
#include "ProgressBar.h"
#include "Reconstructor.h"
#include "StackFiles.h"
#include "ToolRun.h"
#include "tomoMessageBox.h"

using namespace tomorecon;

namespace {

struct ProgressCase {
  const char* name;
  std::string scan;
  std::string recon;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
class Progress : public ::testing::TestWithParam<ProgressCase> {};

// Every filter's progress moves by the share of its groups drawn and ends on
// exactly 100; the bar shows 100 % once.
TEST_P(Progress, ReachesHundredExactlyOnce) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q " + GetParam().scan + " -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, GetParam().recon + " scan.mha --geometry scan.json --progress -o rec.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(CountOf(r.err, "100 %"), 1u) << r.err;
  EXPECT_EQ(CountOf(r.out, "voxel updates/s"), 1u) << r.out;
  // Without the flag and with standard error not a terminal, the bar stays quiet.
  r = RunTool(dir, GetParam().recon + " scan.mha --geometry scan.json -o rec2.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Filters, Progress,
    ::testing::Values(ProgressCase{"fbp_fast_3_slices",
                                   "--beam fan --channels 64 --projections 60 --slices 3",
                                   "fbp --filter fast --size 32,32"},
                      ProgressCase{"fbp_ct", "--beam fan --channels 64 --projections 60 --slices 3",
                                   "fbp --filter ct --size 32,32"},
                      ProgressCase{"fdk_fast_overshoot", "--beam cone --columns 16 --projections 120",
                                   "fdk --filter fast --size 16,16,16 --blocks 2"},
                      ProgressCase{"fdk_ct", "--beam cone --columns 16 --projections 20",
                                   "fdk --filter ct --size 16,16,16"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoxCase {
  const char* name;
  std::string text;
  std::string reason;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
class BoxReason : public ::testing::TestWithParam<BoxCase> {};

// A box shows nothing at once; its reason comes back once, without the source
// path and the object address of the library's report.
TEST_P(BoxReason, KeptOnceWithoutPathOrAddress) {
  LibraryMessages::Install();
  testing::internal::CaptureStderr();
  tomoShowMessageBox(GetParam().text.c_str(), "Information");
  const std::string reason = LibraryMessages::TakeReasons();
  const std::string again = LibraryMessages::TakeReasons();
  const std::string err = testing::internal::GetCapturedStderr();
  tomoSetMessageBoxHandler({});
  EXPECT_EQ(reason, GetParam().reason);
  EXPECT_EQ(again, "");
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoxReason,
    ::testing::Values(
        BoxCase{"report", "ERROR: In /src/tomoX.cpp, line 12\ntomoX (0x1234): Input data is NULL!\n\n",
                "tomoX: Input data is NULL!"},
        BoxCase{"report_naming_its_class",
                "ERROR: In /src/tomoFDKSpeedUsingGpu.cpp, line 46\ntomoFDKSpeedUsingGpu (0x55d0): "
                "tomoFDKSpeedUsingGpu: no "
                "blocks\n\n",
                "tomoFDKSpeedUsingGpu: no blocks"},
        BoxCase{"report_with_a_log",
                "ERROR: In a.cpp, line 1\ntomoY (0x1): Cg compile error:\n  line 3: bad\n\n\n",
                "tomoY: Cg compile error: line 3: bad"},
        BoxCase{"bare_box", "CreateTexture error", "CreateTexture error"},
        // A program that does not compile: the library's second report, the
        // listing with the compiler's log and the generated code, is no reason.
        BoxCase{
            "compiler_listing",
            "ERROR: In tomoGpuContext.cpp, line 229\ntomoX (0x1): (0) : error: the GLSL compiler rejected "
            "the "
            "code generated for 'vShader' (its line numbers refer to the generated code below):\n0:4(12): "
            "warning: extension unsupported\n0:43(2): error: `gl_Layer' undeclared\n1: #version 120\n2: "
            "void main() {}\n\n\n",
            ""},
        BoxCase{"cg_listing_of_a_place",
                "ERROR: In a.cpp, line 2\ntomoX (0x1): (3) : error at column 7: bad\n\n\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// After some set-up failures the library ends the process itself: the reason
// nobody took is printed then, once, in the program's form.
TEST(LibraryMessages, UntakenReasonIsPrintedAtExit) {
  EXPECT_EXIT(
      {
        LibraryMessages::Install();
        tomoShowMessageBox("ERROR: In g.cpp, line 9\ntomoZ (0x9): Cg error: no profile\n\n", "Information");
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "^tomorecon: tomoZ: Cg error: no profile\n$");
}

// A filter that refuses its settings fails with the library's own reason as
// the one message, and nothing else reaches standard error.
TEST(LibraryMessages, FilterFailureCarriesTheLibrarysReason) {
  LibraryMessages::Install();
  ReconstructionSetup s;
  s.geometry.beam = Beam::Cone;
  s.geometry.sourceToCenter = 4;
  s.geometry.sourceToDetector = 8;
  s.geometry.detectorWidth = s.geometry.detectorHeight = 4;
  s.detectorColumns = s.detectorRows = 8;
  s.projections = 8;
  s.width = s.height = s.slices = 8;
  s.fov = {0.5, 0.5, -1, 1, -1, 1};  // no x extent, which the filter itself refuses
  const SampleStack data(ElementType::Float32, 8, 8, 8);
  ProgressBar bar("x", false);
  testing::internal::CaptureStderr();
  std::string what;
  try {
    Reconstructor::Run(s, data, bar);
  } catch (const Error& e) {
    what = e.what();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  tomoSetMessageBoxHandler({});
  EXPECT_EQ(what, "tomoFDKSpeedUsingGpu: the field of view must have an x and a y extent");
  EXPECT_EQ(err, "");
}

TEST(Help, VersionAndDefaults) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "--version");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("tomorecon ") + TOMORECON_VERSION + "\n");
  r = RunTool(dir, "fdk --help");
  for (const char* shown :
       {"--filter TEXT:{fast,ct}=fast", "--interpolation TEXT:{linear,nearest}=linear", "--blocks INT=1"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  r = RunTool(dir, "phantom --help");
  for (const char* shown : {"--beam TEXT:{fan,cone}=fan", "--shape TEXT=shepp-logan"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
}

// A NaN in the air beside the head (its row neighbours are 0) is repaired to
// exactly the value the scan had there: the volume equals that of the clean scan.
TEST(RepairNonFinite, AirSampleRepairedExactly) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam fan --channels 64 --projections 60 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "fbp scan.mha --geometry scan.json --size 32,32 -q -o clean.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Channel 1 of projection 3 sees only air: the head's shadow is well inside 64 channels.
  SampleStack scan = MetaImageReader::Read(dir / "scan.mha");
  const std::size_t air = 64 * 3 + 1;
  ASSERT_EQ(scan.Value(air - 1), 0.0);
  ASSERT_EQ(scan.Value(air), 0.0);
  ASSERT_EQ(scan.Value(air + 1), 0.0);
  scan.SetValue(air, std::nan(""));
  StackFiles::Write(dir / "holed.mha", scan);
  r = RunTool(dir, "fbp holed.mha --geometry scan.json --size 32,32 --repair-nonfinite -o repaired.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("repaired 1 unusable sample from its row neighbours"), std::string::npos) << r.out;
  EXPECT_EQ(MetaImageReader::Read(dir / "repaired.mha").ToFloat(),
            MetaImageReader::Read(dir / "clean.mha").ToFloat());
}

// A scan too short for a short scan's weights is still one to simulate
// (limited-angle data): its projections are the first of a full turn's at the
// same angles.
TEST(Phantom, LimitedAngleScanIsTheStartOfAFullTurn) {
  TestFolder dir;
  ToolResult r =
      RunTool(dir, "phantom -q --beam fan --channels 64 --projections 36 --end-angle 120 -o part.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "phantom -q --beam fan --channels 64 --projections 108 -o full.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<float> part = MetaImageReader::Read(dir / "part.mha").ToFloat();
  const std::vector<float> full = MetaImageReader::Read(dir / "full.mha").ToFloat();
  ASSERT_EQ(part.size(), 64u * 36);
  EXPECT_EQ(part, std::vector<float>(full.begin(), full.begin() + part.size()));
}

// Columns stay under their heads for the largest volume the demo makes and
// for long runs: every line has the header's width.
TEST(Demo, TableLinesKeepOneWidth) {
  const std::string header = DemoCommand::TableHeader();
  const std::size_t volumeAt = header.find("volume");
  for (const std::string volume : {"512x512x512", "16x16x4"}) {
    const std::string row = DemoCommand::TableRow("fdk-fast", volume, 1.5, 100.25, 999.5, 9.99e12);
    EXPECT_EQ(row.size(), header.size()) << row << "\n" << header;
    EXPECT_EQ(row.substr(volumeAt, volume.size()), volume) << row;
  }
}

// The demo's table keeps its columns under the header, and its progress bars
// leave no lines behind between the rows.
TEST(Demo, TableColumnsStayAligned) {
  TestFolder dir;
  const ToolResult r = RunTool(dir, "demo --size 16 --progress --out d");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  const std::string& header = lines[1];
  EXPECT_EQ(header.find("volume"), 11u) << header;
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(lines[i].size(), header.size()) << lines[i];
    EXPECT_EQ(lines[i].find(i < 4 ? "16x16x16" : "16x16x4"), 11u) << lines[i];
  }
  EXPECT_EQ(CountOf(r.err, "100 %"), 4u) << r.err;
  EXPECT_EQ(CountOf(r.err, "\n"), 0u) << r.err;
  // 16 slices over -1.05 to 1.05: the slice nearest z = -0.25 is slice 6, centred at -1.05 + 6.5 * 0.13125.
  EXPECT_NE(lines[6].find("slice at z = -0.1969"), std::string::npos) << lines[6];
}

// The cone-beam CT filter on 32 x 24 projections into 20 x 10 x 12 voxels in
// 3 blocks: with the layered engine W H 4 floats of a block's layers and two
// copies of 8 NU NV projection floats; with the per-slice engine 4 W H
// accumulators, a W H render target and one set of 8 NU NV.
TEST(Info, ReportsHeaderGeometryAndGraphicsMemory) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 32 --rows 24 --projections 10 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string engine : {"layered", "per-slice"}) {
    r = RunTool(
        dir,
        "info scan.mha --beam cone --geometry scan.json --filter ct --blocks 3 --size 20,10,12 --engine " +
            engine);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("size: 32 x 24 x 10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("element type: MET_FLOAT"), std::string::npos) << r.out;
    const unsigned long long gpu = engine == "layered" ? 4ull * (20 * 10 * 4 + 2 * 8 * 32 * 24)
                                                       : 4ull * (4 * 20 * 10 + 20 * 10 + 8 * 32 * 24);
    EXPECT_NE(r.out.find("(" + std::to_string(gpu) + " bytes)"), std::string::npos) << engine << "\n"
                                                                                    << r.out;
    EXPECT_NE(r.out.find("blocks: 3 of 4 slices"), std::string::npos) << r.out;
  }
}

}  // namespace

namespace tomorecon {
namespace {

// Either engine, and filtering once per run or once per block, write the same
// volume; --memory takes byte counts with binary units and refuses the rest.
TEST(Engines, EveryChoiceWritesTheSameVolume) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 32 --rows 32 --projections 20 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string fdk = "fdk scan.mha --geometry scan.json --size 24,20,9 --blocks 3 -q ";
  for (const char* filter : {"fast", "ct"}) {
    r = RunTool(dir, fdk + "--filter " + filter + " --engine layered -o layered.mha");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<float> layered = MetaImageReader::Read(dir / "layered.mha").ToFloat();
    for (const char* other : {"--engine per-slice", "--engine layered --memory 0",
                              "--engine layered --memory 1G", "--memory 64MiB --engine per-slice"}) {
      r = RunTool(dir, fdk + "--filter " + filter + " " + other + " -o other.mha");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(MetaImageReader::Read(dir / "other.mha").ToFloat(), layered) << filter << " " << other;
    }
    // The processor and tiled engines: the same sums to float rounding,
    // whatever the memory for the filtered projections.
    for (const char* other :
         {"--engine native", "--engine native --memory 0", "--engine tiled", "--engine tiled --memory 0"}) {
      r = RunTool(dir, fdk + "--filter " + filter + " " + other + " -o native.mha");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::vector<float> native = MetaImageReader::Read(dir / "native.mha").ToFloat();
      ASSERT_EQ(native.size(), layered.size());
      float peak = 0.0f, largest = 0.0f;
      for (std::size_t i = 0; i < native.size(); ++i) {
        peak = std::max(peak, std::fabs(layered[i]));
        largest = std::max(largest, std::fabs(native[i] - layered[i]));
      }
      EXPECT_GT(peak, 0.0f);
      EXPECT_LE(largest, 1e-5f * peak) << filter << " " << other;
    }
  }
  for (const char* bad : {"12X", "-5", "G", "99999999999T"}) {
    r = RunTool(dir, fdk + "--memory " + bad + " -o bad.mha");
    ExpectOneLineFailure(r, "--memory must be a byte count");
  }
}

// A volume in blocks is written block by block while the next reconstructs:
// every format gives the files of the same volume written in one go (one
// block; compressed, which is written whole), byte for byte.
TEST(Blocks, WrittenAsTheyComeTheFilesAreThoseOfOneBlock) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 32 --rows 32 --projections 20 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string fdk = "fdk scan.mha --geometry scan.json --size 24,20,9 -q ";
  for (const char* filter : {"fast", "ct"}) {
    for (const char* name : {"v.mha", "v.mhd", "v.tif"}) {
      const std::string data = std::string(name) == "v.mhd" ? "v.raw" : name;
      r = RunTool(dir, fdk + "--filter " + filter + " --blocks 1 -o one_" + name);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string one = ReadText(dir / ("one_" + data));
      ASSERT_GE(one.size(), 24u * 20 * 9 * 4);
      for (const char* blocks : {"4", "9"}) {
        r = RunTool(dir, fdk + "--filter " + filter + " --blocks " + blocks + " -o " + name);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(ReadText(dir / data) == one) << filter << " " << name << ", " << blocks << " blocks";
      }
    }
    r = RunTool(dir, fdk + "--filter " + filter + " --blocks 4 --compress -o z.mha");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(MetaImageReader::Read(dir / "z.mha").ToFloat(),
              MetaImageReader::Read(dir / "one_v.mha").ToFloat())
        << filter;
  }
}

}  // namespace
}  // namespace tomorecon

namespace {

// A driver without gl_Layer in a vertex program (Mesa told to hide both
// extensions that give it): every filter runs with the per-slice engine, the
// summary and info say so and why, and the volume is the layered engine's bit
// for bit.  Without the setting, the drivers here run the layered engine.
TEST(EngineChoice, FollowsWhatTheDriverOffers) {
  const std::string hidden =
      "MESA_EXTENSION_OVERRIDE='-GL_ARB_shader_viewport_layer_array -GL_AMD_vertex_shader_layer'";
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 24 --projections 20 -o cone.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "phantom -q --beam fan --channels 24 --projections 20 --slices 3 -o fan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "info");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  if (r.out.find("engine: layered\n") == std::string::npos)
    GTEST_SKIP() << "this driver lacks the layered engine";
  r = RunTool(dir, "info", hidden);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("engine: per-slice (the driver lacks GL_ARB_shader_viewport_layer_array or "
                       "GL_AMD_vertex_shader_layer (gl_Layer in a vertex program))\n"),
            std::string::npos)
      << r.out;
  r = RunTool(dir, "info --engine per-slice");
  EXPECT_NE(r.out.find("engine: per-slice\n"), std::string::npos) << r.out;

  for (const std::string run :
       {"fdk cone.mha --geometry cone.json --filter fast", "fdk cone.mha --geometry cone.json --filter ct",
        "fbp fan.mha --geometry fan.json --filter fast", "fbp fan.mha --geometry fan.json --filter ct"}) {
    r = RunTool(dir, run + " -o layered.mha");
    ASSERT_EQ(r.exitCode, 0) << run << ": " << r.err;
    EXPECT_NE(r.out.find("voxel updates/s, engine layered\n"), std::string::npos) << r.out;
    r = RunTool(dir, run + " -o fallback.mha", hidden);
    ASSERT_EQ(r.exitCode, 0) << run << ": " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(
        r.out.find("voxel updates/s, engine per-slice (the driver lacks GL_ARB_shader_viewport_layer_array"),
        std::string::npos)
        << r.out;
    const std::string layered = ReadText(dir / "layered.mha"), fallback = ReadText(dir / "fallback.mha");
    EXPECT_FALSE(layered.empty());
    EXPECT_TRUE(layered == fallback) << run << ": the same volume bit for bit";
  }
}

}  // namespace

namespace {

// The rasteriser threads follow the processors the process may use: with
// four allowed (taskset), info counts four and a run of 256^2 slices would
// set four (16 tiles: four rounds on 4 threads, two of double length on 8).
TEST(ProcessorCount, FollowsTheAffinitySet) {
  if (std::system("taskset -c 0-3 true > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no taskset or no processors 0-3";
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 256 --rows 4 --projections 2 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "info scan.mha --beam cone --geometry scan.json --size 256,256,4",
              "env -u LP_NUM_THREADS taskset -c 0-3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("processors: 4 usable (CPU affinity and quota) of "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a run keeps 4 busy"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("renderer threads: 4\n"), std::string::npos) << r.out;
  r = RunTool(dir, "info scan.mha --beam cone --geometry scan.json --size 256,256,4",
              "env -u LP_NUM_THREADS taskset -c 0");
  EXPECT_NE(r.out.find("processors: 1 usable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("renderer threads: 1\n"), std::string::npos) << r.out;
}

}  // namespace
