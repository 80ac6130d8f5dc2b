#ifndef tomoRayProjector_h
#define tomoRayProjector_h

#include <GL/glew.h>
#include <Cg/cg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tomoGlContextProvider.h"
#include "tomoGpuResources.h"
#include "tomoProjectionGeometry.h"
#include "tomoVoxelGrid.h"

class tomoObject;

// The GPU side of the forward projectors: one OpenGL context with the ray
// programs (tomoRayProjectionPrograms.h), the volume as a 3-D float texture
// (in slabs of consecutive slices when it is larger than one texture may
// be), the projections as a 2-D array texture (in chunks of views), a
// projection-sized and a slice-sized float render target.
//
// Project: every view's detector image is rendered with one fragment per
// pixel integrating its ray through each slab; the slabs' images are added.
// BackProject: every slice is rendered with one fragment per voxel gathering
// every view's projection at the voxel's image with the weights of the
// transpose (see the programs).  Both take and give host arrays: volumes as
// tomoVoxelGrid stores them, projections view after view, each Rows rows of
// Columns values, row 0 first.
//
// Every GPU object is owned here and released by the destructor; every call
// makes the context current first and must come from the thread that called
// Start.
class tomoRayProjector {
 public:
  tomoRayProjector(const tomoObject* owner, const tomoProjectionGeometry& views, const tomoVoxelGrid& grid);
  ~tomoRayProjector();
  tomoRayProjector(const tomoRayProjector&) = delete;
  tomoRayProjector& operator=(const tomoRayProjector&) = delete;

  // At most this many slices per volume texture and views per projection
  // texture (both clipped to the driver's limits at Start); 0: the limits.
  void SetSlabLimit(int slices) { SlabLimit = slices; }
  void SetViewChunkLimit(int views) { ViewChunkLimit = views; }

  // Context, programs and textures.  False, with the reason reported through
  // the owner, when the context or the textures cannot be had.
  bool Start();

  // The ray integrals of `volume` (Grid.Size() floats) into `projections`.
  // With a list of views, only those, their images one after the other in
  // the list's order.
  void Project(const float* volume, float* projections, const std::vector<int>& views = {});
  // The transposed operator: `volume` = A^T `projections` (of the listed
  // views only, their images in the list's order, when a list is given).
  void BackProject(const float* projections, float* volume, const std::vector<int>& views = {});

  int SlabSlices() const { return Slab; }
  int ViewChunk() const { return Chunk; }
  // Bytes of the textures Start creates for these settings.
  static std::uint64_t GpuBytes(const tomoProjectionGeometry& views, const tomoVoxelGrid& grid,
                                int slabSlices, int viewChunk);

 private:
  bool Fail(const std::string& message);
  void Release();
  void SetView(int width, int height, GLuint target);
  CGparameter Parameter(CGprogram program, const char* name);

  const tomoObject* Owner;
  const tomoProjectionGeometry Views;
  const tomoVoxelGrid Grid;
  int SlabLimit = 0;
  int ViewChunkLimit = 0;
  int Slab = 0;
  int Chunk = 0;

  std::unique_ptr<tomoGlContextProvider> Window;
  tomoCgContext CgContext;
  CGprofile VertexProfile = CG_PROFILE_UNKNOWN;
  CGprofile FragmentProfile = CG_PROFILE_UNKNOWN;
  tomoCgProgram VertexProgram;
  tomoCgProgram ForwardProgram;
  tomoCgProgram BackProgram;
  tomoGLFramebuffer Framebuffer;
  tomoGLTexture VolumeTexture;      // Width x Height x (Slab + 2)
  tomoGLTexture ProjectionTexture;  // Columns x Rows x Chunk
  tomoGLTexture ViewTable;          // 4 x Chunk RGBA
  tomoGLTexture ProjectionTarget;   // Columns x Rows
  tomoGLTexture SliceTarget;        // Width x Height
};

#endif
