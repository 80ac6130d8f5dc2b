#include "tomoRampFilter.h"

#include "tomoFFTWBuffer.h"
#include "tomoFFTWPlan.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
const double Pi = 3.14159265358979;
const double TwoPi = 6.28318530717958;

// 2^exponent by repeated squaring in single precision (exact for the
// exponents used here).
float SinglePowerOfTwo(int exponent)
{
  float base = 2.0f;
  float result = 1.0f;
  while (exponent > 0)
  {
    if (exponent & 1)
      result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

float Magnitude(const fftwf_complex& bin)
{
  return std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]);
}
}

int PowerOfTwoLength(int count)
{
  const int largest = 1 << 30;
  if (count < 1 || count > largest)
    return 0;
  int exponent = 0;
  const double mantissa = std::frexp(static_cast<double>(static_cast<float>(count)), &exponent);
  if (static_cast<float>(mantissa) == 0.5f)
    exponent -= 1;
  int length = static_cast<int>(SinglePowerOfTwo(exponent) + 0.5f);
  // Above 2^24 the count made single can round down onto a power of two that
  // is smaller than the count itself; the rows would then not fit the buffer.
  while (length < count)
    length *= 2;
  return length;
}

int FanBeamFFTLength(int channels)
{
  int length = PowerOfTwoLength(channels);
  if (length == channels)
  {
    if (length > (1 << 29))
      return 0;
    length *= 2;
  }
  return length;
}

int ConeBeamFFTLength(int columns)
{
  if (columns < 1 || columns > (1 << 29))
    return 0;
  return PowerOfTwoLength(2 * columns - 1);
}

void BuildRampFilter(float* response, int n)
{
  if (!response || n < 1)
    return;

  // Spatial kernel centred at mid: 1/4 at the centre, -1/(k pi)^2 at odd
  // offsets k, 0 at even ones.  For even n it covers offsets -(n/2 - 1) to
  // n/2 - 1 and its last entry stays 0.
  std::vector<float> kernel(static_cast<std::size_t>(n), 0.0f);
  const int mid = (n - 1) / 2;
  kernel[mid] = 0.25f;
  for (int f = mid + 1; f <= n - 2; ++f)
  {
    const int k = f - mid;
    if (k % 2 == 0)
      continue;
    // k * k taken in 64 bits: identical to the 32-bit product wherever that
    // does not overflow.
    const double kk = static_cast<double>(static_cast<long long>(k) * k);
    const float v = static_cast<float>(-1.0 / (kk * Pi * Pi));
    kernel[mid + k] = v;
    kernel[n - mid - 2 - k] = v;
  }

  tomoFFTWBuffer<fftwf_complex> spectrum(static_cast<std::size_t>(n));
  if (!spectrum)
    throw std::runtime_error("BuildRampFilter: cannot allocate the spectrum");
  // FFTW_ESTIMATE does not touch the arrays while planning, so the kernel can
  // be filled before.
  tomoFFTWPlan plan = tomoFFTWPlan::RealToComplex(n, kernel.data(), spectrum.Get());
  if (!plan)
    throw std::runtime_error("BuildRampFilter: FFTW gave no plan for the kernel transform");
  plan.Execute();

  // The magnitude drops the linear phase of centring the kernel at mid; the
  // response is that of the zero-phase kernel.  Bin 0 needs no window (it is 1).
  response[0] = Magnitude(spectrum[0]);
  for (int i = 1; i <= n / 2; ++i)
  {
    const float magnitude = Magnitude(spectrum[i]);
    const double window = 0.54 + 0.46 * std::cos(i * TwoPi / n);
    const float value = static_cast<float>(magnitude * window);
    response[i] = value;
    response[n - i] = value;
  }
}
