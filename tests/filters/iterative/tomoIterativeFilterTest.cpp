// The iterative methods as a host-framework filter: progress by iteration,
// a stop between iterations, refusals reported, the same volume as the
// runner class it wraps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tomo3DForwardProjectionUsingGPU.h"
#include "tomoCTProjectionData.h"
#include "tomoVolume.h"
#include "tomoIterativeReconstruction.h"
#include "tomoIterativeReconstructionUsingGPU.h"
#include "tomoIterativeTestSupport.h"
#include "tomoMessageBox.h"
#include "tomoPhantom/Rasterizer.h"
#include "tomoPhantom/StandardPhantoms.h"

using namespace iterative;

namespace {
constexpr int N = 32;
constexpr double Half = 44.0;

struct Deleter {
  void operator()(tomoObject* o) const { o->Delete(); }
};
template <typename T>
using Ptr = std::unique_ptr<T, Deleter>;

class IterativeFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = tomoSetMessageBoxHandler([this](const char* text, const char*) { Messages.push_back(text); });
    ConeScan scan;
    scan.Columns = scan.Rows = 40;
    scan.Projections = 12;
    Projector.reset(new tomo3DForwardProjectionUsingGPU);
    Projector->SetGeometry(scan.Library(), CubeGrid(N, Half));
    const std::vector<float> truth = tomoPhantom::Rasterizer::Rasterize(tomoPhantom::SheppLogan3D(40.0),
                                                                        PhantomGrid(CubeGrid(N, Half)), 1);
    ASSERT_TRUE(Projector->CreateTexture());
    Data.resize(Projector->GetProjectionSize());
    Projector->Project(truth.data(), Data.data());
  }
  void TearDown() override { tomoSetMessageBoxHandler(Previous); }

  Ptr<tomoIterativeReconstructionUsingGPU> Filter(const tomoIterativeSettings& settings,
                                                  std::vector<float>& volume) {
    Ptr<tomoIterativeReconstructionUsingGPU> filter(new tomoIterativeReconstructionUsingGPU);
    filter->SetProjector(Projector.get());
    filter->SetSettings(settings);
    filter->SetProjections(Data.data());
    filter->SetVolume(&volume);
    return filter;
  }

  tomoMessageBoxHandler Previous;
  std::vector<std::string> Messages;
  Ptr<tomo3DForwardProjectionUsingGPU> Projector;
  std::vector<float> Data;
};
}  // namespace

// Every method: one report per iteration on a range of the iterations, and
// the volume and residuals of the runner class, bit for bit.
TEST_F(IterativeFilter, ReportsEachIterationAndMatchesTheRunner) {
  for (tomoIterativeMethod method : {tomoIterativeMethod::Sirt, tomoIterativeMethod::Sart,
                                     tomoIterativeMethod::Cgls, tomoIterativeMethod::Tv}) {
    SCOPED_TRACE(tomoIterativeMethodName(method));
    tomoIterativeSettings settings;
    settings.Method = method;
    settings.Iterations = 3;
    settings.Subsets = 4;
    std::vector<float> volume;
    auto filter = Filter(settings, volume);
    std::vector<std::pair<int, unsigned>> reports;
    filter->AddObserver(
        [&](tomoProcessObject* p) { reports.emplace_back(p->GetProgressValue(), p->GetProgressRange()); });
    ASSERT_TRUE(filter->Update());
    EXPECT_EQ(reports, (std::vector<std::pair<int, unsigned>>{{1, 3u}, {2, 3u}, {3, 3u}}));
    tomoIterativeReconstruction runner(settings);
    std::vector<float> expected;
    ASSERT_TRUE(runner.Run(*Projector, Data.data(), expected));
    EXPECT_EQ(volume, expected);
    EXPECT_EQ(filter->GetResiduals(), runner.Residuals());
  }
  EXPECT_TRUE(Messages.empty());
}

// A stop asked for by an observer ends the run after that iteration without
// a message; the volume is that iteration's, the next Update() starts afresh.
TEST_F(IterativeFilter, AbortStopsBetweenIterations) {
  tomoIterativeSettings settings;
  settings.Method = tomoIterativeMethod::Cgls;
  settings.Iterations = 6;
  std::vector<float> volume;
  auto filter = Filter(settings, volume);
  const unsigned long id = filter->AddObserver([](tomoProcessObject* p) {
    if (p->GetProgressValue() == 2) p->SetAbortExecute(true);
  });
  EXPECT_FALSE(filter->Update());
  EXPECT_EQ(filter->GetResiduals().size(), 2u);
  EXPECT_TRUE(Messages.empty());
  settings.Iterations = 2;
  tomoIterativeReconstruction runner(settings);
  std::vector<float> expected;
  runner.Run(*Projector, Data.data(), expected);
  EXPECT_EQ(volume, expected);
  filter->RemoveObserver(id);
  volume.clear();
  EXPECT_TRUE(filter->Update());
  EXPECT_EQ(filter->GetResiduals().size(), 6u);
}

