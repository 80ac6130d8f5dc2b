#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "CommandOptions.h"

namespace tomorecon {

// `view`: a PNG picture of a volume's axial, coronal and sagittal planes
// through one voxel (default the centre), side by side with the window used
// written beside them (PlanePicture).
class ViewCommand {
 public:
  explicit ViewCommand(CLI::App& parent);
  void Run();

 private:
  std::string input_;
  std::string output_;
  std::string planes_ = "axial,coronal,sagittal";
  std::string voxel_;
  std::string point_;
  std::string window_;
  bool quiet_ = false;
  RawOptions raw_;
};

}  // namespace tomorecon
