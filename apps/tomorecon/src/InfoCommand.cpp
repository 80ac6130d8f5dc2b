#include "InfoCommand.h"

#include <cstdio>

#include "DisplayCheck.h"
#include "Error.h"
#include "StackFiles.h"
#include "SystemMemory.h"

namespace tomorecon {

InfoCommand::InfoCommand(CLI::App& parent) {
  command_ = parent.add_subcommand(
      "info", "the OpenGL context the filters would use; a file's header, and the geometry and memory of its reconstruction");
  CLI::App& c = *command_;
  c.add_option("input", input_, "projections or volume: .mha, .mhd, .tif/.tiff, or raw with --raw-size");
  c.add_option("--beam", beam_, "fan or cone: also describe a reconstruction of the file")
      ->check(CLI::IsMember({"fan", "cone"}));
  c.add_option("--filter", filter_, "fast or ct")->check(CLI::IsMember({"fast", "ct"}))->capture_default_str();
  c.add_option("--blocks", blocks_, "cone-beam volume blocks")->capture_default_str();
  geometry_.Add(c, true, true);
  grid_.Add(c, true, true);
  raw_.Add(c);
  c.callback([this] { Run(); });
}

void InfoCommand::Run() {
  if (input_.empty()) {
    if (beam_.empty() && !geometry_.Given()) {
      std::printf("OpenGL context: %s\n", DisplayCheck::Describe().c_str());
      return;
    }
    throw Error("a file is needed to describe a reconstruction");
  }
  DescribeFile();
  std::printf("OpenGL context: %s\n", DisplayCheck::Describe().c_str());
}

void InfoCommand::DescribeFile() {
  const auto raw = raw_.Resolve();
  std::printf("file: %s\n%s", input_.c_str(), StackFiles::Describe(input_, raw).c_str());
  if (beam_.empty() && !geometry_.Given()) return;
  if (beam_.empty()) throw Error("--beam fan or --beam cone is needed to describe a reconstruction");
  const Beam beam = beam_ == "cone" ? Beam::Cone : Beam::Fan;
  ReconstructionSetup s;
  s.geometry = geometry_.Require(beam);
  s.filter = filter_ == "ct" ? FilterKind::CT : FilterKind::Fast;
  s.blocks = blocks_;
  const auto size = StackFiles::ReadSize(input_, raw);
  try {
    s.SetDataSize(size);
  } catch (const Error& e) {
    throw Error(input_ + ": " + e.what());
  }
  grid_.Resolve(s);
  s.Validate();
  const std::uint64_t input = SampleStack::ByteCount(ElementType::Float64, size[0], size[1], size[2]);
  std::printf("%s", s.Describe().c_str());
  std::printf("graphics memory: %s (%llu bytes)\nprocessor memory (at most): %s\navailable: %s\n",
              SystemMemory::Format(s.GpuBytes()).c_str(), static_cast<unsigned long long>(s.GpuBytes()),
              SystemMemory::Format(s.HostBytes(input, true)).c_str(),
              SystemMemory::Format(SystemMemory::AvailableBytes()).c_str());
}

}  // namespace tomorecon
