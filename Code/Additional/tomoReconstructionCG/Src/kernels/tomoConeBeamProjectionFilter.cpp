#include "tomoConeBeamProjectionFilter.h"

#include "tomoFFTWPlanner.h"
#include "tomoOrbitWeights.h"
#include "tomoRampFilter.h"
#include "tomoRampWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace {
const double Pi = 3.14159265358979;
}

namespace {
// Columns added on the short side of a shifted detector, and where: the
// central ray lies NU/2 + ColumnOffset columns from the outer edge of column
// 0, so 2 |ColumnOffset| columns (rounded up) make both sides reach as far.
int WideningColumns(const tomoConeBeamGeometry& g) {
  return static_cast<int>(std::ceil(2.0 * std::fabs(static_cast<double>(g.ColumnOffset))));
}

// Columns added before column 0 (the short side is column 0's when the
// central ray lies before the middle).
int LeadingColumns(const tomoConeBeamGeometry& g) { return g.ColumnOffset < 0.0f ? WideningColumns(g) : 0; }

// FFTW plans a batch whose threads get one row each differently from one
// whose threads get several, and a row's floats follow its plan.  Batches of
// at least this many rows give every row the plan it has in a batch of the
// whole detector's rows (two FFTW threads of at least two rows each).
const int MinimumBatchRows = 4;

// Rows of the batched transforms for a window of `rows` rows of a detector
// of `detectorRows`: a window is padded with zero rows to the minimum batch,
// and on a detector of fewer rows than that the whole detector is
// transformed, the window's rows at their own places.
int PlannedRowsOf(int rows, int detectorRows) {
  if (detectorRows < MinimumBatchRows) return detectorRows;
  return rows > MinimumBatchRows ? rows : MinimumBatchRows;
}
}  // namespace

tomoRedundancyScan tomoConeBeamProjectionFilter::Redundancy(const tomoConeBeamGeometry& g,
                                                            const tomoScanOptions& options) {
  tomoRedundancyScan scan;
  scan.AngularRange = g.AngularRange();
  scan.Projections = g.Projections;
  scan.ShortScan = options.ShortScanWeighting;
  scan.OffsetDetector = options.OffsetDetectorWeighting;
  // Column boundary k lies (NU/2 + ColumnOffset - k) columns from the central
  // ray on the side of column 0: fan angle atan of that distance at the axis
  // over R.
  const double pitch = g.AxisColumnPitch();
  const double centralRay = g.CentralRayColumn();
  const double a = std::atan(centralRay * pitch / g.SourceToCenter);
  const double b = std::atan((centralRay - g.Columns) * pitch / g.SourceToCenter);
  scan.EdgeFanAngleLow = std::min(a, b);
  scan.EdgeFanAngleHigh = std::max(a, b);
  return scan;
}

tomoConeBeamGeometry tomoConeBeamProjectionFilter::OutputGeometryOf(const tomoConeBeamGeometry& g,
                                                                    const tomoScanOptions& options) {
  if (!tomoOffsetDetectorWeightingApplies(Redundancy(g, options))) return g;
  const int added = WideningColumns(g);
  tomoConeBeamGeometry widened = g;
  widened.Columns = g.Columns + added;
  widened.DetectorWidth = g.ColumnPitch() * static_cast<float>(widened.Columns);
  // The central ray stays where it is on the data: NU/2 + ColumnOffset +
  // leading columns from the new column 0.
  widened.ColumnOffset = static_cast<float>(g.ColumnOffset + LeadingColumns(g) - 0.5 * added);
  return widened;
}

std::string tomoConeBeamProjectionFilter::Check(const tomoConeBeamGeometry& geometry,
                                                const tomoScanOptions& options) {
  std::string problem = geometry.Check();
  if (!problem.empty()) return problem;
  problem = options.Check();
  if (!problem.empty()) return problem;
  problem = tomoCheckRedundancyScan(Redundancy(geometry, options), options.ReconstructShortRange);
  if (!problem.empty()) return problem;
  const tomoConeBeamGeometry output = OutputGeometryOf(geometry, options);
  const int length = ConeBeamFFTLength(output.Columns);
  if (length == 0 || static_cast<long long>(geometry.Rows) * length > std::numeric_limits<int>::max())
    return "the detector is too large for one batched FFT";
  return std::string();
}

