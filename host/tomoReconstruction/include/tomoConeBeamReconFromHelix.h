#ifndef tomoConeBeamReconFromHelix_h
#define tomoConeBeamReconFromHelix_h

#include "tomoCTReconstructionFilter.h"

// Cone-beam geometry of a CT reconstruction: a flat detector of
// DetectorWidth x DetectorHeight whose central ray is shifted by
// DetectorColOffset columns and DetectorRowOffset rows, the source at
// SourceToCenter from the axis and SourceToDetector from the detector, and the
// reconstructed region Fov = x min, x max, y min, y max, z min, z max.
class tomoConeBeamReconFromHelix : public tomoCTReconstructionFilter {
  tomoTypeMacro(tomoConeBeamReconFromHelix, tomoCTReconstructionFilter)

      public : tomoConeBeamReconFromHelix() = default;

  void SetDetectorSize(double width, double height);
  void SetDetectorOffset(float colOffset, float rowOffset);
  void SetDistances(double sourceToCenter, double sourceToDetector);
  void SetFov(const double fov[6]);

  double DetectorWidth = 0.0;
  double DetectorHeight = 0.0;
  float DetectorColOffset = 0.0f;
  float DetectorRowOffset = 0.0f;
  double Fov[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double SourceToCenter = 0.0;
  double SourceToDetector = 0.0;

 protected:
  ~tomoConeBeamReconFromHelix() override = default;
};

#endif
