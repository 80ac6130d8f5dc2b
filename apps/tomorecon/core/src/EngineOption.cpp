#include "EngineOption.h"

#include <CLI/CLI.hpp>

#include "tomoNativeEngineThreads.h"

namespace tomorecon {

CLI::Option* EngineOption::Add(CLI::App& command, std::string& name) {
  return command
      .add_option(
          "--engine", name,
          "native: the processor's vector units, no OpenGL (the same volume as the GPU engines to float "
          "rounding); layered: one draw per group of projections covers every slice of a block; per-slice: "
          "one draw per slice, as the filters were first built (the layered volume, bit for bit, more "
          "slowly); tiled: a block's slices side by side on one large target, each voxel placed from its "
          "window position (the layered volume to float rounding); auto: native where OpenGL renders in "
          "software (llvmpipe, softpipe, swrast, SwiftShader) or no OpenGL context can be made, layered on a "
          "graphics processor")
      ->check(CLI::IsMember({"auto", "native", "layered", "per-slice", "tiled"}))
      ->capture_default_str();
}

tomoEngineChoice EngineOption::Resolve(const std::string& name) {
  if (name == "auto") return tomoChooseEngine();
  tomoEngineChoice choice;
  choice.Kind = name == "native"      ? tomoGpuEngineKind::Native
                : name == "per-slice" ? tomoGpuEngineKind::PerSlice
                : name == "tiled"     ? tomoGpuEngineKind::Tiled
                                      : tomoGpuEngineKind::Layered;
  choice.Reason = "asked for with --engine";
  return choice;
}

std::string EngineOption::Describe(const std::string& name) {
  const tomoEngineChoice choice = Resolve(name);
  std::string text = std::string(tomoGpuEngineKindName(choice.Kind)) + " (" +
                     (name == "auto" ? "auto: " : "") + choice.Reason + ")";
  if (choice.Kind == tomoGpuEngineKind::Native)
    text += ", on " + tomoNativeInstructionSet() + " vectors with " +
            std::to_string(tomoNativeEngineThreads()) + " threads";
  return text;
}

}  // namespace tomorecon
