#include "tomoFanBeamReconFromCirle.h"

void tomoFanBeamReconFromCirle::SetDistances(double sourceToCenter, double sourceToDetector) {
  SourceToCenter = sourceToCenter;
  SourceToDetector = sourceToDetector;
}

void tomoFanBeamReconFromCirle::SetFov(const double fov[4]) {
  for (int k = 0; k < 4; ++k) {
    Fov[k] = fov[k];
  }
}
