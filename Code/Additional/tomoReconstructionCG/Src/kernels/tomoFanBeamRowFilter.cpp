#include "tomoFanBeamRowFilter.h"

#include "tomoRampFilter.h"
#include "tomoRampWindow.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {
const double Pi = 3.14159265358979;
}

namespace {
// Where the data lie in a filtered row, and the redundancy they have.
struct RowLayout {
  int Channels = 0;  // filtered channels
  int Lead = 0;      // filtered channel i holds data channel i - Lead
  int First = 0;     // channels First to End - 1 hold data
  int End = 0;
  tomoFanBeamGeometry Output;
  tomoRedundancyScan Scan;
};

// Fan angles of the boundaries `first` and `end` of the data in a centred
// row of `channels` channels of the geometry's pitch, low first.  Channel
// boundary k lies at t = k du0 - channels du0 / 2 along the row at the axis,
// on the side of data channel 0 for t < 0: fan angle atan(-t / R).
void EdgeFanAngles(const tomoFanBeamGeometry& g, int channels, int first, int end, tomoRedundancyScan& scan) {
  const double pitch = g.AxisChannelPitch();
  const double r = g.SourceToCenter;
  const double a = std::atan(-(first - 0.5 * channels) * pitch / r);
  const double b = std::atan(-(end - 0.5 * channels) * pitch / r);
  scan.EdgeFanAngleLow = std::min(a, b);
  scan.EdgeFanAngleHigh = std::max(a, b);
}

RowLayout LayoutOf(const tomoFanBeamGeometry& g, const tomoScanOptions& options) {
  RowLayout layout;
  if (!g.Check().empty()) {
    // Nothing to lay out; the caller refuses the geometry.
    layout.Channels = g.Channels;
    layout.Output = g;
    return layout;
  }
  const int n = g.Channels;
  const int shift = g.ChannelShift();
  const int dropped = std::abs(shift);
  layout.Scan.AngularRange = g.AngularRange();
  layout.Scan.Projections = g.Projections;
  layout.Scan.ShortScan = options.ShortScanWeighting;
  layout.Scan.OffsetDetector = options.OffsetDetectorWeighting;

  // Widened: data channel j on filtered channel j + |shift| - shift of a
  // centred row of N + 2 |shift| channels, which reaches the farther edge on
  // both sides.
  const int widened = n + 2 * dropped;
  const int lead = dropped - shift;
  EdgeFanAngles(g, widened, lead, lead + n, layout.Scan);
  if (tomoOffsetDetectorWeightingApplies(layout.Scan)) {
    layout.Channels = widened;
    layout.Lead = lead;
    layout.First = lead;
    layout.End = lead + n;
    layout.Output = g;
    layout.Output.Channels = widened;
    layout.Output.DetectorWidth = g.ChannelPitch() * static_cast<float>(widened);
    layout.Output.ChannelOffset = 0.0f;
    return layout;
  }
  // The classic row: data channel i + shift on channel i, |shift| channels
  // dropped at each end; what is left is centred.
  layout.Channels = n;
  layout.Lead = -shift;
  layout.First = dropped;
  layout.End = n - dropped;
  layout.Output = g;
  EdgeFanAngles(g, n, layout.First, layout.End, layout.Scan);
  return layout;
}

// The rows of an irregular orbit, whose projections each have their central
// ray where their own frame puts it (centralRays: data channel positions
// from the outer edge of channel 0).  All rows share one lead (the texture
// matrices place every projection's data channels by it), and reach on both
// sides of every projection's central ray as far as its row of the circle
// would: the detector's half width without offset-detector weights, the
// farther edge with them.  Every data channel is in the buffer; the weights
// decide which carry data (see CroppedChannel).
RowLayout OrbitLayoutOf(const tomoFanBeamGeometry& g, const tomoScanOptions& options,
                        const tomoConeBeamOrbit& orbit, std::vector<double>& centralRays) {
  RowLayout layout;
  const int n = g.Channels;
  centralRays.clear();
  double mean = 0.0;
  for (int p = 0; p < orbit.Projections(); ++p) {
    centralRays.push_back(orbit.Frame(p).CentralRayPosition()[0]);
    mean += centralRays.back() / orbit.Projections();
  }
  layout.Scan.AngularRange = g.AngularRange();
  layout.Scan.Projections = g.Projections;
  layout.Scan.ShortScan = options.ShortScanWeighting;
  // The orbit's detector is offset when its mean central ray is (as the
  // cone-beam filters decide it, tomoConeBeamOrbit::WeightingCircle).
  const tomoConeBeamGeometry nominal = orbit.Nominal();
  layout.Scan.OffsetDetector =
      options.OffsetDetectorWeighting && orbit.WeightingCircle(nominal).ColumnOffset != 0.0f;
  const double pitch = g.AxisChannelPitch();
  const double a = std::atan(mean * pitch / g.SourceToCenter);
  const double b = std::atan((mean - n) * pitch / g.SourceToCenter);
  layout.Scan.EdgeFanAngleLow = std::min(a, b);
  layout.Scan.EdgeFanAngleHigh = std::max(a, b);
  const bool widened = layout.Scan.OffsetDetector;
  double low = 0.0, high = n;
  for (double c : centralRays) {
    const double reach = widened ? std::max(c, n - c) : 0.5 * n;
    low = std::min(low, c - reach);
    high = std::max(high, c + reach);
  }
  // A hair of rounding does not add a channel.
  const double slack = 1e-6;
  layout.Lead = static_cast<int>(std::ceil(-low - slack));
  layout.Channels = layout.Lead + std::max(n, static_cast<int>(std::ceil(high - slack)));
  layout.First = layout.Lead;
  layout.End = layout.Lead + n;
  layout.Output = g;
  layout.Output.Channels = layout.Channels;
  layout.Output.DetectorWidth = g.ChannelPitch() * static_cast<float>(layout.Channels);
  layout.Output.ChannelOffset = 0.0f;
  return layout;
}

// Without offset-detector weights a row keeps the data that lie as far on
// both sides of its central ray `c` (as the circle's row drops the channels
// of the longer side): whether data channel i is dropped.
bool CroppedChannel(double c, int channels, int i) {
  const double reach = std::min(c, channels - c);
  return std::fabs(i + 0.5 - c) > reach;
}
}  // namespace

