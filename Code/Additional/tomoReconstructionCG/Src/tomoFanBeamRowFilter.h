#ifndef tomoFanBeamRowFilter_h
#define tomoFanBeamRowFilter_h

#include "tomoFanBeamGeometry.h"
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
// The geometry's channel shift takes data channel i + shift for channel i and
// drops |shift| channels at each end of the row.
class tomoFanBeamRowFilter
{
public:
  // Empty when the geometry can be filtered, otherwise the reason.  Checked
  // before anything is allocated.
  static std::string Check(const tomoFanBeamGeometry& geometry);

  // Bytes Setup allocates for a geometry that Check accepts: weights, ramp
  // response and the FFT buffers.
  static std::size_t WorkBytes(const tomoFanBeamGeometry& geometry);

  tomoFanBeamRowFilter() = default;

  // Prepares a run.  Returns an empty string on success, otherwise the reason
  // (a failed check, allocation or plan); the object is then not ready.
  std::string Setup(const tomoFanBeamGeometry& geometry);

  bool IsReady() const { return static_cast<bool>(Inverse); }
  int GetChannels() const { return Channels; }
  int GetFFTLength() const { return Length; }
  // (pi / P) / du0 * R^2: the output scale of every filtered row.
  float GetScale() const { return Scale; }
  // Channel pitch at the rotation centre.
  float GetCentrePitch() const { return CentrePitch; }
  const std::vector<float>& GetCosineWeights() const { return CosineWeights; }
  const std::vector<float>& GetRampResponse() const { return Response; }

  // Writes the N filtered values of one projection row of N samples.  The
  // object must be ready.
  template <class T>
  void FilterRow(const T* row, float* out)
  {
    float* buffer = Buffer.Get();
    const int dropped = std::abs(Shift);
    for (int i = 0; i < dropped; ++i)
      buffer[i] = 0.0f;
    for (int i = dropped; i < Channels - dropped; ++i)
      buffer[i] = tomoWeightSample(row[i + Shift], CosineWeights[i]);
    _filterBuffer(out);
  }

private:
  // Zeroes the tail of the buffer, filters it and writes the row.
  void _filterBuffer(float* out);
  void _clear();

  int Channels = 0;
  int Length = 0;
  int Shift = 0;
  float Scale = 0.0f;
  float CentrePitch = 0.0f;
  std::vector<float> CosineWeights;
  std::vector<float> Response;
  tomoFFTWBuffer<float> Buffer;
  tomoFFTWBuffer<fftwf_complex> Spectrum;
  tomoFFTWPlan Forward;
  tomoFFTWPlan Inverse;
};

#endif
