#include "Reconstructor.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Error.h"
#include "LibraryMessages.h"
#include "ParallelRanges.h"
#include "SerialWorker.h"
#include "tomoScanGeometrySetters.h"
#include "tomoCBFDKReconCFGPU.h"
#include "tomoCTProjectionData.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"

namespace tomorecon {
namespace {

// Host objects are reference counted and released with Delete().
struct HostDeleter {
  void operator()(tomoObject* object) const {
    if (object) object->Delete();
  }
};
template <typename T>
using HostPtr = std::unique_ptr<T, HostDeleter>;

// The filters only read their input; the host's projection containers take a
// non-const buffer because the same classes also own writable samples.
void* Samples(const SampleView& data) { return const_cast<unsigned char*>(data.Bytes()); }

HostPtr<tomoProjectData> FastInput(const ReconstructionSetup& s, const ReconstructionPart& part,
                                   const SampleView& data) {
  HostPtr<tomoProjectData> input(new tomoProjectData());
  input->SetData(Samples(data), Info(data.Type()).hostCode, data.ByteSize());
  if (s.beam() == Beam::Fan) {
    input->SetFrameLayout(tomoProjectData::FanBeamSinograms);
    tomoSetScanGeometry(*input, s.FanGeometry(), part.slices.count);
  } else {
    input->SetFrameLayout(tomoProjectData::ConeBeamProjections);
    // The frames hold the part's rows.
    tomoSetScanGeometry(*input, s.ConeGeometry(), part.rows.Count());
  }
  input->SetFov(s.fov.data());
  return input;
}

HostPtr<tomoCTProjectionData> CTInput(const ReconstructionSetup& s, const ReconstructionPart& part,
                                      const SampleView& data) {
  HostPtr<tomoCTProjectionData> input(new tomoCTProjectionData());
  if (s.beam() == Beam::Fan)
    input->SetFrameSize(s.detectorColumns, s.projections, part.slices.count);
  else
    input->SetFrameSize(s.detectorColumns, part.rows.Count(), s.projections);
  input->SetData(Samples(data), Info(data.Type()).hostCode, data.ByteSize());
  return input;
}

template <typename Filter>
unsigned long Observe(Filter* filter, ProgressSink& progress) {
  return filter->AddObserver([&progress](tomoProcessObject* p) {
    progress.Update(p->GetProgressValue(), p->GetProgressRange());
    if (progress.StopRequested()) p->SetAbortExecute(true);
  });
}

// The filter's output volume is made in the application's stack (lent to it
// before the run), so nothing is copied out.
struct FilterRun {
  HostPtr<tomoObject> filter;
  HostPtr<tomoObject> input;
  tomoVolume* output = nullptr;
  const void* inputSamples = nullptr;
  bool ok = false;
};

// The steps all four filters share; `ownSettings` sets what is particular to
// the filter before its output is sized and it runs.
template <typename Filter, typename Input, typename OwnSettings>
FilterRun Drive(HostPtr<Input> input, const ReconstructionSetup& s, SampleStack& volume,
                ProgressSink& progress, OwnSettings ownSettings) {
  FilterRun run;
  Input* in = input.get();
  run.input = std::move(input);
  auto* filter = new Filter();
  run.filter.reset(filter);
  filter->SetInput(in);
  filter->SetIsLineIntegral(true);
  filter->SetInterpolationType(s.linearInterpolation ? 2 : 0);
  filter->SetEngine(s.engine);
  filter->SetScanOptions(s.ScanOptions());
  ownSettings(*filter);
  run.output = filter->GetOutput();
  run.output->Width = s.width;
  run.output->Height = s.height;
  run.output->SetImportedData(volume.Bytes(), volume.ByteSize());
  Observe(filter, progress);
  run.ok = filter->Update();
  run.inputSamples = in->GetData();
  return run;
}

// Both cone-beam filters build the part's slices of a volume of `slices`
// slices in blocks, from the part's rows, and say when each block is done.
template <typename Filter>
void SetVolume(Filter& filter, const ReconstructionSetup& s, const ReconstructionPart& part,
               const std::function<void(int, int)>& blockDone) {
  filter.SetBlockDoneCallback(blockDone);
  filter.SetVolumeBlockNum(s.blocks);
  filter.SetProjectionMemory(s.projectionMemory);
  filter.SetRenderers(s.renderers);
  filter.GetOutput()->SliceNum = part.slices.count;
  if (s.Irregular()) filter.SetOrbit(s.Orbit());
  if (!part.IsWhole(s)) {
    filter.SetSliceRange(part.slices.first, s.slices);
    filter.SetDetectorRowWindow(part.rows.begin, s.detectorRows);
  }
}

FilterRun DriveFilter(const ReconstructionSetup& s, const ReconstructionPart& part, const SampleView& data,
                      SampleStack& volume, ProgressSink& progress,
                      const std::function<void(int, int)>& blockDone) {
  const bool fan = s.beam() == Beam::Fan;
  // The fast fan-beam filter reads its whole geometry from the input.
  if (s.filter == FilterKind::Fast && fan)
    return Drive<tomoFbFbpSpeedUsingGpu>(FastInput(s, part, data), s, volume, progress,
                                         [&](tomoFbFbpSpeedUsingGpu& f) {
                                           if (s.Irregular()) f.SetOrbit(s.Orbit());
                                         });
  if (s.filter == FilterKind::Fast)
    return Drive<tomoFDKSpeedUsingGpu>(FastInput(s, part, data), s, volume, progress,
                                       [&](tomoFDKSpeedUsingGpu& f) { SetVolume(f, s, part, blockDone); });
  if (fan)
    return Drive<tomoFBFBPReconCFGPU>(CTInput(s, part, data), s, volume, progress,
                                      [&](tomoFBFBPReconCFGPU& f) {
                                        // The CT filters take the scan and the field of view themselves.
                                        tomoSetScanGeometry(f, s.FanGeometry());
                                        f.SetFov(s.fov.data());
                                        if (s.Irregular()) f.SetOrbit(s.Orbit());
                                      });
  return Drive<tomoCBFDKReconCFGPU>(CTInput(s, part, data), s, volume, progress, [&](tomoCBFDKReconCFGPU& f) {
    tomoSetScanGeometry(f, s.ConeGeometry());
    f.SetFov(s.fov.data());
    SetVolume(f, s, part, blockDone);
  });
}

// What the filter leaves in the volume made the result's, range by range:
// the rows from y min upwards, and the voxels that are not finite counted.
// The inputs are checked up front; a voxel that still comes back NaN or
// infinite means a computation left single precision, and such a volume is
// not a result.
class SliceFinish {
 public:
  SliceFinish(const ReconstructionSetup& s, SampleStack& volume, int firstSlice)
      : s_(s), volume_(volume), firstSlice_(firstSlice) {}

