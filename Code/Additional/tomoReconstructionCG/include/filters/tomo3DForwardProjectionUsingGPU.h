#ifndef tomo3DForwardProjectionUsingGPU_h
#define tomo3DForwardProjectionUsingGPU_h

#include "tomoForwardProjectionUsingGPU.h"

struct tomoConeBeamGeometry;
class tomoConeBeamOrbit;

// Cone-beam forward projection (flat detector, circular orbit) with the
// geometry of tomo3DBackProjectionUsingGPU: projections one after the other,
// each XrayNumz rows of XrayNumx values, row 0 the highest.  The volume is
// Width x Height x Imgslice voxels over Fov = x0, x1, y0, y1, z0, z1.
class tomo3DForwardProjectionUsingGPU : public tomoForwardProjectionUsingGPU {
  tomoTypeMacro(tomo3DForwardProjectionUsingGPU, tomoForwardProjectionUsingGPU)

      public : tomo3DForwardProjectionUsingGPU();

  // Angles in degrees; projection p at StartAngle + p (EndAngle -
  // StartAngle) / AngleNum.
  virtual void SetParameter(int XrayNumx, int XrayNumz, int AngleNum, double StartAngle, double EndAngle,
                            double SourceToCenter, double SourceToDetector, double DetectorWidth,
                            double DetectorHeight, float DetectorColOffset, float DetectorRowOffset,
                            const double* Fov, int Width, int Height, int Imgslice);
  void SetGeometry(const tomoConeBeamGeometry& scan, const tomoVoxelGrid& grid);
  // Any per-projection orbit (uneven angles, offsets, tilts, matrices): each
  // projection along its own frame's rays, in the same layout.
  void SetOrbit(const tomoConeBeamOrbit& orbit, const tomoVoxelGrid& grid);

 protected:
  ~tomo3DForwardProjectionUsingGPU() override;
};

#endif
