#ifndef tomoConeBeamTimings_h
#define tomoConeBeamTimings_h

// Where the time of a cone-beam run goes, for profiling.  While a tomoConeBeamTimings
// is installed, both cone-beam bodies add the seconds of each phase to it and
// wait for the GPU at every phase boundary, so that asynchronous drawing is
// charged to the drawing phase (which costs some overlap of the phases).  With
// nothing installed, nothing is timed or waited for.  One run at a time.
struct tomoConeBeamTimings
{
  double SetUp = 0.0;      // context, programs, textures, plans
  double Filtering = 0.0;  // weighting and ramp filtering on the processor
  double Upload = 0.0;     // group uploads into the projection textures
  double Drawing = 0.0;    // texture matrices and backprojection passes
  double ReadBack = 0.0;   // slices back into the output volume

  // Installs `timings` (null stops timing); returns the previous one.
  static tomoConeBeamTimings* Install(tomoConeBeamTimings* timings);
  static tomoConeBeamTimings* Installed();
};

// Adds the seconds of its scope to one field of the installed timings.
class tomoConeBeamPhase
{
public:
  explicit tomoConeBeamPhase(double tomoConeBeamTimings::*field);
  ~tomoConeBeamPhase();
  tomoConeBeamPhase(const tomoConeBeamPhase&) = delete;
  tomoConeBeamPhase& operator=(const tomoConeBeamPhase&) = delete;

private:
  double tomoConeBeamTimings::*Field;
  double Start = 0.0;
};

#endif
