#include "tomoRampWindow.h"

#include "tomoKernelReference.h"
#include "tomoRampFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace ref = tomoKernelReference;

// The windows written out from their textbook definitions, x being the
// frequency over the cut-off frequency.
double TextbookWindow(tomoRampWindow window, double x) {
  switch (window) {
    case tomoRampWindow::RamLak:
      return 1.0;
    case tomoRampWindow::SheppLogan:
      return x == 0.0 ? 1.0 : std::sin(ref::Pi * x / 2.0) / (ref::Pi * x / 2.0);
    case tomoRampWindow::Cosine:
      return std::cos(ref::Pi * x / 2.0);
    case tomoRampWindow::Hamming:
      return 0.54 + 0.46 * std::cos(ref::Pi * x);
    case tomoRampWindow::Hann:
      return 0.5 + 0.5 * std::cos(ref::Pi * x);
  }
  return std::nan("");
}

struct WindowCase {
  tomoRampWindow window;
  double cutoff;
  int n;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << tomoRampWindowName(c.window) << ", cut-off " << c.cutoff << ", n = " << c.n;
}

class RampWindowCase : public ::testing::TestWithParam<WindowCase> {};

// Every bin against the magnitude of a direct DFT of the spatial kernel times
// the window at that bin's frequency (bin i at i / n cycles per sample, the
// Nyquist frequency 1/2), zero above the cut-off; even in the bin index.
TEST_P(RampWindowCase, MatchesWindowedDirectTransform) {
  const WindowCase& c = GetParam();
  std::vector<float> r(static_cast<std::size_t>(c.n), -1.0f);
  BuildWindowedRampFilter(r.data(), c.n, c.window, c.cutoff);
  const std::vector<double> magnitude = ref::RampMagnitude(c.n);
  for (int i = 0; i <= c.n / 2; ++i) {
    const double x = (static_cast<double>(i) / c.n) / (0.5 * c.cutoff);
    const double expected = x > 1.0 ? 0.0 : magnitude[i] * TextbookWindow(c.window, x);
    EXPECT_NEAR(r[i], expected, 2e-7 + 2e-6 * magnitude[i]) << "bin " << i;
    if (i > 0) {
      EXPECT_EQ(r[c.n - i], r[i]) << "bin " << i;
    }
  }
}

// The zero frequency carries the mean of a projection: no window changes it.
TEST_P(RampWindowCase, KeepsTheZeroFrequency) {
  const WindowCase& c = GetParam();
  std::vector<float> windowed(static_cast<std::size_t>(c.n));
  std::vector<float> plain(static_cast<std::size_t>(c.n));
  BuildWindowedRampFilter(windowed.data(), c.n, c.window, c.cutoff);
  BuildWindowedRampFilter(plain.data(), c.n, tomoRampWindow::RamLak, 1.0);
  EXPECT_EQ(windowed[0], plain[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RampWindowCase,
    ::testing::Values(
        WindowCase{tomoRampWindow::RamLak, 1.0, 64}, WindowCase{tomoRampWindow::RamLak, 0.5, 256},
        WindowCase{tomoRampWindow::SheppLogan, 1.0, 64}, WindowCase{tomoRampWindow::SheppLogan, 0.3, 512},
        WindowCase{tomoRampWindow::Cosine, 1.0, 128}, WindowCase{tomoRampWindow::Cosine, 0.75, 128},
        WindowCase{tomoRampWindow::Hamming, 1.0, 1024}, WindowCase{tomoRampWindow::Hamming, 0.6, 64},
        WindowCase{tomoRampWindow::Hann, 1.0, 256}, WindowCase{tomoRampWindow::Hann, 0.01, 256},
        WindowCase{tomoRampWindow::Hann, 0.5, 2}, WindowCase{tomoRampWindow::SheppLogan, 1.0, 1}));

// The kernel every filter uses by default is the Hamming window over the
// whole band, bit for bit.
TEST(RampWindow, HammingOverTheWholeBandIsTheDefaultKernel) {
  for (int n = 1; n <= 8192; n *= 2) {
    std::vector<float> windowed(static_cast<std::size_t>(n)), builtIn(static_cast<std::size_t>(n));
    BuildWindowedRampFilter(windowed.data(), n, tomoRampWindow::Hamming, 1.0);
    BuildRampFilter(builtIn.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(windowed[i], builtIn[i]) << "n = " << n << ", bin " << i;
  }
}

// A softer window passes less of every frequency: Ram-Lak >= Shepp-Logan >=
// cosine >= Hann at every bin, and Hamming above Hann.
TEST(RampWindow, WindowsAreOrderedBySoftness) {
  const int n = 512;
  auto build = [n](tomoRampWindow w) {
    std::vector<float> r(static_cast<std::size_t>(n));
    BuildWindowedRampFilter(r.data(), n, w, 0.8);
    return r;
  };
  const std::vector<float> ramLak = build(tomoRampWindow::RamLak);
  const std::vector<float> sheppLogan = build(tomoRampWindow::SheppLogan);
  const std::vector<float> cosine = build(tomoRampWindow::Cosine);
  const std::vector<float> hamming = build(tomoRampWindow::Hamming);
  const std::vector<float> hann = build(tomoRampWindow::Hann);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(ramLak[i], sheppLogan[i]) << i;
    EXPECT_GE(sheppLogan[i], cosine[i]) << i;
    EXPECT_GE(cosine[i], hann[i]) << i;
    EXPECT_GE(hamming[i], hann[i]) << i;
  }
}

TEST(RampWindow, NamesReadBack) {
  for (tomoRampWindow w : {tomoRampWindow::RamLak, tomoRampWindow::SheppLogan, tomoRampWindow::Cosine,
                           tomoRampWindow::Hamming, tomoRampWindow::Hann}) {
    tomoRampWindow read = w == tomoRampWindow::Hann ? tomoRampWindow::RamLak : tomoRampWindow::Hann;
    ASSERT_TRUE(tomoRampWindowFromName(tomoRampWindowName(w), read)) << tomoRampWindowName(w);
    EXPECT_EQ(read, w);
  }
  EXPECT_EQ(tomoRampWindowNames(), "ram-lak, shepp-logan, cosine, hamming, hann");
}

TEST(RampWindow, UnknownNamesAreRefused) {
  for (const char* name : {"", "Ram-Lak", "ramlak", "hanning", "hann ", "parzen"}) {
    tomoRampWindow w = tomoRampWindow::Cosine;
    EXPECT_FALSE(tomoRampWindowFromName(name, w)) << '"' << name << '"';
    EXPECT_EQ(w, tomoRampWindow::Cosine);
  }
}

TEST(RampWindow, CutoffOutsideTheBandIsRefused) {
  for (double c : {0.0, -0.5, 1.0000001, 2.0, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    const std::string problem = tomoCheckRampCutoff(c);
    EXPECT_NE(problem.find("(0, 1]"), std::string::npos) << c << ": " << problem;
    float sentinel = 7.0f;
    EXPECT_THROW(BuildWindowedRampFilter(&sentinel, 1, tomoRampWindow::Hann, c), std::invalid_argument);
    EXPECT_EQ(sentinel, 7.0f);
  }
  for (double c : {1e-6, 0.5, 1.0}) EXPECT_EQ(tomoCheckRampCutoff(c), "") << c;
}
}  // namespace
