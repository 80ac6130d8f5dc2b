#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "CommandOptions.h"
#include "OutputSet.h"
#include "ProjectionFolder.h"
#include "ReconstructionPart.h"
#include "ReconstructionSetup.h"
#include "RtkVolumeGrid.h"
#include "SampleCheck.h"
#include "ScanOptionFlags.h"
#include "SlicePictures.h"

namespace tomorecon {

// `fbp` and `fdk`: read projections, reconstruct with one of the library's
// filters, write the volume (and pictures), print a summary.  Started by an
// MPI launcher, every process makes its slab of the volume (DistributedRun).
class ReconstructCommand {
 public:
  ReconstructCommand(CLI::App& parent, Beam beam);
  void Run();

  // The steps a distributed run shares with a run in one process.
  // The options resolved and checked against the data's header.
  ReconstructionSetup Prepare();
  // Error for what a distributed run cannot do.
  void RequireDistributable() const;
  // Processor memory for `part` (ReconstructionSetup::HostBytes of the part).
  std::uint64_t HostBytes(const ReconstructionSetup& s, const ReconstructionPart& part) const;
  // LP_NUM_THREADS for the run's renderers (RendererThreads), before the
  // first OpenGL context.
  static void ChooseRendererThreads(const ReconstructionSetup& s);
  // The files the command reads, which no output may replace.
  void AddInputs(OutputSet& outputs) const;
  // The samples the filter reads for `part` (ReconstructionPart): the input's
  // own, or line integrals.  `unusable`: what the sample check found (and
  // --repair-nonfinite repaired).
  SampleStack ReadData(const ReconstructionSetup& setup, const ReconstructionPart& part,
                       UnusableSamples& unusable) const;
  // The --write-rtk-geometry file, reserved (null when not asked for) and written.
  AtomicOutputFile* ReserveRtkGeometry(OutputSet& outputs) const;
  void WriteRtkGeometry(const ReconstructionSetup& s, AtomicOutputFile& file) const;
  // The summary's lines.
  std::string Summary(const ReconstructionSetup& s, double seconds) const;
  std::string WrittenFiles(const std::vector<std::string>& pictures) const;
  static std::string RepairNote(std::size_t repaired);
  std::string ProgressLabel(const ReconstructionSetup& s) const;
  // The comment the volume's MetaImage header carries.
  static std::string VolumeComment(const ReconstructionSetup& s);
  const std::string& Output() const { return output_; }
  SlicePictures& Pictures() { return pictures_; }
  bool Quiet() const { return quiet_; }
  bool ForcedProgress() const { return progress_; }
  // Notes on standard error (dead pixels); off on all but one process of a
  // distributed run.
  void SetReporting(bool on) { reportNotes_ = on; }

 private:
  void RunHere(const ReconstructionSetup& s);
  SampleStack ReadEmptyScanPart(const ReconstructionSetup& s, const ReconstructionPart& part) const;

  // What Prepare() found out about the input.
  std::optional<ProjectionFolder> files_;
  std::optional<RawLayout> rawLayout_;
  std::optional<RtkVolumeGrid> rtkGrid_;
  std::array<long long, 3> dataSize_{0, 0, 0};
  ElementType inputType_ = ElementType::Float32;
  bool reportNotes_ = true;

  Beam beam_;
  CLI::App* command_ = nullptr;
  std::string input_, output_;
  std::string filter_ = "fast";
  std::string interpolation_ = "linear";
  int blocks_ = 1;
  std::string engine_ = "auto";
  std::string memory_ = "auto";
  std::string renderers_ = "auto";
  bool intensity_ = false;
  double emptyLevel_ = 0.0;
  std::string emptyScan_;
  std::string flat_, dark_;
  bool strict_ = false;
  std::string rtkGeometry_, writeRtkGeometry_;
  std::string dimension_, spacing_, origin_;
  bool compress_ = false;
  bool repair_ = false;
  bool quiet_ = false, progress_ = false;
  CLI::Option* emptyLevelOption_ = nullptr;
  GeometryOptions geometry_;
  ScanOptionFlags scanOptions_;
  GridOptions grid_;
  RawOptions raw_;
  SlicePictures pictures_;
};

}  // namespace tomorecon
