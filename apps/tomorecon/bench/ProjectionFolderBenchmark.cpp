// Reading a scan of detector counts: a folder of one 16-bit TIFF per
// projection, converted with flat and dark fields frame by frame into the
// filter's float input, against one stack file read whole and converted
// against an empty-scan level afterwards.  Prints seconds, throughput and the
// growth of the resident-memory high-water mark of each way.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FlatDarkCorrection.h"
#include "IntensityConversion.h"
#include "ProjectionFolder.h"
#include "StackFiles.h"

using namespace tomorecon;

namespace {

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Runs one way in a child process of its own, so that each high-water mark
// starts from the same resident set, and prints its line there.
template <typename Work>
void Measure(const char* way, double megabytes, Work&& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %9.3f %9.0f %14.0f\n", way, seconds, megabytes / seconds,
                (PeakKilobytes() - before) / 1024.0);
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 512;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 360;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tomorecon-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "scan");
  SampleStack frame(ElementType::UInt16, side, side, 1);
  frame.dims = 2;
  for (std::size_t i = 0; i < frame.Count(); ++i) frame.SetValue(i, 1000 + (i * 7919) % 40000);
  for (int k = 0; k < frames; ++k)
    StackFiles::Write((dir / "scan" / ("p" + std::to_string(k) + ".tif")).string(), frame);
  SampleStack flat(ElementType::UInt16, side, side, 1);
  flat.dims = 2;
  for (std::size_t i = 0; i < flat.Count(); ++i) flat.SetValue(i, 45000);
  StackFiles::Write((dir / "flat.tif").string(), flat);
  SampleStack stack(ElementType::UInt16, side, side, frames);
  for (int k = 0; k < frames; ++k)
    std::memcpy(stack.Bytes() + k * frame.ByteSize(), frame.Bytes(), frame.ByteSize());
  StackFiles::Write((dir / "stack.mha").string(), stack);
  stack = SampleStack();

  const double megabytes = 2.0 * side * side * frames / 1e6;
  std::printf("%d frames of %d x %d uint16 (%.0f MB of counts, %.0f MB of float line integrals)\n", frames,
              side, side, megabytes, 2 * megabytes);
  std::printf("%-44s %9s %9s %14s\n", "way", "seconds", "MB/s", "peak growth MiB");

  Measure("folder, flat field, frame by frame", megabytes, [&] {
    const ProjectionFolder files = ProjectionFolder::Open((dir / "scan").string(), true);
    const FlatDarkCorrection correction =
        FlatDarkCorrection::Load((dir / "flat.tif").string(), "", side, side, false);
    SampleStack out(ElementType::Float32, side, side, frames);
    std::vector<unsigned char> counts(frame.ByteSize());
    float* p = reinterpret_cast<float*>(out.Bytes());
    files.Read(RowRange::All(side), {[&](int) { return counts.data(); },
                                     [&](int k) {
                                       correction.ToLineIntegrals(counts.data(), ElementType::UInt16,
                                                                  RowRange::All(side), p + frame.Count() * k);
                                     }});
  });
  Measure("stack file read whole, then empty level", megabytes, [&] {
    const SampleStack counts = StackFiles::Read((dir / "stack.mha").string(), std::nullopt);
    const SampleStack p = IntensityConversion::ToLineIntegrals(counts, 45000.0);
  });
  std::filesystem::remove_all(dir);
  return 0;
}
