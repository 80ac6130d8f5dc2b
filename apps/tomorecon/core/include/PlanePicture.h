#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "PictureWindow.h"
#include "SampleStack.h"

namespace tomorecon {

// The orthogonal planes through a voxel: axial (z = const, x right, y up),
// coronal (y = const, x right, z up), sagittal (x = const, y right, z up).
enum class Plane { Axial, Coronal, Sagittal };

// The chosen planes of a volume through one voxel side by side, one pixel a
// voxel, all in one grey window; to their right each plane's name and index
// and the window, written in BitmapFont.  The default window is
// PictureWindow::SoftTissue over the samples of the planes shown.
class PlanePicture {
 public:
  static constexpr int kGap = 4;  // pixels between the panels and before the text

  // `volume` holds float32 samples; `voxel` (x, y, z indices) must lie in it.
  PlanePicture(const SampleStack& volume, std::array<int, 3> voxel, std::vector<Plane> planes,
               std::optional<PictureWindow> window = std::nullopt);

  // "axial,coronal,sagittal": any of them, each once, in the order shown.
  // Throws Error naming `option`.
  static std::vector<Plane> ParsePlanes(const std::string& text, const std::string& option);
  static const char* Name(Plane plane);
  // A plane's samples in picture order (top row first) and its size.
  static std::vector<float> Samples(const SampleStack& volume, Plane plane, std::array<int, 3> voxel,
                                    int& width, int& height);

  const PictureWindow& Window() const { return window_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // Where each panel's left edge lies, in the order of the planes.
  const std::vector<int>& PanelLeft() const { return panelLeft_; }
  int TextLeft() const { return textLeft_; }
  // The captions, one line each: the planes', then the window's.
  const std::vector<std::string>& Captions() const { return captions_; }

  // Into a file reserved by the caller (written, not committed), or its own.
  void Write(AtomicOutputFile& file) const;
  void Write(const std::string& path) const;

 private:
  PictureWindow window_;
  int width_ = 0, height_ = 0, textLeft_ = 0;
  std::vector<int> panelLeft_;
  std::vector<std::string> captions_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace tomorecon
