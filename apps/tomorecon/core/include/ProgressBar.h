#pragma once

#include <cstdio>
#include <string>

#include "ProgressSink.h"

namespace tomorecon {

// A one-line progress bar on a stream (standard error), fed by a filter's
// progress observer with the filter's ProgressValue and ProgressRange.  The
// filters' running totals may end above their range or just below it, so the
// bar clamps at 100 %, shows 100 % exactly once, and Finish() completes a bar
// that stopped short.  A disabled bar prints nothing.
class ProgressBar : public ProgressSink {
 public:
  // What a finished bar leaves: its line (ended), or an empty line for the
  // next text, when the bar only stands in for work between lines of a table.
  enum class Ending { Keep, Erase };

  ProgressBar(std::string label, bool enabled, std::FILE* stream = stderr, Ending ending = Ending::Keep);

  void Update(long long value, long long range) override;
  // Brings the bar to 100 % (if it is not there yet) and ends its line.
  void Finish() override;
  // Ends the line without claiming completion (after a failure).
  void Abandon() override;

  // Enabled unless quiet, when standard error is a terminal or when forced.
  static bool ShouldShow(bool quiet, bool forced);

 private:
  void Draw(int percent);

  std::string label_;
  bool enabled_;
  std::FILE* stream_;
  Ending ending_;
  int shown_ = -1;
  bool done_ = false;
};

}  // namespace tomorecon
