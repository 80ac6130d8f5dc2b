#include "tomoFDKSpeedUsingGpu.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoConeBeamRunChecks.h"
#include "tomoConeBeamTimings.h"
#include "tomoExecuteFrame.h"
#include "tomoFDKGpuEngine.h"
#include "tomoReportError.h"
#include "tomoVolumeBlocks.h"

tomoFDKSpeedUsingGpu::tomoFDKSpeedUsingGpu() = default;

tomoFDKSpeedUsingGpu::~tomoFDKSpeedUsingGpu() = default;

void tomoFDKSpeedUsingGpu::PrintSelf(std::ostream&)
{
}

void tomoFDKSpeedUsingGpu::SetFov(float* const v)
{
  if (v == nullptr)
  {
    return;
  }
  for (int k = 0; k < 6; ++k)
  {
    Fov[k] = v[k];
  }
  // The slices are drawn centred on the z axis: ZOffset is minus half the z
  // extent, ZCenter the middle it is shifted back to, Dz the slice spacing.
  ZOffset = (Fov[5] - Fov[4]) * -0.5f;
  Dz = (Fov[5] - Fov[4]) / static_cast<float>(Imgslice);
  ZCenter = (Fov[4] + Fov[5]) * 0.5f;
}

void tomoFDKSpeedUsingGpu::SetFrustum(float a, float b, float f, float d, float e)
{
  tomoConeBeamFrustum(a, b, f, d, e, Frustum, OrthoDepth);
}

