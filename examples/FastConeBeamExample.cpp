#include <cstdio>
#include <vector>

#include "tomoFDKSpeedUsingGpu.h"
#include "tomoMessageBox.h"
#include "tomoProjectData.h"
#include "tomoVolume.h"

int main() {
  // The library reports through a message box; print its text instead.
  tomoSetMessageBoxHandler([](const char* text, const char*) { std::fputs(text, stderr); });

  const int columns = 256, rows = 256, projections = 360;
  std::vector<float> lineIntegrals(std::size_t(columns) * rows * projections);  // your data

  tomoProjectData* scan = new tomoProjectData();
  scan->SetFrameLayout(tomoProjectData::ConeBeamProjections);  // frame j = projection j
  scan->ProjectionNum = projections;
  scan->SetDetector(columns, rows, /*width*/ 400.0, /*height*/ 400.0);
  scan->SetDistances(/*source to centre*/ 1000.0, /*source to detector*/ 1500.0);
  scan->SetAngles(0.0, 360.0);
  const double fov[6] = {-120, 120, -120, 120, -120, 120};
  scan->SetFov(fov);
  scan->SetData(lineIntegrals.data(), tomoDataType::Float32, lineIntegrals.size() * sizeof(float));

  tomoFDKSpeedUsingGpu* fdk = new tomoFDKSpeedUsingGpu();
  fdk->SetInput(scan);
  fdk->SetVolumeBlockNum(2);  // two blocks of slices: half the graphics memory
  fdk->AddObserver([](tomoProcessObject* p) { std::fprintf(stderr, "\r%3d %%", p->GetProgressValue()); });
  tomoVolume* volume = fdk->GetOutput();
  volume->Width = volume->Height = volume->SliceNum = 128;
  const bool ok = fdk->Update();
  // Slice k: Height rows of Width floats; this filter's rows run from y max down.
  const float* centre = ok ? volume->GetSliceData(64) : nullptr;
  std::printf("\n%s %g\n", ok ? "done" : "failed", centre ? centre[64 * 128 + 64] : 0.0);

  fdk->Delete();
  scan->Delete();
  return ok ? 0 : 1;
}
