#ifndef tomoRawDataToVolumeFilter_h
#define tomoRawDataToVolumeFilter_h

#include "tomoFilter.h"

// A filter that turns measured data into a volume.
class tomoRawDataToVolumeFilter : public tomoFilter {
  tomoTypeMacro(tomoRawDataToVolumeFilter, tomoFilter)

      public : tomoRawDataToVolumeFilter() = default;

 protected:
  ~tomoRawDataToVolumeFilter() override = default;
};

#endif
