#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "ReconstructionRequest.h"
#include "tomoIterativeReconstruction.h"

namespace tomorecon {

// `sirt`, `sart`, `cgls` and `tv`: iterative reconstruction of the data fbp
// and fdk read, with their input, geometry, grid and output options, read
// and placed by the same ReconstructionJob steps; the iterations run through
// the library's forward projector (IterativeReconstructor).
class IterativeCommand {
 public:
  IterativeCommand(CLI::App& parent, tomoIterativeMethod method);
  void Run();

 private:
  void CheckOptions() const;

  tomoIterativeMethod method_;
  CLI::App* command_ = nullptr;
  ReconstructionRequest request_;
  std::string beam_;
  tomoIterativeSettings settings_;
  std::string start_ = "zero";
  std::string transpose_;  // empty: the method's default
  std::string residuals_;
  CLI::Option *subsetsOption_ = nullptr, *relaxationOption_ = nullptr, *tvWeightOption_ = nullptr;
};

}  // namespace tomorecon
