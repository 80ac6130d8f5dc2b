#ifndef tomoProjectData_h
#define tomoProjectData_h

#include "tomoDataType.h"
#include "tomoObject.h"
#include "tomoSampleBuffer.h"

#include <cstddef>

// Projections of a scan together with its geometry, the input of the fast
// filters.  Samples are of one element type (codes 2..11) and are stored frame
// after frame; what a frame is depends on the scan:
//
//   FanBeamSinograms     one frame per slice: DetectorColNum frames, each
//                        ProjectionNum rows of DetectorRowNum channels.
//   ConeBeamProjections  one frame per projection: ProjectionNum frames, each
//                        DetectorRowNum rows of DetectorColNum columns.
//
// Angles are in degrees, lengths in one unit of the application's choice.
class tomoProjectData : public tomoObject {
  tomoTypeMacro(tomoProjectData, tomoObject)

      public : enum Layout {
        FanBeamSinograms = 0,
        ConeBeamProjections = 1
      };

  tomoProjectData() = default;

  int GetDataType() const { return DataType; }
  void SetDataType(int dataType) { DataType = dataType; }
  void SetFrameLayout(Layout layout) { FrameLayout = layout; }
  Layout GetFrameLayout() const { return FrameLayout; }

  // Frames and samples per frame in the current layout; 0 when a count that
  // enters them is below 1 or the product does not fit.
  long long GetFrameNum() const;
  std::size_t GetFrameSampleCount() const;
  // Bytes the current counts and element type need, 0 when they are invalid.
  std::size_t GetRequiredDataSize() const;

  // The whole sample buffer, null when there is none.
  virtual void* GetData() { return Samples.Data(); }
  std::size_t GetDataSize() const { return Samples.Size(); }
  // Frame i, null when i is not a frame of the current layout or the buffer
  // does not hold it whole.
  virtual void* GetFrameData(int i);

  // Sample storage.  SetData lends the object the application's buffer (no
  // copy, not owned); CopyData owns a copy; AllocateData owns a zeroed buffer
  // of GetRequiredDataSize() bytes.  SetData and CopyData also set DataType.
  void SetData(void* data, int dataType, std::size_t byteCount);
  bool CopyData(const void* data, int dataType, std::size_t byteCount);
  bool AllocateData();
  void ReleaseData() { Samples.Release(); }

  void SetAngles(double startAngle, double endAngle);
  void SetDetector(int colNum, int rowNum, double width, double height);
  void SetDistances(double sourceToCenter, double sourceToDetector);
  void SetFov(const double fov[6]);

  int DataType = tomoDataType::Float32;
  double StartAngle = 0.0;
  double EndAngle = 0.0;
  int ProjectionNum = 0;
  double DetectorWidth = 0.0;
  double DetectorHeight = 0.0;
  int DetectorColNum = 0;
  int DetectorRowNum = 0;
  double SourceToCenter = 0.0;
  double SourceToDetector = 0.0;
  double Fov[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  float DetectorColOffset = 0.0f;
  float DetectorRowOffset = 0.0f;
  // Fan-beam scans: shift of the data by whole channels (the fractional part
  // is ignored); data channel i + ChannelOffset is taken for channel i.
  float ChannelOffset = 0.0f;
  Layout FrameLayout = ConeBeamProjections;

 protected:
  ~tomoProjectData() override = default;

 private:
  tomoSampleBuffer Samples;
};

#endif
