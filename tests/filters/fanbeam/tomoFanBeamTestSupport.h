#ifndef tomoFanBeamTestSupport_h
#define tomoFanBeamTestSupport_h

// Runs both fan-beam filters on sinograms made by the analytic projector, and
// evaluates the backprojection formula on the CPU in double precision.

#include <cstdint>
#include <string>
#include <vector>

#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"
#include "tomoGpuEngineKind.h"
#include "tomoMessageBox.h"
#include "tomoScanOptions.h"
#include "tomoPhantom/FanBeamGeometry.h"
#include "tomoPhantom/Grid2D.h"

namespace fanbeamtest {
enum class FilterKind {
  Fast,  // tomoFbFbpSpeedUsingGpu
  CT     // tomoFBFBPReconCFGPU
};

const char* Name(FilterKind kind);

// One reconstruction's settings.  Sinogram: slices x projections x channels.
struct RunSettings {
  tomoPhantom::FanBeamGeometry Geometry;
  int Slices = 1;
  int Width = 0;
  int Height = 0;
  double Fov[4] = {-1.0, 1.0, -1.0, 1.0};
  float ChannelOffset = 0.0f;
  int InterpolationType = 2;
  unsigned ProgressRange = 100;
  tomoGpuEngineKind Engine = tomoGpuEngineKind::Layered;
  // The observer asks for a stop at this progress report (0: never).
  std::size_t StopAtReport = 0;
  // Redundancy weights and ramp window; the filters' defaults unless set.
  tomoScanOptions Options;
  // Every projection's own geometry (tomoConeBeamOrbit::FanBeam); empty: the
  // circle of Geometry.
  tomoConeBeamOrbit Orbit;
};

struct Result {
  bool Ok = false;
  std::vector<float> Volume;         // Slices x Height x Width, empty on failure
  std::vector<int> Progress;         // ProgressValue at every observer call
  std::vector<std::string> Reports;  // message boxes shown
  int OutputSliceNum = -1;           // of the output volume after the run
};

// One filter object of either kind, run as often as wanted; each run gets a
// fresh input object holding a copy of the samples.
class Harness {
 public:
  explicit Harness(FilterKind kind);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Samples of element type `dataType`, Slices * P * N of them; at least
  // `minimumBytes` bytes are copied (so that inputs with a zero count still
  // carry data and reach the reconstruction body).
  Result Execute(const RunSettings& run, const void* samples, int dataType, std::size_t minimumBytes = 0);

 private:
  FilterKind Kind;
  void* Filter;
};

// Reconstructs samples given as element type `dataType` (the bytes of
// `samples`, Slices * P * N of them) with a new filter object.
Result Reconstruct(FilterKind kind, const RunSettings& run, const void* samples, int dataType);
Result Reconstruct(FilterKind kind, const RunSettings& run, const std::vector<float>& sinograms);

tomoPhantom::Grid2D GridOf(const RunSettings& run);

// The value a GL 1-D texture of `row` (GL_CLAMP, zero border) gives at s.
double SampleNearest(const std::vector<double>& row, double s);
double SampleLinear(const std::vector<double>& row, double s);

// Sum over the rows of sum_k q_k(s_k) / (R + u_k)^2 on the grid, in double;
// row k at angleDeg[k].  Pixels row-major, the row at y0 first.
std::vector<double> BackprojectOnCpu(const std::vector<std::vector<double>>& rows,
                                     const std::vector<double>& angleDeg, double sourceToCenter,
                                     double sourceToDetector, double detectorWidth, const double fov[4],
                                     int width, int height, bool linear);

// Collects message boxes instead of writing them to stderr.
class ReportLog {
 public:
  ReportLog();
  ~ReportLog();
  std::vector<std::string> Texts;

 private:
  tomoMessageBoxHandler Previous;
};

double MaxAbs(const std::vector<float>& values);
double MaxAbsDifference(const std::vector<float>& a, const std::vector<float>& b);

// The scan the engine tables compare on: channels over 260 at 200 from the
// source, the source at 100 from the centre, projections over 0 to
// `endAngle`; slices of width x height over (-50, 50) x (-40, 45), whose
// corners lie past what the detector covers (the border is sampled there as
// the GPU samples it; nearer the source the GPU's own single-precision
// coordinates, weighted by 1 / w^2, move away from the exact value).
RunSettings EngineTableSettings(int channels, int projections, double endAngle, int slices, int width,
                                int height, int interpolationType);
// Each slice its own sinogram: the 2-D head at a scale of its own.
std::vector<float> ScaledHeadSinograms(const RunSettings& run);
// The library's geometry of the run's circle.
tomoFanBeamGeometry LibraryGeometry(const RunSettings& run);
}  // namespace fanbeamtest

#endif
