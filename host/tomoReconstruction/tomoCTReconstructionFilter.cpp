#include "tomoCTReconstructionFilter.h"

tomoCTReconstructionFilter::tomoCTReconstructionFilter()
  : Output(new tomoVolume)
{
}

tomoCTReconstructionFilter::~tomoCTReconstructionFilter()
{
  delete Description;
  Description = nullptr;
  tomoAssignReference<tomoCTProjectionData>(InputData, nullptr);
  tomoAssignReference<tomoVolume>(EmptyScanImage, nullptr);
  // Drops just the filter's own reference, so a volume the caller has registered outlives the
  // filter.
  Output->Delete();
}

void tomoCTReconstructionFilter::SetDescription(const std::string& text)
{
  if (Description == nullptr)
  {
    Description = new std::string(text);
  }
  else
  {
    *Description = text;
  }
}
