#pragma once

#include <CLI/CLI.hpp>

#include "ReconstructionJob.h"
#include "ScanGeometry.h"

namespace tomorecon {

// `fbp` and `fdk`: the options of a reconstruction on the command line, run
// by a ReconstructionJob in this process or, started by an MPI launcher, as
// this rank's part of a DistributedRun.
class ReconstructCommand {
 public:
  ReconstructCommand(CLI::App& parent, Beam beam);

 private:
  CLI::App* command_ = nullptr;
  ReconstructionJob job_;
};

}  // namespace tomorecon
