#ifndef tomoNativeBackProjection_h
#define tomoNativeBackProjection_h

#include "tomoNativeEngineThreads.h"
#include <cstddef>
#include <string>

// The processor's backprojection kernel: what the GPU programs compute for
// one fragment, for a line of voxels at once on the widest vector unit the
// machine has (chosen when the process runs).
//
// A projection is sampled as the GPU samples its texture: GL_CLAMP with a
// zero border.  The coordinate s = x / w (t = y / w) is clamped to [0, 1],
// then linear sampling blends the four texels around s * columns - 0.5 (a
// texel past the edge is the zero border, so a voxel beyond the detector
// takes half the edge texel's value), and nearest sampling takes texel
// floor(s * columns) clamped to the image.  The sample is weighted by 1 / w^2
// and added to the group's sum, and each group's sum to the voxel's.
//
// Each image is stored as pairs of rows: padded with a zero texel all around
// (columns + 2 by rows + 2), pair row r holds, texel after texel, the texels
// of padded rows r and r + 1 side by side, so that the four texels a voxel
// blends are one 16-byte load.

// Floats of one projection image in pair-row layout.
std::size_t tomoNativeImageFloats(int columns, int rows);

// Writes `imageRows` rows of `columns` floats (`image`) as rows firstRow ..
// firstRow + imageRows - 1 of the pair-row image `pairs` of columns x rows
// texels (tomoNativeImageFloats floats, whose other texels are left as they
// are: zero once cleared).
void tomoNativeStoreImage(const float* image, int columns, int rows, int firstRow, int imageRows,
                          float* pairs);

// One projection of a pass: its pair-row image and the rows of its texture
// matrix that give s w, t w and w from a voxel centre (x, y, z, 1).
struct tomoNativeProjection {
  const float* Pairs = nullptr;
  double S[4] = {};
  double T[4] = {};
  double W[4] = {};
};

// How the projections of a pass are sampled and summed.
struct tomoNativeSampling {
  int Columns = 0;
  int Rows = 1;
  // False for a fan-beam row: sampled along s only, t is not used.
  bool TwoD = true;
  bool Linear = true;
  // Projections whose samples are summed before they are added to a voxel,
  // as a group of the GPU programs is.
  int GroupSize = 8;
};

// Voxels a line is processed in: a line's voxel count and its sums' buffer
// must be a multiple of this (the voxels past the end are computed and
// ignored).
constexpr int tomoNativeLineQuantum = 16;

// Adds to `sums` the projections' samples of the voxels at (x0 + i dx, y, z),
// i = 0 .. voxels - 1; `voxels` is a multiple of tomoNativeLineQuantum.  The
// projections are taken in order, so each voxel's sum is the same whoever
// computes it.
void tomoNativeBackProjectLine(const tomoNativeSampling& sampling, const tomoNativeProjection* projections,
                               int count, double x0, double dx, double y, double z, int voxels, float* sums);

#endif
