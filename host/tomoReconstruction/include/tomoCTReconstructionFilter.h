#ifndef tomoCTReconstructionFilter_h
#define tomoCTReconstructionFilter_h

#include "tomoCTProjectionData.h"
#include "tomoRawDataToVolumeFilter.h"
#include "tomoVolume.h"

#include <cstdint>
#include <string>

// Base of the CT reconstruction filters: the input samples come as a
// tomoCTProjectionData, the geometry is set on the filter (here the angular
// range, in degrees; the derived classes add the rest).  The filter holds a
// reference to its input and to the empty-scan image, and owns its output.
class tomoCTReconstructionFilter : public tomoRawDataToVolumeFilter {
  tomoTypeMacro(tomoCTReconstructionFilter, tomoRawDataToVolumeFilter)

      public : tomoCTReconstructionFilter();

  void SetInput(tomoCTProjectionData* input) { tomoAssignReference(InputData, input); }
  tomoCTProjectionData* GetInput() { return InputData; }
  virtual tomoVolume* GetOutput() { return Output; }

  void SetEmptyScanImage(tomoVolume* image) { tomoAssignReference(EmptyScanImage, image); }
  tomoVolume* GetEmptyScanImage() { return EmptyScanImage; }

  void SetIsLineIntegral(bool isLineIntegral) { IsLineIntegral = isLineIntegral; }
  void SetInterpolationType(int interpolationType) { InterpolationType = interpolationType; }
  void SetStartAngle(double angle) { StartAngle = angle; }
  void SetEndAngle(double angle) { EndAngle = angle; }
  // Replaces the owned description text.
  void SetDescription(const std::string& text);

  tomoCTProjectionData* InputData = nullptr;
  bool IsLineIntegral = true;
  int InterpolationType = 2;
  double StartAngle = 0.0;
  double EndAngle = 0.0;

  // Bookkeeping of a reconstruction series, reset by every reconstruction
  // filter when it is made: a free description text (owned), the series
  // number, whether the settings changed since the last run and when.  The
  // empty-scan image is the second reference of this group.
  std::string* Description = nullptr;
  int SeriesNumber = 0;
  bool Modified = false;
  std::int64_t ModifiedTime = 0;
  tomoVolume* EmptyScanImage = nullptr;

 protected:
  ~tomoCTReconstructionFilter() override;

  // The state a reconstruction filter starts from: the series bookkeeping
  // cleared (the description freed, the input and the empty-scan image
  // released), line-integral input, linear sampling (2) and both angles 0.
  void ResetReconstructionDefaults();

 private:
  tomoVolume* Output = nullptr;
};

#endif
