#ifndef tomoConeBeamOrbitSettings_h
#define tomoConeBeamOrbitSettings_h

#include "tomoConeBeamOrbit.h"

// The orbit setter both cone-beam filters share.  An irregular orbit gives
// every projection its own geometry; its pixel counts and projections must be
// the run's, and the filter's own scan should be the orbit's Nominal() (its
// distances and angles then serve the checks and the circular scale the
// projections' own weights are taken against).  An empty or regular orbit
// leaves the filter's circle.
class tomoConeBeamOrbitSettings
{
public:
  void SetOrbit(const tomoConeBeamOrbit& orbit) { Orbit = orbit; }
  const tomoConeBeamOrbit& GetOrbit() const { return Orbit; }

protected:
  tomoConeBeamOrbit Orbit;
};

#endif