// Refusals are reported and fail the run before any iteration; a projector
// without textures gets them from the filter.
TEST_F(IterativeFilter, RefusalsAndTextures) {
  std::vector<float> volume;
  tomoIterativeSettings bad;
  bad.Iterations = 0;
  EXPECT_FALSE(Filter(bad, volume)->Update());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("iterations must be at least 1"), std::string::npos) << Messages[0];

  Ptr<tomoIterativeReconstructionUsingGPU> empty(new tomoIterativeReconstructionUsingGPU);
  EXPECT_FALSE(empty->Update());
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_NE(Messages[1].find("must be set"), std::string::npos) << Messages[1];

  std::vector<float> wrong(10, 0.0f);
  EXPECT_FALSE(Filter(tomoIterativeSettings(), wrong)->Update());
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_NE(Messages[2].find("the start volume has 10 values"), std::string::npos) << Messages[2];

  // A second projector of the same scan, its textures not made yet.
  ConeScan scan;
  scan.Columns = scan.Rows = 40;
  scan.Projections = 12;
  Ptr<tomo3DForwardProjectionUsingGPU> fresh(new tomo3DForwardProjectionUsingGPU);
  fresh->SetGeometry(scan.Library(), CubeGrid(N, Half));
  tomoIterativeSettings settings;
  settings.Iterations = 2;
  auto filter = Filter(settings, volume);
  filter->SetProjector(fresh.get());
  EXPECT_TRUE(filter->Update());
  EXPECT_TRUE(fresh->IsReady());
  std::vector<float> expected;
  tomoIterativeReconstruction(settings).Run(*Projector, Data.data(), expected);
  EXPECT_EQ(volume, expected);
}

// The projections as a host container of another element type, through the
// filters' execution frame, and the result in the filter's output volume:
// the same volume as float projections into a vector.
TEST_F(IterativeFilter, HostContainersInAndOut) {
  tomoIterativeSettings settings;
  settings.Method = tomoIterativeMethod::Sart;
  settings.Iterations = 2;
  settings.Subsets = 3;
  // Line integrals x 100 as 16-bit integers, and the same values as floats.
  std::vector<std::int16_t> counts(Data.size());
  std::vector<float> asFloat(Data.size());
  for (std::size_t i = 0; i < Data.size(); ++i) {
    counts[i] = static_cast<std::int16_t>(std::lround(100.0 * Data[i]));
    asFloat[i] = counts[i];
  }
  Ptr<tomoCTProjectionData> input(new tomoCTProjectionData);
  input->SetFrameSize(40, 40, 12);
  ASSERT_TRUE(input->CopyData(counts.data(), 4, counts.size() * sizeof(std::int16_t)));
  Ptr<tomoIterativeReconstructionUsingGPU> filter(new tomoIterativeReconstructionUsingGPU);
  filter->SetProjector(Projector.get());
  filter->SetSettings(settings);
  filter->SetInput(input.get());
  ASSERT_TRUE(filter->Update());
  tomoVolume* out = filter->GetOutput();
  ASSERT_EQ(out->Width, N);
  ASSERT_EQ(out->Height, N);
  ASSERT_EQ(out->SliceNum, N);
  ASSERT_EQ(out->GetDataSize(), sizeof(float) * N * N * N);
  const float* values = static_cast<const float*>(out->GetData());
  std::vector<float> expected;
  tomoIterativeReconstruction(settings).Run(*Projector, asFloat.data(), expected);
  EXPECT_EQ(std::vector<float>(values, values + expected.size()), expected);
  EXPECT_TRUE(Messages.empty());

  // A container of the wrong size is reported, not read past its end.
  Ptr<tomoCTProjectionData> small(new tomoCTProjectionData);
  small->SetFrameSize(40, 40, 2);
  ASSERT_TRUE(small->CopyData(counts.data(), 4, 40 * 40 * 2 * sizeof(std::int16_t)));
  filter->SetInput(small.get());
  EXPECT_FALSE(filter->Update());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("the input holds 6400 bytes"), std::string::npos) << Messages[0];
}
