#ifndef tomoLayeredGpuEngine_h
#define tomoLayeredGpuEngine_h

#include <vector>

#include "tomoFencedCopies.h"
#include "tomoGlEngine.h"
#include "tomoGpuResources.h"

// The default engine of all four GPU classes.  The running sums of a pass
// live in one 2-D array float texture, one layer per slice, attached to the
// framebuffer as a layered target; a group is drawn as one quad per slice,
// each sent to its slice's layer by the vertex program, and the target adds
// what the fragment program returns (additive blending, exact and unclamped
// for float targets).  So the framebuffer changes once per run, not per
// slice, and the driver sees one scene per group.
//
// The per-voxel arithmetic is the class's own: the same samples, weights and
// sums in the same order as its per-slice programs, the accumulator added by
// the blender (IEEE addition commutes).  Every slice is drawn at window
// offset (0, 0) of its own layer, as the per-slice engines draw it, so the
// rasteriser interpolates the same texture coordinates; the volumes are
// bit-identical to those engines'.
//
// More slices than the driver allows layers (a cone-beam block, or the slices
// of a fan-beam run) are held in several such targets, drawn one after the
// other.
//
// The projection textures are held twice and the groups take turns: a group
// is uploaded into the copy the group before last used, once the fence set
// after that group's drawing has passed, so an upload never waits for the
// group being drawn.  Fan beam keeps the seven rows of every slice (each has
// its own sinogram) in seven 1-D array textures per target and copy, one
// layer per slice, and draws the slices of a group in one pass: a slice's
// Draw only marks it, and the marked slices are drawn together once the last
// slice of the pass is marked, or before anything that needs them drawn
// (placing the next group, an upload into a marked slice's rows, a
// read-back).  Cone beam keeps one set of eight images.  A block's Draw uses
// what its last Upload put into the current copy.  (Handing the driver
// several small groups at once, in more copies, measured no faster here and
// cost memory.)
class tomoLayeredGpuEngine : public tomoGlEngine {
 public:
  // `perSlice` is the class's description for its per-slice engine; this
  // engine compiles the layered variants of the same programs.
  tomoLayeredGpuEngine(const tomoObject* owner, const tomoGpuContextDescription& perSlice,
                       const tomoGpuEngineRun& run);
  ~tomoLayeredGpuEngine() override;

  void AttachFBO() override;
  int BlocksPerPass() const override { return PassBlocks; }
  void Upload(int block, const float* images) override;
  void Place(float angle) override;
  void Draw(int block) override;
  void ReadSlice(int block, int slice, float* out) override;
  void ReadBack(int firstBlock, int blocks, float* out) override;

  // Layers of all accumulator targets: the slices of a cone-beam block, or
  // the slices of a fan-beam pass.
  int Layers() const { return LayerCount; }
  // Targets the layers are split into (more than one only beyond the
  // driver's layer limit).
  int Targets() const { return static_cast<int>(Accumulators.size()); }

 private:
  enum class Projections {
    RowArrays,  // fan beam: seven 1-D array textures, a layer for every slice
    Images,     // cone beam: eight 2-D textures
    ImageArray  // cone beam: one 2-D array texture of eight layers
  };

  std::string BuildTextures() override;
  void ReleaseTextures() override;
  // The set of projection textures block `block` uploads into and draws
  // from (fan beam: a target's arrays).
  int SetOf(int block) const;
  // Fences the groups drawn so far and moves on to the other copy of the
  // textures, once the drawing that last used it has finished.
  void NextGeneration();
  void BindSet(int set);
  int LayerOf(int block, int slice) const;
  void Attach(int target);
  // Draws the slices marked since the last pass, target by target.
  void DrawMarked();
  void ClearLayers();
  // Reads `count` layers from `layer` on (counted over all targets) into out.
  void ReadLayers(int layer, int count, float* out);

  Projections Kind;
  int PassBlocks = 1;
  int LayerCount = 1;
  int LayersPerTarget = 1;
  int Attached = -1;
  std::vector<int> Units;  // texture unit of each projection sampler
  std::vector<tomoGLTexture> Accumulators;
  // [copy][set * texturesPerSet + i]
  std::vector<std::vector<tomoGLTexture>> ProjectionTextures;
  std::vector<long long> UploadedIn;  // per block: the generation of its last upload
  std::vector<int> Marked;            // fan beam: blocks drawn but not yet passed on
  tomoFencedCopies Uploads;           // the two copies of the projection textures
};

#endif
