#include "SlicePictures.h"

#include "Error.h"
#include "PngSliceWriter.h"

namespace tomorecon {

void SlicePictures::Add(CLI::App& c) {
  c.add_option("--png", prefix_, "write PNG pictures of slices as PREFIX_<slice>.png (y up, x right)");
  c.add_option("--png-slices", slices_, "slices to picture (default: the central one)")->delimiter(',');
  c.add_option("--window", window_, "picture window lo,hi (default: each slice's own range)")->delimiter(',')->expected(2, 2);
}

void SlicePictures::Check(int slices) const {
  for (int k : slices_)
    if (k < 0 || k >= slices) throw Error("--png-slices: slice " + std::to_string(k) + " is not in 0.." + std::to_string(slices - 1));
  if (!window_.empty() && !(window_.size() == 2 && window_[1] > window_[0]))
    throw Error("--window must be lo,hi with hi above lo");
}

std::string SlicePictures::WriteSlice(const std::string& path, const SampleStack& v, int k, const std::vector<double>& window) {
  const float* slice = reinterpret_cast<const float*>(v.Bytes()) + static_cast<std::size_t>(k) * v.SliceCount();
  double lo = 0, hi = 0;
  if (window.size() == 2) {
    lo = window[0];
    hi = window[1];
  } else {
    PngSliceWriter::Window(slice, v.SliceCount(), lo, hi);
  }
  PngSliceWriter::Write(path, slice, v.Nx(), v.Ny(), lo, hi);
  return path;
}

std::vector<std::string> SlicePictures::Write(const SampleStack& v) const {
  std::vector<std::string> written;
  if (!Wanted()) return written;
  std::vector<int> slices = slices_;
  if (slices.empty()) slices.push_back(v.Nz() / 2);
  for (int k : slices) written.push_back(WriteSlice(prefix_ + "_" + std::to_string(k) + ".png", v, k, window_));
  return written;
}

}  // namespace tomorecon
