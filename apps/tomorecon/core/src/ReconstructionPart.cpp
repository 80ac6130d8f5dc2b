#include "ReconstructionPart.h"

#include "tomoConeBeamPart.h"

namespace tomorecon {

ReconstructionPart ReconstructionPart::Whole(const ReconstructionSetup& s) {
  ReconstructionPart part;
  part.slices = {0, s.OutputSlices()};
  part.rows = RowRange::All(s.beam() == Beam::Fan ? s.projections : s.detectorRows);
  return part;
}

ReconstructionPart ReconstructionPart::ForSlab(const ReconstructionSetup& s, Slab slab) {
  ReconstructionPart part = Whole(s);
  part.slices = slab;
  if (s.beam() == Beam::Cone && slab.count > 0 && s.Irregular()) {
    // The rows the slab's box throws its shadow on in any projection.
    const double dz = (s.fov[5] - s.fov[4]) / s.slices;
    const double box[6] = {s.fov[0],
                           s.fov[1],
                           s.fov[2],
                           s.fov[3],
                           s.fov[4] + slab.first * dz,
                           s.fov[4] + (slab.first + slab.count) * dz};
    int first = 0, rows = 0;
    s.Orbit().RowsSeen(box, first, rows);
    if (rows < 1) rows = 1;
    part.rows = {first, first + rows};
  } else if (s.beam() == Beam::Cone && slab.count > 0) {
    const tomoConeBeamPart cone =
        tomoConeBeamPart::ForSlab(s.ConeGeometry(), s.fov.data(), s.slices, slab.first, slab.count);
    part.rows = {cone.FirstRow, cone.FirstRow + cone.FrameRows};
  }
  return part;
}

bool ReconstructionPart::IsWhole(const ReconstructionSetup& s) const {
  const ReconstructionPart whole = Whole(s);
  return slices.first == 0 && slices.count == whole.slices.count && rows.begin == 0 &&
         rows.end == whole.rows.end;
}

Slab ReconstructionPart::Images(const ReconstructionSetup& s) const {
  if (s.beam() == Beam::Fan) return slices;
  return {0, s.projections};
}

std::size_t ReconstructionPart::WholeIndex(const ReconstructionSetup& s, std::size_t index) const {
  const std::size_t width = static_cast<std::size_t>(s.detectorColumns);
  const std::size_t wholeRows = static_cast<std::size_t>(Whole(s).rows.end);
  const std::size_t partRows = static_cast<std::size_t>(rows.Count());
  const std::size_t column = index % width;
  const std::size_t row = index / width % partRows + static_cast<std::size_t>(rows.begin);
  const std::size_t image = index / width / partRows + static_cast<std::size_t>(Images(s).first);
  return column + width * (row + wholeRows * image);
}

}  // namespace tomorecon
