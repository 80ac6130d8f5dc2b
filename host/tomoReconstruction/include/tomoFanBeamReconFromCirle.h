#ifndef tomoFanBeamReconFromCirle_h
#define tomoFanBeamReconFromCirle_h

#include "tomoCTReconstructionFilter.h"

// Fan-beam geometry of a CT reconstruction on a circular orbit: a flat
// detector row of DetectorWidth, the data shifted by ChannelOffset whole
// channels, the source at SourceToCenter from the centre and SourceToDetector
// from the detector, and the reconstructed region Fov = x min, x max, y min,
// y max.
class tomoFanBeamReconFromCirle : public tomoCTReconstructionFilter {
  tomoTypeMacro(tomoFanBeamReconFromCirle, tomoCTReconstructionFilter)

      public : tomoFanBeamReconFromCirle() = default;

  void SetDetectorWidth(double width) { DetectorWidth = width; }
  void SetChannelOffset(float offset) { ChannelOffset = offset; }
  void SetDistances(double sourceToCenter, double sourceToDetector);
  void SetFov(const double fov[4]);

  double DetectorWidth = 0.0;
  float ChannelOffset = 0.0f;
  double Fov[4] = {0.0, 0.0, 0.0, 0.0};
  double SourceToCenter = 0.0;
  double SourceToDetector = 0.0;

 protected:
  ~tomoFanBeamReconFromCirle() override = default;
};

#endif
