#ifndef tomoOrbitSettings_h
#define tomoOrbitSettings_h

#include "tomoConeBeamOrbit.h"

// The orbit setter the four filters share.  An irregular orbit gives every
// projection its own geometry; its pixel counts and projections must be the
// run's (a fan-beam orbit has one row, in the slice plane: see
// tomoConeBeamOrbit::FanBeam), and the filter's own scan should be the
// orbit's Nominal() (its distances and angles then serve the checks and the
// circular scale the projections' own weights are taken against).  An empty
// or regular orbit leaves the filter's circle.
class tomoOrbitSettings {
 public:
  void SetOrbit(const tomoConeBeamOrbit& orbit) { Orbit = orbit; }
  const tomoConeBeamOrbit& GetOrbit() const { return Orbit; }

 protected:
  tomoConeBeamOrbit Orbit;
};

#endif
