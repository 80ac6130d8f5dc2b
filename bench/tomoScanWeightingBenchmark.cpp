// What the redundancy weights cost: each of the four filters on one short
// scan (180 degrees plus the fan angle plus 10 degrees, one-degree steps),
// reconstructed without and with short-scan weights, and a full turn on a
// shifted detector without and with offset-detector weights (which also
// widen the filtered rows to the farther edge's reach).  Prints the median of
// five runs of each, the filtering phase of an instrumented run, and the
// weights' share of the weighted run.  Whole runs on a shared machine vary by
// more than the weights cost, so the kernels are also timed alone: the same
// short scan's projections filtered without and with the weights (the same
// FFT length), and the set-up that builds the weight tables.  Run under Xvfb:
// xvfb-run -a ./tomoScanWeightingBenchmark
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchmarkSupport.h"
#include "tomoCBFDKReconCFGPU.h"
#include "tomoCTProjectionData.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoFanBeamRowFilter.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"
#include "tomoReconstructionTimings.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace {
// The detector is twice as far from the source as the rotation centre, so lengths at the centre
// are magnified by two: a column pitch of 1.875 measures 0.9375 there.
const double SourceToCenter = 500.0, SourceToDetector = 1000.0;
const double Pi = 3.14159265358979323846;

// A scan: `columns` of pitch 1.875 shifted by `offset`, one-degree steps over `range`.
struct Scan {
  int Columns;
  int Rows;  // cone beam; fan-beam slices
  double Range;
  // Has to be a whole number for fan scans: the fan projector takes it cast to int while the
  // filters get the float, so a fraction would make data and reconstruction disagree. Cone scans
  // may use fractions such as 80.5.
  float Offset;
  // The sign of the range does not matter, and no extra projection is counted for the end angle:
  // 360 gives 360, not 361.
  int Projections() const { return static_cast<int>(std::lround(std::fabs(Range))); }
  double Width() const { return Columns * 1.875; }
};

int ShortScanDegrees(int columns) {
  const double fan = 2.0 * std::atan(0.5 * columns * 1.875 / SourceToDetector) * 180.0 / Pi;
  return static_cast<int>(std::ceil(180.0 + fan + 10.0));
}

const int FanSize = 512;
const int ConeSize = 256;

bool RunFan(bool fast, const Scan& s, const std::vector<float>& data, const tomoScanOptions& options) {
  const double fov[6] = {-120.0, 120.0, -120.0, 120.0, 0.0, 0.0};
  if (fast) {
    tomoProjectData* input = new tomoProjectData();
    input->SetFrameLayout(tomoProjectData::FanBeamSinograms);
    input->SetDetector(s.Rows, s.Columns, s.Width(), 1.0);
    input->ProjectionNum = s.Projections();
    input->SetAngles(0.0, s.Range);
    input->SetDistances(SourceToCenter, SourceToDetector);
    input->SetFov(fov);
    input->ChannelOffset = s.Offset;
    input->SetData(const_cast<float*>(data.data()), 10, data.size() * sizeof(float));
    tomoFbFbpSpeedUsingGpu* filter = new tomoFbFbpSpeedUsingGpu();
    filter->SetInput(input);
    filter->SetScanOptions(options);
    filter->GetOutput()->Width = filter->GetOutput()->Height = FanSize;
    return UpdateAndDelete(filter, input);
  }
  tomoCTProjectionData* input = new tomoCTProjectionData();
  input->SetFrameSize(s.Columns, s.Projections(), s.Rows);
  input->SetData(const_cast<float*>(data.data()), 10, data.size() * sizeof(float));
  tomoFBFBPReconCFGPU* filter = new tomoFBFBPReconCFGPU();
  filter->SetInput(input);
  filter->SetDetectorWidth(s.Width());
  filter->SetChannelOffset(s.Offset);
  filter->SetDistances(SourceToCenter, SourceToDetector);
  filter->SetFov(fov);
  filter->SetStartAngle(0.0);
  filter->SetEndAngle(s.Range);
  filter->SetScanOptions(options);
  filter->GetOutput()->Width = filter->GetOutput()->Height = FanSize;
  return UpdateAndDelete(filter, input);
}

