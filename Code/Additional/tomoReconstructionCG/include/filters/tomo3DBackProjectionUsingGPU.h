#ifndef tomo3DBackProjectionUsingGPU_h
#define tomo3DBackProjectionUsingGPU_h

#include "tomoBackProjectionUsingGPU.h"

#include <memory>
#include <ostream>
#include <vector>

#include "tomoConeBeamGeometry.h"
#include "tomoGpuEngineKind.h"

class tomoGpuEngine;

// Backprojects filtered cone-beam projections (flat detector, circular orbit)
// into a block of slices on the GPU: one float accumulator per slice of the
// block, eight projections per rendering pass, each sample weighted by one over
// the squared depth along the central ray.  The caller supplies the cosine
// weighting, the ramp filtering and the constant factors (R^2 among them).
//
// Geometry: the source turns on a circle of radius SourceToCenter in the plane
// z = 0; the detector (XrayNumx columns, XrayNumz rows) lies at
// SourceToDetector from the source, and the central ray meets it at column
// position XrayNumx/2 + DetectorColOffset and row position
// XrayNumz/2 + DetectorRowOffset, counted from the outer edge of column and
// row 0.  Row 0 of a projection is its highest row (largest z).
//
// The volume, Fov = x0, x1, y0, y1, z0, z1 sampled by Width x Height x
// Imgslice voxels, is processed in blocks of VolumeBlockSize consecutive
// slices: ceil(Imgslice / VolumeBlockNum) of them, the last block holding what
// is left, so that every slice lies in a block.
class tomo3DBackProjectionUsingGPU : public tomoBackProjectionUsingGPU {
  tomoTypeMacro(tomo3DBackProjectionUsingGPU, tomoBackProjectionUsingGPU)

      public : tomo3DBackProjectionUsingGPU();

  void PrintSelf(std::ostream& os) override;

  // Uploads the group's eight images, each XrayNumz rows of XrayNumx floats,
  // one after the other.
  void InputProjectionData(float* data) override;
  // Image i of the group is placed at angle + i * Dtheta degrees.
  void Rotate(float angle) override;
  // Creates the context and the textures.  False, with nothing left to use,
  // when the parameters cannot be rendered (no positive size, no block) or
  // the context or the textures cannot be had.
  bool CreateTexture() override;
  // Adds the current group to every slice of volume block `block`.
  void Draw(int block) override;
  // Copies accumulator `index` (slice index of the current block) into `out`,
  // Width x Height floats with the first row at y0, and zeroes it.
  void ReadResult(int index, float* out) override;
  // Says, before the first Draw of block `block`, that its results will be
  // read into `out`, slice after slice (ReadResult(i, out + i Width Height)),
  // and that nothing reads `out` until then: the processor engine then sums
  // there, and ReadResult has nothing to copy.
  void SetResultDestination(int block, float* out);

  // Angles in degrees; Dtheta = (EndAngle - StartAngle) / AngleNum.
  virtual void SetParameter(int XrayNumx, int XrayNumz, int AngleNum, double StartAngle, double EndAngle,
                            double SourceToCenter, double SourceToDetector, double DetectorWidth,
                            double DetectorHeight, float DetectorColOffset, float DetectorRowOffset,
                            double* Fov, int InterpolationType, int VolumeBlockNum, int Width, int Height,
                            int Imgslice);
  // The same from the scan as one value (its detector, angles and projection
  // count) and the output grid: the field of view (x min, x max, y min, y
  // max, z min, z max), the blocks and the voxels.
  void SetParameter(const tomoConeBeamGeometry& geometry, const double* fov, int interpolationType,
                    int volumeBlockNum, int width, int height, int imgslice);

  // Draws only slices firstSlice to firstSlice + sliceNum - 1 of the volume
  // of Imgslice slices, in blocks planned over those slices; block 0 starts at
  // firstSlice.  Call after SetParameter; (0, 0) draws the whole volume.
  void SetSliceRange(int firstSlice, int sliceNum);
  // The uploaded images hold only detector rows firstRow to firstRow +
  // rowCount - 1 (rows of XrayNumx floats); the other rows of the projection
  // textures stay zero.  (0, 0) takes the images for the whole detector.
  void SetDetectorRowWindow(int firstRow, int rowCount);

  // Draws, of every block, only share `share` of `shares` contiguous shares
  // (tomoBlockShares): what one of several renderers drawing a run at once
  // draws.  ReadResult's index then counts the slices of the share.  Takes
  // effect at the next CreateTexture; (0, 1), the default, draws all.
  void SetBlockShare(int share, int shares) {
    Share = share;
    Shares = shares;
  }

  // Every projection's texture matrix (tomoProjectionTextureMatrices) for a
  // scan of any geometry: Rotate then takes the index of the group's first
  // projection.  Empty, the default, draws the circle.  Takes effect at the
  // next CreateTexture.
  void SetProjectionMatrices(const std::vector<float>& matrices) { ProjectionMatrices = matrices; }

  // How the slices are accumulated (Layered by default); takes effect at the
  // next CreateTexture.  Both kinds give the same volume bit for bit.
  void SetEngine(tomoGpuEngineKind kind) { EngineKind = kind; }
  tomoGpuEngineKind GetEngine() const { return EngineKind; }

  int GetVolumeBlockSize() const { return VolumeBlockSize; }
  float GetDtheta() const { return Dtheta; }
  const float* GetFrustum() const { return Frustum; }

 protected:
  ~tomo3DBackProjectionUsingGPU() override;

 private:
  virtual bool _createTexture();

  void SetXrayNumx(int n) { XrayNumx = n; }
  void SetXrayNumz(int n) { XrayNumz = n; }
  void SetAngleNum(int n) { AngleNum = n; }
  void SetWidth(int n) { Width = n; }
  void SetHeight(int n) { Height = n; }
  void SetImgslice(int n) { Imgslice = n; }
  void SetVolumeBlockSize(int n) { VolumeBlockSize = n; }
  void SetDtheta(float d) { Dtheta = d; }
  int DrawnSlices() const { return SliceNum > 0 ? SliceNum : Imgslice; }
  int WindowRows() const { return RowCount > 0 ? RowCount : XrayNumz; }
  void SetFov(double* fov);
  void SetFov(double x0, double x1, double y0, double y1, double z0, double z1);
  void SetFrustum(float a, float b, float c, float d, float e);
  void AttachFBO(int);
  void DestroyALL();

  int XrayNumx = 0;
  int XrayNumz = 0;
  int AngleNum = 0;
  int Width = 0;
  int Height = 0;
  int Imgslice = 0;
  double Fov[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  int VolumeBlockSize = 0;
  float Dtheta = 0.0f;
  float OrthoDepth = 0.0f;
  float Frustum[16] = {};
  int VolumeBlockNum = 1;
  int FirstSlice = 0;
  int SliceNum = 0;  // 0: all Imgslice slices
  int FirstRow = 0;
  int RowCount = 0;  // 0: all XrayNumz rows
  int Share = 0;
  int Shares = 1;
  tomoGpuEngineKind EngineKind = tomoGpuEngineKind::Layered;
  std::vector<float> ProjectionMatrices;
  // The context, programs, sampler table, framebuffer and textures, from
  // CreateTexture to the destructor.
  std::unique_ptr<tomoGpuEngine> Engine;
};

#endif
