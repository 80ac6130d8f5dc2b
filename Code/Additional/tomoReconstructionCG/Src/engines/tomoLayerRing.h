#ifndef tomoLayerRing_h
#define tomoLayerRing_h

// The rotation of a block's running sums over the layers of the fast
// cone-beam accumulator: LayerNum = slices + 1 layers, slice i of the block at
// layer (i + Offset) mod LayerNum.  In a pass, slice i reads its sum from its
// layer and renders the updated sum into the layer just below (cyclically):
// slice 0 into the spare layer, slice i into the layer slice i - 1 has already
// read.  After the pass every slice sits one layer lower, so no layer is ever
// read and written by the same quad.
struct tomoLayerRing {
  int LayerNum = 1;
  int Offset = 0;

  int ReadLayer(int slice) const { return (slice + Offset) % LayerNum; }
  int WriteLayer(int slice) const { return (LayerNum + ReadLayer(slice) - 1) % LayerNum; }
  void Advance() { Offset = (Offset + LayerNum - 1) % LayerNum; }
};

#endif
