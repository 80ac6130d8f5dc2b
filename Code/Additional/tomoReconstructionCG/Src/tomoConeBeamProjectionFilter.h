#ifndef tomoConeBeamProjectionFilter_h
#define tomoConeBeamProjectionFilter_h

#include "tomoConeBeamGeometry.h"
#include "tomoFFTWBuffer.h"
#include "tomoFFTWPlan.h"
#include "tomoSampleConversion.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// Conversion to weighted line integrals and row-wise ramp filtering of one
// cone-beam projection (NV rows of NU columns), shared by both cone-beam
// filters.  One object serves one run: Setup computes the cosine weight
// table, the scaled ramp response and the two batched plans once;
// FilterProjection then filters every projection of every block.  An object is
// used by one thread at a time (its transforms may use two FFTW threads).
class tomoConeBeamProjectionFilter
{
public:
  // How an intensity sample becomes a line integral L0 - ln(x).  Both keep a
  // zero sample finite by taking it as 1e-6.
  enum class Logarithm
  {
    // Natural logarithm in single precision of the sample made single, the
    // sample floored at 1e-6 in single.
    Single,
    // Natural logarithm in double of the sample made double plus 1e-6.
    DoublePlusOffset
  };

  // Empty when the geometry can be filtered, otherwise the reason.  Checked
  // before anything is allocated.
  static std::string Check(const tomoConeBeamGeometry& geometry);

  // Bytes Setup allocates for a geometry that Check accepts: weight table,
  // ramp response, row buffer and spectrum.
  static std::size_t WorkBytes(const tomoConeBeamGeometry& geometry);

  // Empty-scan level L0 = ln(mean) of the first columns * rows values of the
  // empty scan, read as unsigned 16-bit values whatever the image's own type.
  // Refuses (false, with a message) a missing buffer, one of fewer than
  // columns * rows values, and a level of ln 0.
  static bool ReadEmptyScanLevel(const void* data, std::size_t valueCount, int columns, int rows,
                                 double& level, std::string& message);

  tomoConeBeamProjectionFilter() = default;

  // Prepares a run.  With lineIntegral set the samples are only weighted and
  // emptyScanLevel is not used.  Returns an empty string on success, otherwise
  // the reason; the object is then not ready.
  std::string Setup(const tomoConeBeamGeometry& geometry, bool lineIntegral, Logarithm logarithm,
                    double emptyScanLevel);

  bool IsReady() const { return static_cast<bool>(Backward); }
  int GetFFTLength() const { return Length; }
  // NV rows of NU cosine weights.
  const std::vector<float>& GetWeights() const { return Weights; }
  // The ramp response with the geometry scale and 1 / N folded in.
  const std::vector<float>& GetRampResponse() const { return Response; }

  // Writes the NV * NU filtered values of one projection (NV rows of NU
  // samples, row after row) to out, rows of NU.  The object must be ready.
  template <class T>
  void FilterProjection(const T* frame, float* out)
  {
    float* rows = RowBuffer.Get();
    const std::size_t total = static_cast<std::size_t>(Rows) * Length;
    for (std::size_t i = 0; i < total; ++i)
      rows[i] = 0.0f;
    for (int r = 0; r < Rows; ++r)
    {
      const T* in = frame + static_cast<std::size_t>(r) * Columns;
      const float* w = Weights.data() + static_cast<std::size_t>(r) * Columns;
      float* row = rows + static_cast<std::size_t>(r) * Length;
      if (LineIntegral)
        for (int n = 0; n < Columns; ++n)
          row[n] = tomoWeightSample(in[n], w[n]);
      else if (Log == Logarithm::Single)
        for (int n = 0; n < Columns; ++n)
          row[n] = static_cast<float>((EmptyScanLevel - _singleLog(in[n])) * w[n]);
      else
        for (int n = 0; n < Columns; ++n)
          row[n] = static_cast<float>(
            (EmptyScanLevel - std::log(tomoSampleToDouble(in[n]) + 1e-6)) * w[n]);
    }
    _filterRows(out);
  }

private:
  // ln of the sample made single, in single precision; a zero (or negative)
  // intensity is taken as 1e-6 so that its line integral stays finite.
  template <class T>
  static double _singleLog(T sample)
  {
    float x = tomoSampleToFloat(sample);
    if (x < 1e-6f)
      x = 1e-6f;
    return std::log(x);
  }

  // Transforms the row buffer, applies the ramp, transforms back and copies
  // the first NU values of every row to out.
  void _filterRows(float* out);
  void _clear();

  int Columns = 0;
  int Rows = 0;
  int Length = 0;
  bool LineIntegral = true;
  Logarithm Log = Logarithm::DoublePlusOffset;
  double EmptyScanLevel = 0.0;
  std::vector<float> Weights;
  std::vector<float> Response;
  tomoFFTWBuffer<float> RowBuffer;
  tomoFFTWBuffer<fftwf_complex> Spectrum;
  tomoFFTWPlan Forward;
  tomoFFTWPlan Backward;
};

#endif
