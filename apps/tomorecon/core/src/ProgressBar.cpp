#include "ProgressBar.h"

#include <unistd.h>

#include <cmath>

namespace tomorecon {

ProgressBar::ProgressBar(std::string label, bool enabled, std::FILE* stream, Ending ending)
    : label_(std::move(label)), enabled_(enabled), stream_(stream), ending_(ending) {}

bool ProgressBar::ShouldShow(bool quiet, bool forced) {
  if (quiet) return false;
  return forced || ::isatty(STDERR_FILENO) == 1;
}

void ProgressBar::Update(long long value, long long range) {
  if (!enabled_ || done_ || range <= 0) return;
  const double fraction = static_cast<double>(value) / static_cast<double>(range);
  const int percent = fraction >= 1.0   ? 100
                      : fraction <= 0.0 ? 0
                                        : static_cast<int>(std::floor(fraction * 100.0));
  if (percent == shown_) return;
  Draw(percent);
}

void ProgressBar::Finish() {
  if (!enabled_ || done_) return;
  Draw(100);
}

void ProgressBar::Abandon() {
  if (!enabled_ || done_) return;
  done_ = true;
  if (shown_ >= 0) std::fputc('\n', stream_);
  std::fflush(stream_);
}

void ProgressBar::Draw(int percent) {
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const int written = std::fprintf(stream_, "\r%s [%s] %3d %%", label_.c_str(), bar.c_str(), percent);
  shown_ = percent;
  if (percent == 100) {
    if (ending_ == Ending::Erase)
      std::fprintf(stream_, "\r%*s\r", written > 1 ? written - 1 : 0, "");
    else
      std::fputc('\n', stream_);
    done_ = true;
  }
  std::fflush(stream_);
}

}  // namespace tomorecon
