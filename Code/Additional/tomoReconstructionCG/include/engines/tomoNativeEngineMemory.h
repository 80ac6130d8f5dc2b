#ifndef tomoNativeEngineMemory_h
#define tomoNativeEngineMemory_h

#include <cstdint>

// Processor memory the native engine holds for a run of `groupSize`
// projections per group on images of columns x rows into `layers` sums of
// width x height, with `passBlocks` blocks per pass (fan beam: every slice):
// what an application counts before a run, as it counts graphics memory for
// the GPU engines.
std::uint64_t tomoNativeEngineHeldBytes(int groupSize, int columns, int rows, int width, int height,
                                        int layers, int passBlocks);

#endif
