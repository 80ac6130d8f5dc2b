#ifndef tomoCTProjectionData_h
#define tomoCTProjectionData_h

#include "tomoDataType.h"
#include "tomoObject.h"
#include "tomoSampleBuffer.h"

#include <cstddef>

// Projection samples of a CT scan, the input of the CT filters; the geometry
// lives on the filter.  FrameNum frames of FrameHeight rows of FrameWidth
// samples, frame after frame.  A fan-beam scan reads them as slices of
// projections of channels, a cone-beam scan as projections of detector rows of
// detector columns.
class tomoCTProjectionData : public tomoObject {
  tomoTypeMacro(tomoCTProjectionData, tomoObject)

      public : tomoCTProjectionData() = default;

  virtual int GetDataType() { return DataType; }
  void SetDataType(int dataType) { DataType = dataType; }
  void SetFrameSize(int frameWidth, int frameHeight, int frameNum);

  // Bytes the frame counts and element type need, 0 when they are invalid.
  std::size_t GetRequiredDataSize() const;

  // The whole sample buffer, null when there is none.
  virtual void* GetData() { return Samples.Data(); }
  std::size_t GetDataSize() const { return Samples.Size(); }
  // Frame i, null when i is not below FrameNum or the buffer does not hold it whole.
  virtual void* GetFrameData(int i);

  // As for tomoProjectData: SetData lends (no copy, not owned), CopyData owns a
  // copy, AllocateData owns a zeroed buffer of GetRequiredDataSize() bytes.
  void SetData(void* data, int dataType, std::size_t byteCount);
  bool CopyData(const void* data, int dataType, std::size_t byteCount);
  bool AllocateData();
  void ReleaseData() { Samples.Release(); }

  int FrameWidth = 0;
  int FrameHeight = 0;
  int FrameNum = 0;

 protected:
  ~tomoCTProjectionData() override = default;

  int DataType = tomoDataType::Float32;

 private:
  tomoSampleBuffer Samples;
};

#endif
