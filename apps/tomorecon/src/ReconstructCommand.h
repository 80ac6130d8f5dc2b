#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "CommandOptions.h"
#include "ProjectionFolder.h"
#include "SampleCheck.h"
#include "ScanOptionFlags.h"
#include "SlicePictures.h"

namespace tomorecon {

// `fbp` and `fdk`: read projections, reconstruct with one of the library's
// filters, write the volume (and pictures), print a summary.
class ReconstructCommand {
 public:
  ReconstructCommand(CLI::App& parent, Beam beam);
  void Run();

 private:
  // The samples the filter reads: the input's own, or line integrals.
  // `unusable`: what the sample check found (and --repair-nonfinite repaired).
  SampleStack ReadData(const std::optional<ProjectionFolder>& files, const std::optional<RawLayout>& raw,
                       const ReconstructionSetup& setup, UnusableSamples& unusable) const;

  Beam beam_;
  CLI::App* command_ = nullptr;
  std::string input_, output_;
  std::string filter_ = "fast";
  std::string interpolation_ = "linear";
  int blocks_ = 1;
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
