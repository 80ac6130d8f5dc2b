#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ScanGeometry.h"
#include "tomoConeBeamGeometry.h"
#include "tomoConeBeamOrbit.h"
#include "tomoFanBeamGeometry.h"
#include "tomoGpuEngineKind.h"
#include "tomoGpuFootprint.h"
#include "tomoRedundancyWeights.h"
#include "tomoScanOptions.h"

namespace tomorecon {

// Which of the library's two filters of a geometry runs.
enum class FilterKind { Fast, CT };

// Everything a reconstruction needs besides the samples: the geometry, the
// data sizes, the output grid and the filter settings.
//
// Fan beam: the data are `detectorColumns` channels x `projections` x
// `dataSlices` (slice after slice), the output `width` x `height` x
// `dataSlices`.  Cone beam: the data are `detectorColumns` x `detectorRows` x
// `projections`, the output `width` x `height` x `slices`.
struct ReconstructionSetup {
  ScanGeometry geometry;
  FilterKind filter = FilterKind::Fast;
  int detectorColumns = 0;
  int detectorRows = 1;
  int projections = 0;
  int dataSlices = 1;
  int width = 0, height = 0, slices = 1;
  // x min, x max, y min, y max, z min, z max.
  std::array<double, 6> fov{0, 0, 0, 0, 0, 0};
  int blocks = 1;
  bool linearInterpolation = true;
  tomoGpuEngineKind engine = tomoGpuEngineKind::Layered;
  // Bytes the cone-beam filters may keep filtered projections in (negative:
  // the library's default, half the memory available).
  long long projectionMemory = -1;
  // Cone-beam renderers drawing at once (0: the library's choice).
  int renderers = 0;

  Beam beam() const { return geometry.beam; }
  int OutputSlices() const { return beam() == Beam::Fan ? dataSlices : slices; }
  // Slices per block as the cone-beam filters split the volume (0 when no
  // block can be made).
  int BlockSize() const;

  // The scan in the library's terms, as the filters will read it.
  tomoFanBeamGeometry FanGeometry() const;
  tomoConeBeamGeometry ConeGeometry() const;
  // The scan as the filters' redundancy weights see it: an irregular orbit's
  // detector with the orbit's mean central ray (tomoConeBeamOrbit::
  // WeightingCircle: centred within 10% of the width), a regular scan's own.
  // Its fan gives the weights' edges, the default field of view and the
  // widening of the filtered rows.
  tomoFanBeamGeometry WeightingFanGeometry() const;
  tomoConeBeamGeometry WeightingConeGeometry() const;
  tomoDetectorFan WeightingFan() const;
  // The textures the chosen filter allocates.
  tomoGpuFootprint GpuFootprint() const;
  // What the processor engine holds (0 for the GPU engines).
  std::uint64_t NativeEngineBytes() const;
  // The library's weighting and ramp settings of geometry.options (Error for
  // an unknown ramp window or a cut-off outside (0, 1]), and the redundancy
  // the filters will see: the fan angles and what applies.
  tomoScanOptions ScanOptions() const;
  tomoRedundancyScan Redundancy() const;

  // Every projection's geometry: the per-projection lists or matrices of the
  // geometry (fan beam: tomoConeBeamOrbit::FanBeam), or its circle.  Error when the lists do not fit the
  // projections.
  tomoConeBeamOrbit Orbit() const;
  bool Irregular() const { return !geometry.perProjection.Empty(); }
  // With per-projection geometry: the circle that stands for the orbit
  // (tomoConeBeamOrbit::Nominal) becomes the geometry's angles, and, for
  // matrices, its distances, detector size and offsets.  Data sizes first.
  void TakeNominalCircle();

  // Takes the detector and projection counts from the data's three sizes, in
  // the beam's layout above.  Cone-beam data of a single image are an error.
  // With per-projection geometry the projections must be as many, and the
  // nominal circle is taken.
  void SetDataSize(const std::array<long long, 3>& size);

  // Throws Error for nonsense: bad geometry, zero sizes, projections too close
  // in angle for single precision, a field of view of no extent, reversed or
  // reaching the source orbit, a channel shift the filters cannot use, a
  // central ray off the detector, a block count that leaves slices
  // unreconstructed, texture sizes the graphics driver does not offer.
  void Validate() const;

  // The output grid when none is asked for: as many voxels a side as detector
  // columns (cone beam: as many slices as rows; fan beam: one per sinogram)
  // over DefaultFieldOfView.  The geometry, scan options and data sizes must
  // be set.
  void SetDefaultGrid();

  // The field of view the detector sees whole from every angle: a square
  // around the circle of rays (fan beam; cone beam also the z extent at the axis).
  static std::array<double, 6> DefaultFov(const ScanGeometry& geometry);
  // The default field of view of this reconstruction: DefaultFov, or, where
  // offset-detector weights apply, the square around the circle the farther
  // detector edge reaches over a full turn.
  std::array<double, 6> DefaultFieldOfView() const;

  // Graphics memory the chosen filter allocates, by the library's footprint.
  std::uint64_t GpuBytes() const;
  // Processor memory of the run: input, converted input, output volume,
  // filter work buffers, plus the graphics memory (the software renderer
  // keeps it in processor memory).
  std::uint64_t HostBytes(std::uint64_t inputBytes, bool convertsInput) const;
  // Voxel updates: every output voxel receives every projection once.
  double VoxelUpdates() const;

  std::string FilterName() const;
  std::string Describe() const;
};

const char* FilterKindName(FilterKind kind);

}  // namespace tomorecon
