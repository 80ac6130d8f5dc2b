#pragma once

#include <string>

#include "tomoEngineChoice.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tomorecon {

// The --engine option of the reconstructing commands and of info: native,
// layered, per-slice, or auto (the default), which asks the library for this
// machine's engine: native where OpenGL renders in software or no context can
// be made, layered where a graphics processor renders.
class EngineOption {
 public:
  // Adds --engine to `command`, writing into `name`.
  static CLI::Option* Add(CLI::App& command, std::string& name);
  // The engine `name` stands for, and why.
  static tomoEngineChoice Resolve(const std::string& name);
  // "native (auto: the OpenGL renderer is llvmpipe (...), a software rasteriser)"
  static std::string Describe(const std::string& name);
};

}  // namespace tomorecon