  // Slices first to first + count - 1; false once a voxel that is not finite
  // has come (in these slices or before).
  bool Slices(int first, int count) {
    const std::size_t w = static_cast<std::size_t>(s_.width), h = static_cast<std::size_t>(s_.height);
    float* v = reinterpret_cast<float*>(volume_.Bytes()) + w * h * static_cast<std::size_t>(first);
    const bool flip = Reconstructor::DeliversRowsFromYMax(s_);
    // Slices side by side on the processors (at least 256 Ki voxels each): on
    // one thread the pass over a large volume holds back writing its file.
    const ParallelRanges ranges(static_cast<std::size_t>(count), (std::size_t(1) << 18) / (w * h) + 1);
    std::vector<std::size_t> nonFinite(ranges.Size(), 0), firstNonFinite(ranges.Size(), 0);
    ranges.Run([&](std::size_t range, std::size_t firstSlice, std::size_t endSlice) {
      for (std::size_t k = firstSlice; k < endSlice; ++k) {
        float* slice = v + k * w * h;
        if (flip)
          for (std::size_t j = 0; j < h / 2; ++j)
            std::swap_ranges(slice + j * w, slice + (j + 1) * w, slice + (h - 1 - j) * w);
        for (std::size_t i = 0; i < w * h; ++i) {
          if (std::isfinite(slice[i])) continue;
          if (nonFinite[range]++ == 0) firstNonFinite[range] = (k * w * h) + i;
        }
      }
    });
    for (std::size_t range = 0; range < ranges.Size(); ++range) {
      if (nonFinite[range] == 0) continue;
      if (nonFinite_ == 0) firstNonFinite_ = w * h * static_cast<std::size_t>(first) + firstNonFinite[range];
      nonFinite_ += nonFinite[range];
    }
    return nonFinite_ == 0;
  }

  // Empty when every voxel was finite.
  std::string Complaint() const {
    if (nonFinite_ == 0) return {};
    const std::size_t w = static_cast<std::size_t>(s_.width), h = static_cast<std::size_t>(s_.height);
    const std::size_t first = firstNonFinite_;
    return "the " + s_.FilterName() + " filter returned " + std::to_string(nonFinite_) + " of " +
           std::to_string(volume_.Count()) + " voxels not finite, the first at x " +
           std::to_string(first % w) + ", y " + std::to_string(first / w % h) + ", slice " +
           std::to_string(first / w / h + firstSlice_) + ": the data or the geometry exceed single precision";
  }

