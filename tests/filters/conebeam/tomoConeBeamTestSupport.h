#ifndef tomoConeBeamTestSupport_h
#define tomoConeBeamTestSupport_h

// Shared pieces of the cone-beam filter tests: a scan description, runners
// for both filters through the host machinery, and a voxel-driven
// backprojection in double precision that derives the detector position of a
// voxel from the scan geometry directly (not from the library's matrices).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tomoCBFDKReconCFGPU.h"
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"
#include "tomoConeBeamPart.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoMessageBox.h"
#include "tomoPhantom/ConeBeamGeometry.h"
#include "tomoPhantom/ConeBeamProjector.h"
#include "tomoPhantom/Grid3D.h"
#include "tomoPhantom/Phantom3D.h"

namespace conebeam {
enum class FilterKind {
  Fast,  // tomoFDKSpeedUsingGpu, rows from y max down
  CT     // tomoCBFDKReconCFGPU, rows from y min up
};

inline const char* Name(FilterKind kind) { return kind == FilterKind::Fast ? "Fast" : "CT"; }

struct Scan {
  int Columns = 32;
  int Rows = 32;
  int Projections = 64;
  double StartAngle = 0.0;
  double EndAngle = 360.0;
  double SourceToCenter = 500.0;
  double SourceToDetector = 800.0;
  // 140 at 800 from the source: a full cone angle of 2 atan(70 / 800) = 10 degrees.
  double DetectorWidth = 140.0;
  double DetectorHeight = 140.0;
  float ColumnOffset = 0.0f;
  float RowOffset = 0.0f;
  double Fov[6] = {-44.0, 44.0, -44.0, 44.0, -44.0, 44.0};
  int Width = 16;
  int Height = 16;
  int Slices = 8;
  int Blocks = 1;
  int InterpolationType = 2;

  tomoPhantom::ConeBeamGeometry Geometry() const {
    tomoPhantom::ConeBeamGeometry g;
    g.projections = Projections;
    g.columns = Columns;
    g.rows = Rows;
    g.startAngleDeg = StartAngle;
    g.endAngleDeg = EndAngle;
    g.sourceToCenter = SourceToCenter;
    g.sourceToDetector = SourceToDetector;
    g.detectorWidth = DetectorWidth;
    g.detectorHeight = DetectorHeight;
    g.columnOffset = ColumnOffset;
    g.rowOffset = RowOffset;
    return g;
  }

  // The scan as the library's filters read it.
  tomoConeBeamGeometry LibraryGeometry() const {
    tomoConeBeamGeometry g;
    g.Columns = Columns;
    g.Rows = Rows;
    g.Projections = Projections;
    g.SourceToCenter = static_cast<float>(SourceToCenter);
    g.SourceToDetector = static_cast<float>(SourceToDetector);
    g.DetectorWidth = static_cast<float>(DetectorWidth);
    g.DetectorHeight = static_cast<float>(DetectorHeight);
    g.ColumnOffset = ColumnOffset;
    g.RowOffset = RowOffset;
    g.StartAngle = StartAngle;
    g.EndAngle = EndAngle;
    return g;
  }

  tomoPhantom::Grid3D Grid(tomoPhantom::RowOrder order) const {
    tomoPhantom::Grid3D grid;
    grid.plane.x0 = Fov[0];
    grid.plane.x1 = Fov[1];
    grid.plane.y0 = Fov[2];
    grid.plane.y1 = Fov[3];
    grid.plane.width = Width;
    grid.plane.height = Height;
    grid.plane.rowOrder = order;
    grid.z0 = Fov[4];
    grid.z1 = Fov[5];
    grid.slices = Slices;
    return grid;
  }

  std::vector<float> Project(const tomoPhantom::Phantom3D& phantom) const {
    return tomoPhantom::ConeBeamProjector(Geometry()).Scan(phantom);
  }

