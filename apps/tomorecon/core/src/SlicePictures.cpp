#include "SlicePictures.h"

#include <algorithm>
#include <cmath>

#include "CommandOptions.h"
#include "Error.h"
#include "PictureWindow.h"
#include "PlanePicture.h"
#include "PngSliceWriter.h"

namespace tomorecon {

void SlicePictures::Add(CLI::App& c) {
  c.add_option("--png", prefix_, "write PNG pictures of slices as PREFIX_<slice>.png (y up, x right)");
  c.add_option("--png-slices", slices_, "slices to picture, k1,k2,... (default: the central one)");
  c.add_option(
      "--window", window_,
      "picture window lo,hi (default: each slice's main tissue level +-10 %, the most frequent value above "
      "air and background; see README)");
  c.add_option(
      "--png-planes", planes_,
      "with --png: the planes axial,coronal,sagittal (any of them) through the centre side by side as "
      "PREFIX_planes.png, with the window written beside them (instead of single slices unless "
      "--png-slices is given)");
}

void SlicePictures::Check(int slices) const {
  if (!planes_.empty()) {
    PlanePicture::ParsePlanes(planes_, "--png-planes");
    if (prefix_.empty()) throw Error("--png-planes needs --png PREFIX: the picture is PREFIX_planes.png");
  }
  for (int k : Slices(slices))
    if (k < 0 || k >= slices)
      throw Error("--png-slices: slice " + std::to_string(k) + " is not in 0.." + std::to_string(slices - 1));
  const std::vector<double> window = Window();
  if (!window.empty() && !(window[1] > window[0])) throw Error("--window must be lo,hi with hi above lo");
}

std::vector<int> SlicePictures::Slices(int slices) const {
  std::vector<int> out;
  if (slices_.empty()) {
    out.push_back(slices / 2);
    return out;
  }
  for (double v : ParseNumberList(slices_, "--png-slices", 1, 100000)) {
    if (v != std::floor(v)) throw Error("--png-slices takes whole slice numbers");
    out.push_back(v < -1 ? -1 : v > 1e9 ? 1000000000 : static_cast<int>(v));
  }
  return out;
}

std::vector<double> SlicePictures::Window() const {
  if (window_.empty()) return {};
  return ParseNumberList(window_, "--window", 2, 2);
}

std::string SlicePictures::WriteSlice(const std::string& path, const SampleStack& v, int k,
                                      const std::vector<double>& window) {
  AtomicOutputFile file(path);
  WriteSlice(file, v, k, window);
  file.Commit();
  return path;
}

void SlicePictures::WriteSlice(AtomicOutputFile& file, const SampleStack& v, int k,
                               const std::vector<double>& window) {
  const float* slice =
      reinterpret_cast<const float*>(v.Bytes()) + static_cast<std::size_t>(k) * v.SliceCount();
  const PictureWindow shown = window.size() == 2 ? PictureWindow{window[0], window[1]}
                                                 : PictureWindow::SoftTissue(slice, v.SliceCount());
  PngSliceWriter::Write(file, slice, v.Nx(), v.Ny(), shown.lo, shown.hi);
}

void SlicePictures::Reserve(OutputSet& outputs, int slices, int first, int count) {
  if (!Wanted()) return;
  if (!planes_.empty()) {
    if (count >= 0 && !(first == 0 && count == slices))
      throw Error(
          "--png-planes needs the whole volume, and each process holds a slab of it: write the volume, then "
          "picture it with tomorecon view");
    if (!planesFile_) planesFile_ = &outputs.Add(prefix_ + "_planes.png");
    if (slices_.empty()) return;
  }
  for (int k : Slices(slices)) {
    if (count >= 0 && (k < first || k >= first + count)) continue;
    const bool again =
        std::any_of(reserved_.begin(), reserved_.end(), [k](const Reserved& r) { return r.slice == k; });
    if (!again) reserved_.push_back({k, &outputs.Add(prefix_ + "_" + std::to_string(k) + ".png")});
  }
}

std::vector<std::string> SlicePictures::Write(const SampleStack& v, int firstSlice) const {
  std::vector<std::string> written;
  if (planesFile_) {
    const std::vector<double> window = Window();
    std::optional<PictureWindow> shown;
    if (window.size() == 2) shown = PictureWindow{window[0], window[1]};
    PlanePicture(v, {v.Nx() / 2, v.Ny() / 2, v.Nz() / 2}, PlanePicture::ParsePlanes(planes_, "--png-planes"),
                 shown)
        .Write(*planesFile_);
    written.push_back(planesFile_->FinalPath());
  }
  for (const Reserved& r : reserved_) {
    WriteSlice(*r.file, v, r.slice - firstSlice, Window());
    written.push_back(r.file->FinalPath());
  }
  return written;
}

}  // namespace tomorecon