 private:
  const ReconstructionSetup& s_;
  SampleStack& volume_;
  int firstSlice_;
  std::size_t nonFinite_ = 0;
  std::size_t firstNonFinite_ = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool Reconstructor::DeliversRowsFromYMax(const ReconstructionSetup& setup) {
  return setup.beam() == Beam::Cone && setup.filter == FilterKind::Fast;
}

Reconstructor::Placement Reconstructor::OutputPlacement(const ReconstructionSetup& s) {
  const double sx = (s.fov[1] - s.fov[0]) / s.width;
  const double sy = (s.fov[3] - s.fov[2]) / s.height;
  const double zExtent = s.fov[5] - s.fov[4];
  const double sz = zExtent > 0.0 ? zExtent / s.OutputSlices() : 1.0;
  Placement p;
  p.spacing = {sx, sy, sz};
  p.origin = {s.fov[0] + 0.5 * sx, s.fov[2] + 0.5 * sy, s.fov[4] + (zExtent > 0.0 ? 0.5 * sz : 0.0)};
  p.dims = s.OutputSlices() == 1 ? 2 : 3;
  return p;
}

void Reconstructor::PlaceOutput(const ReconstructionSetup& s, SampleStack& volume) {
  const Placement p = OutputPlacement(s);
  volume.spacing = p.spacing;
  volume.origin = p.origin;
  volume.dims = p.dims;
}

MetaImageWriter::Layout Reconstructor::OutputLayout(const ReconstructionSetup& s) {
  MetaImageWriter::Layout layout;
  layout.type = ElementType::Float32;
  layout.nx = s.width;
  layout.ny = s.height;
  layout.nz = s.OutputSlices();
  const Placement placement = OutputPlacement(s);
  layout.spacing = placement.spacing;
  layout.origin = placement.origin;
  layout.dims = placement.dims;
  return layout;
}

ReconstructionResult Reconstructor::Run(const ReconstructionSetup& s, const SampleView& data,
                                        ProgressSink& progress, const SlicesReady& ready) {
  return Run(s, ReconstructionPart::Whole(s), data, progress, ready);
}

ReconstructionResult Reconstructor::Run(const ReconstructionSetup& s, const ReconstructionPart& part,
                                        const SampleView& data, ProgressSink& progress,
                                        const SlicesReady& ready) {
  const auto start = std::chrono::steady_clock::now();
  const int slices = part.slices.count;
  ReconstructionResult result;
  result.volume = SampleStack(ElementType::Float32, s.width, s.height, slices);
  SliceFinish finish(s, result.volume, part.slices.first);
  // With `ready`, the slices are finished and handed over on a thread of
  // their own, a cone-beam block as soon as the filter reports it.
  std::optional<SerialWorker> worker;
  if (ready) worker.emplace();
  int handed = 0;
  auto hand = [&](int first, int count) {
    worker->Push([&ready, &finish, &result, first, count] {
      if (finish.Slices(first, count)) ready(result.volume, first, count);
    });
    handed = first + count;
  };
  std::function<void(int, int)> blockDone;
  if (ready) blockDone = hand;
  // Each filter is made for this run and released with it; it makes its
  // volume in result.volume.
  const FilterRun run = DriveFilter(s, part, data, result.volume, progress, blockDone);
  tomoVolume* const output = run.output;

  if (!run.ok || output == nullptr || output->Width != s.width || output->Height != s.height ||
      output->SliceNum != slices || output->GetData() != result.volume.Bytes()) {
    progress.Abandon();
    // What was handed over is no result; the filter's failure says why.
    if (worker) {
      try {
        worker->Finish();
      } catch (const std::exception&) {
      }
    }
    if (progress.StopRequested()) throw Error("the " + s.FilterName() + " filter was stopped");
    // The library's own reason, when it gave one, says more than that it failed.
    const std::string reasons = LibraryMessages::TakeReasons();
    throw Error(reasons.empty() ? "the " + s.FilterName() + " filter failed" : reasons);
  }
  result.inputSamples = run.inputSamples;
  if (handed < slices) {
    if (worker)
      hand(handed, slices - handed);
    else
      finish.Slices(handed, slices - handed);
  }
  result.seconds = SecondsSince(start);
  if (worker) {
    const auto waitStart = std::chrono::steady_clock::now();
    try {
      worker->Finish();
    } catch (...) {
      progress.Abandon();
      throw;
    }
    result.readyWaitSeconds = SecondsSince(waitStart);
  }
  const std::string nonFinite = finish.Complaint();
  if (!nonFinite.empty()) {
    progress.Abandon();
    throw Error(nonFinite);
  }
  progress.Finish();
  PlaceOutput(s, result.volume);
  if (!part.IsWhole(s)) {
    // The part's first slice sits where it sits in the whole volume.
    result.volume.origin[2] += part.slices.first * result.volume.spacing[2];
    result.volume.dims = 3;
  }
  return result;
}

}  // namespace tomorecon
