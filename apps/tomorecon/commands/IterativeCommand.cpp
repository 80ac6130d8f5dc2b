#include "IterativeCommand.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "AtomicOutputFile.h"
#include "DisplayCheck.h"
#include "Error.h"
#include "MpiWorld.h"
#include "IterativeReconstructor.h"
#include "OutputSet.h"
#include "PrintableText.h"
#include "ProgressBar.h"
#include "ReconstructionJob.h"
#include "Reconstructor.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

const char* Description(tomoIterativeMethod method) {
  switch (method) {
    case tomoIterativeMethod::Sirt:
      return "SIRT: simultaneous iterations over all projections, normalised by the system's row and column "
             "sums";
    case tomoIterativeMethod::Sart:
      return "OS-SART: SART updates over ordered subsets of projections spread over the orbit";
    case tomoIterativeMethod::Cgls:
      return "CGLS: conjugate gradients on the least-squares normal equations";
    case tomoIterativeMethod::Tv:
      return "total-variation regularised reconstruction (ASD-POCS: an OS-SART pass, then TV descent steps)";
  }
  return "";
}

bool HasSubsets(tomoIterativeMethod m) {
  return m == tomoIterativeMethod::Sart || m == tomoIterativeMethod::Tv;
}

std::string ResidualTable(const std::vector<double>& residuals) {
  std::string text = "iteration,residual\n";
  char line[64];
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    std::snprintf(line, sizeof line, "%zu,%.9g\n", i + 1, residuals[i]);
    text += line;
  }
  return text;
}

}  // namespace

IterativeCommand::IterativeCommand(CLI::App& parent, tomoIterativeMethod method) : method_(method) {
  ReconstructionRequest& r = request_;
  if (HasSubsets(method)) settings_.Subsets = 10;
  settings_.Method = method;
  command_ = parent.add_subcommand(tomoIterativeMethodName(method), Description(method));
  CLI::App& c = *command_;
  c.add_option(
       "input", r.input,
       "the data fbp or fdk read: .mha, .mhd, .tif/.tiff stack, a folder or a pattern of one frame per "
       "file, or raw with --raw-size (fan: channels x projections x slices; cone: columns x rows x "
       "projections)")
      ->required();
  c.add_option("-o,--output", r.output, "output volume: .mha, .mhd or .tif")->required();
  c.add_option("--beam", beam_, "fan or cone (default: the --geometry file's beam, else cone)")
      ->check(CLI::IsMember({"fan", "cone"}));
  c.add_option("--iterations", settings_.Iterations,
               "iterations to run (fewer when --tolerance stops the run)")
      ->capture_default_str();
  if (HasSubsets(method)) {
    subsetsOption_ =
        c.add_option("--subsets", settings_.Subsets,
                     "ordered subsets of projections, projection p in subset p mod N; 1: SART over all "
                     "projections at once, as many as projections: ART by projection")
            ->capture_default_str();
  }
  if (method != tomoIterativeMethod::Cgls) {
    relaxationOption_ =
        c.add_option("--relaxation", settings_.Relaxation, "the update's relaxation factor, in (0, 2)")
            ->capture_default_str();
  }
  if (method == tomoIterativeMethod::Tv) {
    tvWeightOption_ =
        c.add_option("--tv-weight", settings_.TvWeight,
                     "length of each total-variation step relative to the data step's change of the "
                     "volume (0: plain OS-SART)")
            ->capture_default_str();
  }
  c.add_flag("--nonnegative", settings_.NonNegative,
             method == tomoIterativeMethod::Cgls ? "set negative voxels to zero at the end"
                                                 : "set negative voxels to zero after every update");
  c.add_option("--start", start_,
               "start volume: zero, fdk (the filtered backprojection of the same data, fbp for fan beam: the "
               "weighting and ramp flags apply to it) or a volume FILE of the output grid's size (in RTK's "
               "frame with "
               "--rtk-geometry)")
      ->capture_default_str();
  c.add_option("--filter", r.filter, "the filter of an fdk start: fast or ct, as fbp and fdk name them")
      ->check(CLI::IsMember({"fast", "ct"}))
      ->capture_default_str();
  c.add_option(
      "--tolerance", settings_.Tolerance,
      "stop once an iteration lowers the residual ||b - Ax|| by less than this fraction (default 0: run "
      "every iteration)");
  c.add_option("--residuals", residuals_,
               "write the residual ||b - Ax|| after every iteration to this CSV file");
  c.add_option(
       "--transpose", transpose_,
       std::string(
           "the transposed operator: ray (scattered along the forward projector's own rays, its exact "
           "adjoint) or voxel (gathered per voxel on the GPU); default ") +
           (method == tomoIterativeMethod::Cgls ? "ray" : "voxel"))
      ->check(CLI::IsMember({"ray", "voxel"}));
  c.add_flag("--compress", r.compress, "write the volume as compressed MetaImage (zlib)");
  c.add_flag("--intensity", r.intensity,
             "the data are intensities, converted with ln(I0/I) against the empty scan");
  r.emptyLevelOption =
      c.add_option("--empty-level", r.emptyLevel, "I0 as one level for every detector element");
  c.add_option("--empty-scan", r.emptyScan, "I0 from a file: one frame, or one value per sample");
  c.add_option("--flat", r.flat, "the data are counts: flat field FILE, FOLDER or PATTERN (see fdk --help)");
  c.add_option("--dark", r.dark, "dark field for --flat (default 0)");
  c.add_flag("--strict", r.strict,
             "refuse dead pixels (flat not above dark) instead of filling them from their row");
  c.add_flag(
      "--repair-nonfinite", r.repair,
      "replace unusable samples by interpolation along their detector row (default: refuse such data)");
  c.add_flag("-q,--quiet", r.quiet, "no progress bar and no summary");
  c.add_flag("--progress", r.progress, "show the progress bar even when standard error is not a terminal");
  r.AddRtkOptions(c);
  r.geometry.Add(c, true, true);
  r.scanOptions.Add(c);
  r.grid.Add(c, true, true);
  r.raw.Add(c);
  r.pictures.Add(c);
  c.callback([this] { Run(); });
}

