#include "tomoFanBeamTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tomoCTProjectionData.h"
#include "tomoDataType.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"
#include "tomoVolume.h"
#include "tomoPhantom/FanBeamProjector.h"
#include "tomoPhantom/StandardPhantoms.h"

namespace fanbeamtest {
const char* Name(FilterKind kind) { return kind == FilterKind::Fast ? "Fast" : "CT"; }

namespace {
template <class Filter>
void Collect(Filter* filter, Result& result) {
  tomoVolume* output = filter->GetOutput();
  result.OutputSliceNum = output->SliceNum;
  if (result.Ok && output->GetData() != nullptr) {
    const std::size_t count = static_cast<std::size_t>(output->Width) * output->Height * output->SliceNum;
    const float* data = static_cast<const float*>(output->GetData());
    result.Volume.assign(data, data + count);
  }
}
}  // namespace

Harness::Harness(FilterKind kind) : Kind(kind) {
  if (kind == FilterKind::Fast)
    Filter = new tomoFbFbpSpeedUsingGpu();
  else
    Filter = new tomoFBFBPReconCFGPU();
}

Harness::~Harness() {
  if (Kind == FilterKind::Fast)
    static_cast<tomoFbFbpSpeedUsingGpu*>(Filter)->Delete();
  else
    static_cast<tomoFBFBPReconCFGPU*>(Filter)->Delete();
}

Result Harness::Execute(const RunSettings& run, const void* samples, int dataType, std::size_t minimumBytes) {
  const tomoPhantom::FanBeamGeometry& g = run.Geometry;
  const std::size_t count = static_cast<std::size_t>(std::max(0, run.Slices)) * std::max(0, g.projections) *
                            std::max(0, g.channels);
  const std::size_t bytes = std::max(count * tomoDataType::ElementSize(dataType), minimumBytes);
  Result result;
  ReportLog log;

  if (Kind == FilterKind::Fast) {
    tomoProjectData* data = new tomoProjectData();
    data->SetFrameLayout(tomoProjectData::FanBeamSinograms);
    data->SetDetector(run.Slices, g.channels, g.detectorWidth, 1.0);
    data->ProjectionNum = g.projections;
    data->SetAngles(g.startAngleDeg, g.endAngleDeg);
    data->SetDistances(g.sourceToCenter, g.sourceToDetector);
    const double fov[6] = {run.Fov[0], run.Fov[1], run.Fov[2], run.Fov[3], 0.0, 0.0};
    data->SetFov(fov);
    data->ChannelOffset = run.ChannelOffset;
    data->CopyData(samples, dataType, bytes);

    tomoFbFbpSpeedUsingGpu* filter = static_cast<tomoFbFbpSpeedUsingGpu*>(Filter);
    filter->SetInput(data);
    data->Delete();
    filter->SetInterpolationType(run.InterpolationType);
    filter->SetEngine(run.Engine);
    filter->SetProgressRange(run.ProgressRange);
    filter->SetScanOptions(run.Options);
    filter->SetOrbit(run.Orbit);
    const unsigned long id = filter->AddObserver([&result, &run](tomoProcessObject* p) {
      result.Progress.push_back(p->GetProgressValue());
      if (result.Progress.size() == run.StopAtReport) p->SetAbortExecute(true);
    });
    filter->GetOutput()->Width = run.Width;
    filter->GetOutput()->Height = run.Height;
    result.Ok = filter->Update();
    filter->RemoveObserver(id);
    Collect(filter, result);
  } else {
    tomoCTProjectionData* data = new tomoCTProjectionData();
    data->SetFrameSize(g.channels, g.projections, run.Slices);
    data->CopyData(samples, dataType, bytes);

    tomoFBFBPReconCFGPU* filter = static_cast<tomoFBFBPReconCFGPU*>(Filter);
    filter->SetInput(data);
    data->Delete();
    filter->SetDetectorWidth(g.detectorWidth);
    filter->SetDistances(g.sourceToCenter, g.sourceToDetector);
    filter->SetFov(run.Fov);
    filter->SetStartAngle(g.startAngleDeg);
    filter->SetEndAngle(g.endAngleDeg);
    filter->SetChannelOffset(run.ChannelOffset);
    filter->SetInterpolationType(run.InterpolationType);
    filter->SetEngine(run.Engine);
    filter->SetProgressRange(run.ProgressRange);
    filter->SetScanOptions(run.Options);
    filter->SetOrbit(run.Orbit);
    const unsigned long id = filter->AddObserver([&result, &run](tomoProcessObject* p) {
      result.Progress.push_back(p->GetProgressValue());
      if (result.Progress.size() == run.StopAtReport) p->SetAbortExecute(true);
    });
    filter->GetOutput()->Width = run.Width;
    filter->GetOutput()->Height = run.Height;
    result.Ok = filter->Update();
    filter->RemoveObserver(id);
    Collect(filter, result);
  }
  result.Reports = log.Texts;
  return result;
}

Result Reconstruct(FilterKind kind, const RunSettings& run, const void* samples, int dataType) {
  return Harness(kind).Execute(run, samples, dataType);
}

Result Reconstruct(FilterKind kind, const RunSettings& run, const std::vector<float>& sinograms) {
  return Reconstruct(kind, run, sinograms.data(), tomoDataType::Float32);
}

tomoPhantom::Grid2D GridOf(const RunSettings& run) {
  tomoPhantom::Grid2D grid;
  grid.x0 = run.Fov[0];
  grid.x1 = run.Fov[1];
  grid.y0 = run.Fov[2];
  grid.y1 = run.Fov[3];
  grid.width = run.Width;
  grid.height = run.Height;
  grid.rowOrder = tomoPhantom::RowOrder::YMinFirst;
  return grid;
}

// Legacy GL_CLAMP clamps s to [0, 1]; the filter then reaches half a texel
// beyond the edge, where nearest sampling stays on the edge texel and linear
// sampling blends with the (zero) border.
double SampleNearest(const std::vector<double>& row, double s) {
  const int n = static_cast<int>(row.size());
  const double clamped = std::min(1.0, std::max(0.0, s));
  const int m = std::min(n - 1, std::max(0, static_cast<int>(std::floor(clamped * n))));
  return row[m];
}

double SampleLinear(const std::vector<double>& row, double s) {
  const int n = static_cast<int>(row.size());
  const double clamped = std::min(1.0, std::max(0.0, s));
  const double x = clamped * n - 0.5;
  const int i0 = static_cast<int>(std::floor(x));
  const double f = x - i0;
  auto texel = [&](int i) { return (i >= 0 && i < n) ? row[i] : 0.0; };
  return (1.0 - f) * texel(i0) + f * texel(i0 + 1);
}

std::vector<double> BackprojectOnCpu(const std::vector<std::vector<double>>& rows,
                                     const std::vector<double>& angleDeg, double r, double d, double w,
                                     const double fov[4], int width, int height, bool linear) {
  const double pi = 3.14159265358979323846;
  std::vector<double> image(static_cast<std::size_t>(width) * height, 0.0);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double a = angleDeg[k] * pi / 180.0;
    const double c = std::cos(a);
    const double sn = std::sin(a);
    for (int j = 0; j < height; ++j) {
      const double y = fov[2] + (j + 0.5) * (fov[3] - fov[2]) / height;
      for (int i = 0; i < width; ++i) {
        const double x = fov[0] + (i + 0.5) * (fov[1] - fov[0]) / width;
        const double u = x * c - y * sn;
        const double v = x * sn + y * c;
        const double q = r + u;
        const double s = 0.5 - (d / w) * v / q;
        const double sample = linear ? SampleLinear(rows[k], s) : SampleNearest(rows[k], s);
        image[static_cast<std::size_t>(j) * width + i] += sample / (q * q);
      }
    }
  }
  return image;
}