std::string tomoFanBeamRowFilter::Check(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options) {
  std::string problem = geometry.Check();
  if (!problem.empty()) {
    tomoFanBeamGeometry centred = geometry;
    centred.ChannelOffset = 0.0f;
    if (options.OffsetDetectorWeighting && centred.Check().empty())
      return "the channel shift " + std::to_string(geometry.ChannelShift()) +
             " puts the central ray outside the detector of " + std::to_string(geometry.Channels) +
             " channels: the detector does not reach the rotation axis";
    return problem;
  }
  problem = options.Check();
  if (!problem.empty()) return problem;
  const RowLayout layout = LayoutOf(geometry, options);
  if (FanBeamFFTLength(layout.Channels) == 0) return "too many channels for one FFT";
  return tomoCheckRedundancyScan(layout.Scan, options.ReconstructShortRange);
}

std::size_t tomoFanBeamRowFilter::WorkBytes(const tomoFanBeamGeometry& geometry,
                                            const tomoScanOptions& options) {
  if (!Check(geometry, options).empty()) return 0;
  const RowLayout layout = LayoutOf(geometry, options);
  const std::size_t n = static_cast<std::size_t>(layout.Channels);
  const std::size_t length = static_cast<std::size_t>(FanBeamFFTLength(layout.Channels));
  const std::size_t weights =
      tomoRedundancyWeightingApplies(layout.Scan) ? static_cast<std::size_t>(geometry.Projections) * n : 0;
  // Cosine weights, redundancy weights, response, real buffer and spectrum.
  return (n + weights) * sizeof(float) + length * (2 * sizeof(float) + sizeof(fftwf_complex));
}

tomoRedundancyScan tomoFanBeamRowFilter::Redundancy(const tomoFanBeamGeometry& geometry,
                                                    const tomoScanOptions& options) {
  return LayoutOf(geometry, options).Scan;
}

tomoFanBeamGeometry tomoFanBeamRowFilter::OutputGeometryOf(const tomoFanBeamGeometry& geometry,
                                                           const tomoScanOptions& options) {
  return LayoutOf(geometry, options).Output;
}

void tomoFanBeamRowFilter::_clear() {
  Inverse = tomoFFTWPlan();
  Forward = tomoFFTWPlan();
  Spectrum = tomoFFTWBuffer<fftwf_complex>();
  Buffer = tomoFFTWBuffer<float>();
  Response.clear();
  Weights.clear();
  CosineWeights.clear();
  OutputGeometry = tomoFanBeamGeometry();
  InputChannels = Channels = Length = Lead = First = End = 0;
  Scale = CentrePitch = 0.0f;
}

