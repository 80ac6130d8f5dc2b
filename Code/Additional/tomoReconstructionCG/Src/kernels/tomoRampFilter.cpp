#include "tomoRampFilter.h"

#include "tomoRampWindow.h"

#include <cmath>

namespace {
// 2^exponent by repeated squaring in single precision (exact for the
// exponents used here).
float SinglePowerOfTwo(int exponent) {
  float base = 2.0f;
  float result = 1.0f;
  while (exponent > 0) {
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}
}  // namespace

int PowerOfTwoLength(int count) {
  const int largest = 1 << 30;
  if (count < 1 || count > largest) return 0;
  int exponent = 0;
  const double mantissa = std::frexp(static_cast<double>(static_cast<float>(count)), &exponent);
  if (static_cast<float>(mantissa) == 0.5f) exponent -= 1;
  int length = static_cast<int>(SinglePowerOfTwo(exponent) + 0.5f);
  // Above 2^24 the count made single can round down onto a power of two that
  // is smaller than the count itself; the rows would then not fit the buffer.
  while (length < count) length *= 2;
  return length;
}

int FanBeamFFTLength(int channels) {
  int length = PowerOfTwoLength(channels);
  if (length == channels) {
    if (length > (1 << 29)) return 0;
    length *= 2;
  }
  return length;
}

int ConeBeamFFTLength(int columns) {
  if (columns < 1 || columns > (1 << 29)) return 0;
  return PowerOfTwoLength(2 * columns - 1);
}

void BuildRampFilter(float* response, int n) {
  // The Hamming window 0.54 + 0.46 cos(2 pi i / n) over the whole band.
  BuildWindowedRampFilter(response, n, tomoRampWindow::Hamming, 1.0);
}
