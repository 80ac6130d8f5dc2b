#include "PhantomCommand.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "DetectorHeader.h"
#include "Error.h"
#include "OutputSet.h"
#include "RtkGeometryFile.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "tomoPhantom/Intensity.h"

namespace tomorecon {

PhantomCommand::PhantomCommand(CLI::App& parent) {
  command_ = parent.add_subcommand("phantom",
                                   "exact projections of an analytic phantom, its geometry and its truth");
  CLI::App& c = *command_;
  c.add_option("--beam", beam_,
               "fan (channels x projections x slices) or cone (columns x rows x projections)")
      ->check(CLI::IsMember({"fan", "cone"}))
      ->capture_default_str();
  c.add_option("--shape", shape_,
               "shepp-logan, shepp-logan-3d (fan: planes of the 3-D head), disk (ball), point")
      ->capture_default_str();
  c.add_option("-o,--output", output_, "projections: .mha, .mhd or .tif")->required();
  c.add_option("--truth", truth_, "also write the phantom rasterised on the output grid");
  c.add_option("--geometry-out", geometryOut_,
               "geometry file to write (default: the output name with .json)");
  c.add_option(
      "--write-rtk-geometry", rtkGeometryOut_,
      "cone beam: write an RTK data set instead: the projections in RTK's layout (each turned by 180 "
      "degrees, centred origin in the header) and this RTK geometry file, no JSON geometry");
  c.add_flag("--compress", compress_, "write MetaImage outputs compressed (zlib)");
  c.add_option("--radius", radius_, "Shepp-Logan head or disk/ball radius (default 1)");
  c.add_option("--value", value_, "density of the disk, ball or point (default 1)");
  c.add_option("--point", point_, "centre of the point x,y[,z]");
  c.add_option("--point-radius", pointRadius_, "radius of the point (default: two output voxels)");
  c.add_option("--attenuation", attenuation_, "multiplies every density (default 1)");
  intensityOption_ =
      c.add_option("--intensity", intensity_,
                   "write unsigned 16-bit counts round(I0 exp(-p)) for this empty-scan level I0 "
                   "instead of float line integrals p");
  columnsOption_ = c.add_option("--channels,--columns", columns_,
                                "detector channels (fan) or columns (cone); default 256 / 128");
  rowsOption_ = c.add_option("--rows", rows_, "detector rows (cone; default: as many as columns)");
  projectionsOption_ =
      c.add_option("--projections", projections_, "projections per slice (default 360 fan, 180 cone)");
  c.add_option("--slices", slices_, "fan-beam slices")->capture_default_str();
  c.add_flag("-q,--quiet", quiet_, "no summary");
  geometry_.Add(c, true, true);
  grid_.Add(c, true, true);
  c.callback([this] { Run(); });
}

void PhantomCommand::Run() {
  const Beam beam = beam_ == "cone" ? Beam::Cone : Beam::Fan;
  PhantomChoice phantom;
  phantom.shape = PhantomChoice::ParseShape(shape_);
  phantom.radius = radius_;
  phantom.value = value_;
  phantom.pointRadius = pointRadius_;
  phantom.attenuation = attenuation_;
  if (!(radius_ > 0.0)) throw Error("--radius must be positive");
  if (intensityOption_->count() > 0) PhantomJob::RequireCountsLevel(intensity_);
  if (!point_.empty()) {
    const std::vector<double> point = ParseNumberList(point_, "--point", 2, 3);
    for (std::size_t i = 0; i < point.size(); ++i) phantom.point[i] = point[i];
  }

  // A size given must be at least 1; the defaults stand only for sizes not given.
  for (const auto& [option, value] : {std::pair{columnsOption_, columns_}, std::pair{rowsOption_, rows_},
                                      std::pair{projectionsOption_, projections_}}) {
    if (option->count() > 0 && value < 1)
      throw Error(option->get_name() + " must be at least 1, not " + std::to_string(value));
  }
  if (slices_ < 1) throw Error("--slices must be at least 1, not " + std::to_string(slices_));
  const auto given = [](CLI::Option* option, int value) {
    return option->count() > 0 ? std::optional<int>(value) : std::nullopt;
  };
  ReconstructionSetup s =
      PhantomJob::ScanSetup(geometry_.Resolve(beam), radius_, given(columnsOption_, columns_),
                            given(rowsOption_, rows_), given(projectionsOption_, projections_), slices_);
  grid_.Resolve(s);
  PhantomJob::Validate(s);

  const bool rtk = !rtkGeometryOut_.empty();
  if (rtk && beam != Beam::Cone)
    throw Error("--write-rtk-geometry describes cone-beam scans: use --beam cone");
  if (rtk && !geometryOut_.empty())
    throw Error("--write-rtk-geometry replaces the JSON geometry: leave out --geometry-out");
  const std::string ext = StackFiles::Extension(output_);
  if (rtk && ext != ".mha" && ext != ".mhd") {
    throw Error(output_ +
                ": the projections of an RTK data set are MetaImage files (.mha, .mhd), whose header gives "
                "RTK the pixel pitch and origin");
  }
  StackFiles::CheckWritable(output_, compress_);
  if (!truth_.empty()) StackFiles::CheckWritable(truth_, compress_);
  // An RTK data set carries RTK's geometry file instead of the JSON one.
  std::string geometryPath = rtk ? rtkGeometryOut_ : geometryOut_;
  if (geometryPath.empty()) {
    const auto dot = output_.find_last_of('.');
    geometryPath = output_.substr(0, dot) + ".json";
  }
  // All outputs are reserved before the scan is computed, and appear together.
  OutputSet outputs;
  if (!geometry_.File().empty()) outputs.AddInput(geometry_.File());
  StackOutput scan(outputs, output_, compress_);
  AtomicOutputFile& geometryFile = outputs.Add(geometryPath);
  std::optional<StackOutput> truth;
  if (!truth_.empty()) truth.emplace(outputs, truth_, compress_);

  SampleStack projections = PhantomScan::Project(phantom, s);
  if (intensityOption_->count() > 0) projections = PhantomJob::ToCounts(projections, intensity_);
  if (rtk) {
    const DetectorPlacement placement =
        RtkGeometryFile::CentredPlacement(s.geometry, s.detectorColumns, s.detectorRows);
    RtkGeometryFile::ToRtkProjections(projections, placement);
    scan.Write(projections, "RTK projections: pixel (i, j) at Offset + (i, j) ElementSpacing");
    RtkGeometryFile::Save(RtkGeometryFile::FromScanGeometry(s.geometry, s.detectorColumns, s.detectorRows,
                                                            s.projections, placement),
                          geometryFile);
  } else {
    DetectorHeader::Place(s, projections);
    scan.Write(projections, beam == Beam::Fan ? "fan-beam data: channels x projections x slices"
                                              : "cone-beam data: columns x rows x projections");
    s.geometry.Save(geometryFile);
  }
  if (truth)
    truth->Write(PhantomScan::Truth(phantom, s),
                 "rows run from y min upwards, slices from z min; phantom truth");
  outputs.CommitAll();
  if (!quiet_) {
    std::printf("phantom %s, %s beam: %d x %d x %d %s; geometry %s", shape_.c_str(), BeamName(beam),
                projections.Nx(), projections.Ny(), projections.Nz(),
                intensityOption_->count() > 0 ? "counts" : "line integrals", geometryPath.c_str());
    if (!truth_.empty()) std::printf("; truth %d x %d x %d", s.width, s.height, s.OutputSlices());
    std::printf("\n");
  }
}

}  // namespace tomorecon
