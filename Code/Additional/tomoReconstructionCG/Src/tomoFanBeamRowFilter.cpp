#include "tomoFanBeamRowFilter.h"

#include "tomoRampFilter.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace
{
const double Pi = 3.14159265358979;
}

std::string tomoFanBeamRowFilter::Check(const tomoFanBeamGeometry& geometry)
{
  std::string problem = geometry.Check();
  if (!problem.empty())
    return problem;
  if (FanBeamFFTLength(geometry.Channels) == 0)
    return "too many channels for one FFT";
  return std::string();
}

std::size_t tomoFanBeamRowFilter::WorkBytes(const tomoFanBeamGeometry& geometry)
{
  const std::size_t n = geometry.Channels > 0 ? static_cast<std::size_t>(geometry.Channels) : 0;
  const std::size_t length = static_cast<std::size_t>(FanBeamFFTLength(geometry.Channels));
  // Weights, response, real buffer and spectrum.
  return n * sizeof(float) + length * (2 * sizeof(float) + sizeof(fftwf_complex));
}

void tomoFanBeamRowFilter::_clear()
{
  Inverse = tomoFFTWPlan();
  Forward = tomoFFTWPlan();
  Spectrum = tomoFFTWBuffer<fftwf_complex>();
  Buffer = tomoFFTWBuffer<float>();
  Response.clear();
  CosineWeights.clear();
  Channels = Length = Shift = 0;
  Scale = CentrePitch = 0.0f;
}

std::string tomoFanBeamRowFilter::Setup(const tomoFanBeamGeometry& geometry)
{
  _clear();
  std::string problem = Check(geometry);
  if (!problem.empty())
    return problem;

  const int channels = geometry.Channels;
  const int projections = geometry.Projections;
  const float r = geometry.SourceToCenter;
  const float centrePitch = geometry.AxisChannelPitch();     // du0
  const float centreHalfWidth = geometry.AxisHalfWidth();    // hw0
  const float r2 = r * r;
  const int length = FanBeamFFTLength(channels);

  try
  {
    // cos of the fan angle of each channel centre: R / sqrt(t^2 + R^2), t being
    // the channel centre's coordinate magnified to the rotation centre.
    CosineWeights.resize(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i)
    {
      const double t = (static_cast<double>(i) + 0.5) * centrePitch - centreHalfWidth;
      CosineWeights[i] = static_cast<float>(r / std::sqrt(t * t + r2));
    }
    Response.resize(static_cast<std::size_t>(length));
    BuildRampFilter(Response.data(), length);
  }
  catch (const std::bad_alloc&)
  {
    _clear();
    return "cannot allocate the weights or the ramp response";
  }
  catch (const std::runtime_error& error)
  {
    _clear();
    return error.what();
  }

  Buffer = tomoFFTWBuffer<float>(static_cast<std::size_t>(length));
  Spectrum = tomoFFTWBuffer<fftwf_complex>(static_cast<std::size_t>(length));
  if (!Buffer || !Spectrum)
  {
    _clear();
    return "cannot allocate the FFT buffers of length " + std::to_string(length);
  }
  Forward = tomoFFTWPlan::RealToComplex(length, Buffer.Get(), Spectrum.Get());
  Inverse = tomoFFTWPlan::Complex(length, Spectrum.Get(), Spectrum.Get(), FFTW_FORWARD);
  if (!Forward || !Inverse)
  {
    _clear();
    return "FFTW gave no plan for length " + std::to_string(length);
  }

  Channels = channels;
  Length = length;
  Shift = geometry.ChannelShift();
  CentrePitch = centrePitch;
  // pi / P: half the angular step of a full turn; 1 / du0 adapts the
  // unit-spacing ramp to the pitch at the centre; R^2 is the constant part of
  // the distance weight whose varying part 1 / (R + u)^2 the GPU applies.
  Scale = static_cast<float>(((Pi / projections) / centrePitch) * r2);
  return std::string();
}

void tomoFanBeamRowFilter::_filterBuffer(float* out)
{
  float* buffer = Buffer.Get();
  fftwf_complex* spectrum = Spectrum.Get();
  const int dropped = std::abs(Shift);
  for (int i = Channels - dropped; i < Length; ++i)
    buffer[i] = 0.0f;

  Forward.Execute();

  // Spectrum := conj(X * H / L) at all L bins, from the L/2 + 1 bins the
  // real transform wrote (1 / L normalises the unnormalised transform pair).
  // A forward transform of it is then the inverse transform of X * H / L.
  const int half = Length / 2;
  const float length = static_cast<float>(Length);
  auto scaleBin = [&](int k) {
    spectrum[k][0] = (Response[k] / length) * spectrum[k][0];
    spectrum[k][1] = ((-Response[k]) / length) * spectrum[k][1];
  };
  scaleBin(0);
  scaleBin(half);
  for (int k = 1; k < half; ++k)
  {
    scaleBin(k);
    spectrum[Length - k][0] = spectrum[k][0];
    spectrum[Length - k][1] = -spectrum[k][1];
  }

  Inverse.Execute();

  for (int i = 0; i < Channels; ++i)
    out[i] = Scale * spectrum[i][0];
}
