#ifndef tomoBackProjectionUsingGPU_h
#define tomoBackProjectionUsingGPU_h

#include "tomoBackProjection.h"

#include <ostream>

// The GPU backprojectors seen by a reconstruction filter.  A filter creates a
// concrete backprojector, configures it with that class's SetParameter, calls
// CreateTexture once, and then, per slice (or volume block) and per group of
// G projections (7 fan-beam, 8 cone-beam): InputProjectionData, Rotate with
// the group's first angle, Draw; after the last group ReadResult for each
// accumulator.  Delete() releases every GPU object.
//
// All operations after CreateTexture issue OpenGL and Cg calls and must run on
// the thread that called CreateTexture.  Nothing checks the calling order.
class tomoBackProjectionUsingGPU : public tomoBackProjection {
  tomoTypeMacro(tomoBackProjectionUsingGPU, tomoBackProjection)

      public : void PrintSelf(std::ostream& os) override;

  // Uploads one group: projection i from the i-th block of `data` (fan-beam:
  // one detector row, cone-beam: one detector image).  Blocks of zeros add
  // nothing.
  virtual void InputProjectionData(float* data) = 0;

  // Projection i of the group is placed at `angle` + i * Dtheta degrees.
  virtual void Rotate(float angle) = 0;

  // Creates the context, programs, projection textures and the zero-filled
  // accumulators from the parameters given before.  False when the textures
  // (or the context) cannot be had; the backprojector is then unusable but
  // can still be deleted.
  virtual bool CreateTexture() = 0;

  // Adds the current group to accumulator `index`.
  virtual void Draw(int index) = 0;

  // Copies accumulator `index` into `out` (first row at the lowest y) and
  // resets it to zero.
  virtual void ReadResult(int index, float* out) = 0;

 protected:
  tomoBackProjectionUsingGPU() = default;
  ~tomoBackProjectionUsingGPU() override;
};

#endif
