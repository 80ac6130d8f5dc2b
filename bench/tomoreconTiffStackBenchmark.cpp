// Reading multi-page TIFF stacks with tomorecon's reader: stacks of many small
// pages (16 x 16 unsigned 16-bit), where the cost is in walking the page
// directories rather than in the samples.  Prints, per page count, the
// seconds to write and to read the stack and the reading time per page: a
// reader that visits the pages in one pass keeps the time per page flat.
// Usage: tomoreconTiffStackBenchmark [pages ...] (default 1250 5000 20000)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchmarkSupport.h"
#include "SampleStack.h"
#include "StackFiles.h"

int main(int argc, char** argv) {
  std::vector<long> pageCounts;
  for (int i = 1; i < argc; ++i) pageCounts.push_back(std::atol(argv[i]));
  if (pageCounts.empty()) pageCounts = {1250, 5000, 20000};
  char folder[] = "/tmp/tomorecon-tiff-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/stack.tif";
  std::printf("%8s %10s %10s %14s\n", "pages", "write s", "read s", "read us/page");
  for (long pages : pageCounts) {
    tomorecon::SampleStack stack(tomorecon::ElementType::UInt16, 16, 16, pages);
    for (std::size_t i = 0; i < stack.Count(); ++i) stack.SetValue(i, static_cast<double>(i % 65521));
    const double write = Seconds([&] { tomorecon::StackFiles::Write(path, stack); });
    tomorecon::SampleStack back;
    const double read = Seconds([&] { back = tomorecon::StackFiles::Read(path, std::nullopt); });
    const bool same = back.Nz() == pages && back.Value(back.Count() - 1) == stack.Value(stack.Count() - 1);
    std::printf("%8ld %10.3f %10.3f %14.1f%s\n", pages, write, read, 1e6 * read / pages,
                same ? "" : "  (read back wrong)");
    std::fflush(stdout);
  }
  std::remove(path.c_str());
  ::rmdir(folder);
  return 0;
}
