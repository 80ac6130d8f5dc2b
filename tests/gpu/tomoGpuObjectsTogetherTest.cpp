// GPU objects that live at the same time, and runs from several threads: each
// object keeps rendering with its own context and state, whatever another
// object, an observer or another thread did with the process-wide GLUT and GL
// state in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tomo2DBackProjectionUsingGPU.h"
#include "tomoCurrentGlContext.h"
#include "tomoDataType.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoGlContextProvider.h"
#include "tomoMessageBox.h"
#include "tomoProjectData.h"
#include "tomoVolume.h"

namespace {
// ConeScan fills 48 * 40 * 45 = 86400 samples and ReconstructCone declares the same counts to the
// scan, so both have to go by these constants. A full result holds 24 * 24 * 24 = 13824 voxels.
const int Columns = 48;
const int Rows = 40;
const int Projections = 45;
const int Voxels = 24;

std::vector<float> ConeScan(int seed) {
  std::vector<float> data(static_cast<std::size_t>(Columns) * Rows * Projections);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<float>((i * 7 + static_cast<std::size_t>(seed)) % 13) * 0.01f;
  }
  return data;
}

// One fast cone-beam run; `observer` sees every progress update.
std::vector<float> ReconstructCone(const std::vector<float>& samples,
                                   tomoProcessObject::Observer observer = nullptr) {
  std::vector<float> scanData = samples;
  tomoProjectData* scan = new tomoProjectData();
  scan->SetFrameLayout(tomoProjectData::ConeBeamProjections);
  scan->ProjectionNum = Projections;
  scan->SetDetector(Columns, Rows, 400.0, 400.0);
  scan->SetDistances(1000.0, 1500.0);
  scan->SetAngles(0.0, 360.0);
  const double fov[6] = {-100, 100, -100, 100, -100, 100};
  scan->SetFov(fov);
  scan->SetData(scanData.data(), tomoDataType::Float32, scanData.size() * sizeof(float));
  tomoFDKSpeedUsingGpu* fdk = new tomoFDKSpeedUsingGpu();
  fdk->SetInput(scan);
  if (observer) {
    fdk->AddObserver(observer);
  }
  tomoVolume* volume = fdk->GetOutput();
  volume->Width = volume->Height = volume->SliceNum = Voxels;
  std::vector<float> result;
  if (fdk->Update()) {
    for (int k = 0; k < Voxels; ++k) {
      const float* slice = volume->GetSliceData(k);
      result.insert(result.end(), slice, slice + Voxels * Voxels);
    }
  }
  fdk->Delete();
  scan->Delete();
  return result;
}

// A fan-beam backprojector alive around `between`; one group drawn after it.
std::vector<float> BackprojectAround(void (*between)()) {
  tomo2DBackProjectionUsingGPU* backProjector = new tomo2DBackProjectionUsingGPU();
  double fov[4] = {-1.0, 1.0, -1.0, 1.0};
  backProjector->SetParameter(64, 90, 2, 0.0, 360.0, 4.0, 8.0, 4.0, fov, 1, 32, 32);
  EXPECT_TRUE(backProjector->CreateTexture());
  between();
  std::vector<float> rows(7 * 64);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = static_cast<float>(i % 64) * 0.1f;
  }
  backProjector->InputProjectionData(rows.data());
  backProjector->Rotate(10.0f);
  backProjector->Draw(1);
  std::vector<float> out(32 * 32);
  backProjector->ReadResult(1, out.data());
  backProjector->Delete();
  return out;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) {
    return INFINITY;
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
  }
  return worst;
}

double Peak(const std::vector<float>& v) {
  double peak = 0.0;
  for (float x : v) {
    peak = std::max(peak, std::fabs(static_cast<double>(x)));
  }
  return peak;
}

class Quiet : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = tomoSetMessageBoxHandler([this](const char* text, const char*) { Messages.push_back(text); });
  }
  void TearDown() override { tomoSetMessageBoxHandler(Previous); }
  std::vector<std::string> Messages;
  tomoMessageBoxHandler Previous;
};
}  // namespace

using GpuObjectsTogether = Quiet;