void IterativeCommand::CheckOptions() const {
  const std::string name = tomoIterativeMethodName(method_);
  if (settings_.Iterations < 1)
    throw Error("--iterations must be at least 1, not " + std::to_string(settings_.Iterations));
  if (subsetsOption_ && settings_.Subsets < 1)
    throw Error("--subsets must be at least 1, not " + std::to_string(settings_.Subsets));
  if (relaxationOption_ && !(settings_.Relaxation > 0.0 && settings_.Relaxation < 2.0))
    throw Error("--relaxation must lie between 0 and 2 (exclusive), not " +
                PrintableText(std::to_string(settings_.Relaxation)));
  if (tvWeightOption_ && !(settings_.TvWeight >= 0.0 && settings_.TvWeight < 1e6))
    throw Error("--tv-weight must be zero or positive");
  if (!(settings_.Tolerance >= 0.0 && settings_.Tolerance < 1.0))
    throw Error("--tolerance must lie in [0, 1): the fraction by which an iteration must lower the residual");
  if (!request_.rtkGeometry.empty() && beam_ == "fan")
    throw Error("--rtk-geometry describes cone-beam scans: leave out --beam fan");
  if (start_.empty()) throw Error("--start takes zero, fdk or a volume file");
}

void IterativeCommand::Run() {
  CheckOptions();
  if (transpose_ == "ray") settings_.Transpose = tomoIterativeTranspose::RayDriven;
  if (transpose_ == "voxel") settings_.Transpose = tomoIterativeTranspose::VoxelDriven;
  // Every rank would compute and write the same volume.
  if (MpiWorld::Launched())
    throw Error(std::string(tomoIterativeMethodName(method_)) +
                " runs in one process: start it without an MPI launcher");
  const std::optional<Beam> fileBeam = request_.geometry.FileBeam();
  const Beam beam = beam_.empty() ? fileBeam.value_or(Beam::Cone) : beam_ == "fan" ? Beam::Fan : Beam::Cone;
  const bool analyticStart = start_ == "fdk" || start_ == "fbp";
  ReconstructionJob job(beam);
  job.Request() = request_;
  // Only an fdk start weights the data: a limited-angle scan is the iterations' to take.
  job.Request().filtered = analyticStart;
  const ReconstructionSetup s = job.Prepare();
  if (subsetsOption_ && settings_.Subsets > s.projections) {
    throw Error("--subsets " + std::to_string(settings_.Subsets) + " is more than the " +
                std::to_string(s.projections) + " projections");
  }
  const bool fileStart = !analyticStart && start_ != "zero";
  const ReconstructionPart whole = ReconstructionPart::Whole(s);
  if (analyticStart) SystemMemory::Require(job.HostBytes(s, whole), "the start volume's reconstruction");

  OutputSet outputs;
  job.AddInputs(outputs);
  if (fileStart)
    for (const std::string& f : StackFiles::InputFiles(start_, std::nullopt)) outputs.AddInput(f);
  StackOutput volume(outputs, request_.output, request_.compress);
  AtomicOutputFile* rtkGeometryFile = job.ReserveRtkGeometry(outputs);
  AtomicOutputFile* residualFile = residuals_.empty() ? nullptr : &outputs.Add(residuals_);
  job.Pictures().Reserve(outputs, s.OutputSlices());
  std::vector<float> start;
  // A start volume lies in the frame the output is written in (RTK's with --rtk-geometry).
  if (fileStart) start = job.FromOutputFrame(s, StackFiles::Read(start_, std::nullopt), start_).ToFloat();
  // What the iterations keep, counted before the data are read (the data: line integrals as float, or the
  // input's type).
  IterativeReconstructor::RequireMemory(s, settings_, false);
  ReconstructionJob::ChooseRendererThreads(s);
  DisplayCheck::Require();

  UnusableSamples unusable;
  const SampleStack data = job.ReadData(s, whole, unusable);
  const bool showBar = ProgressBar::ShouldShow(request_.quiet, request_.progress);
  if (analyticStart) {
    ProgressBar bar(job.ProgressLabel(s) + " start", showBar);
    start = Reconstructor::Run(s, data, bar).volume.ToFloat();
  } else if (!fileStart) {
    start.assign(static_cast<std::size_t>(s.width) * s.height * s.OutputSlices(), 0.0f);
  }
  const std::string name = tomoIterativeMethodName(method_);
  ProgressBar bar(name + " " + std::to_string(settings_.Iterations) + " iterations", showBar);
  const IterativeResult result = IterativeReconstructor::Run(s, data, std::move(start), settings_, bar);

  job.WriteVolume(volume, result.volume,
                  name + " (" + std::to_string(result.residuals.size()) + " iterations)");
  if (rtkGeometryFile) job.WriteRtkGeometry(s, *rtkGeometryFile);
  if (residualFile) {
    const std::string table = ResidualTable(result.residuals);
    residualFile->Write(table.data(), table.size());
  }
  const auto pictures = job.Pictures().Write(result.volume);
  outputs.CommitAll();
  if (!request_.quiet) {
    std::printf(
        "%s: %d x %d x %d voxels from %d projections of %d x %d, %zu iterations, %.3f s, residual %.6g -> "
        "%.6g\n",
        name.c_str(), s.width, s.height, s.OutputSlices(), s.projections, s.detectorColumns,
        beam == Beam::Fan ? s.dataSlices : s.detectorRows, result.residuals.size(), result.seconds,
        result.residuals.empty() ? 0.0 : result.residuals.front(),
        result.residuals.empty() ? 0.0 : result.residuals.back());
    if (unusable.count > 0) std::printf("%s\n", ReconstructionJob::RepairNote(unusable.count).c_str());
    std::string written = job.WrittenFiles(pictures);
    if (!residuals_.empty()) written += ", " + PrintableText(residuals_);
    std::printf("%s\n", written.c_str());
  }
}

}  // namespace tomorecon
