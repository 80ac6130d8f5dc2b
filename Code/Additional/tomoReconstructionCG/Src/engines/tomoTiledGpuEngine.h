#ifndef tomoTiledGpuEngine_h
#define tomoTiledGpuEngine_h

#include <vector>

#include <Cg/cg.h>

#include "tomoFencedCopies.h"
#include "tomoGlEngine.h"
#include "tomoGpuResources.h"

// The tiled engine of all four GPU classes (tomoGpuEngineKind::Tiled).  The
// running sums of a pass lie side by side as tiles of one large 2-D float
// target (an atlas; more than one only beyond the driver's texture size), so
// a group of projections is one scene of many 64 x 64 rasteriser tiles
// rather than a few tiles per layer, and the framebuffer changes once per
// group.  Its programs (tomoTiledPrograms.h) form every voxel's position from
// the fragment's window position relative to its tile and each projection's
// (s w, t w, w) from uniform rows computed per group in double precision, so
// a slice gives the same values, bit for bit, wherever on the atlas it lies.
// The sums are those of the layered engine to float rounding, not bit for
// bit: the layered programs interpolate texture coordinates across the quad.
//
// The projection textures are the layered engine's (GL_CLAMP with a zero
// border, so the edge behaviour is the same), held twice and filled in turn
// behind a fence.  Cone beam: the group's eight images in one 2-D array
// texture.  Fan beam: per atlas seven 1-D array textures, a layer of rows per
// slice, and a group's slices marked by Draw and drawn together.
class tomoTiledGpuEngine : public tomoGlEngine {
 public:
  tomoTiledGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& perSlice,
                     const tomoGpuEngineRun& run);
  ~tomoTiledGpuEngine() override;

  void AttachFBO() override;
  int BlocksPerPass() const override { return PassBlocks; }
  void Upload(int block, const float* images) override;
  void Place(float angle) override;
  void Draw(int block) override;
  void ReadSlice(int block, int slice, float* out) override;
  void ReadBack(int firstBlock, int blocks, float* out) override;

  // Tiles of all atlases: the slices of a cone-beam block, or the slices of
  // a fan-beam pass.
  int Tiles() const { return TileCount; }
  int Atlases() const { return static_cast<int>(Accumulators.size()); }
  // Tiles across and up one atlas.
  int AtlasColumns() const { return Columns; }
  int AtlasRows() const { return Rows; }
  // Where tile `tile` of its atlas lies (tests place slices elsewhere with
  // it): the tile drawn at position `position` of the atlas's tile grid.
  // Default: tile t at position t.  A permutation of 0 .. TilesPerAtlas - 1.
  void SetTilePositions(const std::vector<int>& positions) { Positions = positions; }

 private:
  std::string BuildTextures() override;
  void ReleaseTextures() override;
  int TileOf(int block, int slice) const;
  // The window origin of tile `tile` (counted over all atlases) in its atlas.
  void Origin(int tile, int& x, int& y) const;
  void Attach(int atlas);
  void NextGeneration();
  void BindSet(int atlas);
  void EmitTile(int tile, float depth) const;
  void DrawMarked();
  void ClearAtlases();
  void ReadTile(int tile, float* out);

  bool Fan = false;
  int PassBlocks = 1;
  int TileCount = 1;
  int TilesPerAtlas = 1;
  int Columns = 1;
  int Rows = 1;
  int Attached = -1;
  std::vector<int> Positions;
  std::vector<int> Units;  // texture unit of each projection sampler
  // projS, projT, projW of each projection (fan beam: no T).
  std::vector<CGparameter> RowParams;
  std::vector<tomoGLTexture> Accumulators;
  // [copy][set * texturesPerSet + i]: cone beam one array, fan beam seven per atlas
  std::vector<std::vector<tomoGLTexture>> ProjectionTextures;
  std::vector<long long> UploadedIn;
  std::vector<int> Marked;
  tomoFencedCopies Uploads;  // the two copies of the projection textures
};

#endif
