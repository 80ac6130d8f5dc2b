#ifndef tomoKernelReference_h
#define tomoKernelReference_h

// Double-precision references for the kernel tests, computed from the
// formulas directly (direct DFTs and direct convolutions, no FFT), so that
// they share no code with the kernels under test.

#include <cmath>
#include <cstddef>
#include <vector>

namespace tomoKernelReference {
const double Pi = 3.14159265358979323846;

// Smallest power of two >= count, by doubling.
inline int PowerOfTwoAtLeast(long long count) {
  long long n = 1;
  while (n < count) n *= 2;
  return static_cast<int>(n);
}

// Discrete ramp kernel of unit spacing at integer offset d, truncated to the
// offsets a length-n kernel can hold: |d| <= n/2 - 1 (and d = 0 for n = 1).
inline double RampKernel(int d, int n) {
  const int reach = n / 2 - 1;
  if (d < -reach || d > reach) return d == 0 ? 0.25 : 0.0;
  if (d == 0) return 0.25;
  if (d % 2 == 0) return 0.0;
  return -1.0 / (static_cast<double>(d) * d * Pi * Pi);
}

// Magnitude of a direct DFT of the kernel at every bin, without a window.
inline std::vector<double> RampMagnitude(int n) {
  std::vector<double> r(static_cast<std::size_t>(n));
  const int reach = n / 2 - 1;
  for (int i = 0; i < n; ++i) {
    double re = 0.0, im = 0.0;
    for (int d = (reach < 0 ? 0 : -reach); d <= (reach < 0 ? 0 : reach); ++d) {
      const double phase = -2.0 * Pi * i * d / n;
      re += RampKernel(d, n) * std::cos(phase);
      im += RampKernel(d, n) * std::sin(phase);
    }
    r[i] = std::sqrt(re * re + im * im);
  }
  return r;
}

// Response at every bin: the magnitude times the Hamming window
// 0.54 + 0.46 cos(2 pi i / n) away from bin 0.
inline std::vector<double> RampResponse(int n) {
  std::vector<double> r = RampMagnitude(n);
  for (int i = 1; i < n; ++i) r[i] *= 0.54 + 0.46 * std::cos(2.0 * Pi * i / n);
  return r;
}

// Spatial kernel whose length-n circular convolution applies the response:
// g[d] = (1/n) sum_k H[k] exp(2 pi i k d / n), real because H is even.
inline std::vector<double> EquivalentKernel(const std::vector<double>& response) {
  const int n = static_cast<int>(response.size());
  std::vector<double> g(static_cast<std::size_t>(n));
  for (int d = 0; d < n; ++d) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += response[k] * std::cos(2.0 * Pi * k * d / n);
    g[d] = sum / n;
  }
  return g;
}
}  // namespace tomoKernelReference

#endif
