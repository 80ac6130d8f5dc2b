#include "PlanePicture.h"

#include <algorithm>
#include <sstream>

#include "BitmapFont.h"
#include "Error.h"
#include "NumberText.h"
#include "PngSliceWriter.h"

namespace tomorecon {
namespace {

constexpr std::uint8_t kTextLevel = 255;
constexpr int kLineGap = 3;  // blank rows between caption lines, before scaling

// The font grows with the picture, so that the captions stay legible beside
// large planes: one font pixel per 256 rows of the tallest panel, up to 4.
int FontScale(int tallest) { return std::clamp(1 + tallest / 256, 1, 4); }

}  // namespace

const char* PlanePicture::Name(Plane plane) {
  switch (plane) {
    case Plane::Axial:
      return "axial";
    case Plane::Coronal:
      return "coronal";
    case Plane::Sagittal:
      return "sagittal";
  }
  return "";
}

std::vector<Plane> PlanePicture::ParsePlanes(const std::string& text, const std::string& option) {
  std::vector<Plane> planes;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    const Plane all[] = {Plane::Axial, Plane::Coronal, Plane::Sagittal};
    const auto found = std::find_if(std::begin(all), std::end(all), [&](Plane p) { return name == Name(p); });
    if (found == std::end(all))
      throw Error(option + ": '" + name + "' is not a plane (axial, coronal, sagittal)");
    if (std::find(planes.begin(), planes.end(), *found) != planes.end())
      throw Error(option + ": the " + name + " plane is named twice");
    planes.push_back(*found);
  }
  if (planes.empty() || (!text.empty() && text.back() == ','))
    throw Error(option + " takes one to three of axial, coronal, sagittal, separated by commas");
  return planes;
}

std::vector<float> PlanePicture::Samples(const SampleStack& v, Plane plane, std::array<int, 3> voxel,
                                         int& width, int& height) {
  const float* samples = reinterpret_cast<const float*>(v.Bytes());
  const std::size_t nx = v.Nx(), slice = v.SliceCount();
  // (column, row from the bottom) of the picture to the index of the sample.
  auto at = [&](std::size_t x, std::size_t y, std::size_t z) { return samples[z * slice + y * nx + x]; };
  width = plane == Plane::Sagittal ? v.Ny() : v.Nx();
  height = plane == Plane::Axial ? v.Ny() : v.Nz();
  std::vector<float> out(static_cast<std::size_t>(width) * height);
  for (int r = 0; r < height; ++r) {
    const int up = height - 1 - r;  // y or z grows upwards
    for (int c = 0; c < width; ++c) {
      float value = 0.0f;
      switch (plane) {
        case Plane::Axial:
          value = at(c, up, voxel[2]);
          break;
        case Plane::Coronal:
          value = at(c, voxel[1], up);
          break;
        case Plane::Sagittal:
          value = at(voxel[0], c, up);
          break;
      }
      out[static_cast<std::size_t>(r) * width + c] = value;
    }
  }
  return out;
}

PlanePicture::PlanePicture(const SampleStack& volume, std::array<int, 3> voxel, std::vector<Plane> planes,
                           std::optional<PictureWindow> window) {
  if (volume.Type() != ElementType::Float32)
    throw Error("plane picture: the volume must hold float32 samples");
  const int size[3] = {volume.Nx(), volume.Ny(), volume.Nz()};
  for (int a = 0; a < 3; ++a)
    if (voxel[a] < 0 || voxel[a] >= size[a])
      throw Error("plane picture: voxel " + std::to_string(voxel[a]) + " along " + "xyz"[a] +
                  " is not in 0.." + std::to_string(size[a] - 1));
  struct Panel {
    std::vector<float> samples;
    int width, height;
  };
  std::vector<Panel> panels;
  std::vector<float> all;
  for (Plane p : planes) {
    Panel panel;
    panel.samples = Samples(volume, p, voxel, panel.width, panel.height);
    all.insert(all.end(), panel.samples.begin(), panel.samples.end());
    panels.push_back(std::move(panel));
  }
  window_ = window ? *window : PictureWindow::SoftTissue(all.data(), all.size());

  const char* axis[] = {"z", "y", "x"};
  const int index[] = {voxel[2], voxel[1], voxel[0]};
  for (Plane p : planes) {
    const int a = static_cast<int>(p);
    captions_.push_back(std::string(Name(p)) + " " + axis[a] + "=" + std::to_string(index[a]));
  }
  captions_.push_back("window " + NumberText(window_.lo, 4) + " to " + NumberText(window_.hi, 4));

  int tallest = 0, x = 0;
  for (const Panel& panel : panels) {
    panelLeft_.push_back(x);
    x += panel.width + kGap;
    tallest = std::max(tallest, panel.height);
  }
  const int scale = FontScale(tallest);
  const int lineHeight = (BitmapFont::kGlyphHeight + kLineGap) * scale;
  int widest = 0;
  for (const std::string& line : captions_) widest = std::max(widest, BitmapFont::TextWidth(line, scale));
  textLeft_ = x;
  width_ = textLeft_ + widest + kGap;
  const int textHeight = kGap + static_cast<int>(captions_.size()) * lineHeight;
  height_ = std::max(tallest, textHeight);

  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  for (std::size_t n = 0; n < panels.size(); ++n) {
    const Panel& panel = panels[n];
    for (int r = 0; r < panel.height; ++r)
      for (int c = 0; c < panel.width; ++c)
        pixels_[static_cast<std::size_t>(r) * width_ + panelLeft_[n] + c] = PngSliceWriter::Level(
            panel.samples[static_cast<std::size_t>(r) * panel.width + c], window_.lo, window_.hi);
  }
  for (std::size_t line = 0; line < captions_.size(); ++line)
    BitmapFont::Draw(pixels_, width_, height_, textLeft_, kGap + static_cast<int>(line) * lineHeight,
                     captions_[line], scale, kTextLevel);
}

void PlanePicture::Write(AtomicOutputFile& file) const {
  PngSliceWriter::WriteGrey(file, pixels_.data(), width_, height_);
}

void PlanePicture::Write(const std::string& path) const {
  AtomicOutputFile file(path);
  Write(file);
  file.Commit();
}

}  // namespace tomorecon