bool RunCone(bool fast, const Scan& s, const std::vector<float>& data, const tomoScanOptions& options) {
  const double fov[6] = {-120.0, 120.0, -120.0, 120.0, -30.0, 30.0};
  const double height = s.Rows * 1.875;
  if (fast) {
    tomoProjectData* input = new tomoProjectData;
    input->ProjectionNum = s.Projections();
    input->SetDetector(s.Columns, s.Rows, s.Width(), height);
    input->SetDistances(SourceToCenter, SourceToDetector);
    input->SetAngles(0.0, s.Range);
    input->SetFov(fov);
    input->DetectorColOffset = s.Offset;
    input->SetFrameLayout(tomoProjectData::ConeBeamProjections);
    input->SetData(const_cast<float*>(data.data()), 10, data.size() * sizeof(float));
    tomoFDKSpeedUsingGpu* filter = new tomoFDKSpeedUsingGpu;
    filter->SetInput(input);
    filter->SetScanOptions(options);
    filter->GetOutput()->SetDimensions(ConeSize, ConeSize, ConeSize / 4);
    return UpdateAndDelete(filter, input);
  }
  tomoCTProjectionData* input = new tomoCTProjectionData;
  input->SetFrameSize(s.Columns, s.Rows, s.Projections());
  input->SetData(const_cast<float*>(data.data()), 10, data.size() * sizeof(float));
  tomoCBFDKReconCFGPU* filter = new tomoCBFDKReconCFGPU;
  filter->SetInput(input);
  filter->SetStartAngle(0.0);
  filter->SetEndAngle(s.Range);
  filter->SetDetectorSize(s.Width(), height);
  filter->SetDetectorOffset(s.Offset, 0.0f);
  filter->SetDistances(SourceToCenter, SourceToDetector);
  filter->SetFov(fov);
  filter->SetScanOptions(options);
  filter->GetOutput()->SetDimensions(ConeSize, ConeSize, ConeSize / 4);
  return UpdateAndDelete(filter, input);
}

struct Figures {
  double Median = 0.0;     // seconds, uninstrumented
  double Filtering = 0.0;  // seconds, instrumented run
  bool Ok = true;
};

Figures Measure(const std::function<bool()>& run) {
  Figures f;
  std::vector<double> seconds;
  for (int k = 0; k < 5; ++k) seconds.push_back(Seconds([&] { f.Ok = run() && f.Ok; }));
  std::sort(seconds.begin(), seconds.end());
  f.Median = seconds[2];
  tomoReconstructionTimings timing;
  TimedSeconds(timing, [&] { f.Ok = run() && f.Ok; });
  f.Filtering = timing.Filtering;
  return f;
}

// Seconds per call of `work`, the median of five rounds of `repeat` calls.
template <typename Work>
double PerCall(int repeat, Work&& work) {
  std::vector<double> rounds;
  for (int k = 0; k < 5; ++k)
    rounds.push_back(Seconds([&] {
                       for (int i = 0; i < repeat; ++i) work(i);
                     }) /
                     repeat);
  std::sort(rounds.begin(), rounds.end());
  return rounds[2];
}

void KernelFigures(const Scan& fan, const std::vector<float>& sinograms, const Scan& cone,
                   const std::vector<float>& projections, const tomoScanOptions& weighted) {
  tomoFanBeamGeometry fg;
  fg.Channels = fan.Columns;
  fg.Projections = fan.Projections();
  fg.SourceToCenter = SourceToCenter;
  fg.SourceToDetector = SourceToDetector;
  fg.DetectorWidth = static_cast<float>(fan.Width());
  fg.EndAngle = fan.Range;
  tomoConeBeamGeometry cg;
  cg.Columns = cone.Columns;
  cg.Rows = cone.Rows;
  cg.Projections = cone.Projections();
  cg.SourceToCenter = SourceToCenter;
  cg.SourceToDetector = SourceToDetector;
  cg.DetectorWidth = static_cast<float>(cone.Width());
  cg.DetectorHeight = static_cast<float>(cone.Rows * 1.875);
  cg.EndAngle = cone.Range;

  std::printf("kernels alone (median of 5 rounds):\n");
  for (bool withWeights : {false, true}) {
    const tomoScanOptions options = withWeights ? weighted : tomoScanOptions();
    tomoFanBeamRowFilter rows;
    const double fanSetup = Seconds([&] { rows.Setup(fg, options); });
    std::vector<float> row(static_cast<std::size_t>(rows.GetChannels()));
    const int p = fg.Projections;
    const double fanRow = PerCall(4 * p, [&](int i) {
      rows.FilterRow(sinograms.data() + static_cast<std::size_t>(i % p) * fg.Channels, i % p, row.data());
    });
    tomoConeBeamProjectionFilter filter;
    const double coneSetup = Seconds(
        [&] { filter.Setup(cg, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0, options); });
    std::vector<float> image(static_cast<std::size_t>(filter.GetOutputColumns()) * cg.Rows);
    const std::size_t size = static_cast<std::size_t>(cg.Columns) * cg.Rows;
    const double coneProjection = PerCall(cg.Projections, [&](int i) {
      filter.FilterProjection(projections.data() + static_cast<std::size_t>(i) * size, i, image.data());
    });
    std::printf(
        "  %-16s fan row of %d: set-up %.3f ms, %.2f us a row; cone projection of %d x %d: set-up %.3f ms, "
        "%.3f ms a projection\n",
        withWeights ? "short-scan weights" : "no weights", fg.Channels, 1e3 * fanSetup, 1e6 * fanRow,
        cg.Columns, cg.Rows, 1e3 * coneSetup, 1e3 * coneProjection);
  }
}

