#include "ProjectCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <algorithm>
#include <array>
#include <optional>

#include "DisplayCheck.h"
#include "Error.h"
#include "MpiWorld.h"
#include "OutputSet.h"
#include "ProjectionJob.h"
#include "PrintableText.h"
#include "StackFiles.h"
#include "StackOutput.h"

namespace tomorecon {

ProjectCommand::ProjectCommand(CLI::App& parent) {
  command_ = parent.add_subcommand(
      "project",
      "simulate a scan of a volume: its line integrals along every ray, in the layout fbp/fdk read");
  CLI::App& c = *command_;
  c.add_option(
       "volume", input_,
       "the volume: .mha, .mhd or .tif (a reconstruction, a phantom's --truth); rows from y min, slices "
       "from z min, placed by its MetaImage header (Offset, ElementSpacing) or by --fov")
      ->required();
  c.add_option("-o,--output", output_, "projections: .mha, .mhd or .tif")->required();
  c.add_option("--beam", beam_,
               "fan (channels x projections x slices, one sinogram per volume slice) or cone "
               "(columns x rows x projections); default: the --geometry file's beam, else cone")
      ->check(CLI::IsMember({"fan", "cone"}));
  columnsOption_ = c.add_option("--channels,--columns", columns_,
                                "detector channels or columns (default: the volume's width)");
  rowsOption_ = c.add_option("--rows", rows_, "cone beam: detector rows (default: the volume's slices)");
  projectionsOption_ = c.add_option("--projections", projections_, "projections (default 360 fan, 180 cone)");
  c.add_option(
      "--fov", fov_,
      "place the volume: x0,x1,y0,y1[,z0,z1], its outer edges (default: from the MetaImage header; a "
      "TIFF stack needs it)");
  noiseOption_ =
      c.add_option("--noise-empty-level", noiseLevel_,
                   "add Poisson noise for this empty-scan level I0 in (0, 65535]: writes unsigned 16-bit "
                   "counts drawn from Poisson(I0 exp(-p)) instead of float line integrals p; read them "
                   "back with --intensity --empty-level I0");
  c.add_option("--seed", seed_, "seed of the noise (the same seed, the same counts)")->capture_default_str();
  c.add_option("--geometry-out", geometryOut_, "also write the scan's geometry as a JSON file");
  c.add_option("--rtk-geometry", rtkGeometry_,
               "RTK geometry file (RTKThreeDCircularGeometry): the volume is read in RTK's frame (placed by "
               "its MetaImage header), the projections written in RTK's layout");
  c.add_option(
      "--dimension", dimension_,
      "with --rtk-geometry: RTK detector pixels NU[,NV] (default: the volume's X and Y voxel counts)");
  c.add_option("--spacing", spacing_,
               "with --rtk-geometry: RTK pixel spacing DU[,DV] (default: the volume's X and Y voxel spacing "
               "times SDD / SID)");
  c.add_option("--origin", origin_,
               "with --rtk-geometry: RTK centre of pixel (0, 0), U[,V] (default: the detector centred)");
  c.add_flag("--compress", compress_, "write MetaImage outputs compressed (zlib)");
  c.add_flag("-q,--quiet", quiet_, "no summary");
  geometry_.Add(c, true, true);
  c.callback([this] { Run(); });
}

void ProjectCommand::Run() {
  if (MpiWorld::Launched()) throw Error("project runs in one process: start it without an MPI launcher");
  const std::optional<Beam> fileBeam = geometry_.FileBeam();
  const Beam beam = beam_.empty() ? fileBeam.value_or(Beam::Cone) : beam_ == "fan" ? Beam::Fan : Beam::Cone;
  for (CLI::Option* option : {columnsOption_, rowsOption_, projectionsOption_}) {
    const int value = option == columnsOption_ ? columns_ : option == rowsOption_ ? rows_ : projections_;
    if (option->count() > 0 && value < 1)
      throw Error(option->get_name() + " must be at least 1, not " + std::to_string(value));
  }
  if (beam == Beam::Fan && rowsOption_->count() > 0)
    throw Error("--rows is for cone beam: a fan-beam scan has one detector row per volume slice");
  if (noiseOption_->count() > 0) ProjectionJob::RequireNoiseLevel(noiseLevel_, "--noise-empty-level");
  const bool rtk = !rtkGeometry_.empty();
  CheckRtkOptions(beam);
  const std::string ext = StackFiles::Extension(input_);
  if ((ext == ".tif" || ext == ".tiff") && (rtk || fov_.empty())) {
    throw Error(PrintableText(input_) +
                (rtk ? ": a volume in RTK's frame is a MetaImage file, whose header "
                       "places it"
                     : ": a TIFF stack does not say where its voxels lie: give --fov"));
  }
  const std::string outExt = StackFiles::Extension(output_);
  if (rtk && outExt != ".mha" && outExt != ".mhd") {
    throw Error(
        PrintableText(output_) +
        ": RTK projections are MetaImage files (.mha, .mhd), whose header gives RTK the pixel pitch and "
        "origin");
  }
  StackFiles::CheckWritable(output_, compress_);
  if (!geometryOut_.empty()) StackFiles::CheckWritable(geometryOut_);
  const SampleStack volume = StackFiles::Read(input_, std::nullopt);
  std::optional<ProjectionJob::RtkScan> rtkScan;
  ReconstructionSetup s;
  if (rtk) {
    rtkScan = ProjectionJob::RtkScanSetup(volume, rtkGeometry_, dimension_, spacing_, origin_);
    s = rtkScan->setup;
  } else {
    const std::array<int, 3> size{volume.Nx(), volume.Ny(), volume.Nz()};
    std::array<double, 6> fov = ProjectionJob::VolumeFov(size, volume.spacing, volume.origin);
    if (!fov_.empty()) {
      const std::vector<double> given = ParseNumberList(fov_, "--fov", 4, 6);
      if (beam == Beam::Cone && given.size() != 6)
        throw Error("--fov of a cone-beam volume takes x0,x1,y0,y1,z0,z1");
      if (given.size() == 5) throw Error("--fov takes x0,x1,y0,y1 or x0,x1,y0,y1,z0,z1");
      std::copy(given.begin(), given.end(), fov.begin());
    }
    const auto given = [](CLI::Option* option, int value) {
      return option->count() > 0 ? std::optional<int>(value) : std::nullopt;
    };
    s = ProjectionJob::ScanSetup(geometry_.Require(beam), size, fov, given(columnsOption_, columns_),
                                 given(rowsOption_, rows_), given(projectionsOption_, projections_));
  }

  OutputSet outputs;
  for (const std::string& f : StackFiles::InputFiles(input_, std::nullopt)) outputs.AddInput(f);
  if (!geometry_.File().empty()) outputs.AddInput(geometry_.File());
  if (rtk) outputs.AddInput(rtkGeometry_);
  StackOutput scan(outputs, output_, compress_);
  AtomicOutputFile* geometryFile = geometryOut_.empty() ? nullptr : &outputs.Add(geometryOut_);
  DisplayCheck::Require();

  const auto began = std::chrono::steady_clock::now();
  SampleStack projections =
      rtk ? ProjectionJob::ProjectRtk(*rtkScan, volume) : ProjectionJob::Project(s, volume.ToFloat());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const bool noisy = noiseOption_->count() > 0;
  if (noisy) projections = ProjectionJob::PoissonCounts(projections, noiseLevel_, seed_);
  const std::string layout = rtk ? "RTK projections: pixel (i, j) at Offset + (i, j) ElementSpacing"
                             : beam == Beam::Fan ? "fan-beam data: channels x projections x slices"
                                                 : "cone-beam data: columns x rows x projections";
  char level[64];
  std::snprintf(level, sizeof level, "%.9g", noiseLevel_);
  scan.Write(projections, noisy ? layout + "; Poisson counts, empty level " + level
                                : layout + "; line integrals of " + PrintableText(input_));
  if (geometryFile) s.geometry.Save(*geometryFile);
  outputs.CommitAll();
  if (!quiet_) {
    const double rays = static_cast<double>(projections.Count());
    std::printf("project, %s beam: %d x %d x %d volume to %d x %d x %d %s, %.3f s, %.3g rays/s\n",
                BeamName(beam), s.width, s.height, s.OutputSlices(), projections.Nx(), projections.Ny(),
                projections.Nz(), noisy ? "Poisson counts" : "line integrals", seconds, rays / seconds);
    std::printf(
        "%s\n",
        PrintableText("wrote " + output_ + (geometryOut_.empty() ? "" : ", " + geometryOut_)).c_str());
  }
}

void ProjectCommand::CheckRtkOptions(Beam beam) const {
  if (rtkGeometry_.empty()) {
    if (!dimension_.empty() || !spacing_.empty() || !origin_.empty())
      throw Error("--dimension, --spacing and --origin give RTK's detector: they need --rtk-geometry");
    return;
  }
  if (beam == Beam::Fan) throw Error("--rtk-geometry describes cone-beam scans: leave out --beam fan");
  if (geometry_.Given())
    throw Error("--rtk-geometry gives the whole geometry; leave out --geometry and the geometry flags");
  if (!fov_.empty())
    throw Error(
        "with --rtk-geometry the volume's MetaImage header places it in RTK's frame: leave out --fov");
  if (columnsOption_->count() > 0 || rowsOption_->count() > 0 || projectionsOption_->count() > 0)
    throw Error(
        "with --rtk-geometry the detector is --dimension, --spacing and --origin and the projections are the "
        "geometry file's: leave out --columns, --rows and --projections");
}

}  // namespace tomorecon
