#include "tomoCTReconstructionFilter.h"

tomoCTReconstructionFilter::tomoCTReconstructionFilter() : Output(new tomoVolume) {}

tomoCTReconstructionFilter::~tomoCTReconstructionFilter() {
  delete Description;
  Description = nullptr;
  tomoAssignReference<tomoCTProjectionData>(InputData, nullptr);
  tomoAssignReference<tomoVolume>(EmptyScanImage, nullptr);
  Output->Delete();
}

void tomoCTReconstructionFilter::SetDescription(const std::string& text) {
  if (Description == nullptr) {
    Description = new std::string(text);
  } else {
    *Description = text;
  }
}

void tomoCTReconstructionFilter::ResetReconstructionDefaults() {
  delete Description;
  Description = nullptr;
  SeriesNumber = 0;
  Modified = false;
  ModifiedTime = 0;
  tomoAssignReference<tomoCTProjectionData>(InputData, nullptr);
  tomoAssignReference<tomoVolume>(EmptyScanImage, nullptr);
  IsLineIntegral = true;
  InterpolationType = 2;
  StartAngle = 0.0;
  EndAngle = 0.0;
}
