#ifndef tomoRendererThreads_h
#define tomoRendererThreads_h

// The number of rasteriser threads for Mesa's llvmpipe (its LP_NUM_THREADS,
// read once, when the process makes its first OpenGL context) that keeps
// `cores` processors busiest while slices of width x height are drawn.
//
// llvmpipe hands each thread whole 64 x 64 tiles of the target, and every
// slice of a block lies at the same window position, so a group's drawing is
// ceil(width / 64) ceil(height / 64) tiles of equal work; the group is done
// when the last tile is.  With T threads on `cores` processors that takes
// ceil(tiles / T) rounds, each T / cores as long as one tile alone when T
// exceeds the cores.  The count returned is the smallest T from `cores` to
// 2 `cores` that needs the least time: 16 for 256^2 or 512^2 slices on 15
// processors (one round of 16 tiles, or four of 64, instead of two or five).
int tomoRendererThreads(int width, int height, int cores);

// The 64 x 64 tiles llvmpipe cuts a slice of width x height into.
long long tomoRendererTiles(int width, int height);

#endif
