#ifndef tomo2DBackProjectionUsingGPU_h
#define tomo2DBackProjectionUsingGPU_h

#include "tomoBackProjectionUsingGPU.h"
#include "tomoFanBeamGeometry.h"

#include <memory>
#include <ostream>

#include <vector>

#include "tomoGpuEngineKind.h"

class tomoGpuEngine;

// Fan-beam backprojection on the GPU: filtered projection rows, seven per
// pass, added into one float accumulator per slice over the field of view
// [x0, x1] x [y0, y1] of Width x Height pixels.  Geometry: the source on a
// circle of radius SourceToCenter (R) around the origin, a flat detector of
// width W_det at SourceToDetector (D) from the source, angles in degrees.
// Every sample is divided by (R + u)^2, u being the pixel's coordinate along
// the central ray; the caller supplies filtering, cosine weights and the
// constant factors.
//
// InterpolationType 0 samples the projections nearest, any other value
// linearly.
class tomo2DBackProjectionUsingGPU : public tomoBackProjectionUsingGPU {
  tomoTypeMacro(tomo2DBackProjectionUsingGPU, tomoBackProjectionUsingGPU)

      public : tomo2DBackProjectionUsingGPU();

  void PrintSelf(std::ostream& os) override;

  void InputProjectionData(float* data) override;
  void Rotate(float angle) override;
  bool CreateTexture() override;
  void Draw(int index) override;
  void ReadResult(int index, float* out) override;

  // How the slices are accumulated (Layered by default); takes effect at the
  // next CreateTexture.  Both kinds give the same slices bit for bit.
  void SetEngine(tomoGpuEngineKind kind) { EngineKind = kind; }
  // Every projection's texture matrix (tomoProjectionTextureMatrices) for a
  // scan of any geometry: Rotate then takes the index of the group's first
  // projection.  Empty, the default, draws the circle.  Takes effect at the
  // next CreateTexture.
  void SetProjectionMatrices(const std::vector<float>& matrices) { ProjectionMatrices = matrices; }
  tomoGpuEngineKind GetEngine() const { return EngineKind; }

  // XrayNum channels per row, AngleNum projections over [StartAngle,
  // EndAngle), Imgslice slices; Fov points to x0, x1, y0, y1.
  virtual void SetParameter(int XrayNum, int AngleNum, int Imgslice, double StartAngle, double EndAngle,
                            double SourceToCenter, double SourceToDetector, double DetectorWidth, double* Fov,
                            int InterpolationType, int Width, int Height);
  // The same from the scan as one value (its channels, angles, projection
  // count, distances and detector width; a channel offset is the caller's,
  // applied to the rows it uploads), Imgslice slices and the output grid.
  void SetParameter(const tomoFanBeamGeometry& geometry, int Imgslice, const double* Fov,
                    int InterpolationType, int Width, int Height);

 protected:
  ~tomo2DBackProjectionUsingGPU() override;

 private:
  void SetXrayNum(int v) { XrayNum = v; }
  void SetAngleNum(int v) { AngleNum = v; }
  void SetWidth(int v) { Width = v; }
  void SetHeight(int v) { Height = v; }
  void SetImgslice(int v) { Imgslice = v; }
  void SetDtheta(float v) { Dtheta = v; }
  void SetFov(double* v);
  void SetFov(double x0, double x1, double y0, double y1);
  void SetFrustum(float nearDistance, float d, float r, float w);
  void AttachFBO();
  void DestroyAll();

  int XrayNum = 0;
  int AngleNum = 0;
  int Width = 0;
  int Height = 0;
  int Imgslice = 0;
  double Fov[4] = {0.0, 0.0, 0.0, 0.0};
  float Dtheta = 0.0f;
  float FrustumNear = 0.0f;
  float SourceToDetector = 0.0f;
  float SourceToCenter = 0.0f;
  float FrustumNearWidth = 0.0f;
  float Frustum[16] = {};
  // The scan SetParameter was given, in the library's own terms.
  tomoFanBeamGeometry Geometry;
  tomoGpuEngineKind EngineKind = tomoGpuEngineKind::Layered;
  // The group's rows from InputProjectionData, uploaded with the slice Draw names.
  std::vector<float> Rows;
  std::vector<float> ProjectionMatrices;
  // Window, Cg context and programs, sampler table, framebuffer and textures;
  // created by CreateTexture, released by the destructor.
  std::unique_ptr<tomoGpuEngine> Engine;
};

#endif
