#include "IntensityConversion.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "BrightSampleCheck.h"
#include "Error.h"
#include "NumberText.h"

namespace tomorecon {
namespace {

// The share of I0 below which a count is taken as 1e-6 I0.
constexpr double kFloorShare = 1e-6;
// Counts keep at least this share of I0 on some ray: a scan in which every ray
// crosses more than ln 1000 = 6.9 attenuation lengths carries no picture, and
// data that stay this far below the level are line integrals, not counts.
constexpr double kBrightestShare = 1e-3;

// Computed as a difference of logarithms, so that neither I0 / I nor its
// inverse can underflow or overflow.
float LineIntegral(double intensity, double level) {
  const double floor = kFloorShare * level;
  const double i = std::isnan(intensity) || intensity < floor ? floor : intensity;
  return static_cast<float>(std::log(level) - std::log(i));
}

// I0 must be a number whose floor is still a positive normal double.
void RequireLevel(double level, const std::string& what) {
  if (!std::isfinite(level)) throw Error(what + " must be a finite number, not " + NumberText(level));
  if (!(level > 0.0)) throw Error(what + " must be positive, not " + NumberText(level));
  if (!(kFloorShare * level >= DBL_MIN))
    throw Error(what + " (" + NumberText(level) + ") is too small: its floor of 1e-6 I0 underflows");
}

// Refuses data that are not counts of the level (line integrals given with --intensity).
void RequireCounts(double brightestShare, double brightest, const std::string& levelText) {
  if (brightestShare >= kBrightestShare) return;
  throw Error("the data do not look like counts of the empty scan (" + levelText +
              "): their brightest sample, " + NumberText(brightest, 6) +
              ", keeps less than a thousandth of it; line integrals are read without --intensity");
}

const char* const kBrightHint =
    "the empty scan must be counted as the data are, of the beam without the object (not normalised to 1)";

}  // namespace

SampleStack IntensityConversion::ToLineIntegrals(const SampleView& intensities, double level) {
  RequireLevel(level, "the empty-scan level");
  SampleStack out(ElementType::Float32, intensities.Nx(), intensities.Ny(), intensities.Nz());
  out.dims = intensities.dims;
  float* p = reinterpret_cast<float*>(out.Bytes());
  double brightest = -HUGE_VAL;
  for (std::size_t i = 0; i < intensities.Count(); ++i) {
    const double intensity = intensities.Value(i);
    if (intensity > brightest) brightest = intensity;
    p[i] = LineIntegral(intensity, level);
  }
  RequireCounts(brightest / level, brightest, "level " + NumberText(level));
  BrightSampleCheck::Require(p, out.Count(), level, "the empty-scan level " + NumberText(level), kBrightHint);
  return out;
}

SampleStack IntensityConversion::ToLineIntegrals(const SampleView& intensities, const SampleView& emptyScan,
                                                 int frameWidth, int frameHeight) {
  const std::size_t frame = static_cast<std::size_t>(frameWidth) * frameHeight;
  const bool perSample = emptyScan.Count() == intensities.Count();
  if (!perSample && emptyScan.Count() != frame) {
    throw Error("the empty scan holds " + std::to_string(emptyScan.Count()) +
                " values; it must hold one frame (" + std::to_string(frame) + ") or as many as the data (" +
                std::to_string(intensities.Count()) + ")");
  }
  for (std::size_t i = 0; i < emptyScan.Count(); ++i)
    RequireLevel(emptyScan.Value(i), "the empty scan's value at sample " + std::to_string(i));
  SampleStack out(ElementType::Float32, intensities.Nx(), intensities.Ny(), intensities.Nz());
  out.dims = intensities.dims;
  float* p = reinterpret_cast<float*>(out.Bytes());
  double brightestShare = -HUGE_VAL, brightest = 0.0;
  for (std::size_t i = 0; i < intensities.Count(); ++i) {
    const double intensity = intensities.Value(i);
    const double level = emptyScan.Value(perSample ? i : i % frame);
    if (intensity / level > brightestShare) {
      brightestShare = intensity / level;
      brightest = intensity;
    }
    p[i] = LineIntegral(intensity, level);
  }
  RequireCounts(brightestShare, brightest, "the empty-scan file");
  std::vector<double> levels(emptyScan.Count());
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = emptyScan.Value(i);
  BrightSampleCheck::Require(p, out.Count(), BrightSampleCheck::Median(levels.data(), levels.size()),
                             "the empty scan", kBrightHint);
  return out;
}

}  // namespace tomorecon
