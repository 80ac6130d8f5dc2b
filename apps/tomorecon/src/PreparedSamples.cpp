#include "PreparedSamples.h"

#include <cmath>
#include <cstring>

#include "Error.h"
#include "IntensityConversion.h"
#include "SampleCheck.h"

namespace tomorecon {

PreparedSamples::PreparedSamples(const ReconstructionSetup& s, const SampleView& data, const Options& o,
                                 SampleStack* owned) {
  view_ = data;
  // Counts are converted to finite line integrals; line integrals go to the filter as they are.
  const double limit = o.intensity ? HUGE_VAL : SampleCheck::LineIntegralLimit(s);
  const UnusableSamples unusable = SampleCheck::Find(data, limit);
  if (unusable.count > 0) {
    if (!o.repairUnusable) throw Error((o.name.empty() ? "" : o.name + ": ") + SampleCheck::Describe(unusable, limit, s, o.repairOption));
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
                                                           s.beam() == Beam::Fan ? 1 : s.detectorRows)
                    : IntensityConversion::ToLineIntegrals(*view_, o.emptyLevel);
    changed_ = std::move(lineIntegrals);
    view_ = SampleView(*changed_);
    if (owned != nullptr) *owned = SampleStack();
  }
}

}  // namespace tomorecon