std::size_t tomoConeBeamProjectionFilter::WorkBytes(const tomoConeBeamGeometry& geometry,
                                                    const tomoScanOptions& options, int rowCount) {
  if (geometry.Columns <= 0 || geometry.Rows <= 0) return 0;
  const tomoConeBeamGeometry output = OutputGeometryOf(geometry, options);
  const int windowRows = rowCount > 0 ? rowCount : geometry.Rows;
  const std::size_t columns = static_cast<std::size_t>(geometry.Columns);
  const std::size_t rows = static_cast<std::size_t>(PlannedRowsOf(windowRows, geometry.Rows));
  const std::size_t length = static_cast<std::size_t>(ConeBeamFFTLength(output.Columns));
  const bool weighted = tomoRedundancyWeightingApplies(Redundancy(geometry, options));
  const std::size_t factors =
      weighted ? (static_cast<std::size_t>(geometry.Projections) + rows) * columns : 0;
  // Weights, redundancy factors and the projection's weights, response, then
  // NV rows of real values and of spectrum bins.
  return (rows * columns + factors) * sizeof(float) + length * sizeof(float) +
         rows * length * (sizeof(float) + sizeof(fftwf_complex));
}

bool tomoConeBeamProjectionFilter::ReadEmptyScanLevel(const void* data, std::size_t valueCount, int columns,
                                                      int rows, double& level, std::string& message) {
  if (!data) {
    message = "intensities need an empty scan, and there is none";
    return false;
  }
  if (columns <= 0 || rows <= 0) {
    message = "the detector must have at least one column and one row";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (valueCount < count) {
    message = "the empty scan holds " + std::to_string(valueCount) + " values, fewer than the " +
              std::to_string(count) + " detector elements";
    return false;
  }
  const std::uint16_t* values = static_cast<const std::uint16_t*>(data);
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += values[i];
  if (!(sum > 0.0)) {
    // ln 0 would make every line integral infinite.
    message = "the empty scan is zero everywhere";
    return false;
  }
  level = std::log(sum / static_cast<double>(count));
  message.clear();
  return true;
}

void tomoConeBeamProjectionFilter::_clear() {
  Backward = tomoFFTWPlan();
  Forward = tomoFFTWPlan();
  Spectrum = tomoFFTWBuffer<fftwf_complex>();
  RowBuffer = tomoFFTWBuffer<float>();
  Response.clear();
  ProjectionWeights.clear();
  Factors.clear();
  Weights.clear();
  OrbitWeights = tomoOrbitWeighting();
  FirstRow = 0;
  OutputGeometry = tomoConeBeamGeometry();
  Columns = Rows = PlannedRows = BufferFirstRow = Length = Lead = 0;
  LineIntegral = true;
  Log = Logarithm::DoublePlusOffset;
  EmptyScanLevel = 0.0;
}

std::string tomoConeBeamProjectionFilter::Setup(const tomoConeBeamGeometry& g, bool lineIntegral,
                                                Logarithm logarithm, double emptyScanLevel,
                                                const tomoScanOptions& options, int firstRow, int rowCount,
                                                const tomoConeBeamOrbit* orbit) {
  _clear();
  std::string problem = Check(g, options);
  if (!problem.empty()) return problem;
  if (rowCount == 0) {
    firstRow = 0;
    rowCount = g.Rows;
  }
  if (firstRow < 0 || rowCount < 0 || rowCount > g.Rows - firstRow)
    return "detector rows " + std::to_string(firstRow) + " to " +
           std::to_string(static_cast<long long>(firstRow) + rowCount - 1) +
           " are not rows of a detector of " + std::to_string(g.Rows);

  const int nu = g.Columns;
  const int nv = rowCount;
  const int planned = PlannedRowsOf(rowCount, g.Rows);
  const float r = g.SourceToCenter;
  const float du = g.AxisColumnPitch();
  const float dv = g.AxisRowPitch();
  const float halfU = g.AxisHalfWidth();
  const float halfV = g.AxisHalfHeight();
  const float shiftU = g.AxisColumnShift();
  const float shiftV = g.AxisRowShift();
  const float r2 = r * r;
  const tomoConeBeamGeometry output = OutputGeometryOf(g, options);
  const tomoRedundancyScan redundancy = Redundancy(g, options);
  const int length = ConeBeamFFTLength(output.Columns);

  try {
    // Cosine of the angle between the ray to each element's centre and the
    // central ray.  v falls as the row index grows, so adding shiftV puts the
    // peak at row position NV/2 + RowOffset, and subtracting shiftU
    // at column position NU/2 + ColumnOffset: where the backprojectors
    // place the central ray.
    Weights.resize(static_cast<std::size_t>(nu) * nv);
    for (int row = 0; row < nv; ++row) {
      const int detectorRow = firstRow + row;
      const float v = static_cast<float>(halfV - (detectorRow + 0.5) * dv) + shiftV;
      for (int n = 0; n < nu; ++n) {
        const float u = static_cast<float>((n + 0.5) * du - halfU) - shiftU;
        Weights[static_cast<std::size_t>(row) * nu + n] = r / std::sqrt(u * u + (v * v + r2));
      }
    }

    if (tomoRedundancyWeightingApplies(redundancy)) {
      // Each column by the in-plane fan angle of its centre, NU/2 +
      // ColumnOffset - (n + 0.5) columns from the central ray on the side of
      // column 0 (the usual extension of fan-beam weights to FDK).
      std::vector<double> fanAngles(static_cast<std::size_t>(nu));
      const double pitch = g.AxisColumnPitch();
      for (int n = 0; n < nu; ++n) fanAngles[n] = std::atan((g.CentralRayColumn() - (n + 0.5)) * pitch / r);
      Factors.resize(static_cast<std::size_t>(g.Projections) * nu);
      tomoRedundancyFactors(redundancy, fanAngles.data(), nu, Factors.data());
      ProjectionWeights.resize(Weights.size());
    }

    if (orbit && !orbit->Regular()) {
      problem = _setupOrbit(g, options, *orbit, nv);
      if (!problem.empty()) {
        _clear();
        return problem;
      }
    }

    Response.resize(static_cast<std::size_t>(length));
    BuildWindowedRampFilter(Response.data(), length, options.RampWindow, options.RampCutoff);
    // pi / P: half the angular step of a full circle, whatever the scanned
    // range; 1 / du adapts the unit-spacing ramp to the column pitch at the
    // axis; R^2 is the constant part of the distance weight whose varying part
    // (one over the squared depth) the fragment program applies; 1 / N
    // normalises the unnormalised inverse transform.
    const float scale = static_cast<float>(((Pi / g.Projections) / du) * r2 / length);
    for (float& h : Response) h = scale * h;
  } catch (const std::bad_alloc&) {
    _clear();
    return "cannot allocate the weight table or the ramp response";
  } catch (const std::exception& error) {
    _clear();
    return error.what();
  }

  const std::size_t total = static_cast<std::size_t>(planned) * length;
  RowBuffer = tomoFFTWBuffer<float>(total);
  Spectrum = tomoFFTWBuffer<fftwf_complex>(total);
  if (!RowBuffer || !Spectrum) {
    _clear();
    return "cannot allocate the row and spectrum buffers of " + std::to_string(planned) + " rows of " +
           std::to_string(length);
  }
  const int threads = tomoFFTWPlanner::ThreadsAvailable() ? 2 : 1;
  Forward = tomoFFTWPlan::RealToComplexBatch(length, planned, RowBuffer.Get(), length, Spectrum.Get(), length,
                                             threads);
  Backward = tomoFFTWPlan::ComplexToRealBatch(length, planned, Spectrum.Get(), length, RowBuffer.Get(),
                                              length, threads);
  if (!Forward || !Backward) {
    _clear();
    return "FFTW gave no batched plan for " + std::to_string(planned) + " rows of " + std::to_string(length);
  }

  Columns = nu;
  Rows = nv;
  FirstRow = firstRow;
  PlannedRows = planned;
  BufferFirstRow = g.Rows < MinimumBatchRows ? firstRow : 0;
  Length = length;
  Lead = output.Columns != nu ? LeadingColumns(g) : 0;
  OutputGeometry = output;
  LineIntegral = lineIntegral;
  Log = logarithm;
  EmptyScanLevel = emptyScanLevel;
  return std::string();
}

void tomoConeBeamProjectionFilter::_filterRows(float* out) {
  Forward.Execute();
  fftwf_complex* spectrum = Spectrum.Get();
  const int half = Length / 2;
  for (int row = BufferFirstRow; row < BufferFirstRow + Rows; ++row) {
    fftwf_complex* bins = spectrum + static_cast<std::size_t>(row) * Length;
    for (int k = 0; k <= half; ++k) {
      bins[k][0] *= Response[k];
      bins[k][1] *= Response[k];
    }
  }
  Backward.Execute();
  const float* rows = RowBuffer.Get();
  for (int row = 0; row < Rows; ++row) {
    const float* in = rows + static_cast<std::size_t>(BufferFirstRow + row) * Length;
    const int columns = OutputGeometry.Columns;
    float* dst = out + static_cast<std::size_t>(row) * columns;
    for (int n = 0; n < columns; ++n) dst[n] = in[n];
  }
}

std::string tomoConeBeamProjectionFilter::_setupOrbit(const tomoConeBeamGeometry& g,
                                                      const tomoScanOptions& options,
                                                      const tomoConeBeamOrbit& orbit, int rows) {
  const std::string problem = OrbitWeights.Setup(orbit, g.SourceToCenter, g.SourceToDetector,
                                                 static_cast<double>(g.DetectorWidth) / g.Columns, g.Columns,
                                                 g.Rows, g.Projections, Redundancy(g, options));
  if (problem.empty()) ProjectionWeights.resize(static_cast<std::size_t>(g.Columns) * rows);
  return problem;
}
