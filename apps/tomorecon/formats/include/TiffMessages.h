#pragma once

#include <string>

namespace tomorecon {

// libtiff reports through process-wide handlers that print to stderr.  While
// a TiffMessages object lives, errors are collected instead (warnings are
// dropped), so that a failure becomes one Error line with libtiff's reason.
class TiffMessages {
 public:
  TiffMessages();
  ~TiffMessages();
  TiffMessages(const TiffMessages&) = delete;
  TiffMessages& operator=(const TiffMessages&) = delete;

  // The first error libtiff reported on this thread since construction.
  std::string FirstError() const;
};

}  // namespace tomorecon
