#ifndef tomoConeBeamProjectionFilter_h
#define tomoConeBeamProjectionFilter_h

#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"
#include "tomoOrbitWeights.h"
#include "tomoRedundancyWeights.h"
#include "tomoScanOptions.h"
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
//
// A run may filter a window of consecutive detector rows only (the rows a
// slab of the volume projects onto): each row is weighted by its place on
// the whole detector and meets the transforms it meets in a batch of the
// whole detector's rows, so a row of the window is filtered to the same
// floats as in a run over the whole detector.
class tomoConeBeamProjectionFilter {
 public:
  // How an intensity sample becomes a line integral L0 - ln(x).  Both keep a
  // zero sample finite by taking it as 1e-6.
  enum class Logarithm {
    // Natural logarithm in single precision of the sample made single, the
    // sample floored at 1e-6 in single.
    Single,
    // Natural logarithm in double of the sample made double plus 1e-6.
    DoublePlusOffset
  };

  // Empty when the geometry can be filtered, otherwise the reason.  Checked
  // before anything is allocated.
  static std::string Check(const tomoConeBeamGeometry& geometry,
                           const tomoScanOptions& options = tomoScanOptions());

  // Bytes Setup allocates for a geometry that Check accepts: weight table,
  // ramp response, row buffer and spectrum; for a window of `rowCount` rows
  // when it is positive.
  static std::size_t WorkBytes(const tomoConeBeamGeometry& geometry,
                               const tomoScanOptions& options = tomoScanOptions(), int rowCount = 0);

  // The redundancy the weights see: the angular range and the in-plane fan
  // angles of the detector's edges, with the options' requests.
  static tomoRedundancyScan Redundancy(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options);

  // The detector the filtered projections lie on: the scan's own, or, when
  // offset-detector weighting applies, widened on its short side by whole
  // columns until the central ray is within half a column of its middle.
  static tomoConeBeamGeometry OutputGeometryOf(const tomoConeBeamGeometry& geometry,
                                               const tomoScanOptions& options);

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
  // The options add redundancy weights (each column by its in-plane fan
  // angle) and the ramp window.
  // The projections hold detector rows firstRow to firstRow + rowCount - 1;
  // a rowCount of 0 means all rows.
  // An irregular `orbit` (of the geometry's pixel counts and projections,
  // `geometry` being its Nominal()) gives every projection weights of its
  // own: the cosine weight of its own central ray, its angular weight
  // (tomoAngularWeights) and distance scale, and redundancy weights at its
  // own angle, all relative to the circular scale of `geometry`.
  std::string Setup(const tomoConeBeamGeometry& geometry, bool lineIntegral, Logarithm logarithm,
                    double emptyScanLevel, const tomoScanOptions& options = tomoScanOptions(),
                    int firstRow = 0, int rowCount = 0, const tomoConeBeamOrbit* orbit = nullptr);

  bool IsReady() const { return static_cast<bool>(Backward); }
  int GetFFTLength() const { return Length; }
  // Columns of every filtered row (NU unless the rows are widened) and the
  // detector they lie on, to be given to the backprojection.
  int GetOutputColumns() const { return OutputGeometry.Columns; }
  // Columns the filtered rows carry before the detector's column 0.
  int GetLeadColumns() const { return Lead; }
  const tomoConeBeamGeometry& GetOutputGeometry() const { return OutputGeometry; }
  // Whether the samples carry redundancy factors.
  bool IsWeighted() const { return !Factors.empty(); }
  // The window's rows (all NV without one) of NU cosine weights.
  const std::vector<float>& GetWeights() const { return Weights; }
  int GetRowCount() const { return Rows; }
  // The ramp response with the geometry scale and 1 / N folded in.
  const std::vector<float>& GetRampResponse() const { return Response; }

  // Writes the filtered values of projection `projection` (0 to P - 1; the
  // window's rows of NU samples, row after row) to out: the window's rows of
  // GetOutputColumns().
  // The object must be ready.
  template <class T>
  void FilterProjection(const T* frame, int projection, float* out) {
    float* rows = RowBuffer.Get();
    const std::size_t total = static_cast<std::size_t>(PlannedRows) * Length;
    for (std::size_t i = 0; i < total; ++i) rows[i] = 0.0f;
    const float* weights = Weights.data();
    if (!OrbitWeights.Empty()) {
      OrbitWeights.Weigh(projection, FirstRow, Rows, 0, Columns, ProjectionWeights.data());
      weights = ProjectionWeights.data();
    } else if (!Factors.empty()) {
      // Cosine weight times the redundancy factor of the element's column.
      const float* factors = Factors.data() + static_cast<std::size_t>(projection) * Columns;
      for (int r = 0; r < Rows; ++r)
        for (int n = 0; n < Columns; ++n) {
          const std::size_t k = static_cast<std::size_t>(r) * Columns + n;
          ProjectionWeights[k] = Weights[k] * factors[n];
        }
      weights = ProjectionWeights.data();
    }
    for (int r = 0; r < Rows; ++r) {
      const T* in = frame + static_cast<std::size_t>(r) * Columns;
      const float* w = weights + static_cast<std::size_t>(r) * Columns;
      float* row = rows + static_cast<std::size_t>(BufferFirstRow + r) * Length + Lead;
      if (LineIntegral)
        for (int n = 0; n < Columns; ++n) row[n] = tomoWeightSample(in[n], w[n]);
      else if (Log == Logarithm::Single)
        for (int n = 0; n < Columns; ++n)
          row[n] = static_cast<float>((EmptyScanLevel - _singleLog(in[n])) * w[n]);
      else
        for (int n = 0; n < Columns; ++n)
          row[n] = static_cast<float>((EmptyScanLevel - std::log(tomoSampleToDouble(in[n]) + 1e-6)) * w[n]);
    }
    _filterRows(out);
  }

 private:
  // ln of the sample made single, in single precision; a zero (or negative)
  // intensity is taken as 1e-6 so that its line integral stays finite.
  template <class T>
  static double _singleLog(T sample) {
    float x = tomoSampleToFloat(sample);
    if (x < 1e-6f) x = 1e-6f;
    return std::log(x);
  }

  // Transforms the row buffer, applies the ramp, transforms back and copies
  // the first GetOutputColumns() values of every row to out.
  void _filterRows(float* out);
  void _clear();
  std::string _setupOrbit(const tomoConeBeamGeometry& geometry, const tomoScanOptions& options,
                          const tomoConeBeamOrbit& orbit, int rows);

  int Columns = 0;
  int Rows = 0;            // rows of a projection: the window's
  int PlannedRows = 0;     // rows of the batched transforms (see Setup)
  int BufferFirstRow = 0;  // where the window's first row lies among them
  int Length = 0;
  // Column n of the detector is column n + Lead of a filtered row.
  int Lead = 0;
  tomoConeBeamGeometry OutputGeometry;
  bool LineIntegral = true;
  Logarithm Log = Logarithm::DoublePlusOffset;
  double EmptyScanLevel = 0.0;
  std::vector<float> Weights;
  // P rows of NU redundancy factors, and the weights of the projection being
  // filtered; both empty when no redundancy weighting applies.
  std::vector<float> Factors;
  std::vector<float> ProjectionWeights;
  std::vector<float> Response;
  // An irregular orbit's weights; empty for a circle.
  tomoOrbitWeighting OrbitWeights;
  int FirstRow = 0;
  tomoFFTWBuffer<float> RowBuffer;
  tomoFFTWBuffer<fftwf_complex> Spectrum;
  tomoFFTWPlan Forward;
  tomoFFTWPlan Backward;
};

#endif
