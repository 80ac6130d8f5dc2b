#ifndef tomoGpuContextDescription_h
#define tomoGpuContextDescription_h

// How one GPU class's context differs from the others'.  The set-up and the
// teardown are written once (tomoGpuContext); each class is described by one
// of the four constants below.
struct tomoGpuContextDescription {
  // Only for messages and tests.
  const char* ClassName;

  const char* VertexProgramText;
  const char* FragmentProgramText;

  // "texMatrix0" .. "texMatrix<n-1>" are looked up in the vertex program.
  int TexMatrixCount;

  // Where "preResultTex" is looked up relative to the sampler scan (never:
  // the accumulator is fed through the sampler table instead).
  enum class PreResultLookup { Never, BeforeScan, AfterScan };
  PreResultLookup PreResultTex;

  // Fragment parameters looked up after the scan, each followed by an error
  // check; null-terminated, may be null.
  const char* const* CheckedFragmentParameters;

  // Array samplers get a texture target only in the classes that use them.
  bool RecognizesArraySamplers;

  // The framebuffer binding found before initFBO is restored after it.
  bool RestoresFramebufferBinding;

  // Missing OpenGL features end the process instead of being reported only.
  bool MissingExtensionsAreFatal;

  // The fan-beam classes enable a profile before binding its program.
  bool EnablesProfileBeforeBinding;

  // Teardown: the framebuffer goes before (true) or after the class textures.
  bool ReleasesFramebufferBeforeTextures;
};

extern const tomoGpuContextDescription FanBeamBackProjectorContext;   // tomo2DBackProjectionUsingGPU
extern const tomoGpuContextDescription ConeBeamBackProjectorContext;  // tomo3DBackProjectionUsingGPU
extern const tomoGpuContextDescription FastFanBeamContext;            // tomoFbFbpSpeedUsingGpu
extern const tomoGpuContextDescription FastConeBeamContext;           // tomoFDKSpeedUsingGpu

#endif
