#ifndef tomoVolumeBlocks_h
#define tomoVolumeBlocks_h

// How the slices of a volume are split into blocks of consecutive slices for
// the cone-beam classes.  Every slice lies in exactly one block: the blocks
// hold ceil(slices / blocks) slices each and the last one may be shorter, and
// more blocks than slices are taken as one block per slice.  A request below
// one block or for no slice gives an empty plan (Count 0), which the callers
// refuse.
struct tomoVolumeBlocks {
  int Size = 0;    // slices per block, the number of accumulators kept
  int Count = 0;   // blocks actually reconstructed
  int Slices = 0;  // slices of the whole volume

  static tomoVolumeBlocks Plan(int slices, int requestedBlocks) {
    tomoVolumeBlocks plan;
    if (slices < 1 || requestedBlocks < 1) {
      return plan;
    }
    const int blocks = requestedBlocks < slices ? requestedBlocks : slices;
    plan.Slices = slices;
    plan.Size = slices / blocks + (slices % blocks != 0 ? 1 : 0);
    plan.Count = slices / plan.Size + (slices % plan.Size != 0 ? 1 : 0);
    return plan;
  }

  int FirstSlice(int block) const { return block * Size; }

  // Slices of block `block`: Size, or what is left for the last one.
  int SlicesIn(int block) const {
    const int left = Slices - block * Size;
    return left < Size ? (left > 0 ? left : 0) : Size;
  }
};

#endif
