#include "DistributedRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "DisplayCheck.h"
#include "MpiWorld.h"
#include "OutputSet.h"
#include "ProgressBar.h"
#include "ReconstructionJob.h"
#include "ReconstructionPart.h"
#include "Reconstructor.h"
#include "SlabOutput.h"
#include "SampleCheck.h"
#include "ScanWeightingSummary.h"
#include "SlabPlan.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What each rank tells rank 0 for the summary, in this order.
enum Figure {
  FirstSlice,
  Slices,
  FirstRow,
  Rows,
  ReadSeconds,
  ReconstructSeconds,
  WriteSeconds,
  PeakBytes,
  Repaired,
  FigureCount
};

}  // namespace

void DistributedRun::Run() {
  MpiWorld world;
  try {
    Phases(world);
  } catch (const RankFailure& failure) {
    // Every rank has left its phases, so the outputs are gone; rank 0 reports
    // before any rank ends: a launcher may stop the others once one process
    // has ended with a failure.
    if (world.Rank() == 0) std::fprintf(stderr, "tomorecon: %s\n", failure.what());
    std::fflush(stderr);
    world.Barrier();
    throw RankFailure(failure.what(), false);
  }
}

void DistributedRun::Phases(MpiWorld& world) {
  const bool root = world.Rank() == 0;
  ReconstructionSetup s;
  ReconstructionPart part;
  job_.SetReporting(root);
  world.Phase([&] {
    s = job_.Prepare();
    job_.RequireDistributable();
    part = ReconstructionPart::ForSlab(s, SlabPlan::Of(s.OutputSlices(), world.Size(), world.Rank()));
    if (!part.Empty())
      SystemMemory::Require(job_.HostBytes(s, part),
                            "the part of slices " + std::to_string(part.slices.first) + " to " +
                                std::to_string(part.slices.first + part.slices.count - 1));
  });

  // Every output is checked and its file created before the work starts, and
  // none may replace a file the command reads.  Rank 0 reserves the volume,
  // every rank the pictures of its slices.
  OutputSet outputs;
  SlabOutput::Target target;
  AtomicOutputFile* rtkGeometryFile = nullptr;
  world.Phase([&] {
    job_.AddInputs(outputs);
    if (root) {
      target = SlabOutput::Reserve(outputs, job_.Output(), Reconstructor::OutputLayout(s),
                                   ReconstructionJob::VolumeComment(s));
      rtkGeometryFile = job_.ReserveRtkGeometry(outputs);
    }
    job_.Pictures().Reserve(outputs, s.OutputSlices(), part.slices.first, part.slices.count);
    if (!part.Empty()) {
      // The ranks on this node share its processors.
      ReconstructionJob::ChooseRendererThreads(s);
      if (s.engine != tomoGpuEngineKind::Native) DisplayCheck::Require();
    }
  });
  target = SlabOutput::Target::Decode(world.Broadcast(target.Encode()));

  std::vector<double> figures(FigureCount, 0.0);
  figures[FirstSlice] = part.slices.first;
  figures[Slices] = part.slices.count;
  figures[FirstRow] = part.rows.begin;
  figures[Rows] = part.Empty() ? 0 : part.rows.Count();

  SampleStack data;
  world.Phase([&] {
    const auto start = std::chrono::steady_clock::now();
    UnusableSamples unusable;
    if (!part.Empty()) data = job_.ReadData(s, part, unusable);
    figures[Repaired] = static_cast<double>(unusable.count);
    figures[ReadSeconds] = SecondsSince(start);
  });

  ProgressBar bar(job_.ProgressLabel(s),
                  root && ProgressBar::ShouldShow(job_.Quiet(), job_.ForcedProgress()));
  // The slab's slices are written in place as they come, a block while the
  // next one reconstructs.
  ReconstructionResult result;
  world.Phase([&] {
    const Reconstructor::SlicesReady ready = [&](const SampleStack& slab, int first, int count) {
      SlabOutput::Write(target, job_.Output(), slab, part.slices.first, first, count);
    };
    if (!part.Empty()) result = Reconstructor::Run(s, part, data, bar, ready);
    data = SampleStack();
    figures[ReconstructSeconds] = result.seconds;
    figures[WriteSeconds] = result.readyWaitSeconds;
  });

  std::vector<std::string> pictures;
  world.Phase([&] {
    const auto start = std::chrono::steady_clock::now();
    if (!part.Empty()) pictures = job_.Pictures().Write(result.volume, part.slices.first);
    if (rtkGeometryFile) job_.WriteRtkGeometry(s, *rtkGeometryFile);
    figures[WriteSeconds] += SecondsSince(start);
  });

  // The volume becomes visible once every rank has written its slab; the
  // pictures follow it.
  world.Phase([&] {
    if (root) outputs.CommitAll();
  });
  world.Phase([&] {
    if (!root) outputs.CommitAll();
  });

  figures[PeakBytes] = static_cast<double>(SystemMemory::PeakResidentBytes());
  const std::vector<double> all = world.Gather(figures);
  std::string names;
  for (const std::string& p : pictures) names += (names.empty() ? "" : "\n") + p;
  const std::vector<std::string> hosts = world.GatherText(world.Host());
  const std::vector<std::string> rankPictures = world.GatherText(names);
  if (!root || job_.Quiet()) return;

  double slowest = 0.0, repaired = 0.0;
  for (int r = 0; r < world.Size(); ++r) {
    const double* f = &all[static_cast<std::size_t>(r) * FigureCount];
    slowest = std::max(slowest, f[ReconstructSeconds]);
    repaired += f[Repaired];
  }
  std::printf("%s\n", job_.Summary(s, slowest).c_str());
  std::printf("%s", AppliedScanWeighting(s).c_str());
  std::printf("%d ranks:\n", world.Size());
  for (int r = 0; r < world.Size(); ++r) {
    const double* f = &all[static_cast<std::size_t>(r) * FigureCount];
    const int first = static_cast<int>(f[FirstSlice]), count = static_cast<int>(f[Slices]);
    if (count == 0) {
      std::printf("  rank %d on %s: no slices\n", r, hosts[r].c_str());
      continue;
    }
    const std::string rows = s.beam() == Beam::Cone
                                 ? ", detector rows " + std::to_string(static_cast<int>(f[FirstRow])) +
                                       " to " + std::to_string(static_cast<int>(f[FirstRow] + f[Rows]) - 1)
                                 : std::string();
    std::printf(
        "  rank %d on %s: slices %d to %d%s; read %.3f s, reconstruct %.3f s, write %.3f s; peak memory %s\n",
        r, hosts[r].c_str(), first, first + count - 1, rows.c_str(), f[ReadSeconds], f[ReconstructSeconds],
        f[WriteSeconds], SystemMemory::Format(static_cast<std::uint64_t>(f[PeakBytes])).c_str());
  }
  if (repaired > 0)
    std::printf("%s\n", ReconstructionJob::RepairNote(static_cast<std::size_t>(repaired)).c_str());
  std::vector<std::string> allPictures;
  for (const std::string& list : rankPictures) {
    std::size_t begin = 0;
    while (begin < list.size()) {
      const std::size_t end = std::min(list.find('\n', begin), list.size());
      allPictures.push_back(list.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  std::printf("%s\n", job_.WrittenFiles(allPictures).c_str());
}

}  // namespace tomorecon
