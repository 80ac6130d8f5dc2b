#ifndef tomoForwardProjectionUsingGPU_h
#define tomoForwardProjectionUsingGPU_h

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "tomoObject.h"
#include "tomoProjectionGeometry.h"
#include "tomoVoxelGrid.h"

class tomoRayProjector;

// Which operator BackProject applies.  VoxelDriven: one fragment per voxel
// gathers every view at the voxel's image, weighted by the density of rays
// there (on the GPU; the transpose of the ray integrals up to the sampling,
// about 1.5e-4 relative in the dot-product test).  RayDriven: every pixel's
// value scattered along its ray at the forward program's own samples and
// trilinear weights, the exact transpose up to single-precision rounding (on
// the processor's threads, one volume of partial sums per thread).
enum class tomoTransposeKind { VoxelDriven, RayDriven };

// The GPU forward projectors, beside the backprojectors: a concrete class
// (fan-beam or cone-beam) is configured with its SetParameter, CreateTexture
// makes the GPU objects, then Project computes the line integrals of a volume
// along every ray of the scan (in the length unit of the geometry) and
// BackProject the transposed operator, as often as wanted, on the thread that
// called CreateTexture.  Delete() releases every GPU object.
//
// The volume is laid out as tomoVoxelGrid says; the projections as the
// concrete class says (the layout its reconstruction filter reads).
class tomoForwardProjectionUsingGPU : public tomoObject {
  tomoTypeMacro(tomoForwardProjectionUsingGPU, tomoObject)

      public : void PrintSelf(std::ostream& os) override;

  // At most this many slices per volume texture (the volume then goes in
  // slabs whose projections are added); 0, the default: the driver's limit.
  // Takes effect at the next CreateTexture.
  void SetSlabLimit(int slices) { SlabLimit = slices; }
  // At most this many views per projection texture of the transpose; 0: the
  // driver's limit.
  void SetViewChunkLimit(int views) { ViewChunkLimit = views; }

  // The operator BackProject and BackProjectViews apply (VoxelDriven by
  // default); takes effect at once.
  void SetTranspose(tomoTransposeKind kind) { Transpose = kind; }
  tomoTransposeKind GetTranspose() const { return Transpose; }
  // Host bytes the transpose `kind` keeps while it runs (the ray-driven
  // one's partial volumes), besides its input and output.
  std::uint64_t GetTransposeHostBytes(tomoTransposeKind kind) const;

  // False, after a report, when the parameters describe nothing to project
  // or the context or textures cannot be had.
  bool CreateTexture();
  bool IsReady() const { return Engine != nullptr; }

  // A x: `volume` (GetVolumeSize() floats) into `projections`
  // (GetProjectionSize() floats).
  void Project(const float* volume, float* projections);
  // A^T y: `projections` into `volume`.
  void BackProject(const float* projections, float* volume);

  // The same for some views only, in the engine's layout (view after view,
  // each GetViews().Rows rows of GetViews().Columns values, in the list's
  // order): what ordered subsets iterate over.  ToEngineLayout and
  // FromEngineLayout convert whole scans.
  void ProjectViews(const float* volume, float* projections, const std::vector<int>& views);
  void BackProjectViews(const float* projections, float* volume, const std::vector<int>& views);
  void ToEngineLayout(const float* in, float* engine) const { FromClassLayout(in, engine); }
  void FromEngineLayout(const float* engine, float* out) const { ToClassLayout(engine, out); }

  std::size_t GetVolumeSize() const { return Grid.Size(); }
  std::size_t GetProjectionSize() const;
  const tomoVoxelGrid& GetGrid() const { return Grid; }
  const tomoProjectionGeometry& GetViews() const { return Views; }
  // Bytes of GPU textures CreateTexture will create.
  std::uint64_t GetGpuBytes() const;

 protected:
  tomoForwardProjectionUsingGPU();
  ~tomoForwardProjectionUsingGPU() override;

  // Between the engine's layout (view after view, Rows rows of Columns) and
  // the class's own; the default is the identity.
  virtual void ToClassLayout(const float* engine, float* out) const;
  virtual void FromClassLayout(const float* in, float* engine) const;
  virtual bool UsesEngineLayout() const { return true; }

  tomoProjectionGeometry Views;
  tomoVoxelGrid Grid;

 private:
  int SlabLimit = 0;
  int ViewChunkLimit = 0;
  tomoTransposeKind Transpose = tomoTransposeKind::VoxelDriven;
  std::unique_ptr<tomoRayProjector> Engine;
};

#endif
