#include "tomoProjectDataToVolumeFilter.h"

tomoProjectDataToVolumeFilter::tomoProjectDataToVolumeFilter() : Output(new tomoVolume) {}

tomoProjectDataToVolumeFilter::~tomoProjectDataToVolumeFilter() {
  tomoAssignReference<tomoProjectData>(InputData, nullptr);
  tomoAssignReference<tomoVolume>(EmptyScanImage, nullptr);
  Output->Delete();
}
