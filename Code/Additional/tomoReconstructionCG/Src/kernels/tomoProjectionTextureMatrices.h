#ifndef tomoProjectionTextureMatrices_h
#define tomoProjectionTextureMatrices_h

#include <vector>

#include "tomoConeBeamOrbit.h"

// The texture matrix of every projection of `orbit` for the cone-beam engines,
// 16 floats each, column-major as OpenGL takes them: what the circular path
// forms as frustum x rotation, made from the projection's own matrix.  The
// engines draw a slice at minus its height (tomoConeBeamSliceDepths), so a
// grid point (x, y, -z, 1) goes to (s, t, 0, w) with
//   s / w = (c + leadColumns + 0.5) / textureColumns,
//   t / w = (r + 0.5) / textureRows,
// c and r the projection matrix's pixel-centre column and row, w its depth
// (tomoProjectionFrame::Matrix), so that the programs' 1 / w^2 is the FDK
// distance weight.  leadColumns are columns the filtered rows carry before
// the detector's column 0 (a widened offset detector).
std::vector<float> tomoProjectionTextureMatrices(const tomoConeBeamOrbit& orbit, int leadColumns,
                                                 int textureColumns, int textureRows);

#endif
