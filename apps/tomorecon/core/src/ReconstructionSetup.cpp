#include "ReconstructionSetup.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "CheckedSize.h"
#include "Error.h"
#include "NumberText.h"
#include "ScanOptionFlags.h"
#include "tomoProjectionFiltering.h"
#include "tomoNativeEngineMemory.h"
#include "tomoVolumeBlocks.h"

namespace tomorecon {
namespace {

// Texture limits of the graphics driver the library runs on: 1-D, 2-D and
// rectangle textures up to 16384 texels a side, 3-D textures up to 2048 a side
// and array textures up to 2048 layers.
long long DriverLimit(tomoGpuFootprint::Limit limit) {
  switch (limit) {
    case tomoGpuFootprint::Limit::TextureSize:
    case tomoGpuFootprint::Limit::RectangleTextureSize:
      return 16384;
    case tomoGpuFootprint::Limit::Texture3DSize:
    case tomoGpuFootprint::Limit::ArrayTextureLayers:
      return 2048;
  }
  return 0;
}

std::uint64_t U(long long v) { return static_cast<std::uint64_t>(v); }

}  // namespace

int ReconstructionSetup::BlockSize() const { return tomoVolumeBlocks::Plan(OutputSlices(), blocks).Size; }

tomoFanBeamGeometry ReconstructionSetup::FanGeometry() const {
  tomoFanBeamGeometry g;
  g.Channels = detectorColumns;
  g.Projections = projections;
  g.SourceToCenter = static_cast<float>(geometry.sourceToCenter);
  g.SourceToDetector = static_cast<float>(geometry.sourceToDetector);
  g.DetectorWidth = static_cast<float>(geometry.detectorWidth);
  g.ChannelOffset = static_cast<float>(geometry.channelOffset);
  g.StartAngle = geometry.startAngle;
  g.EndAngle = geometry.endAngle;
  return g;
}

tomoConeBeamGeometry ReconstructionSetup::ConeGeometry() const {
  tomoConeBeamGeometry g;
  g.Columns = detectorColumns;
  g.Rows = detectorRows;
  g.Projections = projections;
  g.SourceToCenter = static_cast<float>(geometry.sourceToCenter);
  g.SourceToDetector = static_cast<float>(geometry.sourceToDetector);
  g.DetectorWidth = static_cast<float>(geometry.detectorWidth);
  g.DetectorHeight = static_cast<float>(geometry.detectorHeight);
  g.ColumnOffset = static_cast<float>(geometry.columnOffset);
  g.RowOffset = static_cast<float>(geometry.rowOffset);
  g.StartAngle = geometry.startAngle;
  g.EndAngle = geometry.endAngle;
  return g;
}

tomoFanBeamGeometry ReconstructionSetup::WeightingFanGeometry() const {
  tomoFanBeamGeometry g = FanGeometry();
  if (Irregular()) g.ChannelOffset = Orbit().WeightingCircle(tomoConeBeamGeometry()).ColumnOffset;
  return g;
}

tomoConeBeamGeometry ReconstructionSetup::WeightingConeGeometry() const {
  const tomoConeBeamGeometry g = ConeGeometry();
  return Irregular() ? Orbit().WeightingCircle(g) : g;
}

tomoDetectorFan ReconstructionSetup::WeightingFan() const {
  return beam() == Beam::Fan ? WeightingFanGeometry().Fan() : WeightingConeGeometry().Fan();
}

tomoGpuFootprint ReconstructionSetup::GpuFootprint() const {
  // The textures hold the filtered projections, widened for a shifted detector.
  const tomoScanOptions options = ScanOptions();
  // The processor engine holds nothing on a graphics processor.
  if (engine == tomoGpuEngineKind::Native) return tomoGpuFootprint();
  if (beam() == Beam::Fan) {
    const tomoFanBeamGeometry rows = tomoFilteredGeometry(WeightingFanGeometry(), options);
    // The tiled engine holds what the layered one holds, in one 2-D target.
    if (engine == tomoGpuEngineKind::Layered || engine == tomoGpuEngineKind::Tiled)
      return tomoGpuFootprint::LayeredFanBeam(rows, width, height, dataSlices);
    return tomoGpuFootprint::FanBeam(rows, width, height, dataSlices);
  }
  const tomoConeBeamGeometry filtered = tomoFilteredGeometry(WeightingConeGeometry(), options);
  if (engine == tomoGpuEngineKind::Layered || engine == tomoGpuEngineKind::Tiled)
    return tomoGpuFootprint::LayeredConeBeam(filtered, width, height, BlockSize());
  if (filter == FilterKind::Fast) return tomoGpuFootprint::FastConeBeam(filtered, width, height, BlockSize());
  return tomoGpuFootprint::ConeBeamBackProjector(filtered, width, height, BlockSize());
}

tomoScanOptions ReconstructionSetup::ScanOptions() const { return LibraryScanOptions(geometry.options); }

tomoRedundancyScan ReconstructionSetup::Redundancy() const {
  const tomoScanOptions options = ScanOptions();
  return beam() == Beam::Fan ? tomoFilteringRedundancy(WeightingFanGeometry(), options)
                             : tomoFilteringRedundancy(WeightingConeGeometry(), options);
}

std::array<double, 6> ReconstructionSetup::DefaultFieldOfView() const {
  std::array<double, 6> fov = DefaultFov(geometry);
  // A detector that does not reach the axis is refused later, with its reason.
  const tomoRedundancyScan scan = Redundancy();
  if (!tomoOffsetDetectorWeightingApplies(scan) || !tomoCheckRedundancyScan(scan, true).empty()) return fov;
  const double r = WeightingFan().FartherEdgeRadius();
  fov[0] = fov[2] = -r;
  fov[1] = fov[3] = r;
  return fov;
}

const char* FilterKindName(FilterKind kind) { return kind == FilterKind::Fast ? "fast" : "ct"; }

std::string ReconstructionSetup::FilterName() const {
  if (beam() == Beam::Fan)
    return filter == FilterKind::Fast ? "tomoFbFbpSpeedUsingGpu" : "tomoFBFBPReconCFGPU";
  return filter == FilterKind::Fast ? "tomoFDKSpeedUsingGpu" : "tomoCBFDKReconCFGPU";
}

std::array<double, 6> ReconstructionSetup::DefaultFov(const ScanGeometry& g) {
  const double halfW = 0.5 * g.detectorWidth;
  // The ray to the detector's edge passes the axis at this distance.
  const double r = g.sourceToCenter * (halfW / std::hypot(g.sourceToDetector, halfW));
  const double zHalf = 0.5 * g.detectorHeight * (g.sourceToCenter / g.sourceToDetector);
  if (g.beam == Beam::Cone) return {-r, r, -r, r, -zHalf, zHalf};
  return {-r, r, -r, r, 0.0, 0.0};
}

void ReconstructionSetup::SetDefaultGrid() {
  width = height = detectorColumns;
  slices = beam() == Beam::Cone ? detectorRows : dataSlices;
  fov = DefaultFieldOfView();
}

tomoConeBeamOrbit ReconstructionSetup::Orbit() const {
  const ProjectionList& lists = geometry.perProjection;
  const tomoConeBeamGeometry base = ConeGeometry();
  if (lists.Empty()) return tomoConeBeamOrbit::Circle(base);
  if (static_cast<long long>(lists.Count()) != projections) {
    throw Error("geometry: the per-projection geometry describes " + std::to_string(lists.Count()) +
                " projections, the data hold " + std::to_string(projections));
  }
  std::string problem;
  tomoConeBeamOrbit orbit;
  if (beam() == Beam::Fan) {
    const double pitch = geometry.detectorWidth / detectorColumns;
    std::vector<double> channelOffsets;
    for (double offset : lists.detectorOffsetX) channelOffsets.push_back(offset / pitch);
    orbit =
        tomoConeBeamOrbit::FanBeam(FanGeometry(), lists.angles, channelOffsets, lists.sourceOffsetX, problem);
  } else if (!lists.matrices.empty()) {
    const double pitch = geometry.detectorWidth > 0.0 ? geometry.detectorWidth / detectorColumns : 0.0;
    orbit = tomoConeBeamOrbit::FromMatrices(lists.matrices, detectorColumns, detectorRows, pitch, problem);
  } else {
    tomoConeBeamOrbitParameters q;
    q.Angles = lists.angles;
    q.SourceToCenter = lists.sourceToCenter;
    q.SourceToDetector = lists.sourceToDetector;
    q.SourceOffsetX = lists.sourceOffsetX;
    q.SourceOffsetY = lists.sourceOffsetY;
    q.DetectorOffsetX = lists.detectorOffsetX;
    q.DetectorOffsetY = lists.detectorOffsetY;
    q.OutOfPlaneAngle = lists.outOfPlaneAngle;
    q.InPlaneAngle = lists.inPlaneAngle;
    orbit = tomoConeBeamOrbit::FromParameters(base, q, problem);
  }
  if (!problem.empty()) throw Error("geometry: " + problem);
  return orbit;
}

void ReconstructionSetup::TakeNominalCircle() {
  if (!Irregular()) return;
  const tomoConeBeamGeometry nominal = Orbit().Nominal();
  geometry.startAngle = nominal.StartAngle;
  geometry.endAngle = nominal.EndAngle;
  if (!geometry.perProjection.matrices.empty()) {
    geometry.sourceToCenter = nominal.SourceToCenter;
    geometry.sourceToDetector = nominal.SourceToDetector;
    geometry.detectorWidth = nominal.DetectorWidth;
    geometry.detectorHeight = nominal.DetectorHeight;
    geometry.columnOffset = nominal.ColumnOffset;
    geometry.rowOffset = nominal.RowOffset;
  }
}

void ReconstructionSetup::SetDataSize(const std::array<long long, 3>& size) {
  for (long long v : size)
    if (v < 1 || v > 0x7fffffffLL) throw Error("unusable data size " + std::to_string(v));
  if (beam() == Beam::Cone && size[2] == 1) {
    throw Error(
        "cone-beam data are a stack of projections (columns x rows x projections), not one 2-D image of " +
        std::to_string(size[0]) + " x " + std::to_string(size[1]) + " (fan-beam sinograms go to fbp)");
  }
  detectorColumns = static_cast<int>(size[0]);
  if (beam() == Beam::Fan) {
    projections = static_cast<int>(size[1]);
    dataSlices = static_cast<int>(size[2]);
    TakeNominalCircle();
  } else {
    detectorRows = static_cast<int>(size[1]);
    projections = static_cast<int>(size[2]);
    TakeNominalCircle();
  }
}

namespace {

// One axis of the field of view: finite, min below max.
void RequireFovAxis(double lo, double hi, const char* axis) {
  const std::string a(axis);
  if (!std::isfinite(lo) || !std::isfinite(hi)) throw Error("the field of view must be finite in " + a);
  if (lo == hi)
    throw Error("the field of view has no extent in " + a + ": " + a + " min and " + a + " max are both " +
                NumberText(lo));
  if (lo > hi)
    throw Error("the field of view is reversed in " + a + ": " + a + " min (" + NumberText(lo) +
                ") must be below " + a + " max (" + NumberText(hi) + ")");
}

// The filters place each projection at a single-precision angle, turned into
// radians: the step between projections must be a normal float in radians and
// the rounding of the largest angle must stay below a hundredth of the step.
void RequireResolvableStep(const ScanGeometry& g, int projections) {
  const double step = std::abs(g.AngularRange()) / projections;
  const double largest = std::max(std::abs(g.startAngle), std::abs(g.endAngle));
  const float single = static_cast<float>(largest);
  const double rounding = 0.5 * (static_cast<double>(std::nextafter(single, HUGE_VALF)) - single);
  constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;
  if (!(step * kRadiansPerDegree >= FLT_MIN) || !(rounding <= 0.01 * step)) {
    throw Error("geometry: single precision cannot tell apart projections " + NumberText(step, 6) +
                " degrees apart at angles of up to " + NumberText(largest) + " degrees");
  }
}

// The central ray meets the detector `half + offset` elements from element 0's edge.
void RequireCentralRayOnDetector(double offset, int count, const char* what, const char* elements) {
  if (!(std::abs(offset) * 2 < count)) {
    throw Error(std::string("the ") + what + " (" + NumberText(offset) +
                ") puts the central ray off the detector: it must stay below half the " + elements +
                " count (" + NumberText(0.5 * count) + ")");
  }
}

}  // namespace

void ReconstructionSetup::Validate() const {
  geometry.Validate();
  const bool cone = beam() == Beam::Cone;
  if (detectorColumns < 1 || projections < 1 || detectorRows < 1 || dataSlices < 1)
    throw Error("the projection data are empty (a size is zero)");
  if (width < 1 || height < 1 || (cone && slices < 1))
    throw Error("the output size must be at least 1 in every direction");
  RequireResolvableStep(geometry, projections);
  RequireFovAxis(fov[0], fov[1], "x");
  RequireFovAxis(fov[2], fov[3], "y");
  // Fan-beam slices need no z range; one given places them.
  if (cone || fov[4] != fov[5]) RequireFovAxis(fov[4], fov[5], "z");
  const double ax = std::max(std::abs(fov[0]), std::abs(fov[1]));
  const double ay = std::max(std::abs(fov[2]), std::abs(fov[3]));
  if (std::hypot(ax, ay) >= geometry.sourceToCenter) {
    throw Error("the source lies inside the field of view: its corners reach " +
                NumberText(std::hypot(ax, ay), 6) + " from the axis, the source orbit only " +
                NumberText(geometry.sourceToCenter));
  }
  if (Irregular()) {
    // Every voxel in front of every projection's source: w > 0 at the field
    // of view's corners (w is linear, so the whole box then lies in front).
    const tomoConeBeamOrbit orbit = Orbit();
    const double z0 = cone ? fov[4] : 0.0, z1 = cone ? fov[5] : 0.0;
    for (int p = 0; p < orbit.Projections(); ++p) {
      const std::array<double, 12> m = orbit.Matrix(p);
      for (int corner = 0; corner < 8; ++corner) {
        const double x = fov[corner & 1], y = fov[2 + ((corner >> 1) & 1)], z = (corner & 4) ? z1 : z0;
        if (!(m[8] * x + m[9] * y + m[10] * z + m[11] > 0.0)) {
          throw Error("the source of projection " + std::to_string(p) +
                      " lies inside the field of view or behind it (the corner " + NumberText(x, 6) + ", " +
                      NumberText(y, 6) + ", " + NumberText(z, 6) + " is not in front of it)");
        }
      }
    }
  }
  if (!cone && std::abs(geometry.channelOffset) * 2 >= detectorColumns)
    throw Error("the channel offset must be smaller than half the channel count (" +
                std::to_string(detectorColumns) + ")");
  if (cone) {
    RequireCentralRayOnDetector(geometry.columnOffset, detectorColumns, "column offset", "column");
    RequireCentralRayOnDetector(geometry.rowOffset, detectorRows, "row offset", "row");
    if (blocks < 1) throw Error("--blocks must be at least 1");
  }
  // Whatever else the library's filters would refuse of the scan (an FFT too
  // long, say), said before anything is read.
  const auto refusalOf = [&](const tomoScanOptions& options) {
    return cone ? tomoCheckFiltering(ConeGeometry(), options) : tomoCheckFiltering(FanGeometry(), options);
  };
  const tomoScanOptions options = ScanOptions();
  const std::string refusal = refusalOf(options);
  if (!refusal.empty()) {
    // A range too short for a short scan's weights is the one refusal the
    // user can overrule: say how.
    tomoScanOptions anyway = options;
    anyway.ReconstructShortRange = true;
    if (!options.ReconstructShortRange && refusalOf(anyway).empty())
      throw Error(refusal +
                  "; --allow-short-range reconstructs it anyway (lines never measured stay missing)");
    throw Error(refusal);
  }
  for (const tomoGpuFootprint::Side& side : GpuFootprint().Sides) {
    const long long max = DriverLimit(side.Bound);
    if (side.Texels > max)
      throw Error(std::string(side.What) + " (" + std::to_string(side.Texels) +
                  ") exceeds the graphics limit of " + std::to_string(max));
  }
}

std::uint64_t ReconstructionSetup::GpuBytes() const {
  const tomoGpuFootprint footprint = GpuFootprint();
  if (footprint.Overflows) throw Error("graphics memory: the size overflows 64 bits");
  return footprint.Bytes;
}

std::uint64_t ReconstructionSetup::HostBytes(std::uint64_t inputBytes, bool convertsInput) const {
  const std::uint64_t samples =
      CheckedProduct({U(detectorColumns), U(detectorRows), U(projections), U(dataSlices)}, "input");
  const std::uint64_t converted = convertsInput ? CheckedProduct({samples, 4}, "input") : 0;
  // The output volume, which the filter makes in the program's own stack.
  const std::uint64_t output = CheckedProduct({U(width), U(height), U(OutputSlices()), 4}, "output volume");
  // The projection kernel's buffers and the group of filtered projections it fills.
  const tomoScanOptions options = ScanOptions();
  const std::uint64_t work =
      beam() == Beam::Fan
          ? CheckedSum({tomoFilteringWorkBytes(FanGeometry(), options),
                        CheckedProduct({7, U(tomoFilteredGeometry(FanGeometry(), options).Channels), 4},
                                       "work buffers")},
                       "work buffers")
          : CheckedSum({tomoFilteringWorkBytes(ConeGeometry(), options),
                        CheckedProduct(
                            {8, U(tomoFilteredGeometry(ConeGeometry(), options).Columns), U(detectorRows), 4},
                            "work buffers")},
                       "work buffers");
  return CheckedSum({inputBytes, converted, output, work, GpuBytes(), NativeEngineBytes()}, "memory");
}

std::uint64_t ReconstructionSetup::NativeEngineBytes() const {
  if (engine != tomoGpuEngineKind::Native) return 0;
  const tomoScanOptions options = ScanOptions();
  if (beam() == Beam::Fan) {
    const tomoFanBeamGeometry rows = tomoFilteredGeometry(FanGeometry(), options);
    return tomoNativeEngineHeldBytes(7, rows.Channels, 1, width, height, dataSlices, dataSlices);
  }
  const tomoConeBeamGeometry filtered = tomoFilteredGeometry(ConeGeometry(), options);
  // Both cone-beam filters tell the engine where each block goes.
  return tomoNativeEngineHeldBytes(8, filtered.Columns, filtered.Rows, width, height, BlockSize(), 1,
                                   /*sumsInOutput*/ true);
}

double ReconstructionSetup::VoxelUpdates() const {
  return static_cast<double>(width) * height * OutputSlices() * projections;
}

std::string ReconstructionSetup::Describe() const {
  std::ostringstream out;
  const ScanGeometry& g = geometry;
  out << "beam: " << BeamName(beam()) << "\nfilter: " << FilterKindName(filter) << " (" << FilterName()
      << ")\n";
  if (beam() == Beam::Fan) {
    out << "data: " << detectorColumns << " channels x " << projections << " projections x " << dataSlices
        << " slices\n";
  } else {
    out << "data: " << detectorColumns << " columns x " << detectorRows << " rows x " << projections
        << " projections\n";
  }
  out << "source to centre: " << g.sourceToCenter << "\nsource to detector: " << g.sourceToDetector
      << "\ndetector width: " << g.detectorWidth << " (pitch " << g.detectorWidth / detectorColumns << ")\n";
  if (beam() == Beam::Cone)
    out << "detector height: " << g.detectorHeight << " (pitch " << g.detectorHeight / detectorRows << ")\n"
        << "central ray offset: " << g.columnOffset << " columns, " << g.rowOffset << " rows\n";
  else
    out << "channel offset: " << g.channelOffset << "\n";
  out << "angles: " << g.startAngle << " to " << g.endAngle << " degrees, step "
      << (g.endAngle - g.startAngle) / projections << "\n";
  if (Irregular()) {
    out << "every projection its own geometry ("
        << (g.perProjection.matrices.empty() ? "angles and lists" : "matrices")
        << "); the circle above stands for the orbit\n"
        << Orbit().Irregularities();
  }
  out << "output: " << width << " x " << height << " x " << OutputSlices() << "\nfield of view: x " << fov[0]
      << " to " << fov[1] << ", y " << fov[2] << " to " << fov[3];
  if (beam() == Beam::Cone) out << ", z " << fov[4] << " to " << fov[5];
  out << "\nvoxel size: " << (fov[1] - fov[0]) / width << " x " << (fov[3] - fov[2]) / height;
  if (beam() == Beam::Cone)
    out << " x " << (fov[5] - fov[4]) / slices << "\nblocks: " << blocks << " of " << BlockSize()
        << " slices";
  out << "\n";
  return out.str();
}

}  // namespace tomorecon
