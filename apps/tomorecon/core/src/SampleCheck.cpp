#include "SampleCheck.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "NumberText.h"
#include "ParallelRanges.h"
#include "tomoRampFilter.h"

namespace tomorecon {
namespace {

bool Usable(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }

template <typename T>
UnusableSamples FindIn(const unsigned char* bytes, std::size_t count, double limit) {
  // Ranges of samples side by side, their findings joined in order.
  const ParallelRanges ranges(count, std::size_t(4) << 20);
  std::vector<UnusableSamples> inRange(ranges.Size());
  ranges.Run([&](std::size_t range, std::size_t first, std::size_t end) {
    UnusableSamples& found = inRange[range];
    for (std::size_t i = first; i < end; ++i) {
      T v;
      std::memcpy(&v, bytes + i * sizeof v, sizeof v);
      if (Usable(v, limit)) continue;
      if (found.count++ == 0) {
        found.first = i;
        found.firstValue = v;
      }
    }
  });
  UnusableSamples found;
  for (const UnusableSamples& part : inRange) {
    if (part.count == 0) continue;
    if (found.count == 0) {
      found.first = part.first;
      found.firstValue = part.firstValue;
    }
    found.count += part.count;
  }
  return found;
}

bool IsFloating(ElementType type) { return type == ElementType::Float32 || type == ElementType::Float64; }

// One detector row of `n` samples from `row`: unusable samples interpolated
// from their usable neighbours.
void RepairRow(SampleStack& data, std::size_t row, std::size_t n, double limit) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = data.Value(row + i);
  std::size_t previous = n;  // the last usable sample before i, n while none
  for (std::size_t i = 0; i < n; ++i) {
    if (Usable(v[i], limit)) {
      previous = i;
      continue;
    }
    std::size_t next = i + 1;
    while (next < n && !Usable(v[next], limit)) ++next;
    double value = 0.0;
    if (previous < n && next < n) {
      const double t = static_cast<double>(i - previous) / static_cast<double>(next - previous);
      value = v[previous] + t * (v[next] - v[previous]);
    } else if (previous < n) {
      value = v[previous];
    } else if (next < n) {
      value = v[next];
    }
    data.SetValue(row + i, value);
  }
}

}  // namespace

UnusableSamples SampleCheck::Find(const SampleView& data, double limit) {
  if (data.Type() == ElementType::Float32) return FindIn<float>(data.Bytes(), data.Count(), limit);
  if (data.Type() == ElementType::Float64) return FindIn<double>(data.Bytes(), data.Count(), limit);
  return {};
}

void SampleCheck::Repair(SampleStack& data, double limit) {
  if (!IsFloating(data.Type())) return;
  const std::size_t n = static_cast<std::size_t>(data.Nx());
  for (std::size_t row = 0; row < data.Count(); row += n) {
    bool clean = true;
    for (std::size_t i = 0; i < n && clean; ++i) clean = Usable(data.Value(row + i), limit);
    if (!clean) RepairRow(data, row, n, limit);
  }
}

double SampleCheck::LineIntegralLimit(const ReconstructionSetup& s) {
  const int length =
      s.beam() == Beam::Fan ? FanBeamFFTLength(s.detectorColumns) : ConeBeamFFTLength(s.detectorColumns);
  return length > 0 ? FLT_MAX / length : 0.0;
}

std::string SampleCheck::Position(const ReconstructionSetup& s, std::size_t index) {
  const std::size_t nx = static_cast<std::size_t>(s.detectorColumns);
  const std::size_t ny = static_cast<std::size_t>(s.beam() == Beam::Fan ? s.projections : s.detectorRows);
  const std::string x = std::to_string(index % nx), y = std::to_string(index / nx % ny),
                    z = std::to_string(index / nx / ny);
  if (s.beam() == Beam::Fan) return "slice " + z + ", projection " + y + ", channel " + x;
  return "projection " + z + ", row " + y + ", column " + x;
}

std::string SampleCheck::Describe(const UnusableSamples& found, double limit, const ReconstructionSetup& s,
                                  const std::string& repairOption) {
  const std::string what = std::isinf(limit) ? "NaN or infinite"
                                             : "NaN, infinite or beyond +-" + NumberText(limit, 3) +
                                                   " (where the filtering overflows single precision)";
  return std::to_string(found.count) + (found.count == 1 ? " sample is " : " samples are ") + what +
         ", the first (" + NumberText(found.firstValue, 6) + ") at " + Position(s, found.first) + "; " +
         repairOption + " replaces them from their row neighbours";
}

}  // namespace tomorecon
