#include "tomoGpuContextDescription.h"

#include "tomoShaderPrograms.h"

namespace
{
const char* const FastConeBeamParameters[] = {"layer", "W", "H", nullptr};
}

const tomoGpuContextDescription FanBeamBackProjectorContext = {
  "tomo2DBackProjectionUsingGPU",
  FanBeamVertexProgram,
  FanBeamFragmentProgram,
  7,
  tomoGpuContextDescription::PreResultLookup::AfterScan,
  nullptr,
  false,  // array samplers
  false,  // restores framebuffer binding
  false,  // missing extensions fatal
  true,   // profile before binding
  true,   // framebuffer before textures
};

const tomoGpuContextDescription ConeBeamBackProjectorContext = {
  "tomo3DBackProjectionUsingGPU",
  ConeBeamVertexProgram,
  ConeBeamFragmentProgram,
  8,
  tomoGpuContextDescription::PreResultLookup::BeforeScan,
  nullptr,
  true,
  false,
  false,
  false,
  false,
};

const tomoGpuContextDescription FastFanBeamContext = {
  "tomoFbFbpSpeedUsingGpu",
  FanBeamVertexProgram,
  FanBeamFragmentProgram,
  7,
  tomoGpuContextDescription::PreResultLookup::AfterScan,
  nullptr,
  false,
  false,
  false,
  true,
  true,
};

const tomoGpuContextDescription FastConeBeamContext = {
  "tomoFDKSpeedUsingGpu",
  ConeBeamVertexProgram,
  ConeBeamArrayFragmentProgram,
  8,
  tomoGpuContextDescription::PreResultLookup::Never,
  FastConeBeamParameters,
  true,
  true,
  true,
  false,
  false,
};
