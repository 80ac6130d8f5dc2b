#ifndef tomoBlockDoneSettings_h
#define tomoBlockDoneSettings_h

#include <functional>
#include <utility>

// What the cone-beam filters call each time a block of slices is finished,
// so that a caller can take those slices (write them to a file, say) while
// the next block is reconstructed.
//
// The call comes on the thread that runs the filter, right after the block's
// slices were read back into the output volume and before the next block is
// drawn, with the block's first slice (counted in the output volume) and its
// slice count; the blocks come in order, one call each.  The run does not
// touch those slices again, so another thread may read them until the run
// ends; the output volume stays where it is meanwhile.  A run that fails or
// is stopped leaves out the blocks it did not finish.  No callback (the
// default): nothing is called.
class tomoBlockDoneSettings {
 public:
  using BlockDoneCallback = std::function<void(int firstSlice, int sliceCount)>;

  void SetBlockDoneCallback(BlockDoneCallback callback) { BlockDone = std::move(callback); }
  const BlockDoneCallback& GetBlockDoneCallback() const { return BlockDone; }

 private:
  BlockDoneCallback BlockDone;
};

#endif
