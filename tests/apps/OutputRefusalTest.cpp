// Outputs that cannot be written, or would replace a file the command reads
// or another of its outputs, are refused before any work is done, and a
// command that fails leaves every file as it was: all outputs or none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>

#include "ToolRun.h"

namespace {

struct RefusedRun {
  const char* name;
  std::string prepare;  // shell commands run in the folder first
  std::string args;
  std::string message;
  // Most cases run where no OpenGL context can be had (no X display, and
  // the library held to a GLUT window): the refusal must come before the
  // reconstruction needs one.  The others fail while writing.
  bool display = false;
  std::string environment = "";
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusedRun& c, std::ostream* os) { *os << c.name; }

// Every entry of the folder with what it holds ("<folder>" for folders).
std::map<std::string, std::string> Snapshot(const TestFolder& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    entries[name] = e.is_directory() ? "<folder>" : e.is_symlink() ? "<link>" : ReadText(e.path().string());
  }
  return entries;
}

class RefusedOutput : public ::testing::TestWithParam<RefusedRun> {
 protected:
  void SetUp() override {
    const ToolResult r =
        RunTool(dir_, "phantom --beam fan --channels 64 --projections 60 --size 32,32 -o scan.mha -q");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  TestFolder dir_;
};

TEST_P(RefusedOutput, BeforeTheWorkAndLeavingEveryFileAsItWas) {
  const RefusedRun& run = GetParam();
  if (!run.prepare.empty()) {
    ASSERT_EQ(dir_.Run(run.prepare), 0);
  }
  std::string args = run.args;
  // A place no one may write to: a folder without write permission stops
  // everybody but the superuser, sysfs takes no new files from anybody.
  const std::string unwritable = ::geteuid() == 0 ? "/sys/rec.mha" : "locked/rec.mha";
  if (args.find("UNWRITABLE") != std::string::npos) {
    ASSERT_EQ(dir_.Run("mkdir locked && chmod 555 locked"), 0);
    args.replace(args.find("UNWRITABLE"), 10, unwritable);
  }
  const auto before = Snapshot(dir_);
  const std::string environment =
      run.display ? run.environment : run.environment + " DISPLAY=:97 TOMO_GL_CONTEXT=glut";
  const ToolResult r = RunTool(dir_, args, environment);
  ExpectOneLineFailure(r, run.message);
  EXPECT_EQ(Snapshot(dir_), before) << "the folder changed";
  dir_.Run("chmod -R u+w .");
}

const std::string kFan = "fbp scan.mha --geometry scan.json ";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOutput,
    ::testing::Values(
        RefusedRun{"output_is_the_input", "", kFan + "-o scan.mha",
                   "scan.mha: the output would overwrite the input scan.mha"},
        RefusedRun{"output_is_the_input_through_a_link", "ln -s scan.mha link.mha",
                   "fbp link.mha --geometry scan.json -o scan.mha",
                   "the output would overwrite the input link.mha"},
        RefusedRun{"output_is_a_hard_link_of_the_input", "ln scan.mha hard.mha", kFan + "-o hard.mha",
                   "hard.mha: the output would overwrite the input scan.mha"},
        RefusedRun{"mhd_data_file_is_the_input_data",
                   TOMORECON_BINARY
                   " phantom --beam fan --channels 64 --projections 60 -o x.mhd -q && mv x.mhd in.mhd",
                   "fbp in.mhd --geometry x.json -o x.mhd", "x.raw: the output would overwrite the input"},
        RefusedRun{"raw_input_replaced_through_mhd", "tail -c 15360 scan.mha > scan.raw",
                   "fbp scan.raw --raw-size 64,60 --geometry scan.json -o scan.mhd",
                   "scan.raw: the output would overwrite the input scan.raw"},
        RefusedRun{"empty_scan_is_the_output",
                   "printf 'NDims = 2\\nDimSize = 64 1\\nElementType = MET_UCHAR\\nElementDataFile = "
                   "LOCAL\\n' > e.mha && head -c 64 /dev/zero | tr '\\0' 'x' >> e.mha",
                   kFan + "--intensity --empty-scan e.mha -o e.mha",
                   "e.mha: the output would overwrite the input e.mha"},
        RefusedRun{"picture_is_the_geometry_file", "cp scan.json pic_0.png",
                   "fbp scan.mha --geometry pic_0.png --png pic -o rec.mha",
                   "pic_0.png: the output would overwrite the input"},
        RefusedRun{"phantom_truth_is_its_scan", "", "phantom -q -o p.mha --truth p.mha",
                   "the same file is named by two outputs"},
        RefusedRun{"phantom_geometry_is_its_data_file", "", "phantom -q -o p.mhd --geometry-out p.raw",
                   "the same file is named by two outputs"},
        RefusedRun{"phantom_geometry_out_is_its_geometry_in", "",
                   "phantom -q --geometry scan.json -o q.mha --geometry-out scan.json",
                   "scan.json: the output would overwrite the input scan.json"},
        RefusedRun{"missing_folder", "", kFan + "-o none/rec.mha",
                   "none/rec.mha: cannot write: the folder none does not exist"},
        RefusedRun{"parent_is_a_file", "", kFan + "-o scan.json/rec.mha", "scan.json is not a folder"},
        RefusedRun{"folder_under_the_name", "mkdir rec.mha", kFan + "-o rec.mha",
                   "rec.mha: cannot write: a folder has this name"},
        RefusedRun{"unwritable_place", "", kFan + "-o UNWRITABLE", "rec.mha: cannot write"},
        RefusedRun{"picture_prefix_in_a_missing_folder", "", kFan + "-o rec.mha --png none/pic",
                   "the folder none does not exist"},
        RefusedRun{"phantom_truth_in_a_missing_folder", "", "phantom -q -o p.mha --truth none/t.mha",
                   "the folder none does not exist"},
        RefusedRun{"mhd_header_name_is_a_folder", "mkdir rec.mhd && echo old > rec.raw", kFan + "-o rec.mhd",
                   "rec.mhd: cannot write: a folder has this name"},
        // 128 x 128 floats do not fit in 8 KiB: the data file fails half-written
        // (as on a full disk), its header and the older data file stay as they were.
        RefusedRun{"mhd_data_file_cannot_be_completed", "echo old > rec.raw",
                   kFan + "--size 128,128 -o rec.mhd", "rec.raw: cannot write: File too large", true,
                   "ulimit -f 8 && trap '' XFSZ &&"},
        // The scan (15 KiB) and its geometry fit in 32 KiB, the truth of 128 x 128
        // floats does not: neither the scan nor its geometry may appear.
        RefusedRun{"phantom_truth_cannot_be_completed", "",
                   "phantom -q --channels 64 --projections 60 -o p.mha --truth t.mha --size 128,128",
                   "t.mha: cannot write: File too large", true, "ulimit -f 32 && trap '' XFSZ &&"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
