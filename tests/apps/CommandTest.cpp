// The program's progress bar, its handling of the library's message boxes,
// and what `info` reports.
#include <gtest/gtest.h>

#include <ostream>

#include "Error.h"
#include "LibraryMessages.h"
#include "Reconstructor.h"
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

// The fan-beam filters count slices up to exactly 100; the cone-beam filters
// overshoot (120 projections in groups of eight end at 106 %).  Either way
// the bar shows 100 % once.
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
    ::testing::Values(ProgressCase{"fbp_fast_3_slices", "--beam fan --channels 64 --projections 60 --slices 3", "fbp --filter fast --size 32,32"},
                      ProgressCase{"fbp_ct", "--beam fan --channels 64 --projections 60 --slices 3", "fbp --filter ct --size 32,32"},
                      ProgressCase{"fdk_fast_overshoot", "--beam cone --columns 16 --projections 120", "fdk --filter fast --size 16,16,16 --blocks 2"},
                      ProgressCase{"fdk_ct", "--beam cone --columns 16 --projections 20", "fdk --filter ct --size 16,16,16"}),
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
        BoxCase{"report", "ERROR: In /src/tomoX.cpp, line 12\ntomoX (0x1234): Input data is NULL!\n\n", "tomoX: Input data is NULL!"},
        BoxCase{"report_naming_its_class",
                "ERROR: In /src/tomoFDKSpeedUsingGpu.cpp, line 46\ntomoFDKSpeedUsingGpu (0x55d0): tomoFDKSpeedUsingGpu: no "
                "blocks\n\n",
                "tomoFDKSpeedUsingGpu: no blocks"},
        BoxCase{"report_with_a_log", "ERROR: In a.cpp, line 1\ntomoY (0x1): Cg compile error:\n  line 3: bad\n\n\n",
                "tomoY: Cg compile error: line 3: bad"},
        BoxCase{"bare_box", "CreateTexture error", "CreateTexture error"}),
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

// The cone-beam CT filter on 32 x 24 projections into 20 x 10 x 12 voxels in
// 3 blocks: 4 W H + W H + 8 NU NV floats.
TEST(Info, ReportsHeaderGeometryAndGraphicsMemory) {
  TestFolder dir;
  ToolResult r = RunTool(dir, "phantom -q --beam cone --columns 32 --rows 24 --projections 10 -o scan.mha");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunTool(dir, "info scan.mha --beam cone --geometry scan.json --filter ct --blocks 3 --size 20,10,12");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("size: 32 x 24 x 10"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("element type: MET_FLOAT"), std::string::npos) << r.out;
  const unsigned long long gpu = 4ull * (4 * 20 * 10 + 20 * 10 + 8 * 32 * 24);
  EXPECT_NE(r.out.find("(" + std::to_string(gpu) + " bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("blocks: 3 of 4 slices"), std::string::npos) << r.out;
}

}  // namespace
