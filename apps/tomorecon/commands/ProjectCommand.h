#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "CommandOptions.h"

namespace tomorecon {

// `project`: the line integrals of any volume along the rays of a scan (the
// library's forward projector), written in the layout fbp and fdk read, with
// optional Poisson noise written as counts.
class ProjectCommand {
 public:
  explicit ProjectCommand(CLI::App& parent);
  void Run();

 private:
  // The options --rtk-geometry leaves out, refused.
  void CheckRtkOptions(Beam beam) const;

  CLI::App* command_ = nullptr;
  std::string input_, output_, geometryOut_, beam_, fov_;
  std::string rtkGeometry_, dimension_, spacing_, origin_;
  bool compress_ = false, quiet_ = false;
  int columns_ = 0, rows_ = 0, projections_ = 0;
  double noiseLevel_ = 0.0;
  unsigned long long seed_ = 1;
  GeometryOptions geometry_;
  CLI::Option *columnsOption_ = nullptr, *rowsOption_ = nullptr, *projectionsOption_ = nullptr,
              *noiseOption_ = nullptr;
};

}  // namespace tomorecon