  // Exact projections along the rays of every projection of `orbit` (of this
  // scan's pixel counts).
  std::vector<float> Project(const tomoPhantom::Phantom3D& phantom, const tomoConeBeamOrbit& orbit) const {
    tomoPhantom::ConeBeamGeometry g = Geometry();
    g.projections = orbit.Projections();
    const auto vec = [](const std::array<double, 3>& v) { return tomoPhantom::Vec3{v[0], v[1], v[2]}; };
    for (int p = 0; p < orbit.Projections(); ++p) {
      const tomoProjectionFrame& f = orbit.Frame(p);
      g.frames.push_back({vec(f.Source), vec(f.FirstPixel), vec(f.ColumnStep), vec(f.RowStep)});
    }
    return tomoPhantom::ConeBeamProjector(g).Scan(phantom);
  }
};

inline tomoPhantom::RowOrder RowOrderOf(FilterKind kind) {
  return kind == FilterKind::Fast ? tomoPhantom::RowOrder::YMaxFirst : tomoPhantom::RowOrder::YMinFirst;
}

// What a run gave back.
struct RunResult {
  bool Succeeded = false;
  std::vector<float> Volume;  // empty unless the output was allocated
  bool OutputAllocated = false;
  std::vector<int> Progress;  // ProgressValue at every observer call
  unsigned ProgressRange = 0;
  std::vector<std::string> Messages;  // message boxes shown during the run
  // With RunOptions::RecordBlocks: every finished block as it was reported,
  // its slices copied from the output at that moment.
  struct Block {
    int FirstSlice = 0;
    int Slices = 0;
    std::vector<float> Voxels;
  };
  std::vector<Block> Blocks;
};

// Optional parts of a run.
struct RunOptions {
  bool LineIntegral = true;
  // Empty-scan image: none when `EmptyScan` is false; `EmptyScanValues` values
  // of `EmptyScanLevel` otherwise (uint16).
  bool EmptyScan = false;
  std::size_t EmptyScanValues = 0;
  std::uint16_t EmptyScanLevel = 0;
  // Output size overrides (the scan's grid where Unset).
  static constexpr int Unset = -1000000;
  int Width = Unset, Height = Unset, Slices = Unset;
  tomoGpuEngineKind Engine = tomoGpuEngineKind::Layered;
  long long ProjectionMemory = -1;
  // Renderers drawing at once (0: the library's choice).
  int Renderers = 0;
  // A part of the volume and of the detector: the samples then hold
  // Part.FrameRows rows per projection (all rows when it is 0).
  tomoConeBeamPart Part;
  // The observer asks for a stop at this progress report (0: never).
  std::size_t StopAtReport = 0;
  // Redundancy weights and ramp window; the filters' defaults unless set.
  tomoScanOptions Weighting;
  // Records the finished blocks the filter reports (RunResult::Blocks).
  bool RecordBlocks = false;
  // Every projection's own geometry; empty: the scan's circle.
  tomoConeBeamOrbit Orbit;
};

namespace detail {
// Copies each block the filter reports, from its output as it is then.
template <class Filter>
void RecordBlocks(Filter* filter, RunResult& result) {
  filter->SetBlockDoneCallback([filter, &result](int first, int slices) {
    tomoVolume* out = filter->GetOutput();
    const std::size_t sliceSize = static_cast<std::size_t>(out->Width) * out->Height;
    const float* data = static_cast<const float*>(out->GetData()) + sliceSize * first;
    result.Blocks.push_back({first, slices, std::vector<float>(data, data + sliceSize * slices)});
  });
}

template <class Filter>
void Collect(Filter* filter, RunResult& result) {
  result.Succeeded = filter->Update();
  tomoVolume* out = filter->GetOutput();
  result.ProgressRange = filter->GetProgressRange();
  if (out->GetData() != nullptr && out->GetDataType() == 10) {
    result.OutputAllocated = true;
    const float* data = static_cast<const float*>(out->GetData());
    result.Volume.assign(data, data + out->GetDataSize() / sizeof(float));
  }
}

inline tomoVolume* MakeEmptyScan(const RunOptions& options) {
  tomoVolume* image = new tomoVolume;
  image->SetDimensions(static_cast<int>(options.EmptyScanValues), 1, 1);
  image->SetDataType(5);
  image->_computeIncrements();
  if (options.EmptyScanValues > 0 && image->AllocateData()) {
    std::uint16_t* values = static_cast<std::uint16_t*>(image->GetData());
    for (std::size_t i = 0; i < options.EmptyScanValues; ++i) {
      values[i] = options.EmptyScanLevel;
    }
  }
  return image;
}
}  // namespace detail

// Runs one filter on `samples` (Projections frames of Rows x Columns values of
// the element type `dataType`; of the part's FrameRows rows when it has a
// row window).
inline RunResult Run(FilterKind kind, const Scan& scan, const void* samples, int dataType, std::size_t bytes,
                     const RunOptions& options = RunOptions()) {
  RunResult result;
  tomoMessageBoxHandler previous =
      tomoSetMessageBoxHandler([&result](const char* text, const char*) { result.Messages.push_back(text); });

  const int width = options.Width != RunOptions::Unset ? options.Width : scan.Width;
  const int height = options.Height != RunOptions::Unset ? options.Height : scan.Height;
  const int slices = options.Slices != RunOptions::Unset ? options.Slices : scan.Slices;
  tomoVolume* emptyScan = options.EmptyScan ? detail::MakeEmptyScan(options) : nullptr;
  const tomoConeBeamPart& part = options.Part;
  const int frameRows = part.FrameRows > 0 ? part.FrameRows : scan.Rows;
  const int detectorRows = part.FrameRows > 0 ? scan.Rows : 0;

  // What both filters are set and run with, once each has its own settings.
  const auto runFilter = [&](auto* filter, auto* input) {
    filter->SetVolumeBlockNum(scan.Blocks);
    filter->SetEngine(options.Engine);
    filter->SetProjectionMemory(options.ProjectionMemory);
    filter->SetRenderers(options.Renderers);
    filter->SetSliceRange(part.FirstSlice, part.VolumeSlices);
    filter->SetDetectorRowWindow(part.FirstRow, detectorRows);
    filter->SetScanOptions(options.Weighting);
    filter->SetOrbit(options.Orbit);
    filter->GetOutput()->SetDimensions(width, height, slices);
    filter->AddObserver([&result, &options](tomoProcessObject* p) {
      result.Progress.push_back(p->ProgressValue);
      if (result.Progress.size() == options.StopAtReport) p->SetAbortExecute(true);
    });
    if (options.RecordBlocks) detail::RecordBlocks(filter, result);
    detail::Collect(filter, result);
    filter->Delete();
    input->Delete();
  };

  if (kind == FilterKind::Fast) {
    tomoProjectData* input = new tomoProjectData;
    input->ProjectionNum = scan.Projections;
    input->SetDetector(scan.Columns, frameRows, scan.DetectorWidth, scan.DetectorHeight);
    input->SetDistances(scan.SourceToCenter, scan.SourceToDetector);
    input->SetAngles(scan.StartAngle, scan.EndAngle);
    input->SetFov(scan.Fov);
    input->DetectorColOffset = scan.ColumnOffset;
    input->DetectorRowOffset = scan.RowOffset;
    input->SetFrameLayout(tomoProjectData::ConeBeamProjections);
    input->CopyData(samples, dataType, bytes);

    tomoFDKSpeedUsingGpu* filter = new tomoFDKSpeedUsingGpu;
    filter->SetInput(input);
    filter->SetEmptyScanImage(emptyScan);
    filter->SetIsLineIntegral(options.LineIntegral);
    filter->SetInterpolationType(scan.InterpolationType);
    runFilter(filter, input);
  } else {
    tomoCTProjectionData* input = new tomoCTProjectionData;
    input->SetFrameSize(scan.Columns, frameRows, scan.Projections);
    input->CopyData(samples, dataType, bytes);

    tomoCBFDKReconCFGPU* filter = new tomoCBFDKReconCFGPU;
    filter->SetInput(input);
    filter->SetEmptyScanImage(emptyScan);
    filter->SetIsLineIntegral(options.LineIntegral);
    filter->SetInterpolationType(scan.InterpolationType);
    filter->SetStartAngle(scan.StartAngle);
    filter->SetEndAngle(scan.EndAngle);
    filter->SetDetectorSize(scan.DetectorWidth, scan.DetectorHeight);
    filter->SetDetectorOffset(scan.ColumnOffset, scan.RowOffset);
    filter->SetDistances(scan.SourceToCenter, scan.SourceToDetector);
    filter->SetFov(scan.Fov);
    runFilter(filter, input);
  }
  if (emptyScan) {
    emptyScan->Delete();
  }
  tomoSetMessageBoxHandler(previous);
  return result;
}

inline RunResult Run(FilterKind kind, const Scan& scan, const std::vector<float>& lineIntegrals,
                     const RunOptions& options = RunOptions()) {
  return Run(kind, scan, lineIntegrals.data(), 10, lineIntegrals.size() * sizeof(float), options);
}

// Swaps the row order of every slice (y max first <-> y min first).
inline std::vector<float> FlipRows(const std::vector<float>& volume, int width, int height) {
  std::vector<float> flipped(volume.size());
  const std::size_t slice = static_cast<std::size_t>(width) * height;
  for (std::size_t k = 0; k < volume.size() / slice; ++k) {
    for (int j = 0; j < height; ++j) {
      std::memcpy(&flipped[k * slice + static_cast<std::size_t>(height - 1 - j) * width],
                  &volume[k * slice + static_cast<std::size_t>(j) * width], width * sizeof(float));
    }
  }
  return flipped;
}

// Bilinear value of an image (rows x columns, row 0 first) at fractional
// texel-centre coordinates; false when the four neighbours are not all inside.
inline bool Bilinear(const float* image, int columns, int rows, double c, double r, double& value) {
  const double c0 = std::floor(c), r0 = std::floor(r);
  if (c0 < 0 || r0 < 0 || c0 + 1 > columns - 1 || r0 + 1 > rows - 1) {
    return false;
  }
  const double fc = c - c0, fr = r - r0;
  const int n = static_cast<int>(c0), m = static_cast<int>(r0);
  auto at = [&](int row, int col) { return static_cast<double>(image[row * columns + col]); };
  value = (1 - fr) * ((1 - fc) * at(m, n) + fc * at(m, n + 1)) +
          fr * ((1 - fc) * at(m + 1, n) + fc * at(m + 1, n + 1));
  return true;
}

// Voxel-driven backprojection of `images` (one per projection, Rows x
// Columns) at the voxel centre (x, y, z): the sum over projections of the
// bilinear sample where the ray from the source through the voxel meets the
// detector, divided by the squared depth R + x' along the central ray.
// Returns false when some ray leaves the detector's inner texels.
inline bool ReferenceVoxel(const Scan& scan, const std::vector<float>& images, double x, double y, double z,
                           double& sum) {
  const double pi = 3.14159265358979323846;
  const double pitchU = scan.DetectorWidth / scan.Columns;
  const double pitchV = scan.DetectorHeight / scan.Rows;
  const std::size_t imageSize = static_cast<std::size_t>(scan.Columns) * scan.Rows;
  sum = 0.0;
  for (int p = 0; p < scan.Projections; ++p) {
    const double angle =
        (scan.StartAngle + p * (scan.EndAngle - scan.StartAngle) / scan.Projections) * pi / 180.0;
    const double xr = x * std::cos(angle) - y * std::sin(angle);
    const double yr = x * std::sin(angle) + y * std::cos(angle);
    const double depth = scan.SourceToCenter + xr;
    // Where the ray meets the detector plane, in detector lengths.
    const double u = scan.SourceToDetector * yr / depth;
    const double v = scan.SourceToDetector * z / depth;
    // Texel-centre coordinates: detector position = ((N/2 + offset) - (i + 0.5)) * pitch.
    const double column = scan.Columns / 2.0 + scan.ColumnOffset - u / pitchU - 0.5;
    const double row = scan.Rows / 2.0 + scan.RowOffset - v / pitchV - 0.5;
    double value = 0.0;
    if (!Bilinear(images.data() + p * imageSize, scan.Columns, scan.Rows, column, row, value)) {
      return false;
    }
    sum += value / (depth * depth);
  }
  return true;
}
// The largest magnitude of a volume.
inline double Peak(const std::vector<float>& volume) {
  double peak = 0.0;
  for (float v : volume) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  return peak;
}

// The largest difference of two volumes of one size.
inline double LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

// Rows [part.FirstRow, part.FirstRow + part.FrameRows) of every projection.
inline std::vector<float> FramesOf(const Scan& scan, const std::vector<float>& projections,
                                   const tomoConeBeamPart& part) {
  const std::size_t row = static_cast<std::size_t>(scan.Columns);
  std::vector<float> band(row * part.FrameRows * scan.Projections);
  for (int p = 0; p < scan.Projections; ++p)
    std::memcpy(band.data() + row * part.FrameRows * p,
                projections.data() + row * (static_cast<std::size_t>(scan.Rows) * p + part.FirstRow),
                row * part.FrameRows * sizeof(float));
  return band;
}

// The rows of every projection a part's frames hold (all of them for no part).
inline std::vector<float> FramesOf(const Scan& scan, const std::vector<float>& projections,
                                   const RunOptions& options) {
  return options.Part.FrameRows == 0 ? projections : FramesOf(scan, projections, options.Part);
}

// The circular scan of a table case that names the detector, the volume,
// its blocks, the sampling and the detector's offsets as Scan does.
template <typename Case>
Scan CircleScanOf(const Case& c) {
  Scan scan;
  scan.Columns = c.Columns;
  scan.Rows = c.Rows;
  scan.Projections = c.Projections;
  scan.Width = c.Width;
  scan.Height = c.Height;
  scan.Slices = c.Slices;
  scan.Blocks = c.Blocks;
  scan.InterpolationType = c.InterpolationType;
  scan.ColumnOffset = c.ColumnOffset;
  scan.RowOffset = c.RowOffset;
  return scan;
}

}  // namespace conebeam

#endif
