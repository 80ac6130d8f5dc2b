/*
 * Reads the same band of rows from a run of consecutive frames, one read per frame, into buffers
 * the sink supplies, and reports each frame once its samples are in host byte order.
 */
#include "ContiguousFrames.h"

#include "Error.h"

namespace tomorecon {

void ReadContiguousFrames(const InputFile& file, std::uint64_t start, long long width, long long height,
                          ElementType type, bool bigEndian, int first, int count, RowRange rows,
                          const FrameSink& sink) {
  if (first < 0 || count < 0 || rows.begin < 0 || rows.begin >= rows.end || rows.end > height)
    throw Error("internal: rows " + std::to_string(rows.begin) + " to " + std::to_string(rows.end) +
                " of frames of " + std::to_string(height) + " rows");
  const std::size_t esize = Info(type).size;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * esize;
  const std::uint64_t frameBytes = rowBytes * static_cast<std::uint64_t>(height);
  const std::size_t bandBytes = static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(rows.Count()));
  // True when file and host differ: big-endian data on a little-endian host, or the reverse.
  const bool swap = bigEndian == HostIsLittleEndian();
  for (int k = first; k < first + count; ++k) {
    unsigned char* out = sink.destination(k);
    // With 4 x 3 frames of 2-byte samples, rows 1 to 3 of frame 2 start at 2 * 24 + 1 * 8 = 56
    // bytes past `start`.
    file.ReadAt(start + frameBytes * static_cast<std::uint64_t>(k) + rowBytes * static_cast<std::uint64_t>(rows.begin),
                out, bandBytes);
    if (swap) SwapBytes(out, bandBytes / esize, esize);
    if (sink.filled) sink.filled(k);
  }
}

}  // namespace tomorecon
