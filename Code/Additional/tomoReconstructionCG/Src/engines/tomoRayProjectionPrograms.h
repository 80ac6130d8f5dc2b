#ifndef tomoRayProjectionPrograms_h
#define tomoRayProjectionPrograms_h

// The programs of the ray projector (tomoRayProjector), as Cg source text
// compiled at run time.  Each text is one line without line breaks.
//
// RayVertexProgram (entry "vShader"): oPosition = mvpMatrix * position.
//
// RayForwardFragmentProgram (entry "fShader"): one fragment per detector
// pixel (column = wpos.x - 0.5, row = wpos.y - 0.5).  The pixel's ray from the
// source through the pixel centre is clipped to the box boxMin..boxMax (and
// to the half-line from the source), cut into n equal steps of at most
// maxStep, and the volume is sampled trilinearly at the steps' midpoints
// (texture coordinate (point - texOrigin) * texScale); the result is the sum
// of the samples times the step length: the line integral in the unit of the
// geometry.
//
// RayBackFragmentProgram (entry "fShader"): one fragment per voxel of slice
// `slice`, at voxelOrigin + (i, j, slice) * voxelStep.  For each of viewCount
// views, row p of the table `views` holds three rows of a projective map
// (t, t c, t r or r) and the source with the view's weight; the voxel is
// projected onto the view's detector (pixel centres at whole numbers),
// the projection is sampled bilinearly in layer p of `projections`, and the
// sample is added with weight w |x - s| / t^depthPower (|x - s| with the
// components of distanceMask), the weight that makes the voxel-driven sum
// the transpose of the ray integrals for rays spread over the detector.
extern const char RayVertexProgram[];
extern const char RayForwardFragmentProgram[];
extern const char RayBackFragmentProgram[];

#endif
