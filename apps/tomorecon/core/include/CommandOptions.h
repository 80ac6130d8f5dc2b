#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "DetectorHeader.h"
#include "ProjectionFolder.h"
#include "RawReader.h"
#include "ReconstructionSetup.h"
#include "ScanGeometry.h"
#include "ScanOptionFlags.h"

namespace tomorecon {

// "1,2.5,3" as numbers.  An option takes its list as one argument, so that a
// list never swallows the positional argument after it.
std::vector<double> ParseNumberList(const std::string& text, const std::string& option, std::size_t minCount,
                                    std::size_t maxCount);

// Option groups shared by the subcommands.  Each registers its options on a
// subcommand and afterwards resolves them into the program's own types.

// The scan geometry: a JSON file (--geometry), then single flags on top.
class GeometryOptions {
 public:
  // `cone` adds the cone-beam flags, else the fan-beam ones; `both` adds all.
  void Add(CLI::App& command, bool cone, bool both = false);
  // The beam comes from the subcommand (fan or cone); a geometry file of the
  // other beam is an error.
  ScanGeometry Resolve(Beam beam) const;
  // As Resolve, for the commands that cannot do without a geometry: nothing
  // given at all is an error that says how to give one.
  ScanGeometry Require(Beam beam) const;
  bool Given() const;
  // Which detector values a flag or the geometry file set.
  DetectorGiven Detector() const;
  // The --geometry file; empty when none is given.
  const std::string& File() const { return file_; }
  // The beam the --geometry file describes; none without a file.
  std::optional<Beam> FileBeam() const;

 private:
  // The --geometry file's text, read once: a pipe (--geometry <(...)) cannot be read again.
  const std::string& FileText() const;

  std::string file_;
  mutable std::optional<std::string> fileText_;
  double sourceToCenter_ = 0, sourceToDetector_ = 0, detectorWidth_ = 0, detectorHeight_ = 0;
  double startAngle_ = 0, endAngle_ = 360, columnOffset_ = 0, rowOffset_ = 0;
  int channelOffset_ = 0;
  CLI::Option* fileOption_ = nullptr;
  CLI::Option *r_ = nullptr, *d_ = nullptr, *w_ = nullptr, *h_ = nullptr, *start_ = nullptr, *end_ = nullptr,
              *col_ = nullptr, *row_ = nullptr, *chan_ = nullptr;
};

// The output grid: --size and --fov, with defaults from the data and geometry.
class GridOptions {
 public:
  // `cone` documents the cone-beam form; `both` accepts either.
  void Add(CLI::App& command, bool cone, bool both = false);
  // Fills width, height, slices and fov of `setup`, whose geometry and data
  // sizes must already be set.
  void Resolve(ReconstructionSetup& setup) const;
  bool Given() const { return !size_.empty() || !fov_.empty(); }

 private:
  std::string size_;
  std::string fov_;
};

// The geometry (the geometry options, then the detector placement in the
// header of `files` where they leave it open), the data sizes and the output
// grid of a reconstruction of the input `input` of `size` samples.
// The weighting and ramp flags apply on top of the geometry file's options,
// before the grid (whose default depends on them) is resolved.
void ResolveScan(ReconstructionSetup& setup, Beam beam, const GeometryOptions& geometry,
                 const ScanOptionFlags& scanOptions, const GridOptions& grid,
                 const std::array<long long, 3>& size, const ProjectionFolder* files,
                 const std::string& input);

// The layout of a headerless raw input.
class RawOptions {
 public:
  void Add(CLI::App& command);
  std::optional<RawLayout> Resolve() const;
  // --raw-size is given: the input is raw samples.
  bool Given() const { return sizeOption_ && sizeOption_->count() > 0; }

 private:
  std::string size_;
  std::string type_ = "float32";
  std::string byteOrder_ = "little";
  long long headerBytes_ = 0;
  CLI::Option* sizeOption_ = nullptr;
};

}  // namespace tomorecon
