#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace tomorecon {

// `demo`: a cone-beam scan of the 3-D Shepp-Logan head reconstructed by both
// cone-beam filters, and fan-beam scans of the head's central planes
// reconstructed by both fan-beam filters; volumes, pictures and errors
// against the phantom.
class DemoCommand {
 public:
  explicit DemoCommand(CLI::App& parent);
  void Run();

  // The lines of the table of results, all of one width for volumes up to
  // 512 voxels per side.
  static std::string TableHeader();
  static std::string TableRow(const std::string& filter, const std::string& volume, double mae, double psnr,
                              double seconds, double updatesPerSecond);

 private:
  CLI::App* command_ = nullptr;
  std::string out_ = "out";
  int size_ = 128;
  bool quiet_ = false, progress_ = false;
};

}  // namespace tomorecon