std::string tomoFanBeamRowFilter::Setup(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options,
                                        const tomoConeBeamOrbit* orbit) {
  _clear();
  std::string problem = Check(geometry, options);
  if (!problem.empty()) return problem;

  const bool irregular = orbit && !orbit->Regular();
  std::vector<double> centralRays;
  const RowLayout layout =
      irregular ? OrbitLayoutOf(geometry, options, *orbit, centralRays) : LayoutOf(geometry, options);
  const int channels = layout.Channels;
  const int projections = geometry.Projections;
  const float r = geometry.SourceToCenter;
  const float centrePitch = geometry.AxisChannelPitch();        // du0
  const float centreHalfWidth = layout.Output.AxisHalfWidth();  // hw0
  const float r2 = r * r;
  const int length = FanBeamFFTLength(channels);
  if (length == 0) return "too many channels for one FFT";

  try {
    // cos of the fan angle of each channel centre: R / sqrt(t^2 + R^2), t being
    // the channel centre's coordinate magnified to the rotation centre.
    CosineWeights.resize(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) {
      const double t = (static_cast<double>(i) + 0.5) * centrePitch - centreHalfWidth;
      CosineWeights[i] = static_cast<float>(r / std::sqrt(t * t + r2));
    }
    if (!irregular && tomoRedundancyWeightingApplies(layout.Scan)) {
      // The ray to the channel at t along the row passes on the side of data
      // channel 0 for t < 0: fan angle atan(-t / R).
      std::vector<double> fanAngles(static_cast<std::size_t>(channels));
      for (int i = 0; i < channels; ++i) {
        const double t = (static_cast<double>(i) + 0.5) * centrePitch - centreHalfWidth;
        fanAngles[i] = std::atan(-t / r);
      }
      Weights.resize(static_cast<std::size_t>(projections) * channels);
      tomoRedundancyFactors(layout.Scan, fanAngles.data(), channels, Weights.data());
      for (std::size_t k = 0; k < Weights.size(); ++k) Weights[k] *= CosineWeights[k % channels];
    }
    if (irregular) {
      // Every projection's own weights over the channels that hold data.
      tomoOrbitWeighting weighting;
      problem = weighting.Setup(*orbit, geometry.SourceToCenter, geometry.SourceToDetector,
                                static_cast<double>(geometry.DetectorWidth) / geometry.Channels,
                                geometry.Channels, 1, projections, layout.Scan, true);
      if (!problem.empty()) {
        _clear();
        return problem;
      }
      Weights.assign(static_cast<std::size_t>(projections) * channels, 0.0f);
      const bool cropped = !tomoOffsetDetectorWeightingApplies(layout.Scan);
      for (int p = 0; p < projections; ++p) {
        float* w = Weights.data() + static_cast<std::size_t>(p) * channels + layout.First;
        weighting.Weigh(p, 0, 1, layout.First - layout.Lead, layout.End - layout.First, w);
        if (cropped)
          for (int i = 0; i < geometry.Channels; ++i)
            if (CroppedChannel(centralRays[static_cast<std::size_t>(p)], geometry.Channels, i)) w[i] = 0.0f;
      }
    }
    Response.resize(static_cast<std::size_t>(length));
    BuildWindowedRampFilter(Response.data(), length, options.RampWindow, options.RampCutoff);
  } catch (const std::bad_alloc&) {
    _clear();
    return "cannot allocate the weights or the ramp response";
  } catch (const std::exception& error) {
    _clear();
    return error.what();
  }

  Buffer = tomoFFTWBuffer<float>(static_cast<std::size_t>(length));
  Spectrum = tomoFFTWBuffer<fftwf_complex>(static_cast<std::size_t>(length));
  if (!Buffer || !Spectrum) {
    _clear();
    return "cannot allocate the FFT buffers of length " + std::to_string(length);
  }
  Forward = tomoFFTWPlan::RealToComplex(length, Buffer.Get(), Spectrum.Get());
  Inverse = tomoFFTWPlan::Complex(length, Spectrum.Get(), Spectrum.Get(), FFTW_FORWARD);
  if (!Forward || !Inverse) {
    _clear();
    return "FFTW gave no plan for length " + std::to_string(length);
  }

  InputChannels = geometry.Channels;
  Channels = channels;
  Length = length;
  Lead = layout.Lead;
  First = layout.First;
  End = layout.End;
  OutputGeometry = layout.Output;
  CentrePitch = centrePitch;
  // pi / P: half the angular step of a full turn; 1 / du0 adapts the
  // unit-spacing ramp to the pitch at the centre; R^2 is the constant part of
  // the distance weight whose varying part 1 / (R + u)^2 the GPU applies.
  Scale = static_cast<float>(((Pi / projections) / centrePitch) * r2);
  return std::string();
}

void tomoFanBeamRowFilter::_filterBuffer(float* out) {
  float* buffer = Buffer.Get();
  fftwf_complex* spectrum = Spectrum.Get();
  for (int i = End; i < Length; ++i) buffer[i] = 0.0f;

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
  for (int k = 1; k < half; ++k) {
    scaleBin(k);
    spectrum[Length - k][0] = spectrum[k][0];
    spectrum[Length - k][1] = -spectrum[k][1];
  }

  Inverse.Execute();

  for (int i = 0; i < Channels; ++i) out[i] = Scale * spectrum[i][0];
}
