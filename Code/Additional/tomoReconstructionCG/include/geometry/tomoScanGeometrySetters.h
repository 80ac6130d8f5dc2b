#ifndef tomoScanGeometrySetters_h
#define tomoScanGeometrySetters_h

#include "tomoConeBeamGeometry.h"
#include "tomoFanBeamGeometry.h"

class tomoConeBeamReconFromHelix;
class tomoFanBeamReconFromCirle;
class tomoProjectData;

// The scan as one value onto the host objects that carry it field by field:
// the projection data the fast filters read it from, and the host bases of
// the CT filters.  The filters read it back into the same value, so an
// application hands its geometry over once, whichever filter runs.  The
// field of view and the samples are set apart, as before.

// Cone beam: the detector, its central-ray offsets, the angles and the
// distances; the frames hold `frameRows` rows (a window of the detector, or
// all of them).
void tomoSetScanGeometry(tomoProjectData& data, const tomoConeBeamGeometry& geometry, int frameRows);
// Fan beam: `slices` sinograms of the geometry's channels, its channel
// offset, the angles and the distances.
void tomoSetScanGeometry(tomoProjectData& data, const tomoFanBeamGeometry& geometry, int slices);
void tomoSetScanGeometry(tomoConeBeamReconFromHelix& filter, const tomoConeBeamGeometry& geometry);
void tomoSetScanGeometry(tomoFanBeamReconFromCirle& filter, const tomoFanBeamGeometry& geometry);

#endif