TEST_F(GpuObjectsTogether, AFilterRunWhileABackprojectorLivesLeavesTheBackprojectorIntact) {
  const std::vector<float> alone = BackprojectAround([] {});
  ASSERT_GT(Peak(alone), 1.0);
  // The run creates and destroys a window of its own; freeglut then processes
  // the backprojector's window too.
  const std::vector<float> together =
      BackprojectAround([] { EXPECT_FALSE(ReconstructCone(ConeScan(0)).empty()); });
  EXPECT_EQ(MaxDifference(alone, together), 0.0);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(GpuObjectsTogether, ABackprojectorBornAndGoneInBetweenChangesNothing) {
  const std::vector<float> alone = BackprojectAround([] {});
  const std::vector<float> together = BackprojectAround([] { BackprojectAround([] {}); });
  EXPECT_EQ(MaxDifference(alone, together), 0.0);
}

TEST_F(GpuObjectsTogether, AnObserverThatSwitchesContextsDoesNotDisturbTheRun) {
  const std::vector<float> samples = ConeScan(1);
  const std::vector<float> plain = ReconstructCone(samples);
  ASSERT_FALSE(plain.empty());
  // An application redrawing its own window from the progress observer leaves
  // its own context current (here: none at all).
  const std::vector<float> observed =
      ReconstructCone(samples, [](tomoProcessObject*) { tomoCurrentGlContext::ReleaseThisThread(); });
  EXPECT_EQ(MaxDifference(plain, observed), 0.0);
}

TEST_F(GpuObjectsTogether, ARunAndABackprojectorPutBackTheContextThatWasCurrentBefore) {
  // An application's own context, current while it calls the library.
  std::string problem;
  std::unique_ptr<tomoGlContextProvider> application = tomoGlContextProvider::Open("application", &problem);
  ASSERT_TRUE(application) << problem;
  const void* applicationContext = tomoCurrentGlContext::OfThisThread().Handle();
  ASSERT_NE(applicationContext, nullptr);

  EXPECT_FALSE(ReconstructCone(ConeScan(2)).empty());
  EXPECT_EQ(tomoCurrentGlContext::OfThisThread().Handle(), applicationContext) << "after a filter run";
  BackprojectAround([] {});
  EXPECT_EQ(tomoCurrentGlContext::OfThisThread().Handle(), applicationContext) << "after a backprojector";
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(GpuObjectsTogether, AContextDestroyedMeanwhileIsNotMadeCurrentAgain) {
  double fov[4] = {-1.0, 1.0, -1.0, 1.0};
  tomo2DBackProjectionUsingGPU* first = new tomo2DBackProjectionUsingGPU();
  first->SetParameter(64, 90, 1, 0.0, 360.0, 4.0, 8.0, 4.0, fov, 1, 16, 16);
  ASSERT_TRUE(first->CreateTexture());
  // Opened while the first one's context is current: that is the one to put
  // back, unless it is gone by then.
  tomo2DBackProjectionUsingGPU* second = new tomo2DBackProjectionUsingGPU();
  second->SetParameter(64, 90, 1, 0.0, 360.0, 4.0, 8.0, 4.0, fov, 1, 16, 16);
  ASSERT_TRUE(second->CreateTexture());
  first->Delete();
  second->Delete();
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());
  // The library still works afterwards.
  EXPECT_GT(Peak(BackprojectAround([] {})), 1.0);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(GpuObjectsTogether, RunsStartedOnSeveralThreadsTakeTurnsAndAgree) {
  const std::vector<float> samples[2] = {ConeScan(0), ConeScan(5)};
  const std::vector<float> expected[2] = {ReconstructCone(samples[0]), ReconstructCone(samples[1])};
  ASSERT_GT(Peak(expected[0]), 0.0);
  ASSERT_GT(MaxDifference(expected[0], expected[1]), 0.0);

  std::vector<double> worst(4, 0.0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < 3; ++run) {
        worst[t] = std::max(worst[t], MaxDifference(ReconstructCone(samples[t % 2]), expected[t % 2]));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(worst[t], 0.0) << "thread " << t;
  }
}
