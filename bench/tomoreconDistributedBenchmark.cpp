// Strong scaling of a distributed cone-beam reconstruction on this machine:
// one scan reconstructed by tomorecon in one process and under mpirun with
// 1, 2 and 4 ranks, the machine's cores split between the ranks (llvmpipe's
// LP_NUM_THREADS per rank).  For each run: the wall time of the whole
// command, the slowest rank's reconstruction, and for every rank its slab,
// its band of detector rows and its peak resident memory next to the bytes
// of that slab and band; and the cost of filtering one detector row, which
// every rank pays for each row of its band in every projection.  Each case runs `repeats` times; the run of
// the median wall time is shown (the machine may be busy with other work).
//
//   tomoreconDistributedBenchmark [N [P [cores [filter [repeats]]]]]
//
// N: detector columns and rows and volume voxels per side (default 256),
// P: projections (default 256), cores: threads to share (default: all),
// filter: fast or ct (default fast), repeats (default 3).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tomoConeBeamProjectionFilter.h"

namespace {

// Microseconds to weight and ramp-filter one detector row of `columns`
// columns (the library's kernel, with its two FFTW threads).
double FilterMicrosecondsPerRow(int columns) {
  tomoConeBeamGeometry g;
  g.Columns = columns;
  g.Rows = 256;
  g.Projections = 4096;
  g.SourceToCenter = 4.0f;
  g.SourceToDetector = 8.0f;
  g.DetectorWidth = g.DetectorHeight = 4.8f;
  g.EndAngle = 360.0;
  tomoConeBeamProjectionFilter filter;
  if (!filter.Setup(g, true, tomoConeBeamProjectionFilter::Logarithm::Single, 0.0).empty()) return 0.0;
  std::vector<float> in(static_cast<std::size_t>(columns) * g.Rows, 1.0f), out(in.size());
  filter.FilterProjection(in.data(), 0, out.data());
  const int projections = 40;
  const auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < projections; ++p) filter.FilterProjection(in.data(), p, out.data());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 1e6 * seconds / (projections * g.Rows);
}

struct RankFigures {
  int first = 0, last = 0, rowFirst = 0, rowLast = 0;
  double read = 0, reconstruct = 0, write = 0, peakMiB = 0;
};

struct RunFigures {
  double wall = 0.0;
  std::vector<RankFigures> ranks;
  double singleSeconds = 0.0;  // the summary's time of a run in one process
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double MiB(const std::string& number, const std::string& unit) {
  const double v = std::stod(number);
  if (unit == "GiB") return v * 1024.0;
  if (unit == "KiB") return v / 1024.0;
  if (unit == "B") return v / 1048576.0;
  return v;
}

// Runs a command in `folder`, its standard output parsed for the summary.
RunFigures Run(const std::string& folder, const std::string& command) {
  const std::string out = folder + "/bench.out";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(("cd '" + folder + "' && " + command + " > '" + out + "' 2>&1").c_str());
  RunFigures figures;
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = ReadText(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), text.c_str());
    std::exit(1);
  }
  const std::regex rank(
      R"(rank \d+ on \S+: slices (\d+) to (\d+), detector rows (\d+) to (\d+); read ([0-9.]+) s, reconstruct ([0-9.]+) s, write ([0-9.]+) s; peak memory ([0-9.]+) (\w+))");
  for (std::sregex_iterator i(text.begin(), text.end(), rank), end; i != end; ++i) {
    const std::smatch& m = *i;
    RankFigures r;
    r.first = std::stoi(m[1]);
    r.last = std::stoi(m[2]);
    r.rowFirst = std::stoi(m[3]);
    r.rowLast = std::stoi(m[4]);
    r.read = std::stod(m[5]);
    r.reconstruct = std::stod(m[6]);
    r.write = std::stod(m[7]);
    r.peakMiB = MiB(m[8], m[9]);
    figures.ranks.push_back(r);
  }
  std::smatch single;
  if (std::regex_search(text, single, std::regex(R"(, ([0-9.]+) s, [0-9.e+]+ voxel updates/s)")))
    figures.singleSeconds = std::stod(single[1]);
  return figures;
}

