#include "tomoFanBeamRowFilter.h"

#include "tomoRampFilter.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace
{
const double Pi = 3.14159265358979;
const char* const Prefix = "tomoFanBeamRowFilter: ";
}

std::string tomoFanBeamRowFilter::Check(int channels, int projections, float sourceToCenter,
                                        float sourceToDetector, float detectorWidth,
                                        int channelShift)
{
  if (channels <= 0)
    return std::string(Prefix) + "the number of channels must be positive";
  if (projections <= 0)
    return std::string(Prefix) + "the number of projections must be positive";
  if (!(sourceToCenter > 0.0f) || !std::isfinite(sourceToCenter))
    return std::string(Prefix) + "the source-to-centre distance must be positive";
  if (!(sourceToDetector > 0.0f) || !std::isfinite(sourceToDetector))
    return std::string(Prefix) + "the source-to-detector distance must be positive";
  if (detectorWidth == 0.0f || !std::isfinite(detectorWidth))
    return std::string(Prefix) + "the detector width must not be zero";
  if (FanBeamFFTLength(channels) == 0)
    return std::string(Prefix) + "too many channels for one FFT";
  // |shift| channels are dropped at each end: with 2 |shift| >= N nothing is
  // left of any row, and larger shifts would read outside the row.
  const long long dropped = std::llabs(static_cast<long long>(channelShift));
  if (2 * dropped >= channels)
    return std::string(Prefix) + "the channel shift " + std::to_string(channelShift) +
           " leaves no channel of a row of " + std::to_string(channels);
  return std::string();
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

std::string tomoFanBeamRowFilter::Setup(int channels, int projections, float sourceToCenter,
                                        float sourceToDetector, float detectorWidth,
                                        int channelShift)
{
  _clear();
  std::string problem = Check(channels, projections, sourceToCenter, sourceToDetector,
                              detectorWidth, channelShift);
  if (!problem.empty())
    return problem;

  const float r = sourceToCenter;
  const float pitch = detectorWidth / channels;       // du
  const float magnification = r / sourceToDetector;   // m
  const float centrePitch = magnification * pitch;    // du0
  const float centreHalfWidth =
    static_cast<float>(static_cast<double>(detectorWidth) * 0.5) * magnification;  // hw0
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
    return std::string(Prefix) + "cannot allocate the weights or the ramp response";
  }
  catch (const std::runtime_error& error)
  {
    _clear();
    return std::string(Prefix) + error.what();
  }

  Buffer = tomoFFTWBuffer<float>(static_cast<std::size_t>(length));
  Spectrum = tomoFFTWBuffer<fftwf_complex>(static_cast<std::size_t>(length));
  if (!Buffer || !Spectrum)
  {
    _clear();
    return std::string(Prefix) + "cannot allocate the FFT buffers of length " +
           std::to_string(length);
  }
  Forward = tomoFFTWPlan::RealToComplex(length, Buffer.Get(), Spectrum.Get());
  Inverse = tomoFFTWPlan::Complex(length, Spectrum.Get(), Spectrum.Get(), FFTW_FORWARD);
  if (!Forward || !Inverse)
  {
    _clear();
    return std::string(Prefix) + "FFTW gave no plan for length " + std::to_string(length);
  }

  Channels = channels;
  Length = length;
  Shift = channelShift;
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