ReportLog::ReportLog() {
  Previous = tomoSetMessageBoxHandler([this](const char* text, const char*) { Texts.push_back(text); });
}

ReportLog::~ReportLog() { tomoSetMessageBoxHandler(Previous); }

double MaxAbs(const std::vector<float>& values) {
  double m = 0.0;
  for (float v : values) m = std::max(m, std::fabs(static_cast<double>(v)));
  return m;
}

double MaxAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return INFINITY;
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double diff = std::fabs(static_cast<double>(a[i]) - b[i]);
    if (std::isnan(diff)) return NAN;
    m = std::max(m, diff);
  }
  return m;
}
RunSettings EngineTableSettings(int channels, int projections, double endAngle, int slices, int width,
                                int height, int interpolationType) {
  RunSettings run;
  run.Geometry.projections = projections;
  run.Geometry.channels = channels;
  run.Geometry.startAngleDeg = 0.0;
  run.Geometry.endAngleDeg = endAngle;
  run.Geometry.sourceToCenter = 100.0;
  run.Geometry.sourceToDetector = 200.0;
  run.Geometry.detectorWidth = 260.0;
  run.Slices = slices;
  run.Width = width;
  run.Height = height;
  run.Fov[0] = -50.0;
  run.Fov[1] = 50.0;
  run.Fov[2] = -40.0;
  run.Fov[3] = 45.0;
  run.InterpolationType = interpolationType;
  return run;
}

std::vector<float> ScaledHeadSinograms(const RunSettings& run) {
  std::vector<double> scales(static_cast<std::size_t>(run.Slices));
  for (int s = 0; s < run.Slices; ++s) scales[static_cast<std::size_t>(s)] = 1.0 + 0.25 * (s % 7);
  return tomoPhantom::FanBeamProjector(run.Geometry).Stack(tomoPhantom::SheppLogan2D(45.0), scales);
}

tomoFanBeamGeometry LibraryGeometry(const RunSettings& run) {
  tomoFanBeamGeometry g;
  g.Channels = run.Geometry.channels;
  g.Projections = run.Geometry.projections;
  g.SourceToCenter = static_cast<float>(run.Geometry.sourceToCenter);
  g.SourceToDetector = static_cast<float>(run.Geometry.sourceToDetector);
  g.DetectorWidth = static_cast<float>(run.Geometry.detectorWidth);
  g.StartAngle = run.Geometry.startAngleDeg;
  g.EndAngle = run.Geometry.endAngleDeg;
  return g;
}

}  // namespace fanbeamtest
