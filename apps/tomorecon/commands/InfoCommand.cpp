#include "InfoCommand.h"

#include <cstdio>

#include "ScanWeightingSummary.h"
#include "DisplayCheck.h"
#include "EngineOption.h"
#include "Error.h"
#include "PrintableText.h"
#include "ProjectionFolder.h"
#include "RtkGeometryFile.h"
#include "RtkVolumeGrid.h"
#include "StackFiles.h"
#include "SystemMemory.h"
#include "tomoGpuEngineChoice.h"
#include "tomoUsableProcessors.h"
#include "RendererThreads.h"

#include <thread>

namespace tomorecon {

InfoCommand::InfoCommand(CLI::App& parent) {
  command_ = parent.add_subcommand("info",
                                   "the OpenGL context the filters would use; a file's header, and the "
                                   "geometry and memory of its reconstruction");
  CLI::App& c = *command_;
  c.add_option(
      "input", input_,
      "projections or volume: .mha, .mhd, .tif/.tiff, a folder or pattern of projections, an RTK geometry "
      "file (.xml), or raw with --raw-size");
  c.add_option("--beam", beam_, "fan or cone: also describe a reconstruction of the file")
      ->check(CLI::IsMember({"fan", "cone"}));
  c.add_option("--filter", filter_, "fast or ct")
      ->check(CLI::IsMember({"fast", "ct"}))
      ->capture_default_str();
  c.add_option("--blocks", blocks_, "cone-beam volume blocks")->capture_default_str();
  EngineOption::Add(c, engine_);
  c.add_option("--rtk-geometry", rtkGeometry_,
               "describe the cone-beam reconstruction of RTK projections with this geometry");
  c.add_option("--dimension", dimension_, "with --rtk-geometry: RTK volume size X[,Y,Z] (default 256)");
  c.add_option("--spacing", spacing_, "with --rtk-geometry: RTK voxel spacing X[,Y,Z] (default 1)");
  c.add_option("--origin", origin_, "with --rtk-geometry: RTK centre of voxel 0 (default: centred)");
  geometry_.Add(c, true, true);
  scanOptions_.Add(c);
  grid_.Add(c, true, true);
  raw_.Add(c);
  c.callback([this] { Run(); });
}

namespace {

bool EndsWithXml(const std::string& path) {
  return path.size() >= 4 &&
         (path.compare(path.size() - 4, 4, ".xml") == 0 || path.compare(path.size() - 4, 4, ".XML") == 0);
}

}  // namespace

void InfoCommand::Run() {
  RtkVolumeGrid::CheckOptions(rtkGeometry_, raw_.Given(), input_, dimension_, spacing_, origin_);
  if (input_.empty()) {
    if (beam_.empty() && !geometry_.Given() && rtkGeometry_.empty()) {
      DescribeMachine();
      return;
    }
    throw Error("a file is needed to describe a reconstruction");
  }
  DescribeFile();
  DescribeMachine();
}

void InfoCommand::DescribeMachine() const {
  std::printf("OpenGL context: %s\n", DisplayCheck::Describe().c_str());
  // The engine asked for or chosen; of a GPU engine, the one the driver lets
  // draw when that is another.
  const tomoEngineChoice choice = EngineOption::Resolve(engine_);
  if (choice.Kind != tomoGpuEngineKind::Native && DisplayCheck::Opens() &&
      tomoEngineThatRuns(choice.Kind) != choice.Kind)
    std::printf("engine: %s\n", tomoEngineThatRunsText(choice.Kind).c_str());
  else
    std::printf("engine: %s\n", EngineOption::Describe(engine_).c_str());
  std::printf("processors: %d usable (CPU affinity and quota) of %u online; a run keeps %d busy\n",
              tomoUsableProcessors(), std::thread::hardware_concurrency(), RendererThreads::Cores());
}

void InfoCommand::DescribeFile() {
  const auto raw = raw_.Resolve();
  if (!raw && EndsWithXml(input_)) {
    std::printf("file: %s\n%s", PrintableText(input_).c_str(),
                RtkGeometryFile::Describe(RtkGeometryFile::Load(input_)).c_str());
    return;
  }
  const bool folder = !raw && ProjectionFolder::IsFolderOrPattern(input_);
  std::optional<ProjectionFolder> files;
  if (!raw) files = ProjectionFolder::Open(input_, folder);
  std::printf("%s: %s\n%s", folder ? "input" : "file", PrintableText(input_).c_str(),
              folder ? files->Describe().c_str() : StackFiles::Describe(input_, raw).c_str());
  ReconstructionSetup s;
  s.filter = filter_ == "ct" ? FilterKind::CT : FilterKind::Fast;
  s.blocks = blocks_;
  s.engine = EngineOption::Resolve(engine_).Kind;
  if (!rtkGeometry_.empty()) {
    if (geometry_.Given() || grid_.Given() || (!beam_.empty() && beam_ != "cone"))
      throw Error(
          "--rtk-geometry gives the whole cone-beam geometry and --dimension, --spacing, --origin the grid");
    RtkVolumeGrid::FromOptions(dimension_, spacing_, origin_).SetUp(s, *files, input_, rtkGeometry_);
    scanOptions_.Apply(s.geometry.options);
  } else {
    if (beam_.empty() && !geometry_.Given()) return;
    if (beam_.empty()) throw Error("--beam fan or --beam cone is needed to describe a reconstruction");
    const auto size = files ? std::array<long long, 3>{files->Width(), files->Height(), files->Frames()}
                            : StackFiles::ReadSize(input_, raw);
    ResolveScan(s, beam_ == "cone" ? Beam::Cone : Beam::Fan, geometry_, scanOptions_, grid_, size,
                files ? &*files : nullptr, input_);
  }
  s.Validate();
  const std::uint64_t input = SampleStack::ByteCount(ElementType::Float64, s.detectorColumns,
                                                     s.beam() == Beam::Fan ? s.projections : s.detectorRows,
                                                     s.beam() == Beam::Fan ? s.dataSlices : s.projections);
  std::printf("%s%s", s.Describe().c_str(), DescribeScanWeighting(s).c_str());
  std::printf("renderer threads: %d\n", RendererThreads::Count(s.width, s.height));
  if (!rtkGeometry_.empty())
    std::printf("output frame: RTK's (X fastest, then Y, the rotation axis, then Z)\n");
  std::printf("graphics memory: %s (%llu bytes)\nprocessor memory (at most): %s\navailable: %s\n",
              SystemMemory::Format(s.GpuBytes()).c_str(), static_cast<unsigned long long>(s.GpuBytes()),
              SystemMemory::Format(s.HostBytes(input, true)).c_str(),
              SystemMemory::Format(SystemMemory::AvailableBytes()).c_str());
}

}  // namespace tomorecon