template <typename T>
int tomoFDKSpeedUsingGpu::ReconstructTyped(tomoProjectData* input, tomoVolume* output,
                                          tomoFDKSpeedUsingGpu* filter)
{
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoFDKSpeedUsingGpu: " + message);
    return -1;
  };

  const int nu = input->DetectorColNum;
  const int nv = input->DetectorRowNum;
  const int projections = input->ProjectionNum;
  filter->SetXrayNumx(nu);
  filter->SetXrayNumz(nv);
  filter->SetAngleNum(projections);
  float fov[6];
  for (int k = 0; k < 6; ++k)
  {
    fov[k] = static_cast<float>(input->Fov[k]);
  }
  if (output == nullptr)
  {
    return fail("there is no output volume");
  }
  const int nx = output->Width;
  const int ny = output->Height;
  const int nz = output->SliceNum;

  // Everything that can be refused is refused before anything is allocated.
  std::string problem = tomoCheckConeBeamOutput(nx, ny, nz, fov, filter->VolumeBlockNum);
  if (!problem.empty())
  {
    return fail(problem);
  }
  if (input->GetFrameLayout() != tomoProjectData::ConeBeamProjections)
  {
    return fail("the input must hold cone-beam projections, one frame per projection");
  }
  tomoConeBeamProjectionFilter::Geometry geometry;
  geometry.Columns = nu;
  geometry.Rows = nv;
  geometry.Projections = projections;
  geometry.SourceToCenter = static_cast<float>(input->SourceToCenter);
  geometry.SourceToDetector = static_cast<float>(input->SourceToDetector);
  geometry.DetectorWidth = static_cast<float>(input->DetectorWidth);
  geometry.DetectorHeight = static_cast<float>(input->DetectorHeight);
  geometry.DetectorColOffset = input->DetectorColOffset;
  geometry.DetectorRowOffset = input->DetectorRowOffset;
  problem = tomoConeBeamProjectionFilter::Check(geometry);
  if (!problem.empty())
  {
    return fail(problem);
  }
  // The frames are contiguous: the last one being whole means all are.
  if (input->GetFrameData(projections - 1) == nullptr)
  {
    return fail("the input holds fewer than " + std::to_string(projections) +
                " projections of " + std::to_string(nu) + " x " + std::to_string(nv) + " samples");
  }

  filter->SetImgslice(nz);
  filter->SetWidth(nx);
  filter->SetHeight(ny);
  filter->SetFov(fov);
  const float sx = (fov[1] - fov[0]) / nx;
  const float sy = (fov[3] - fov[2]) / ny;
  const float sz = (fov[5] - fov[4]) / nz;

  // Geometry scaled to the rotation axis.
  const float r = geometry.SourceToCenter;
  const float m = r / geometry.SourceToDetector;
  const float du = (geometry.DetectorWidth / nu) * m;
  const float dv = (geometry.DetectorHeight / nv) * m;
  filter->SetFrustum(du * geometry.DetectorColOffset, dv * geometry.DetectorRowOffset, r,
                     m * geometry.DetectorWidth, m * geometry.DetectorHeight);

  double emptyScanLevel = 0.0;
  tomoVolume* emptyScan = filter->GetEmptyScanImage();
  if (!filter->IsLineIntegral)
  {
    std::string message;
    const void* data = emptyScan ? emptyScan->GetData() : nullptr;
    const std::size_t values = emptyScan ? emptyScan->GetDataSize() / sizeof(std::uint16_t) : 0;
    if (!tomoConeBeamProjectionFilter::ReadEmptyScanLevel(data, values, nu, nv, emptyScanLevel,
                                                          message))
    {
      return fail(message);
    }
  }

  tomoConeBeamProjectionFilter projectionFilter;
  problem = projectionFilter.Setup(geometry, filter->IsLineIntegral,
                                   tomoConeBeamProjectionFilter::Logarithm::Single, emptyScanLevel);
  if (!problem.empty())
  {
    return fail(problem);
  }

  const float a0 = static_cast<float>(input->StartAngle);
  filter->SetDtheta(static_cast<float>((input->EndAngle - a0) / projections));

  const std::size_t imageSize = static_cast<std::size_t>(nu) * nv;
  std::vector<float> staging;
  try
  {
    staging.assign(8 * imageSize, 0.0f);
  }
  catch (const std::bad_alloc&)
  {
    return fail("cannot allocate the group buffer of 8 x " + std::to_string(imageSize) + " floats");
  }

  const tomoVolumeBlocks blocks = tomoVolumeBlocks::Plan(nz, filter->VolumeBlockNum);
  filter->SetVolumeBlockSize(blocks.Size);

  tomoFDKGpuEngine engine(filter);
  tomoFDKGpuEngine::Parameters parameters;
  parameters.XrayNumx = nu;
  parameters.XrayNumz = nv;
  parameters.Width = nx;
  parameters.Height = ny;
  parameters.VolumeBlockSize = blocks.Size;
  for (int k = 0; k < 6; ++k)
  {
    parameters.Fov[k] = filter->Fov[k];
  }
  parameters.Dz = filter->Dz;
  parameters.ZOffset = filter->ZOffset;
  parameters.ZCenter = filter->ZCenter;
  parameters.Dtheta = filter->Dtheta;
  parameters.OrthoDepth = filter->OrthoDepth;
  for (int k = 0; k < 16; ++k)
  {
    parameters.Frustum[k] = filter->Frustum[k];
  }
  parameters.InterpolationType = filter->InterpolationType;
  parameters.LayerOffset = filter->LayerOffset;
  bool started = false;
  {
    tomoConeBeamPhase phase(&tomoConeBeamTimings::SetUp);
    started = engine.Start(parameters);
  }
  if (!started)
  {
    return -1;
  }

  output->ChannelNum = 1;
  output->SetSpacing(sx, sy, sz);
  output->_computeIncrements();
  output->SetDataType(10);
  if (!output->AllocateData())
  {
    return fail("cannot allocate the output volume of " + std::to_string(nx) + " x " +
                std::to_string(ny) + " x " + std::to_string(nz) + " floats");
  }

  const int whole = (projections / 8) * 8;
  const int rest = projections - whole;
  tomoConeBeamProgress progress(filter->ProgressRange, blocks.Count,
                                whole / 8 + (rest > 0 ? 1 : 0));
  const auto frame = [input](int j) { return static_cast<const T*>(input->GetFrameData(j)); };
  const auto advance = [filter, &progress] {
    filter->ProgressValue = progress.Step();
    filter->_updateObservers();
  };

  for (int b = 0; b < blocks.Count; ++b)
  {
    const int slices = blocks.SlicesIn(b);
    for (int first = 0; first < whole; first += 8)
    {
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Filtering);
        for (int i = 0; i < 8; ++i)
        {
          projectionFilter.FilterProjection(frame(first + i), staging.data() + i * imageSize);
        }
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Upload);
        engine.InputPrjectData(staging.data());
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Drawing);
        engine.SetTexMatrix(static_cast<float>(first) * filter->Dtheta + a0);
        engine.DrawQuad(b, slices);
      }
      advance();
    }
    if (rest > 0)
    {
      // The images past the last projection stay zero and add nothing.
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Filtering);
        std::fill(staging.begin(), staging.end(), 0.0f);
        for (int i = 0; i < rest; ++i)
        {
          projectionFilter.FilterProjection(frame(whole + i), staging.data() + i * imageSize);
        }
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Upload);
        engine.InputPrjectData(staging.data());
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Drawing);
        engine.SetTexMatrix(static_cast<float>(whole) * filter->Dtheta + a0);
        engine.DrawQuad(b, slices);
      }
      advance();
    }
    tomoConeBeamPhase phase(&tomoConeBeamTimings::ReadBack);
    for (int i = 0; i < slices; ++i)
    {
      engine.ReadData(i, output->GetSliceData(blocks.FirstSlice(b) + i));
    }
  }

  filter->LayerOffset = engine.Ring().Offset;
  engine.DestroyALL();
  return 1;
}

bool tomoFDKSpeedUsingGpu::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoProjectData* input) { return input->DataType; },
    [this](auto tag, tomoProjectData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
