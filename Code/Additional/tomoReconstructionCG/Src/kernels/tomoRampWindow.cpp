#include "tomoRampWindow.h"

#include "tomoFFTWBuffer.h"
#include "tomoFFTWPlan.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
const double Pi = 3.14159265358979;
const double TwoPi = 6.28318530717958;

struct NamedWindow {
  tomoRampWindow Window;
  const char* Name;
};

const NamedWindow Windows[] = {{tomoRampWindow::RamLak, "ram-lak"},
                               {tomoRampWindow::SheppLogan, "shepp-logan"},
                               {tomoRampWindow::Cosine, "cosine"},
                               {tomoRampWindow::Hamming, "hamming"},
                               {tomoRampWindow::Hann, "hann"}};

float Magnitude(const fftwf_complex& bin) { return std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]); }

// The window at phase = pi x, x being the frequency over the cut-off.
double WindowValue(tomoRampWindow window, double phase) {
  switch (window) {
    case tomoRampWindow::RamLak:
      return 1.0;
    case tomoRampWindow::SheppLogan:
      return std::sin(0.5 * phase) / (0.5 * phase);
    case tomoRampWindow::Cosine:
      return std::cos(0.5 * phase);
    case tomoRampWindow::Hamming:
      return 0.54 + 0.46 * std::cos(phase);
    case tomoRampWindow::Hann:
      return 0.5 + 0.5 * std::cos(phase);
  }
  return 1.0;
}
}  // namespace

const char* tomoRampWindowName(tomoRampWindow window) {
  for (const NamedWindow& w : Windows)
    if (w.Window == window) return w.Name;
  return "";
}

bool tomoRampWindowFromName(const std::string& name, tomoRampWindow& window) {
  for (const NamedWindow& w : Windows) {
    if (name == w.Name) {
      window = w.Window;
      return true;
    }
  }
  return false;
}

std::string tomoRampWindowNames() {
  std::string names;
  for (const NamedWindow& w : Windows) names += (names.empty() ? "" : ", ") + std::string(w.Name);
  return names;
}

std::string tomoCheckRampCutoff(double cutoff) {
  if (!(cutoff > 0.0 && cutoff <= 1.0)) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "the ramp cut-off must lie in (0, 1] (a fraction of the Nyquist frequency), not %.9g",
                  cutoff);
    return text;
  }
  return std::string();
}

void BuildWindowedRampFilter(float* response, int n, tomoRampWindow window, double cutoff) {
  const std::string problem = tomoCheckRampCutoff(cutoff);
  if (!problem.empty()) throw std::invalid_argument("BuildWindowedRampFilter: " + problem);
  if (!response || n < 1) return;

  // Spatial kernel centred at mid: 1/4 at the centre, -1/(k pi)^2 at odd
  // offsets k, 0 at even ones.  For even n it covers offsets -(n/2 - 1) to
  // n/2 - 1 and its last entry stays 0.  Built in the spatial domain, so the
  // zero frequency keeps the small positive value of the band-limited ramp.
  std::vector<float> kernel(static_cast<std::size_t>(n), 0.0f);
  const int mid = (n - 1) / 2;
  kernel[mid] = 0.25f;
  for (int f = mid + 1; f <= n - 2; ++f) {
    const int k = f - mid;
    if (k % 2 == 0) continue;
    // k * k taken in 64 bits: identical to the 32-bit product wherever that
    // does not overflow.
    const double kk = static_cast<double>(static_cast<long long>(k) * k);
    const float v = static_cast<float>(-1.0 / (kk * Pi * Pi));
    kernel[mid + k] = v;
    kernel[n - mid - 2 - k] = v;
  }

  tomoFFTWBuffer<fftwf_complex> spectrum(static_cast<std::size_t>(n));
  if (!spectrum) throw std::runtime_error("BuildRampFilter: cannot allocate the spectrum");
  // FFTW_ESTIMATE does not touch the arrays while planning, so the kernel can
  // be filled before.
  tomoFFTWPlan plan = tomoFFTWPlan::RealToComplex(n, kernel.data(), spectrum.Get());
  if (!plan) throw std::runtime_error("BuildRampFilter: FFTW gave no plan for the kernel transform");
  plan.Execute();

  // The magnitude drops the linear phase of centring the kernel at mid; the
  // response is that of the zero-phase kernel.  Bin 0 needs no window (every
  // window is 1 there).  Bin i lies at i / n cycles per sample, Nyquist at
  // 1/2, so its phase pi x is i 2 pi / (n cutoff).
  response[0] = Magnitude(spectrum[0]);
  const double cutoffLength = n * cutoff;
  for (int i = 1; i <= n / 2; ++i) {
    float value = 0.0f;
    if (2.0 * i <= cutoffLength) {
      const float magnitude = Magnitude(spectrum[i]);
      value = static_cast<float>(magnitude * WindowValue(window, i * TwoPi / cutoffLength));
    }
    response[i] = value;
    response[n - i] = value;
  }
}
