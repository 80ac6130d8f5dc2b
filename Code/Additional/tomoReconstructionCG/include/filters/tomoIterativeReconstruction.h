#ifndef tomoIterativeReconstruction_h
#define tomoIterativeReconstruction_h

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tomoForwardProjectionUsingGPU;

enum class tomoIterativeMethod {
  Sirt,  // x += lambda C A^T R (b - A x), R and C the inverse row and column sums
  Sart,  // the same per ordered subset of views (OS-SART; 1 subset: SART over all)
  Cgls,  // conjugate gradients on A^T A x = A^T b
  Tv     // ASD-POCS: an OS-SART pass, then steepest-descent steps on the total variation
};

const char* tomoIterativeMethodName(tomoIterativeMethod method);

// The transposed operator a run uses (see tomoTransposeKind).  Default: the
// ray-driven (matched) one for CGLS, whose conjugate directions rely on A^T
// being A's adjoint; the voxel-driven GPU one for SIRT, OS-SART and TV, whose
// row and column normalisations make the step a preconditioned one anyway.
enum class tomoIterativeTranspose { Default, VoxelDriven, RayDriven };

struct tomoIterativeSettings {
  tomoIterativeMethod Method = tomoIterativeMethod::Sirt;
  int Iterations = 10;
  // OS-SART and TV: subsets of views, view p in subset p mod Subsets, so that
  // every subset spreads over the orbit.
  int Subsets = 1;
  // SIRT, OS-SART and TV: the step's relaxation factor.
  double Relaxation = 1.0;
  // TV: the length of the total-variation steps relative to the last data
  // step's change of the volume (per step; TvSteps steps per iteration).
  double TvWeight = 0.2;
  int TvSteps = 20;
  // Negative voxels are set to zero after every update (CGLS: at the end,
  // which its conjugate directions need).
  bool NonNegative = false;
  // Stop once an iteration lowers the residual by less than this fraction
  // of the residual before it; 0 runs every iteration.
  double Tolerance = 0.0;
  tomoIterativeTranspose Transpose = tomoIterativeTranspose::Default;

  // Whether the run uses the ray-driven transpose.
  bool RayDrivenTranspose() const;
};

// Iterative reconstruction through a forward projector whose textures exist
// (CreateTexture succeeded): the projections `data` in the projector's class
// layout, the volume in and out (its start value: zeros or, e.g., an FDK
// result).  The residual ||b - A x|| after every iteration is kept.
class tomoIterativeReconstruction {
 public:
  explicit tomoIterativeReconstruction(const tomoIterativeSettings& settings);

  // Empty when the settings can be run, otherwise the reason.
  std::string Check() const;

  // Empty when what the run keeps fits: on the host HostBytes beside the
  // volume within `availableHost` bytes (tomoAvailableMemoryBytes when 0),
  // on the GPU the projector's textures; otherwise the refusal with the
  // figures.
  std::string CheckMemory(const tomoForwardProjectionUsingGPU& projector,
                          std::uint64_t availableHost = 0) const;

  // Bytes of host memory the run keeps besides `data` and `volume`.
  std::uint64_t HostBytes(std::uint64_t volumeValues, std::uint64_t projectionValues) const;

  // Called after every iteration with its number (from 1) and residual;
  // false stops the run.
  using Progress = std::function<bool(int iteration, double residual)>;

  // False when Progress stopped the run (the volume is then the last
  // iteration's), true otherwise.
  bool Run(tomoForwardProjectionUsingGPU& projector, const float* data, std::vector<float>& volume,
           const Progress& progress = Progress());

  const std::vector<double>& Residuals() const { return History; }

 private:
  bool RunSart(tomoForwardProjectionUsingGPU& projector, const std::vector<float>& b, std::vector<float>& x,
               const Progress& progress);
  bool RunCgls(tomoForwardProjectionUsingGPU& projector, const std::vector<float>& b, std::vector<float>& x,
               const Progress& progress);
  bool Record(double residual, const Progress& progress);

  tomoIterativeSettings Settings;
  std::vector<double> History;
};

#endif
