// tomorecon started by mpirun: the volume made by 1 to 4 ranks is the
// single-process volume bit for bit, for every filter, with uneven splits,
// more ranks than blocks or than slices, detector offsets, every input and
// output format; a failure on one rank gives one message, a non-zero status
// and no output file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SampleStack.h"
#include "StackFiles.h"
#include "ToolRun.h"

namespace {

using tomorecon::SampleStack;
using tomorecon::StackFiles;

// mpirun as the tests start it: root may run it in a container; more ranks
// than the machine has cores are allowed, and no rank is bound to one core
// (OpenMPI binds each of one or two ranks to a core of its own by default,
// which every test started at once would share).
ToolResult RunRanks(const TestFolder& dir, int ranks, const std::string& args) {
  const std::string env = std::string("OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ") +
                          TOMORECON_MPIEXEC + " " + TOMORECON_MPIEXEC_FLAGS + " -n " + std::to_string(ranks);
  return RunTool(dir, args, env);
}

bool SameSamples(const SampleStack& a, const SampleStack& b) {
  return a.Type() == b.Type() && a.Nx() == b.Nx() && a.Ny() == b.Ny() && a.Nz() == b.Nz() &&
         std::memcmp(a.Bytes(), b.Bytes(), a.ByteSize()) == 0;
}

// The files a run leaves besides the inputs: neither outputs nor temporaries.
std::vector<std::string> FilesBesides(const TestFolder& dir, const std::vector<std::string>& inputs) {
  std::vector<std::string> left;
  for (const std::string& f : dir.Files())
    if (std::find(inputs.begin(), inputs.end(), f) == inputs.end()) left.push_back(f);
  return left;
}

struct DistributedCase {
  const char* name;
  std::string scan;         // phantom options, written to scan.<scanFormat> with scan.json
  std::string scanFormat;   // mha, tif
  std::string reconstruct;  // fbp/fdk and its options, without input and output
  std::string output;       // output name; pictures are made where --png is given
  std::vector<std::string> pictures;
  std::string input = "";  // instead of the scan file (its .raw, say)
  std::string orbit = "";  // a geometry file's text the phantom scans with (orbit.json)
};
void PrintTo(const DistributedCase& c, std::ostream* os) { *os << c.name; }

// A case and an engine.
class DistributedRun : public ::testing::TestWithParam<std::tuple<DistributedCase, const char*>> {};

TEST_P(DistributedRun, EveryRankCountGivesTheSingleProcessVolume) {
  const DistributedCase& c = std::get<0>(GetParam());
  const std::string engine = std::string(" --engine ") + std::get<1>(GetParam());
  TestFolder dir;
  const std::string scan = "scan." + c.scanFormat;
  std::string orbit;
  if (!c.orbit.empty()) {
    std::ofstream(dir / "orbit.json") << c.orbit;
    orbit = " --geometry orbit.json";
  }
  ASSERT_EQ(RunTool(dir, "phantom -q " + c.scan + orbit + " -o " + scan).exitCode, 0);
  const std::string input = c.input.empty() ? scan : c.input;
  const std::string command =
      c.reconstruct.substr(0, 3) + " " + input + " --geometry scan.json" + engine + c.reconstruct.substr(3);
  const ToolResult single = RunTool(dir, command + " -q -o whole_" + c.output);
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const SampleStack whole = StackFiles::Read(dir / ("whole_" + c.output), std::nullopt);
  std::vector<std::string> wholePictures;
  for (const std::string& p : c.pictures) wholePictures.push_back(ReadText(dir / p));

  for (int ranks = 1; ranks <= 4; ++ranks) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    for (const std::string& p : c.pictures) std::remove((dir / p).c_str());
    const std::string output = std::to_string(ranks) + "_" + c.output;
    const ToolResult run = RunRanks(dir, ranks, command + " -o " + output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One summary, from rank 0, with a line per rank.
    EXPECT_EQ(CountOf(run.out, "wrote "), 1u) << run.out;
    EXPECT_EQ(CountOf(run.out, "  rank "), static_cast<std::size_t>(ranks)) << run.out;
    EXPECT_TRUE(SameSamples(StackFiles::Read(dir / output, std::nullopt), whole));
    // MetaImage headers say the same of the same volume: the files are equal.
    if (c.output.find(".mha") != std::string::npos) {
      EXPECT_EQ(ReadText(dir / output), ReadText(dir / ("whole_" + c.output)));
    }
    for (std::size_t i = 0; i < c.pictures.size(); ++i)
      EXPECT_EQ(ReadText(dir / c.pictures[i]), wholePictures[i]) << c.pictures[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    FiltersAndEngines, DistributedRun,
    ::testing::Combine(
        ::testing::Values(
            // 23 slices: 12 + 11, 8 + 8 + 7, 6 + 6 + 6 + 5; the central ray off the detector's middle.
            DistributedCase{
                "fdk_fast_offsets",
                "--beam cone --columns 48 --rows 40 --projections 60 --row-offset 2.5 --column-offset -1.5",
                "mha",
                "fdk --size 24,24,23",
                "rec.mha",
                {}},
            // Two blocks in every rank's slab, more ranks than blocks.
            DistributedCase{"fdk_ct_blocks",
                            "--beam cone --columns 40 --rows 36 --projections 50 --row-offset -3",
                            "mha",
                            "fdk --filter ct --blocks 2 --size 20,20,17 --png slice --png-slices 0,8,16",
                            "rec.mha",
                            {"slice_0.png", "slice_8.png", "slice_16.png"}},
            // Counts in a TIFF stack read by bands of rows; nearest sampling; a TIFF volume.
            DistributedCase{
                "fdk_fast_tiff_counts",
                "--beam cone --columns 40 --rows 40 --projections 45 --intensity 30000 --row-offset 1",
                "tif",
                "fdk --intensity --empty-level 30000 --interpolation nearest --size 20,20,15",
                "rec.tif",
                {}},
            // Every projection its own geometry (uneven angles, a tilt, source offsets): each slab reads the
            // rows its shadow covers.
            DistributedCase{"fdk_ct_irregular_orbit",
                            "--beam cone --columns 40 --rows 36",
                            "mha",
                            "fdk --filter ct --size 20,20,17",
                            "rec.mha",
                            {},
                            "",
                            R"({"beam": "cone", "source_to_center": 4, "source_to_detector": 8,
                            "angles": [0, 7, 15, 22, 30, 37, 45, 53, 60, 68, 75, 83, 90, 100, 108, 115, 123, 130, 138, 146,
                                       153, 161, 168, 176, 183, 191, 199, 206, 214, 221, 229, 236, 244, 252, 259, 267,
                                       274, 282, 289, 297, 305, 312, 320, 327, 335, 342, 350],
                            "out_of_plane_angle": [3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                   3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3],
                            "source_offset_y": [0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,
                                                0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,
                                                0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,
                                                0.2, 0.2]})"},
            // The samples of a .mhd read as raw.
            DistributedCase{"fdk_ct_raw",
                            "--beam cone --columns 32 --rows 30 --projections 40 --row-offset 0.5",
                            "mhd",
                            "fdk --filter ct --raw-size 32,30,40 --raw-type float32 --size 16,16,13",
                            "rec.mha",
                            {},
                            "scan.raw"},
            // Short scans: Parker's weights and a shifted detector's, a ramp window.
            DistributedCase{
                "fdk_ct_short_scan_shifted_detector",
                "--beam cone --columns 40 --rows 32 --projections 50 --end-angle 240 --column-offset 4.5",
                "mha",
                "fdk --filter ct --short-scan auto --offset-detector auto --ramp hann --size 20,20,14",
                "rec.mha",
                {}},
            DistributedCase{"fbp_fast_short_scan",
                            "--beam fan --channels 48 --projections 70 --slices 5 --end-angle 250",
                            "mha",
                            "fbp --short-scan auto --size 24,24",
                            "rec.mha",
                            {}},
            // 7 sinograms: 4 + 3, 3 + 2 + 2, 2 + 2 + 2 + 1; a .mhd volume with its .raw.
            DistributedCase{"fbp_fast",
                            "--beam fan --channels 64 --projections 90 --slices 7",
                            "mha",
                            "fbp --size 32,32",
                            "rec.mhd",
                            {}},
            DistributedCase{
                "fbp_ct_tiff",
                "--beam fan --channels 48 --projections 80 --slices 5 --intensity 20000",
                "tif",
                "fbp --filter ct --intensity --empty-level 20000 --size 24,24 --png p --png-slices 4",
                "rec.tif",
                {"p_4.png"}},
            // The fan-beam detector shifted by whole channels: the offset detector's weights.
            DistributedCase{"fbp_ct_channel_offset",
                            "--beam fan --channels 48 --projections 72 --slices 5 --channel-offset 6",
                            "mha",
                            "fbp --filter ct --size 24,24",
                            "rec.mha",
                            {}},
            // Three slices for up to four ranks: the last rank has none.
            DistributedCase{"fbp_fewer_slices_than_ranks",
                            "--beam fan --channels 32 --projections 60 --slices 3",
                            "mha",
                            "fbp --size 16,16",
                            "rec.mha",
                            {}}),
        // The processor engine and the GPU's: a slab's voxels are computed as the whole volume's.
        ::testing::Values("native", "layered")),
    [](const ::testing::TestParamInfo<std::tuple<DistributedCase, const char*>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// Counts in a folder of one projection per file, corrected by a flat field:
// every rank reads its rows of every file and of the flat.
TEST(DistributedInput, AFolderOfCountsWithAFlatFieldGivesTheSingleProcessVolume) {
  TestFolder dir;
  ASSERT_EQ(RunTool(dir,
                    "phantom -q --beam cone --columns 32 --rows 28 --projections 24 --intensity 20000 "
                    "--row-offset 1.5 -o scan.mha")
                .exitCode,
            0);
  const SampleStack scan = StackFiles::Read(dir / "scan.mha", std::nullopt);
  ASSERT_EQ(dir.Run("mkdir frames"), 0);
  const std::size_t frameBytes = scan.SliceCount() * 2;
  for (int p = 0; p < scan.Nz(); ++p) {
    SampleStack frame(scan.Type(), scan.Nx(), scan.Ny(), 1);
    std::memcpy(frame.Bytes(), scan.Bytes() + frameBytes * p, frameBytes);
    StackFiles::Write(dir / ("frames/p" + std::to_string(p) + ".mha"), frame);
  }
  SampleStack flat(tomorecon::ElementType::UInt16, scan.Nx(), scan.Ny(), 1);
  for (std::size_t i = 0; i < flat.Count(); ++i) flat.SetValue(i, 20000.0);
  StackFiles::Write(dir / "flat.mha", flat);
  const std::string args = "fdk frames --geometry scan.json --flat flat.mha --size 16,16,11";
  ASSERT_EQ(RunTool(dir, args + " -q -o whole.mha").exitCode, 0);
  for (int ranks : {2, 3}) {
    const ToolResult r = RunRanks(dir, ranks, args + " -q -o part.mha");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(dir / "part.mha"), ReadText(dir / "whole.mha")) << ranks << " ranks";
  }
}

// `args` run on `ranks` ranks fail on the last rank only: one message, naming
// that rank and holding `message`, a non-zero status and nothing left but `inputs`.
void ExpectTheLastRanksFailure(const TestFolder& dir, int ranks, const std::string& args,
                               const std::string& message, const std::vector<std::string>& inputs) {
  SCOPED_TRACE(std::to_string(ranks) + " ranks");
  const ToolResult r = RunRanks(dir, ranks, args);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(CountOf(r.err, "tomorecon: "), 1u) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(rank " + std::to_string(ranks - 1) + " of " + std::to_string(ranks) + ")"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(FilesBesides(dir, inputs), std::vector<std::string>{});
}

// A NaN that only the rank holding the detector's top rows reads (the top
// slab's): that rank refuses the data, and every rank ends with one message
// naming it, a non-zero status and no file left behind.
TEST(DistributedFailure, OneRanksBadSampleEndsEveryRankWithOneMessage) {
  TestFolder dir;
  ASSERT_EQ(
      RunTool(dir, "phantom -q --beam cone --columns 32 --rows 32 --projections 40 -o scan.mha").exitCode, 0);
  SampleStack scan = StackFiles::Read(dir / "scan.mha", std::nullopt);
  // Projection 7, row 0, column 3.
  scan.SetValue(7 * 32 * 32 + 3, std::nan(""));
  StackFiles::Write(dir / "bad.mha", scan);
  const std::vector<std::string> inputs{"scan.mha", "scan.json", "bad.mha"};
  const std::string args = "fdk bad.mha --geometry scan.json --size 16,16,16 --png s -o rec.mha";
  for (int ranks : {2, 4})
    ExpectTheLastRanksFailure(dir, ranks, args, "at projection 7, row 0, column 3", inputs);
  // The same data repaired go through.
  const ToolResult repaired = RunRanks(dir, 4, args + " --repair-nonfinite");
  EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
  EXPECT_NE(repaired.out.find("repaired 1 unusable sample"), std::string::npos) << repaired.out;
}

// A folder of compressed sinograms whose last file's stream is damaged past
// its header: only the rank that holds the last slice reads that file, and
// its failure ends every rank with one message naming it, a non-zero status
// and no file left behind.
TEST(DistributedFailure, AFileOnlyOneRankReadsEndsEveryRankWithOneMessage) {
  TestFolder dir;
  ASSERT_EQ(RunTool(dir, "phantom -q --beam fan --channels 32 --projections 40 --compress -o s.mha").exitCode,
            0);
  ASSERT_EQ(dir.Run("mkdir f && for k in 1 2 3 4; do cp s.mha f/s$k.mha; done && "
                    "printf '\\377\\377\\377\\377\\377\\377\\377\\377' | "
                    "dd of=f/s4.mha bs=1 seek=$(( $(stat -c %s f/s4.mha) - 400 )) conv=notrunc status=none"),
            0);
  const std::vector<std::string> inputs{"s.mha", "s.json", "f"};
  const std::string args = "fbp f --geometry s.json --size 16,16 -o rec.mha";
  const ToolResult single = RunTool(dir, args);
  ASSERT_NE(single.exitCode, 0);
  ASSERT_NE(single.err.find("f/s4.mha: "), std::string::npos) << single.err;
  for (int ranks : {2, 4}) ExpectTheLastRanksFailure(dir, ranks, args, "f/s4.mha: ", inputs);
}

// Refusals every rank meets alike, and one only rank 0 meets (its output),
// each give one message and leave nothing behind.
TEST(DistributedFailure, RefusalsBeforeTheWorkGiveOneMessage) {
  TestFolder dir;
  ASSERT_EQ(
      RunTool(dir, "phantom -q --beam fan --channels 32 --projections 40 --slices 4 -o scan.mha").exitCode,
      0);
  // A FIFO that no program writes into, which every rank reads as its geometry.
  ASSERT_EQ(dir.Run("mkfifo fifo.json"), 0);
  const std::vector<std::string> inputs{"scan.mha", "scan.json", "fifo.json"};
  struct Refusal {
    std::string args;
    std::string message;
  };
  const Refusal refusals[] = {
      {"fbp scan.mha --geometry scan.json -o missing/rec.mha", "the folder missing does not exist"},
      {"fbp scan.mha --geometry scan.json --size 0,16 -o rec.mha", "--size"},
      {"fbp scan.mha --geometry scan.json -o scan.mha", "would overwrite the input"},
      // A picture of planes across the whole volume, which no rank holds.
      {"fbp scan.mha --geometry scan.json -o rec.mha --png p --png-planes axial,coronal",
       "--png-planes needs the whole volume"},
      {"fbp scan.mha --geometry fifo.json -o rec.mha",
       "fifo.json: is a FIFO (named pipe) that no program writes into"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.args);
    const ToolResult r = RunRanks(dir, 3, refusal.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(CountOf(r.err, "tomorecon: "), 1u) << r.err;
    EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
    EXPECT_EQ(FilesBesides(dir, inputs), std::vector<std::string>{});
  }
}

// Rank 0 killed by SIGKILL (a batch system's time limit, the OOM killer)
// leaves its hidden output file; the next run on that output removes it and
// says so, and writes its own output.
TEST(DistributedFailure, TheLeftoverOfAKilledRankZeroIsRemovedByTheNextRun) {
  TestFolder dir;
  ASSERT_EQ(
      RunTool(dir, "phantom -q --beam cone --columns 64 --rows 64 --projections 180 -o scan.mha").exitCode,
      0);
  const std::string args = "fdk scan.mha --geometry scan.json --size 160,160,160 -q -o rec.mha";
  const std::string mpirun = std::string("OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ") +
                             TOMORECON_MPIEXEC + " " + TOMORECON_MPIEXEC_FLAGS + " -n 2 " + TOMORECON_BINARY;
  ASSERT_EQ(dir.Run("(" + mpirun + " " + args + " > run.log 2>&1 & echo $! > mpirun.pid)"), 0);
  std::string leftover;
  for (int wait = 0; wait < 3000 && leftover.empty(); ++wait) {
    for (const std::string& f : dir.Files())
      if (f.rfind(".rec.mha.part-", 0) == 0) leftover = f;
    if (leftover.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(leftover.empty()) << "rank 0 made no hidden file";
  // .rec.mha.part-<rank 0's PID>-<n>
  const pid_t rankZero = std::stoi(leftover.substr(std::strlen(".rec.mha.part-")));
  ASSERT_EQ(::kill(rankZero, SIGKILL), 0);
  const pid_t launcher = std::stoi(ReadText(dir / "mpirun.pid"));
  for (int wait = 0; wait < 6000 && ::kill(launcher, 0) == 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(::kill(launcher, 0), 0) << "mpirun did not end after rank 0 was killed";
  const std::vector<std::string> after = dir.Files();
  ASSERT_NE(std::find(after.begin(), after.end(), leftover), after.end()) << "nothing was left behind";

  const ToolResult next = RunTool(dir, "fdk scan.mha --geometry scan.json --size 16,16,16 -q -o rec.mha");
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(next.err.find("removed " + leftover), std::string::npos) << next.err;
  EXPECT_EQ(FilesBesides(dir, {"scan.mha", "scan.json", "run.log", "mpirun.pid", "rec.mha"}),
            std::vector<std::string>{});
}

}  // namespace
