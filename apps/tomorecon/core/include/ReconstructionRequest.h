#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "CommandOptions.h"
#include "ScanOptionFlags.h"
#include "SlicePictures.h"

namespace tomorecon {

// What a reconstruction was asked for, as given: the input and outputs, the
// filter and its engine, the sample conversion, the geometry and grid option
// groups and the pictures.  A command fills it from its options; a
// ReconstructionJob resolves and runs it.
struct ReconstructionRequest {
  std::string input, output;
  std::string filter = "fast";
  std::string interpolation = "linear";
  int blocks = 1;
  std::string engine = "auto";
  std::string memory = "auto";
  std::string renderers = "auto";
  bool intensity = false;
  double emptyLevel = 0.0;
  std::string emptyScan;
  std::string flat, dark;
  bool strict = false;
  std::string rtkGeometry, writeRtkGeometry;
  std::string dimension, spacing, origin;
  bool compress = false;
  bool repair = false;
  bool quiet = false, progress = false;
  // False for data that no filter weights (an iterative run from zero or a
  // volume): a range too short for a short scan's weights is then no refusal.
  bool filtered = true;
  // Whether --empty-level was given (any level is a valid value).
  CLI::Option* emptyLevelOption = nullptr;
  GeometryOptions geometry;
  ScanOptionFlags scanOptions;
  GridOptions grid;
  RawOptions raw;
  SlicePictures pictures;

  // Cone beam: --rtk-geometry, RTK's grid (--dimension, --spacing, --origin)
  // and --write-rtk-geometry, as every command that reconstructs a volume
  // takes them.
  void AddRtkOptions(CLI::App& command);
};

}  // namespace tomorecon