bool Compare(const char* name, const std::function<bool(const tomoScanOptions&)>& run,
             const tomoScanOptions& weighted) {
  run(tomoScanOptions());  // warm-up: first window, driver start-up
  const Figures plain = Measure([&] { return run(tomoScanOptions()); });
  const Figures with = Measure([&] { return run(weighted); });
  if (!plain.Ok || !with.Ok) {
    std::printf("%s: reconstruction failed\n", name);
    return false;
  }
  std::printf("%-44s %8.3f s %8.3f s %+7.2f%%   filtering %.3f s -> %.3f s (%+.2f%% of the run)\n", name,
              plain.Median, with.Median, 100.0 * (with.Median - plain.Median) / with.Median, plain.Filtering,
              with.Filtering, 100.0 * (with.Filtering - plain.Filtering) / with.Median);
  return true;
}
}  // namespace

int main() {
  tomoScanOptions shortScan;
  shortScan.ShortScanWeighting = true;
  tomoScanOptions offset;
  offset.OffsetDetectorWeighting = true;

  const Scan fanShort{512, 8, static_cast<double>(ShortScanDegrees(512)), 0.0f};
  const Scan fanShifted{512, 8, 360.0, 160.0f};
  const Scan coneShort{256, 64, static_cast<double>(ShortScanDegrees(256)), 0.0f};
  const Scan coneShifted{256, 64, 360.0, 80.5f};

  auto fanData = [](const Scan& s) {
    tomoPhantom::FanBeamGeometry g;
    g.projections = s.Projections();
    g.channels = s.Columns;
    g.endAngleDeg = s.Range;
    g.sourceToCenter = SourceToCenter;
    g.sourceToDetector = SourceToDetector;
    g.detectorWidth = s.Width();
    g.channelOffset = static_cast<int>(s.Offset);
    return tomoPhantom::FanBeamProjector(g).Stack(tomoPhantom::SheppLogan2D(100.0),
                                                  std::vector<double>(s.Rows, 1.0));
  };
  auto coneData = [](const Scan& s) {
    tomoPhantom::ConeBeamGeometry g;
    g.projections = s.Projections();
    g.columns = s.Columns;
    g.rows = s.Rows;
    g.endAngleDeg = s.Range;
    g.sourceToCenter = SourceToCenter;
    g.sourceToDetector = SourceToDetector;
    g.detectorWidth = s.Width();
    g.detectorHeight = s.Rows * 1.875;
    g.columnOffset = s.Offset;
    return tomoPhantom::ConeBeamProjector(g).Scan(tomoPhantom::SheppLogan3D(100.0));
  };

  std::printf(
      "median of 5 runs without and with the weights, the difference as a share of the weighted run\n");
  std::printf("fan beam: %d slices of %d channels into %d^2; cone beam: %d x %d into %d^2 x %d\n",
              fanShort.Rows, fanShort.Columns, FanSize, coneShort.Columns, coneShort.Rows, ConeSize,
              ConeSize / 4);
  bool ok = true;
  const std::vector<float> fs = fanData(fanShort), fo = fanData(fanShifted);
  const std::vector<float> cs = coneData(coneShort), co = coneData(coneShifted);
  KernelFigures(fanShort, fs, coneShort, cs, shortScan);
  for (bool fast : {true, false}) {
    const char* fanName = fast ? "tomoFbFbpSpeedUsingGpu" : "tomoFBFBPReconCFGPU";
    const char* coneName = fast ? "tomoFDKSpeedUsingGpu" : "tomoCBFDKReconCFGPU";
    char label[96];
    std::snprintf(label, sizeof label, "%s, short scan of %d", fanName, fanShort.Projections());
    ok &= Compare(
        label, [&](const tomoScanOptions& o) { return RunFan(fast, fanShort, fs, o); }, shortScan);
    std::snprintf(label, sizeof label, "%s, shifted by %.0f", fanName, fanShifted.Offset);
    ok &= Compare(
        label, [&](const tomoScanOptions& o) { return RunFan(fast, fanShifted, fo, o); }, offset);
    std::snprintf(label, sizeof label, "%s, short scan of %d", coneName, coneShort.Projections());
    ok &= Compare(
        label, [&](const tomoScanOptions& o) { return RunCone(fast, coneShort, cs, o); }, shortScan);
    std::snprintf(label, sizeof label, "%s, shifted by %.1f", coneName, coneShifted.Offset);
    ok &= Compare(
        label, [&](const tomoScanOptions& o) { return RunCone(fast, coneShifted, co, o); }, offset);
  }
  std::printf("peak resident memory %ld kB\n", PeakResidentKilobytes());
  return ok ? 0 : 1;
}
