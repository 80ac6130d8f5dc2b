// A volume reconstructed part by part, each part a slice range from only the
// detector rows its slices project onto (tomoConeBeamPart::ForSlab), gives the
// very floats of a run over the whole volume: the slices are drawn at their
// heights in the whole volume, the window's rows are filtered as on the whole
// detector, and the rows outside the window are never sampled.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tomoConeBeamPart.h"
#include "tomoConeBeamTestSupport.h"

using conebeam::FilterKind;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace {
struct PartCase {
  const char* Name;
  void (*Change)(Scan&);
  int Parts;
  // Redundancy weights of a short scan and a shifted detector.
  bool Weighted = false;
};

tomoScanOptions Weighting(const PartCase& c) {
  tomoScanOptions options;
  options.ShortScanWeighting = c.Weighted;
  options.OffsetDetectorWeighting = c.Weighted;
  return options;
}

std::ostream& operator<<(std::ostream& os, const PartCase& c) { return os << c.Name; }

// Smooth values that differ from row to row and never vanish, so that a row
// missing from a window changes every voxel it reaches.
std::vector<float> Projections(const Scan& scan) {
  std::vector<float> values(static_cast<std::size_t>(scan.Columns) * scan.Rows * scan.Projections);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(1.5 + std::sin(0.013 * static_cast<double>(i)) +
                                   0.25 * std::cos(0.7 * static_cast<double>(i)));
  return values;
}

// Whether `slab` holds, bit for bit, the slices of `whole` from `first` on.
bool IsSlabOf(const std::vector<float>& slab, const std::vector<float>& whole, std::size_t sliceSize,
              int first) {
  const std::size_t offset = sliceSize * static_cast<std::size_t>(first);
  return offset + slab.size() <= whole.size() &&
         std::memcmp(slab.data(), whole.data() + offset, slab.size() * sizeof(float)) == 0;
}

// Part `index` of `parts` equal slabs, the remainder one slice each over the
// first parts.
void Slab(int slices, int parts, int index, int& first, int& count) {
  const int base = slices / parts;
  const int extra = slices % parts;
  count = base + (index < extra ? 1 : 0);
  first = index * base + (index < extra ? index : extra);
}

RunResult RunPart(FilterKind kind, const Scan& scan, const std::vector<float>& projections,
                  const tomoConeBeamPart& part, int slices,
                  const tomoScanOptions& weighting = tomoScanOptions()) {
  RunOptions options;
  options.Slices = slices;
  options.Part = part;
  options.Weighting = weighting;
  return conebeam::Run(kind, scan, conebeam::FramesOf(scan, projections, part), options);
}

class ConeBeamParts : public ::testing::TestWithParam<std::tuple<FilterKind, PartCase>> {};

TEST_P(ConeBeamParts, SlabsFromTheirRowsAreTheWholeVolumesSlices) {
  const FilterKind kind = std::get<0>(GetParam());
  const PartCase& c = std::get<1>(GetParam());
  Scan scan;
  c.Change(scan);
  const std::vector<float> projections = Projections(scan);
  RunOptions wholeOptions;
  wholeOptions.Weighting = Weighting(c);
  const RunResult whole = conebeam::Run(kind, scan, projections, wholeOptions);
  ASSERT_TRUE(whole.Succeeded);
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  ASSERT_EQ(whole.Volume.size(), sliceSize * scan.Slices);

  int narrowest = scan.Rows;
  for (int index = 0; index < c.Parts; ++index) {
    int first = 0, count = 0;
    Slab(scan.Slices, c.Parts, index, first, count);
    if (count == 0) continue;
    const tomoConeBeamPart part =
        tomoConeBeamPart::ForSlab(scan.LibraryGeometry(), scan.Fov, scan.Slices, first, count);
    SCOPED_TRACE("slices " + std::to_string(first) + " + " + std::to_string(count) + ", rows " +
                 std::to_string(part.FirstRow) + " + " + std::to_string(part.FrameRows));
    narrowest = std::min(narrowest, part.FrameRows);
    const RunResult run = RunPart(kind, scan, projections, part, count, Weighting(c));
    ASSERT_TRUE(run.Succeeded);
    ASSERT_EQ(run.Volume.size(), sliceSize * count);
    EXPECT_TRUE(IsSlabOf(run.Volume, whole.Volume, sliceSize, first));
  }
  // The parts read fewer rows than the detector holds.
  EXPECT_LT(narrowest, scan.Rows);
}

const PartCase PartCases[] = {
    {"EvenSplit", [](Scan&) {}, 4},
    {"UnevenSplitWithOffsetsAndBlocks",
     [](Scan& s) {
       s.Slices = 11;
       s.RowOffset = 2.5f;
       s.ColumnOffset = -1.5f;
       s.Blocks = 2;
     },
     3},
    {"MoreBlocksThanSlicesInAPart",
     [](Scan& s) {
       s.Slices = 7;
       s.Blocks = 3;
     },
     4},
    {"NearestSamplingAndANegativeRowOffset",
     [](Scan& s) {
       s.Slices = 9;
       s.InterpolationType = 1;
       s.RowOffset = -3.25f;
     },
     2},
    {"PartialGroupAndAnOffCentreFieldOfView",
     [](Scan& s) {
       s.Projections = 61;
       s.Slices = 10;
       s.Fov[4] = -30.0;
       s.Fov[5] = 41.0;
       s.RowOffset = 1.0f;
       s.StartAngle = 17.0;
       s.EndAngle = 217.0;
     },
     4},
    {"MirroredDetector",
     [](Scan& s) {
       s.DetectorHeight = -140.0;
       s.RowOffset = 0.75f;
     },
     3},
    {"OneSlicePerPart",
     [](Scan& s) {
       s.Slices = 5;
       s.Rows = 48;
     },
     5},
    {"ShortScanOnAShiftedDetector",
     [](Scan& s) {
       s.EndAngle = 250.0;
       s.ColumnOffset = 5.5f;
       s.RowOffset = -1.0f;
       s.Slices = 10;
     },
     3, true},
    {"TallerThanTheDetectorSees",
     [](Scan& s) {
       s.Fov[4] = -70.0;
       s.Fov[5] = 70.0;
       s.Slices = 12;
     },
     4},
};

std::string PartName(const ::testing::TestParamInfo<std::tuple<FilterKind, PartCase>>& info) {
  return std::string(conebeam::Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamParts,
                         ::testing::Combine(::testing::Values(FilterKind::Fast, FilterKind::CT),
                                            ::testing::ValuesIn(PartCases)),
                         PartName);

class ConeBeamPartWindow : public ::testing::TestWithParam<FilterKind> {};

// The window is what makes the slab right: without the first or the last of
// the rows ForSlab names beyond the ones the rays meet, the slab changes.
TEST_P(ConeBeamPartWindow, AWindowShortOfTheSlabsRowsChangesTheSlab) {
  Scan scan;
  scan.Slices = 8;
  const std::vector<float> projections = Projections(scan);
  const RunResult whole = conebeam::Run(GetParam(), scan, projections);
  ASSERT_TRUE(whole.Succeeded);
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  const int first = 3, count = 2;
  const tomoConeBeamPart part =
      tomoConeBeamPart::ForSlab(scan.LibraryGeometry(), scan.Fov, scan.Slices, first, count);
  ASSERT_GT(part.FirstRow, 2);
  ASSERT_LT(part.FirstRow + part.FrameRows, scan.Rows - 2);
  for (const auto& trim : {std::pair<int, int>{2, 0}, std::pair<int, int>{0, 2}}) {
    tomoConeBeamPart narrow = part;
    narrow.FirstRow += trim.first;
    narrow.FrameRows -= trim.first + trim.second;
    const RunResult run = RunPart(GetParam(), scan, projections, narrow, count);
    ASSERT_TRUE(run.Succeeded);
    EXPECT_FALSE(IsSlabOf(run.Volume, whole.Volume, sliceSize, first))
        << "trimmed " << trim.first << " rows at the top, " << trim.second << " at the bottom";
  }
}

// A part that does not fit its volume or its detector is refused with the
// reason, before any output is allocated.
TEST_P(ConeBeamPartWindow, RefusesPartsOutsideTheVolumeOrTheDetector) {
  Scan scan;
  const std::vector<float> projections = Projections(scan);
  struct Refusal {
    tomoConeBeamPart Part;
    int Slices;
    const char* Expected;
  };
  const Refusal refusals[] = {
      {{6, 8, 0, 0}, 3, "are not slices of a volume of 8"},
      {{-1, 8, 0, 0}, 2, "are not slices of a volume of 8"},
      {{2, 0, 0, 0}, 2, "needs the slice count of the whole volume"},
      {{0, 0, 30, 4}, 8, "are not rows of a detector of 32"},
  };
  for (const Refusal& r : refusals) {
    RunOptions options;
    options.Slices = r.Slices;
    options.Part = r.Part;
    std::vector<float> samples(static_cast<std::size_t>(scan.Columns) *
                                   (r.Part.FrameRows > 0 ? r.Part.FrameRows : scan.Rows) * scan.Projections,
                               1.0f);
    const RunResult run = conebeam::Run(GetParam(), scan, samples, options);
    EXPECT_FALSE(run.Succeeded);
    EXPECT_FALSE(run.OutputAllocated);
    ASSERT_EQ(run.Messages.size(), 1u);
    EXPECT_NE(run.Messages[0].find(r.Expected), std::string::npos) << run.Messages[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ConeBeamPartWindow, ::testing::Values(FilterKind::Fast, FilterKind::CT),
                         [](const ::testing::TestParamInfo<FilterKind>& info) {
                           return std::string(conebeam::Name(info.param));
                         });
}  // namespace
