#include "tomoCBFDKReconCFGPU.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tomo3DBackProjectionUsingGPU.h"
#include "tomoConeBeamProjectionFilter.h"
#include "tomoConeBeamRunChecks.h"
#include "tomoConeBeamTimings.h"
#include "tomoExecuteFrame.h"
#include "tomoMessageBox.h"
#include "tomoReportError.h"
#include "tomoVolumeBlocks.h"

namespace
{
// The backprojector lives for one run; Delete() releases its GPU objects on
// every way out of the body.
struct tomoDeleteObject
{
  void operator()(tomoObject* object) const { object->Delete(); }
};
using tomoBackProjectorHandle = std::unique_ptr<tomo3DBackProjectionUsingGPU, tomoDeleteObject>;
}

tomoCBFDKReconCFGPU::tomoCBFDKReconCFGPU()
{
  ResetReconstructionDefaults();
  VolumeBlockNum = 1;
}

tomoCBFDKReconCFGPU::~tomoCBFDKReconCFGPU()
{
  delete Description;
  Description = nullptr;
}

void tomoCBFDKReconCFGPU::PrintSelf(std::ostream&)
{
}

template <typename T>
int tomoCBFDKReconCFGPU::ReconstructTyped(tomoCTProjectionData* input, tomoVolume* output,
                                         tomoCBFDKReconCFGPU* filter)
{
  const auto fail = [filter](const std::string& message) {
    tomoReportError(filter, "tomoCBFDKReconCFGPU: " + message);
    return -1;
  };

  const int nu = input->FrameWidth;
  const int nv = input->FrameHeight;
  const int projections = input->FrameNum;
  float fov[6];
  for (int k = 0; k < 6; ++k)
  {
    fov[k] = static_cast<float>(filter->Fov[k]);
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
  tomoConeBeamProjectionFilter::Geometry geometry;
  geometry.Columns = nu;
  geometry.Rows = nv;
  geometry.Projections = projections;
  geometry.SourceToCenter = static_cast<float>(filter->SourceToCenter);
  geometry.SourceToDetector = static_cast<float>(filter->SourceToDetector);
  geometry.DetectorWidth = static_cast<float>(filter->DetectorWidth);
  geometry.DetectorHeight = static_cast<float>(filter->DetectorHeight);
  geometry.DetectorColOffset = filter->DetectorColOffset;
  geometry.DetectorRowOffset = filter->DetectorRowOffset;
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

  const float sx = (fov[1] - fov[0]) / nx;
  const float sy = (fov[3] - fov[2]) / ny;
  const float sz = (fov[5] - fov[4]) / nz;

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
                                   tomoConeBeamProjectionFilter::Logarithm::DoublePlusOffset,
                                   emptyScanLevel);
  if (!problem.empty())
  {
    return fail(problem);
  }

  // Angle of the first projection of the group that starts at projection g.
  const float a0 = static_cast<float>(filter->StartAngle);
  const float step = static_cast<float>((filter->EndAngle - a0) / projections);

  const std::size_t imageSize = static_cast<std::size_t>(nu) * nv;
  std::vector<float> group;
  try
  {
    group.assign(8 * imageSize, 0.0f);
  }
  catch (const std::bad_alloc&)
  {
    return fail("cannot allocate the group buffer of 8 x " + std::to_string(imageSize) + " floats");
  }

  const tomoVolumeBlocks blocks = tomoVolumeBlocks::Plan(nz, filter->VolumeBlockNum);

  tomoBackProjectorHandle backProjector(new tomo3DBackProjectionUsingGPU);
  backProjector->SetParameter(nu, nv, projections, filter->StartAngle, filter->EndAngle,
                              filter->SourceToCenter, filter->SourceToDetector,
                              filter->DetectorWidth, filter->DetectorHeight,
                              filter->DetectorColOffset, filter->DetectorRowOffset, filter->Fov,
                              filter->InterpolationType, filter->VolumeBlockNum, nx, ny, nz);
  bool created = false;
  {
    tomoConeBeamPhase phase(&tomoConeBeamTimings::SetUp);
    created = backProjector->CreateTexture();
  }
  if (!created)
  {
    tomoShowMessageBox("CreateTexture error", "Information");
    return -1;
  }

  output->SetSpacing(sx, sy, sz);
  output->ChannelNum = 1;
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
    for (int g = 0; g < whole; g += 8)
    {
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Filtering);
        for (int i = 0; i < 8; ++i)
        {
          projectionFilter.FilterProjection(frame(g + i), group.data() + i * imageSize);
        }
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Upload);
        backProjector->InputProjectionData(group.data());
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Drawing);
        backProjector->Rotate(static_cast<float>(g) * step + a0);
        backProjector->Draw(b);
      }
      advance();
    }
    if (rest > 0)
    {
      {
        // The images past the last projection stay zero and add nothing.
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Filtering);
        std::fill(group.begin(), group.end(), 0.0f);
        for (int i = 0; i < rest; ++i)
        {
          projectionFilter.FilterProjection(frame(whole + i), group.data() + i * imageSize);
        }
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Upload);
        backProjector->InputProjectionData(group.data());
      }
      {
        tomoConeBeamPhase phase(&tomoConeBeamTimings::Drawing);
        backProjector->Rotate(static_cast<float>(whole) * step + a0);
        backProjector->Draw(b);
      }
      advance();
    }
    const int slices = blocks.SlicesIn(b);
    tomoConeBeamPhase phase(&tomoConeBeamTimings::ReadBack);
    for (int i = 0; i < slices; ++i)
    {
      backProjector->ReadResult(i, output->GetSliceData(blocks.FirstSlice(b) + i));
    }
  }
  return 1;
}

bool tomoCBFDKReconCFGPU::Execute()
{
  return tomoExecuteFrame(
    this, GetInput(), [this] { return InputData->GetData(); },
    [](tomoCTProjectionData* input) { return input->GetDataType(); },
    [this](auto tag, tomoCTProjectionData* input, tomoVolume* output) {
      return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
    });
}
