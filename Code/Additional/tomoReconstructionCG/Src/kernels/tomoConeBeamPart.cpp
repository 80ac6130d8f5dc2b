#include "tomoConeBeamPart.h"

#include <algorithm>
#include <cmath>

tomoConeBeamPart tomoConeBeamPart::ForSlab(const tomoConeBeamGeometry& geometry, const double fov[6],
                                           int volumeSlices, int firstSlice, int slices) {
  tomoConeBeamPart part;
  part.FirstSlice = firstSlice;
  part.VolumeSlices = volumeSlices;
  part.FirstRow = 0;
  part.FrameRows = geometry.Rows;
  const double r = geometry.SourceToCenter;
  const double pitch = static_cast<double>(geometry.DetectorHeight) / geometry.Rows;
  // Every voxel centre of the slab lies within this distance of the axis and
  // between the centre heights of its first and last slice.
  const double reach = std::max(
      std::hypot(fov[0], fov[2]),
      std::max(std::hypot(fov[0], fov[3]), std::max(std::hypot(fov[1], fov[2]), std::hypot(fov[1], fov[3]))));
  const double dz = (fov[5] - fov[4]) / volumeSlices;
  const double zLow = fov[4] + (firstSlice + 0.5) * dz;
  const double zHigh = fov[4] + (firstSlice + slices - 0.5) * dz;
  if (!(reach < r) || !std::isfinite(zLow) || !std::isfinite(zHigh) || !std::isfinite(pitch) ||
      pitch == 0.0 || slices < 1) {
    return part;
  }
  // A point at height z and depth w = R + x' along the central ray (|x'| at
  // most the reach) meets the detector at row position
  // NV/2 + RowOffset - (D / pitch) z / w, counted from the outer edge of row
  // 0; its extremes over the slab lie at the corners of z and w.
  const double centre = geometry.CentralRayRow();
  const double magnification = geometry.SourceToDetector / pitch;
  double lowest = HUGE_VAL;
  double highest = -HUGE_VAL;
  for (const double z : {zLow, zHigh}) {
    for (const double w : {r - reach, r + reach}) {
      const double row = centre - magnification * z / w;
      lowest = std::min(lowest, row);
      highest = std::max(highest, row);
    }
  }
  // Linear sampling at row position y blends rows floor(y - 0.5) and the next.
  const double first = std::floor(lowest - 0.5) - 1.0;
  const double last = std::floor(highest - 0.5) + 2.0;
  const double maxRow = geometry.Rows - 1;
  const int firstRow = static_cast<int>(std::min(std::max(first, 0.0), maxRow));
  const int lastRow = static_cast<int>(std::min(std::max(last, 0.0), maxRow));
  part.FirstRow = firstRow;
  part.FrameRows = lastRow - firstRow + 1;
  return part;
}
