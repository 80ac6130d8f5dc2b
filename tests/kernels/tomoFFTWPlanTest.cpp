#include "tomoConeBeamProjectionFilter.h"
#include "tomoFFTWBuffer.h"
#include "tomoFFTWPlan.h"
#include "tomoFanBeamRowFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {
// Planning only from wisdom that does not exist yields no plan: the handle
// must come back empty, not as a plan to execute, and dropping it is safe.
TEST(FFTWPlan, MissingPlanGivesEmptyHandle) {
  const int n = 1021;  // prime, never planned exhaustively in this process
  tomoFFTWBuffer<float> in(n);
  tomoFFTWBuffer<fftwf_complex> out(n);
  ASSERT_TRUE(in && out);
  tomoFFTWPlan plan = tomoFFTWPlan::RealToComplex(n, in.Get(), out.Get(), FFTW_EXHAUSTIVE | FFTW_WISDOM_ONLY);
  EXPECT_FALSE(plan);
  tomoFFTWPlan moved = std::move(plan);
  EXPECT_FALSE(moved);
}

TEST(FFTWPlan, RefusesArgumentsFFTWCannotTake) {
  tomoFFTWBuffer<float> in(8);
  tomoFFTWBuffer<fftwf_complex> out(8);
  EXPECT_FALSE(tomoFFTWPlan::RealToComplex(0, in.Get(), out.Get()));
  EXPECT_FALSE(tomoFFTWPlan::RealToComplex(8, nullptr, out.Get()));
  EXPECT_FALSE(tomoFFTWPlan::RealToComplexBatch(8, 0, in.Get(), 8, out.Get(), 8, 2));
  EXPECT_FALSE(tomoFFTWBuffer<float>(0));
}

// Two filters of each geometry set up, run and torn down on four threads at
// once (so plans are made and destroyed concurrently) give what one thread
// alone gives.
TEST(FFTWPlan, FiltersOnSeveralThreadsAgreeWithOneThread) {
  tomoConeBeamGeometry g;
  g.Columns = 48;
  g.Rows = 10;
  g.Projections = 90;
  g.SourceToCenter = 500.0f;
  g.SourceToDetector = 900.0f;
  g.DetectorWidth = 150.0f;
  g.DetectorHeight = 30.0f;
  // The fan-beam filter takes the detector's first row, shifted by two channels.
  tomoFanBeamGeometry row;
  row.Channels = g.Columns;
  row.Projections = g.Projections;
  row.SourceToCenter = g.SourceToCenter;
  row.SourceToDetector = g.SourceToDetector;
  row.DetectorWidth = g.DetectorWidth;
  row.ChannelOffset = 2.0f;
  std::vector<float> frame(std::size_t(g.Columns) * g.Rows);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = float(std::sin(0.1 * i) + 1.5);

  auto run = [&](std::vector<float>& cone, std::vector<float>& fan, std::string& problem) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      tomoConeBeamProjectionFilter coneFilter;
      tomoFanBeamRowFilter fanFilter;
      problem = coneFilter.Setup(g, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0);
      if (problem.empty()) problem = fanFilter.Setup(row);
      if (!problem.empty()) return;
      cone.assign(frame.size(), 0.0f);
      fan.assign(std::size_t(g.Columns), 0.0f);
      coneFilter.FilterProjection(frame.data(), 0, cone.data());
      fanFilter.FilterRow(frame.data(), 0, fan.data());
    }
  };

  std::vector<float> cone, fan;
  std::string problem;
  run(cone, fan, problem);
  ASSERT_EQ(problem, "");

  const int threads = 4;
  std::vector<std::vector<float>> cones(threads), fans(threads);
  std::vector<std::string> problems(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back(run, std::ref(cones[t]), std::ref(fans[t]), std::ref(problems[t]));
  for (std::thread& w : workers) w.join();

  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(problems[t], "") << "thread " << t;
    ASSERT_EQ(cones[t].size(), cone.size());
    for (std::size_t i = 0; i < cone.size(); ++i)
      ASSERT_NEAR(cones[t][i], cone[i], 1e-6 * std::abs(cone[i]) + 1e-6) << "thread " << t;
    for (std::size_t i = 0; i < fan.size(); ++i)
      ASSERT_NEAR(fans[t][i], fan[i], 1e-6 * std::abs(fan[i]) + 1e-6) << "thread " << t;
  }
}
}  // namespace
