#ifndef tomoBackProjection_h
#define tomoBackProjection_h

#include "tomoObject.h"

// Base of the backprojectors.
class tomoBackProjection : public tomoObject {
  tomoTypeMacro(tomoBackProjection, tomoObject)

      public : tomoBackProjection() = default;

  void SetInterpolationType(int interpolationType) { InterpolationType = interpolationType; }
  int GetInterpolationType() const { return InterpolationType; }

  // Sampling of the projections; each backprojector says what the values mean.
  int InterpolationType = 2;

 protected:
  ~tomoBackProjection() override = default;
};

#endif
