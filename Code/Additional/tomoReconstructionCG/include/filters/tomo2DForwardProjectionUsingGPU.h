#ifndef tomo2DForwardProjectionUsingGPU_h
#define tomo2DForwardProjectionUsingGPU_h

#include "tomoForwardProjectionUsingGPU.h"

struct tomoFanBeamGeometry;
class tomoConeBeamOrbit;

// Fan-beam forward projection (flat detector row, circular orbit) of a stack
// of slices with the geometry of tomo2DBackProjectionUsingGPU: one sinogram
// per slice, AngleNum rows of XrayNum channels (the layout the fan-beam
// filter reads).  The volume is Width x Height x Slices pixels over Fov =
// x0, x1, y0, y1 and, for the slices, z0, z1 (only the slices' order
// matters: every ray stays in its slice).
class tomo2DForwardProjectionUsingGPU : public tomoForwardProjectionUsingGPU {
  tomoTypeMacro(tomo2DForwardProjectionUsingGPU, tomoForwardProjectionUsingGPU)

      public : tomo2DForwardProjectionUsingGPU();

  // Angles in degrees; the channel offset moves the data by whole channels
  // as the fan-beam filter reads it.
  virtual void SetParameter(int XrayNum, int AngleNum, double StartAngle, double EndAngle,
                            double SourceToCenter, double SourceToDetector, double DetectorWidth,
                            float ChannelOffset, const double* Fov, int Width, int Height, int Slices);
  void SetGeometry(const tomoFanBeamGeometry& scan, const tomoVoxelGrid& grid);
  // A fan-beam orbit whose projections each have their own angle, channel
  // and source offset (tomoConeBeamOrbit::FanBeam), for every slice.
  void SetOrbit(const tomoConeBeamOrbit& orbit, const tomoVoxelGrid& grid);

 protected:
  ~tomo2DForwardProjectionUsingGPU() override;
  void ToClassLayout(const float* engine, float* out) const override;
  void FromClassLayout(const float* in, float* engine) const override;
  bool UsesEngineLayout() const override { return Grid.Slices == 1; }
};

#endif
