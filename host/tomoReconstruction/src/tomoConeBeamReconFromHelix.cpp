#include "tomoConeBeamReconFromHelix.h"

void tomoConeBeamReconFromHelix::SetDetectorSize(double width, double height) {
  DetectorWidth = width;
  DetectorHeight = height;
}

void tomoConeBeamReconFromHelix::SetDetectorOffset(float colOffset, float rowOffset) {
  DetectorColOffset = colOffset;
  DetectorRowOffset = rowOffset;
}

void tomoConeBeamReconFromHelix::SetDistances(double sourceToCenter, double sourceToDetector) {
  SourceToCenter = sourceToCenter;
  SourceToDetector = sourceToDetector;
}

void tomoConeBeamReconFromHelix::SetFov(const double fov[6]) {
  for (int k = 0; k < 6; ++k) {
    Fov[k] = fov[k];
  }
}
