#include "tomoGpuContextDescription.h"

#include "tomoShaderPrograms.h"

// Each description is filled field by field, so that every choice reads by
// its name; the fills are evaluated at compile time, so the constants are
// ready before any code that could use them runs.
namespace {
const char* const FastConeBeamParameters[] = {"layer", "W", "H", nullptr};

// The two fan-beam classes differ in their names only.
constexpr tomoGpuContextDescription FanBeamContext(const char* className) {
  tomoGpuContextDescription d{};
  d.ClassName = className;
  d.VertexProgramText = FanBeamVertexProgram;
  d.FragmentProgramText = FanBeamFragmentProgram;
  d.TexMatrixCount = 7;
  d.PreResultTex = tomoGpuContextDescription::PreResultLookup::AfterScan;
  d.CheckedFragmentParameters = nullptr;
  d.RecognizesArraySamplers = false;
  d.RestoresFramebufferBinding = false;
  d.MissingExtensionsAreFatal = false;
  d.EnablesProfileBeforeBinding = true;
  d.ReleasesFramebufferBeforeTextures = true;
  return d;
}
}  // namespace

const tomoGpuContextDescription FanBeamBackProjectorContext = FanBeamContext("tomo2DBackProjectionUsingGPU");

const tomoGpuContextDescription FastFanBeamContext = FanBeamContext("tomoFbFbpSpeedUsingGpu");

const tomoGpuContextDescription ConeBeamBackProjectorContext = []() constexpr {
  tomoGpuContextDescription d{};
  d.ClassName = "tomo3DBackProjectionUsingGPU";
  d.VertexProgramText = ConeBeamVertexProgram;
  d.FragmentProgramText = ConeBeamFragmentProgram;
  d.TexMatrixCount = 8;
  d.PreResultTex = tomoGpuContextDescription::PreResultLookup::BeforeScan;
  d.CheckedFragmentParameters = nullptr;
  d.RecognizesArraySamplers = true;
  d.RestoresFramebufferBinding = false;
  d.MissingExtensionsAreFatal = false;
  d.EnablesProfileBeforeBinding = false;
  d.ReleasesFramebufferBeforeTextures = false;
  return d;
}
();

const tomoGpuContextDescription FastConeBeamContext = []() constexpr {
  tomoGpuContextDescription d{};
  d.ClassName = "tomoFDKSpeedUsingGpu";
  d.VertexProgramText = ConeBeamVertexProgram;
  d.FragmentProgramText = ConeBeamArrayFragmentProgram;
  d.TexMatrixCount = 8;
  d.PreResultTex = tomoGpuContextDescription::PreResultLookup::Never;
  d.CheckedFragmentParameters = FastConeBeamParameters;
  d.RecognizesArraySamplers = true;
  d.RestoresFramebufferBinding = true;
  d.MissingExtensionsAreFatal = true;
  d.EnablesProfileBeforeBinding = false;
  d.ReleasesFramebufferBeforeTextures = false;
  return d;
}
();
