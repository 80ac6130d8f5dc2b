#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "CommandOptions.h"

namespace tomorecon {

// `info`: a file's header and, given the beam (or a geometry file), the
// geometry and the memory a reconstruction of it would need; then the OpenGL
// context the filters would render with (alone without a file).
class InfoCommand {
 public:
  explicit InfoCommand(CLI::App& parent);
  void Run();

 private:
  void DescribeFile();

  CLI::App* command_ = nullptr;
  std::string input_;
  std::string beam_;
  std::string filter_ = "fast";
  int blocks_ = 1;
  GeometryOptions geometry_;
  GridOptions grid_;
  RawOptions raw_;
};

}  // namespace tomorecon
