#pragma once

#include <functional>

namespace tomorecon {

// A band of detector rows [begin, end) of every frame read; a reader of a
// slab of the volume needs only the rows its slab projects onto.
struct RowRange {
  int begin = 0;
  int end = 0;
  int Count() const { return end - begin; }
  static RowRange All(int rows) { return {0, rows}; }
};

// Where frame k of a file goes (its band of rows, x fastest, in the file's
// element type and the host's byte order), and a call once it is there.  A
// null destination skips the frame: a reader of some frames only.  A reader
// may ask for a frame's destination more than once (to skip a file none of
// whose frames is wanted): the answer must not change.
struct FrameSink {
  std::function<unsigned char*(int frame)> destination;
  std::function<void(int frame)> filled;
};

}  // namespace tomorecon