// The run of the median wall time among `repeats` runs.
RunFigures Median(int repeats, const std::string& folder, const std::string& command) {
  std::vector<RunFigures> runs;
  for (int i = 0; i < repeats; ++i) runs.push_back(Run(folder, command));
  std::sort(runs.begin(), runs.end(),
            [](const RunFigures& a, const RunFigures& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 256;
  const int projections = argc > 2 ? std::atoi(argv[2]) : 256;
  const long cores = argc > 3 ? std::atol(argv[3]) : sysconf(_SC_NPROCESSORS_ONLN);
  const std::string filter = argc > 4 ? argv[4] : "fast";
  const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
  const std::string tool = TOMORECON_BINARY;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("tomorecon-scaling-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);

  const std::string size = std::to_string(n);
  Run(folder, tool + " phantom -q --beam cone --columns " + size + " --rows " + size + " --projections " +
                  std::to_string(projections) + " -o scan.mha");
  const std::string args = " fdk scan.mha --geometry scan.json --filter " + filter + " --size " + size + "," +
                           size + "," + size + " -o rec.mha";
  std::printf(
      "cone beam: %d projections of %d x %d floats (%.0f MiB), volume %d^3 floats (%.0f MiB), filter %s, %ld "
      "cores\n",
      projections, n, n, 4.0 * n * n * projections / 1048576.0, n, 4.0 * n * n * n / 1048576.0,
      filter.c_str(), cores);

  const RunFigures single =
      Median(repeats, folder, "LP_NUM_THREADS=" + std::to_string(cores) + " " + tool + args);
  std::printf("\none process, %ld renderer threads: wall %.2f s, reconstruction %.2f s (median of %d)\n",
              cores, single.wall, single.singleSeconds, repeats);

  std::printf("\n%5s %8s %8s %10s %8s   %-44s\n", "ranks", "threads", "wall s", "slowest s", "speed-up",
              "per rank: slices, rows, reconstruct s, peak MiB (slab + band MiB)");
  double oneRank = 0.0;
  const std::string mpirun = std::string("OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ") +
                             TOMORECON_MPIEXEC + " --oversubscribe --bind-to none";
  for (const int ranks : {1, 2, 4}) {
    const long threads = cores / ranks > 0 ? cores / ranks : 1;
    const RunFigures run = Median(repeats, folder,
                                  "LP_NUM_THREADS=" + std::to_string(threads) + " " + mpirun +
                                      " -x LP_NUM_THREADS -n " + std::to_string(ranks) + " " + tool + args);
    double slowest = 0.0;
    for (const RankFigures& r : run.ranks) slowest = std::max(slowest, r.reconstruct);
    if (ranks == 1) oneRank = run.wall;
    // Against one rank under mpirun, so that the launcher's start is in both.
    std::printf("%5d %8ld %8.2f %10.2f %8.2f  ", ranks, threads, run.wall, slowest, oneRank / run.wall);
    for (const RankFigures& r : run.ranks) {
      const double slab = 4.0 * n * n * (r.last - r.first + 1) / 1048576.0;
      const double band = 4.0 * n * (r.rowLast - r.rowFirst + 1) * projections / 1048576.0;
      std::printf(" [%d-%d, %d-%d, %.2f s, %.0f (%.0f + %.0f)]", r.first, r.last, r.rowFirst, r.rowLast,
                  r.reconstruct, r.peakMiB, slab, band);
    }
    std::printf("\n");
  }
  std::filesystem::remove_all(folder);
  std::printf("\nfiltering one detector row: %.2f us for %d columns, %.2f us for 2048 columns\n",
              FilterMicrosecondsPerRow(n), n, FilterMicrosecondsPerRow(2048));
  return 0;
}
