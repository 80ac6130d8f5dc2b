#include "ViewCommand.h"

#include <cmath>
#include <cstdio>

#include "Error.h"
#include "NumberText.h"
#include "OutputSet.h"
#include "PlanePicture.h"
#include "StackFiles.h"

namespace tomorecon {

ViewCommand::ViewCommand(CLI::App& parent) {
  CLI::App& c = *parent.add_subcommand(
      "view",
      "a PNG picture of a volume's axial, coronal and sagittal planes through a point, with the window used");
  c.add_option("input", input_, "volume: .mha, .mhd, .tif/.tiff, or raw with --raw-size")->required();
  c.add_option("-o,--output", output_, "the picture (.png)")->required();
  c.add_option("--planes", planes_, "planes to show, left to right: any of axial,coronal,sagittal")
      ->capture_default_str();
  c.add_option("--voxel", voxel_,
               "the voxel I,J,K (x, y, z indices) the planes pass through (default: the centre)");
  c.add_option("--point", point_,
               "the point X,Y,Z the planes pass through, in the header's coordinates (the nearest voxel)");
  c.add_option("--window", window_,
               "grey window lo,hi (default: the planes' main tissue level +-10 %, as --png)");
  c.add_flag("-q,--quiet", quiet_, "print nothing on success");
  raw_.Add(c);
  c.callback([this] { Run(); });
}

void ViewCommand::Run() {
  const std::vector<Plane> planes = PlanePicture::ParsePlanes(planes_, "--planes");
  if (!voxel_.empty() && !point_.empty()) throw Error("give --voxel or --point, not both");
  std::optional<PictureWindow> window;
  if (!window_.empty()) {
    const std::vector<double> w = ParseNumberList(window_, "--window", 2, 2);
    if (!(w[1] > w[0])) throw Error("--window must be lo,hi with hi above lo");
    window = PictureWindow{w[0], w[1]};
  }
  if (StackFiles::Extension(output_) != ".png")
    throw Error(output_ + ": the picture is written as PNG: name it .png");
  // The picture is reserved first: it may not replace the volume or its data file.
  const auto raw = raw_.Resolve();
  OutputSet outputs;
  for (const std::string& path : StackFiles::InputFiles(input_, raw)) outputs.AddInput(path);
  AtomicOutputFile& file = outputs.Add(output_);
  const SampleStack read = StackFiles::Read(input_, raw);
  SampleStack volume = read.Type() == ElementType::Float32
                           ? read
                           : SampleStack::FromFloat(read.ToFloat(), read.Nx(), read.Ny(), read.Nz());
  volume.spacing = read.spacing;
  volume.origin = read.origin;
  const int size[3] = {volume.Nx(), volume.Ny(), volume.Nz()};
  std::array<int, 3> voxel{size[0] / 2, size[1] / 2, size[2] / 2};
  if (!voxel_.empty()) {
    const std::vector<double> v = ParseNumberList(voxel_, "--voxel", 3, 3);
    for (int a = 0; a < 3; ++a) {
      if (v[a] != std::floor(v[a]) || v[a] < 0 || v[a] >= size[a])
        throw Error("--voxel: " + NumberText(v[a]) + " along " + "xyz"[a] + " is not a voxel index in 0.." +
                    std::to_string(size[a] - 1));
      voxel[a] = static_cast<int>(v[a]);
    }
  }
  if (!point_.empty()) {
    const std::vector<double> p = ParseNumberList(point_, "--point", 3, 3);
    for (int a = 0; a < 3; ++a) {
      const double index = std::round((p[a] - volume.origin[a]) / volume.spacing[a]);
      if (!(index >= 0 && index < size[a]))
        throw Error("--point: " + NumberText(p[a]) + " along " + "xyz"[a] + " lies outside the volume (" +
                    NumberText(volume.origin[a]) + " to " +
                    NumberText(volume.origin[a] + (size[a] - 1) * volume.spacing[a]) + ")");
      voxel[a] = static_cast<int>(index);
    }
  }
  const PlanePicture picture(volume, voxel, planes, window);
  picture.Write(file);
  outputs.CommitAll();
  if (!quiet_) {
    std::string names;
    for (Plane p : planes) names += std::string(names.empty() ? "" : ", ") + PlanePicture::Name(p);
    std::printf("%s: %s through voxel (%d, %d, %d), %s\n", output_.c_str(), names.c_str(), voxel[0], voxel[1],
                voxel[2], picture.Captions().back().c_str());
  }
}

}  // namespace tomorecon
