#ifndef tomoBlockShares_h
#define tomoBlockShares_h

#include <algorithm>
#include <cstddef>

#include "tomoGpuEngine.h"
#include "tomoVolumeBlocks.h"

// How several renderers drawing at once share the slices of every block:
// renderer r draws the contiguous share of slices r q to (r + 1) q - 1 of
// each block, q = ceil(Size / renderers), cut at the block's end.  Only the
// renderers whose share of a whole block is not empty take part.  A share
// is never larger in the last, shorter block than in the others, so each
// renderer's shares form blocks of one size, the last one shorter or empty,
// as tomoVolumeBlocks describes them.
struct tomoBlockShares {
  tomoVolumeBlocks Blocks;
  int Renderers = 1;
  int Width = 0;  // q: the slices of every share but a block's last

  static tomoBlockShares Plan(const tomoVolumeBlocks& blocks, int requestedRenderers) {
    tomoBlockShares shares;
    shares.Blocks = blocks;
    const int wanted = std::max(1, std::min(requestedRenderers, std::max(1, blocks.Size)));
    shares.Width = std::max(1, (blocks.Size + wanted - 1) / wanted);
    shares.Renderers = std::max(1, (blocks.Size + shares.Width - 1) / shares.Width);
    return shares;
  }

  // Where renderer r's share of block `block` starts within the block.
  int FirstIn(int renderer, int block) const { return std::min(renderer * Width, Blocks.SlicesIn(block)); }
  int SlicesIn(int renderer, int block) const {
    return std::max(0, std::min(Width, Blocks.SlicesIn(block) - renderer * Width));
  }

  // Renderer r's blocks: its share of each block of the volume.
  tomoVolumeBlocks Of(int renderer) const {
    tomoVolumeBlocks own;
    own.Size = SlicesIn(renderer, 0);
    own.Count = Blocks.Count;
    own.Slices = (Blocks.Count - 1) * own.Size + SlicesIn(renderer, Blocks.Count - 1);
    return own;
  }

  // What renderer r draws of `run` (whose blocks these shares split): its
  // blocks and the depths of its slices, everything else the same.
  tomoGpuEngineRun RunOf(const tomoGpuEngineRun& run, int renderer) const {
    tomoGpuEngineRun own = run;
    own.Blocks = Of(renderer);
    own.SliceDepths.clear();
    for (int b = 0; b < Blocks.Count; ++b) {
      const std::size_t first = static_cast<std::size_t>(Blocks.FirstSlice(b) + FirstIn(renderer, b));
      own.SliceDepths.insert(own.SliceDepths.end(), run.SliceDepths.begin() + first,
                             run.SliceDepths.begin() + first + SlicesIn(renderer, b));
    }
    return own;
  }
};

#endif
