#pragma once

namespace tomorecon {

// Where a reconstruction reports how far it is: the filter's ProgressValue on
// the scale of its ProgressRange after every group or slice, then Finish() on
// success or Abandon() on failure.  StopRequested() is asked after every
// update; true stops the filter there, and the run fails.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Update(long long value, long long range) = 0;
  virtual void Finish() = 0;
  virtual void Abandon() = 0;
  virtual bool StopRequested() const { return false; }
};

}  // namespace tomorecon
