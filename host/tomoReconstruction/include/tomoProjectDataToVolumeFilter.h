#ifndef tomoProjectDataToVolumeFilter_h
#define tomoProjectDataToVolumeFilter_h

#include "tomoProjectData.h"
#include "tomoRawDataToVolumeFilter.h"
#include "tomoVolume.h"

// Base of the filters that reconstruct a volume from a tomoProjectData, which
// carries the scan geometry with the samples.  The filter holds a reference to
// its input and to the empty-scan image, and owns its output volume.
class tomoProjectDataToVolumeFilter : public tomoRawDataToVolumeFilter {
  tomoTypeMacro(tomoProjectDataToVolumeFilter, tomoRawDataToVolumeFilter)

      public : tomoProjectDataToVolumeFilter();

  void SetInput(tomoProjectData* input) { tomoAssignReference(InputData, input); }
  tomoProjectData* GetInput() { return InputData; }
  virtual tomoVolume* GetOutput() { return Output; }

  // A scan without object, for turning intensities into line integrals.
  void SetEmptyScanImage(tomoVolume* image) { tomoAssignReference(EmptyScanImage, image); }
  tomoVolume* GetEmptyScanImage() { return EmptyScanImage; }

  void SetIsLineIntegral(bool isLineIntegral) { IsLineIntegral = isLineIntegral; }
  void SetInterpolationType(int interpolationType) { InterpolationType = interpolationType; }

  tomoProjectData* InputData = nullptr;
  // True: the samples are line integrals already; false: intensities.
  bool IsLineIntegral = true;
  // Sampling of the projections; 2 is linear for every geometry.
  int InterpolationType = 2;
  tomoVolume* EmptyScanImage = nullptr;

 protected:
  ~tomoProjectDataToVolumeFilter() override;

 private:
  tomoVolume* Output = nullptr;
};

#endif
