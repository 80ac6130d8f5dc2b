#ifndef tomoIterativeReconstructionUsingGPU_h
#define tomoIterativeReconstructionUsingGPU_h

#include <ostream>
#include <vector>

#include "tomoIterativeReconstruction.h"
#include "tomoProcessObject.h"

class tomoCTProjectionData;
class tomoForwardProjectionUsingGPU;
class tomoVolume;

// The iterative methods (tomoIterativeReconstruction) as a filter of the host
// framework: Update() runs them through a configured forward projector
// (whose textures it creates when they do not exist yet), reports the
// iteration done as ProgressValue on a ProgressRange of the iterations asked
// for, and stops after the current iteration when SetAbortExecute(true) is
// called (the volume then holds the last iteration's result, and Update()
// returns false without a message).  Refusals (settings, missing inputs,
// memory) are reported as the other filters report theirs.
class tomoIterativeReconstructionUsingGPU : public tomoProcessObject {
  tomoTypeMacro(tomoIterativeReconstructionUsingGPU, tomoProcessObject)

      public : tomoIterativeReconstructionUsingGPU();

  void PrintSelf(std::ostream& os) override;

  // Held by reference until replaced or the filter is deleted.
  void SetProjector(tomoForwardProjectionUsingGPU* projector);
  tomoForwardProjectionUsingGPU* GetProjector() { return Projector; }
  void SetSettings(const tomoIterativeSettings& settings) { Settings = settings; }
  const tomoIterativeSettings& GetSettings() const { return Settings; }
  // The line integrals in the projector's class layout (GetProjectionSize()
  // floats), read in place during Update().
  void SetProjections(const float* projections) { Projections = projections; }
  // Or the projections as a host container of any element type the filters
  // take (its samples in the class layout), converted to float through the
  // filters' execution frame; SetProjections, when given, comes first.
  void SetInput(tomoCTProjectionData* input);
  tomoCTProjectionData* GetInput() { return Input; }
  // The start volume before Update() (empty: zeros) and the result after it,
  // in the projector's volume layout; the caller's vector, used in place.
  void SetVolume(std::vector<float>* volume) { Volume = volume; }
  // Without a SetVolume vector, the run starts from zeros and its result goes
  // here: float, Width x Height x SliceNum of the projector's grid (a buffer
  // lent with SetImportedData of that size is filled in place).
  tomoVolume* GetOutput() { return Output; }
  // ||b - A x|| after every iteration of the last run.
  const std::vector<double>& GetResiduals() const { return Residuals; }

 protected:
  ~tomoIterativeReconstructionUsingGPU() override;

  bool Execute() override;

 private:
  // The iterations on float projections, into Volume or the output.
  bool Iterate(const float* projections);

  tomoForwardProjectionUsingGPU* Projector = nullptr;
  tomoIterativeSettings Settings;
  const float* Projections = nullptr;
  std::vector<float>* Volume = nullptr;
  tomoCTProjectionData* Input = nullptr;
  tomoVolume* Output = nullptr;
  std::vector<double> Residuals;
};

#endif
