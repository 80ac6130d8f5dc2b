#include "PreparedSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BrightSampleCheck.h"
#include "Error.h"
#include "IntensityConversion.h"
#include "SampleCheck.h"

namespace tomorecon {
namespace {

std::string Lead(const PreparedSamples::Options& o) { return o.name.empty() ? "" : o.name + ": "; }

// What the sample check found, refused unless it is to be repaired.
UnusableSamples Check(const SampleView& data, double limit, const ReconstructionSetup& s,
                      const PreparedSamples::Options& o) {
  const UnusableSamples found = SampleCheck::Find(data, limit);
  if (found.count > 0 && !o.repairUnusable) {
    UnusableSamples named = found;
    if (o.part != nullptr) named.first = o.part->WholeIndex(s, found.first);
    throw Error(Lead(o) + SampleCheck::Describe(named, limit, s, o.repairOption));
  }
  return found;
}

// Frames of counts (rows `rows` of the detector) corrected into one stack of
// line integrals.
SampleStack FlatCorrected(const SampleView& counts, const FlatDarkCorrection& correction, RowRange rows) {
  SampleStack out(ElementType::Float32, counts.Nx(), counts.Ny(), counts.Nz());
  out.dims = out.Nz() == 1 ? 2 : 3;
  const std::size_t frame = counts.SliceCount();
  const std::size_t frameBytes = frame * Info(counts.Type()).size;
  float* lineIntegrals = reinterpret_cast<float*>(out.Bytes());
  for (int k = 0; k < counts.Nz(); ++k)
    correction.ToLineIntegrals(counts.Bytes() + frameBytes * k, counts.Type(), rows,
                               lineIntegrals + frame * k);
  return out;
}

}  // namespace

std::size_t PreparedSamples::CheckFlatCorrected(SampleStack& lineIntegrals, const ReconstructionSetup& s,
                                                const Options& o) {
  // Infinite counts would give infinite line integrals.
  const double limit = SampleCheck::LineIntegralLimit(s);
  const UnusableSamples found = Check(lineIntegrals, limit, s, o);
  if (found.count > 0) SampleCheck::Repair(lineIntegrals, limit);
  // As with an empty scan: data whose brightest pixel keeps less than a thousandth of the flat are not
  // counts.
  const float* p = reinterpret_cast<const float*>(lineIntegrals.Bytes());
  const float least = *std::min_element(p, p + lineIntegrals.Count());
  if (least > std::log(1000.0)) {
    throw Error(Lead(o) + "the data do not look like counts of the flat field: their brightest pixel keeps " +
                "less than a thousandth of it; line integrals are read without a flat field");
  }
  if (o.flat != nullptr) {
    try {
      BrightSampleCheck::Require(
          p, lineIntegrals.Count(), o.flat->MedianGain(), "the flat field",
          "the flat field must be counted as the data are, of the beam without the object (not "
          "normalised to 1)");
    } catch (const Error& e) {
      throw Error(Lead(o) + e.what());
    }
  }
  return found.count;
}

PreparedSamples::PreparedSamples(const ReconstructionSetup& s, const SampleView& data, const Options& o,
                                 SampleStack* owned) {
  view_ = data;
  if (o.flat != nullptr) {
    changed_ = FlatCorrected(data, *o.flat, o.part ? o.part->rows : RowRange::All(data.Ny()));
    if (owned != nullptr) *owned = SampleStack();
    repaired_ = CheckFlatCorrected(*changed_, s, o);
    view_ = SampleView(*changed_);
    return;
  }
  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  const double limit = o.intensity ? HUGE_VAL : SampleCheck::LineIntegralLimit(s);
  const UnusableSamples unusable = Check(data, limit, s, o);
  if (unusable.count > 0) {
    SampleStack* target = owned;
    if (target == nullptr) {
      changed_.emplace(data.Type(), data.Nx(), data.Ny(), data.Nz());
      changed_->dims = data.dims;
      std::memcpy(changed_->Bytes(), data.Bytes(), data.ByteSize());
      target = &*changed_;
    }
    SampleCheck::Repair(*target, limit);
    view_ = SampleView(*target);
    repaired_ = unusable.count;
  }
  if (o.intensity) {
    SampleStack lineIntegrals =
        o.emptyScan ? IntensityConversion::ToLineIntegrals(*view_, *o.emptyScan, s.detectorColumns,
                                                           s.beam() == Beam::Fan ? 1
                                                           : o.part              ? o.part->rows.Count()
                                                                                 : s.detectorRows)
                    : IntensityConversion::ToLineIntegrals(*view_, o.emptyLevel);
    changed_ = std::move(lineIntegrals);
    view_ = SampleView(*changed_);
    if (owned != nullptr) *owned = SampleStack();
  }
}

SampleStack PreparedSamples::Take(SampleStack&& owned) {
  if (changed_) return std::move(*changed_);
  return std::move(owned);
}

}  // namespace tomorecon
