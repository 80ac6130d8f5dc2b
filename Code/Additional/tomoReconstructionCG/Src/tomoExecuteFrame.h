#ifndef tomoExecuteFrame_h
#define tomoExecuteFrame_h

#include "tomoReportError.h"
#include "tomoVolume.h"

#include <cstdint>
#include <mutex>

// Names a sample type for a generic body: body(tomoSampleTag<T>{}, ...) lets
// a lambda pick the instantiation with typename decltype(tag)::type.
template <typename T>
struct tomoSampleTag {
  using type = T;
};

// Held by every run: GLUT, the Cg runtime and the GL context switching are
// process-wide, so runs started on several threads take their turns instead
// of tearing each other's windows and contexts down.  Recursive, so that an
// observer may start another run on the same thread.
std::recursive_mutex& tomoReconstructionRunMutex();

// The one Execute of every reconstruction filter.
//
//   filter       the filter; reports name it, and its GetOutput() is the output
//   input        what the host base's GetInput() returned
//   sampleData   callable () -> pointer: the sample buffer of the input held
//                by the host base, asked only once input is known to be there
//   dataType     callable (input) -> int: the input's element-type code
//   body         callable (tomoSampleTag<T>, input, tomoVolume* output) -> int,
//                the filter's ReconstructTyped<T>
//
// Returns true when the body returns 0 or more.  A missing input, a missing
// sample buffer and an unknown element type are reported and return false
// before the output is asked for.  Codes 8 and 9 are 32-bit integers like 6
// and 7 and run the same instantiations, so a filter has eight of them.
template <typename Filter, typename Input, typename SampleData, typename DataType, typename Body>
bool tomoExecuteFrame(Filter* filter, Input* input, SampleData&& sampleData, DataType&& dataType,
                      Body&& body) {
  if (input == nullptr) {
    tomoReportError(filter, "sorry,your pProjectData are not right read");
    return false;
  }
  if (sampleData() == nullptr) {
    tomoReportError(filter, "Input data is NULL!");
    return false;
  }

  auto run = [&](auto tag) -> bool {
    std::lock_guard<std::recursive_mutex> turn(tomoReconstructionRunMutex());
    tomoVolume* output = filter->GetOutput();
    return body(tag, input, output) >= 0;
  };

  switch (dataType(input)) {
    case 2:
      return run(tomoSampleTag<std::int8_t>{});
    case 3:
      return run(tomoSampleTag<std::uint8_t>{});
    case 4:
      return run(tomoSampleTag<std::int16_t>{});
    case 5:
      return run(tomoSampleTag<std::uint16_t>{});
    case 6:
    case 8:
      return run(tomoSampleTag<std::int32_t>{});
    case 7:
    case 9:
      return run(tomoSampleTag<std::uint32_t>{});
    case 10:
      return run(tomoSampleTag<float>{});
    case 11:
      return run(tomoSampleTag<double>{});
    default:
      tomoReportError(filter, "Unknown data type");
      return false;
  }
}

#endif
