#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "CommandOptions.h"
#include "PhantomJob.h"
#include "PhantomScan.h"

namespace tomorecon {

// `phantom`: exact projections of an analytic phantom in the library's
// geometry, its geometry file, and the phantom rasterised on the output grid.
class PhantomCommand {
 public:
  explicit PhantomCommand(CLI::App& parent);
  void Run();

 private:
  CLI::App* command_ = nullptr;
  std::string beam_ = "fan";
  std::string shape_ = "shepp-logan";
  std::string output_, truth_, geometryOut_, rtkGeometryOut_;
  bool compress_ = false;
  double radius_ = 1.0, value_ = 1.0, pointRadius_ = 0.0, attenuation_ = 1.0;
  std::string point_;
  double intensity_ = 0.0;
  int columns_ = 0, rows_ = 0, projections_ = 0, slices_ = 1;
  bool quiet_ = false;
  GeometryOptions geometry_;
  GridOptions grid_;
  CLI::Option* intensityOption_ = nullptr;
  CLI::Option *columnsOption_ = nullptr, *rowsOption_ = nullptr, *projectionsOption_ = nullptr;
};

}  // namespace tomorecon
