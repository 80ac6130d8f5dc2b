#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "CommandOptions.h"
#include "ScanOptionFlags.h"

namespace tomorecon {

// `info`: a file's header, a projection folder's or pattern's files, or an
// RTK geometry file's orbit; given the beam (or a geometry file), also the
// geometry and the memory a reconstruction would need; then the OpenGL
// context the filters would render with (alone without a file).
class InfoCommand {
 public:
  explicit InfoCommand(CLI::App& parent);
  void Run();

 private:
  void DescribeFile();
  // The OpenGL context, the engine that would draw, the processors.
  void DescribeMachine() const;

  CLI::App* command_ = nullptr;
  std::string input_;
  std::string beam_;
  std::string filter_ = "fast";
  int blocks_ = 1;
  std::string engine_ = "auto";
  std::string rtkGeometry_, dimension_, spacing_, origin_;
  GeometryOptions geometry_;
  ScanOptionFlags scanOptions_;
  GridOptions grid_;
  RawOptions raw_;
};

}  // namespace tomorecon
