#pragma once

#include <cstdint>

#include "ElementType.h"
#include "FrameRows.h"
#include "InputFile.h"

namespace tomorecon {

// Rows `rows` of frames [first, first + count) of uncompressed samples stored
// frame after frame from byte `start` of `file` (frames of `height` rows of
// `width` samples of `type`, in the given byte order), each band read with
// one positioned read straight into the sink's buffer and put into the host's
// byte order.  The caller has checked that the file holds every frame.
void ReadContiguousFrames(const InputFile& file, std::uint64_t start, long long width, long long height,
                          ElementType type, bool bigEndian, int first, int count, RowRange rows,
                          const FrameSink& sink);

}  // namespace tomorecon
