#include "tomoNativeEngineMemory.h"

#include "tomoNativeEngine.h"

std::uint64_t tomoNativeEngineHeldBytes(int groupSize, int columns, int rows, int width, int height,
                                        int layers, int passBlocks, bool sumsInOutput) {
  return tomoNativeEngine::HeldBytes(groupSize, columns, rows, width, height, layers, passBlocks,
                                     sumsInOutput);
}
