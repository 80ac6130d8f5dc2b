#ifndef tomoFanBeamRowFilter_h
#define tomoFanBeamRowFilter_h

#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"
#include "tomoOrbitWeights.h"
#include "tomoRedundancyWeights.h"
#include "tomoScanOptions.h"
#include "tomoFFTWBuffer.h"
#include "tomoFFTWPlan.h"
#include "tomoSampleConversion.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

// Cosine weighting and ramp filtering of fan-beam projection rows, shared by
// both fan-beam filters.  One object serves one run: Setup computes the
// weights, the ramp response and the two plans once, FilterRow then filters
// every row of every slice.  An object is used by one thread at a time.
//
// The filtered rows lie on a detector centred on the central ray.  By default
// the geometry's channel shift takes data channel i + shift for channel i and
// drops |shift| channels at each end of the row, and the filtered rows have
// the N channels of the detector.  With offset-detector weighting on a
// shifted detector nothing is dropped: the rows are widened by |shift|
// channels on each side, so that they reach as far as the detector's farther
// edge on both sides of the axis (see GetOutputGeometry).
//
// With short-scan or offset-detector weighting, sample j of projection p is
// also multiplied by its redundancy factor (tomoRedundancyFactors) before the
// filtering, and the ramp window of the options replaces the default kernel.
class tomoFanBeamRowFilter {
 public:
  // Empty when the geometry can be filtered with these options, otherwise the
  // reason.  Checked before anything is allocated.
  static std::string Check(const tomoFanBeamGeometry& geometry,
                           const tomoScanOptions& options = tomoScanOptions());

  // Bytes Setup allocates for a geometry that Check accepts: weights, ramp
  // response and the FFT buffers.
  static std::size_t WorkBytes(const tomoFanBeamGeometry& geometry,
                               const tomoScanOptions& options = tomoScanOptions());

  // The redundancy the weights see: the angular range and the fan angles of
  // the edges of the data the filtered rows hold, with the options' requests.
  static tomoRedundancyScan Redundancy(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options);

  // The detector the filtered rows lie on (see GetOutputGeometry), for a
  // geometry that Check accepts.
  static tomoFanBeamGeometry OutputGeometryOf(const tomoFanBeamGeometry& geometry,
                                              const tomoScanOptions& options);

  tomoFanBeamRowFilter() = default;

  // Prepares a run.  Returns an empty string on success, otherwise the reason
  // (a failed check, allocation or plan); the object is then not ready.
  // An irregular `orbit` (tomoConeBeamOrbit::FanBeam of the geometry's
  // channels and projections) gives every projection weights of its own
  // (tomoOrbitWeighting), and the rows are laid out from every projection's
  // own central ray: all data channels at one lead, the rows reaching on
  // both sides of each central ray as far as the circle's row would (the
  // half width; with offset-detector weights, which apply when the orbit's
  // mean central ray is offset, the farther edge), and, without those
  // weights, each projection's channels beyond its shorter side's reach
  // weighted 0.
  std::string Setup(const tomoFanBeamGeometry& geometry, const tomoScanOptions& options = tomoScanOptions(),
                    const tomoConeBeamOrbit* orbit = nullptr);

  bool IsReady() const { return static_cast<bool>(Inverse); }
  // Samples per input row: the detector's channels.
  int GetInputChannels() const { return InputChannels; }
  // Values per filtered row.
  int GetChannels() const { return Channels; }
  // Filtered channel i holds data channel i - GetLead().
  int GetLead() const { return Lead; }
  // The detector the filtered rows lie on, to be given to the backprojection:
  // the scan's geometry, widened and centred when the rows are widened.
  const tomoFanBeamGeometry& GetOutputGeometry() const { return OutputGeometry; }
  int GetFFTLength() const { return Length; }
  // (pi / P) / du0 * R^2: the output scale of every filtered row.
  float GetScale() const { return Scale; }
  // Channel pitch at the rotation centre.
  float GetCentrePitch() const { return CentrePitch; }
  // The cosine weight of every filtered channel.
  const std::vector<float>& GetCosineWeights() const { return CosineWeights; }
  const std::vector<float>& GetRampResponse() const { return Response; }
  // Whether the samples carry redundancy factors.
  bool IsWeighted() const { return !Weights.empty(); }

  // Writes the filtered values of one projection row (GetInputChannels()
  // samples) of projection `projection` (0 to P - 1): GetChannels() values.
  // The object must be ready.
  template <class T>
  void FilterRow(const T* row, int projection, float* out) {
    float* buffer = Buffer.Get();
    for (int i = 0; i < First; ++i) buffer[i] = 0.0f;
    // Filtered channel i holds data channel i - Lead.
    if (Weights.empty()) {
      for (int i = First; i < End; ++i) buffer[i] = tomoWeightSample(row[i - Lead], CosineWeights[i]);
    } else {
      const float* w = Weights.data() + static_cast<std::size_t>(projection) * Channels;
      for (int i = First; i < End; ++i) buffer[i] = tomoWeightSample(row[i - Lead], w[i]);
    }
    _filterBuffer(out);
  }

 private:
  // Zeroes the tail of the buffer, filters it and writes the row.
  void _filterBuffer(float* out);
  void _clear();

  int InputChannels = 0;
  int Channels = 0;
  int Length = 0;
  // Filtered channel i holds data channel i - Lead; channels First to End - 1
  // hold data, the others are zero.
  int Lead = 0;
  int First = 0;
  int End = 0;
  float Scale = 0.0f;
  float CentrePitch = 0.0f;
  tomoFanBeamGeometry OutputGeometry;
  std::vector<float> CosineWeights;
  // P rows of Channels: cosine weight times redundancy factor; empty when no
  // redundancy weighting applies.
  std::vector<float> Weights;
  std::vector<float> Response;
  tomoFFTWBuffer<float> Buffer;
  tomoFFTWBuffer<fftwf_complex> Spectrum;
  tomoFFTWPlan Forward;
  tomoFFTWPlan Inverse;
};

#endif
