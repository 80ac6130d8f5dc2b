#ifndef tomoNativeEngineMemory_h
#define tomoNativeEngineMemory_h

#include <cstdint>

// Processor memory the native engine holds for a run of `groupSize`
// projections per group on images of columns x rows into `layers` sums of
// width x height, with `passBlocks` blocks per pass (fan beam: every slice):
// what an application counts before a run, as it counts graphics memory for
// the GPU engines.  `sumsInOutput`: the run tells the engine where each pass
// is read back to, as both cone-beam filters do; the engine then sums in the
// output where it can, and those sums take none of its memory.
std::uint64_t tomoNativeEngineHeldBytes(int groupSize, int columns, int rows, int width, int height,
                                        int layers, int passBlocks, bool sumsInOutput = false);

#endif
