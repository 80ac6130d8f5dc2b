#pragma once

#include <cstddef>
#include <string>

namespace tomorecon {

// The whole text of a small description file (a scan geometry), read by every
// geometry reader.  A regular file, a device and a pipe that a writer feeds
// (--geometry <(...)) are read; a folder is refused.  A FIFO is opened without
// waiting for a writer: with none, it holds nothing and is refused at once as
// empty, and a writer that sends nothing for `pipeWaitSeconds` is given up on,
// so that reading never hangs.
class GeometryFileText {
 public:
  static constexpr double kPipeWaitSeconds = 60.0;

  // Throws Error "<path>: ..." naming why no text could be read, or
  // "<path>: too long for <what> (over N bytes)" past `maxBytes`.
  static std::string Read(const std::string& path, std::size_t maxBytes, const std::string& what,
                          double pipeWaitSeconds = kPipeWaitSeconds);
};

}  // namespace tomorecon
