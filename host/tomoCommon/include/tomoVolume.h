#ifndef tomoVolume_h
#define tomoVolume_h

#include "tomoDataType.h"
#include "tomoObject.h"
#include "tomoSampleBuffer.h"

#include <cstddef>

// A stack of SliceNum slices of Height rows of Width elements, each element
// ChannelNum values of type DataType.  Slices follow one another without gaps,
// rows within a slice, channels within an element.
//
// The set-up order is: dimensions, spacings and channel count, then
// _computeIncrements(), SetDataType(), AllocateData().  An application can
// instead lend the volume a buffer of its own with SetImportedData, which
// AllocateData then fills when its size fits.
class tomoVolume : public tomoObject {
  tomoTypeMacro(tomoVolume, tomoObject)

      public : tomoVolume() = default;

  void SetDimensions(int width, int height, int sliceNum);
  void SetSpacing(float x, float y, float z);
  void SetDataType(int dataType) { DataType = dataType; }
  int GetDataType() const { return DataType; }

  // Strides, in values, between neighbours along x, y and z; 0 when the
  // dimensions are not positive or the strides do not fit in size_t.
  void _computeIncrements();

  // Owns a new zeroed buffer for the current dimensions and type; a buffer the
  // application lent (SetImportedData) of exactly that size is zeroed and kept
  // instead, so that the volume is made in the application's memory.  False,
  // with no buffer, when a dimension or the channel count is below 1, the type is
  // not one of the codes 2..11, the byte count overflows size_t, or the memory
  // cannot be had.
  virtual bool AllocateData();

  // Slice k as floats: null unless the type is float, k is a slice, and the
  // buffer holds that slice.
  virtual float* GetSliceData(int k);
  // The whole buffer, null when there is none.
  virtual void* GetData() { return Buffer.Data(); }
  std::size_t GetDataSize() const { return Buffer.Size(); }

  // Uses byteCount bytes at data without owning or copying them; the
  // application keeps them alive while the volume uses them.
  void SetImportedData(void* data, std::size_t byteCount);
  void ReleaseData() { Buffer.Release(); }

  int Width = 0;
  int Height = 0;
  int SliceNum = 0;
  float SpacingX = 1.0f;
  float SpacingY = 1.0f;
  float SpacingZ = 1.0f;
  int ChannelNum = 1;
  int DataType = tomoDataType::Float32;
  std::size_t IncrementX = 0;
  std::size_t IncrementY = 0;
  std::size_t IncrementZ = 0;

 protected:
  ~tomoVolume() override = default;

 private:
  tomoSampleBuffer Buffer;
};

#endif
