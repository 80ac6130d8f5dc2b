#pragma once

#include <array>
#include <string>
#include <vector>

#include "FrameRows.h"
#include "MetaImageHeader.h"
#include "TiffStackReader.h"
#include "SampleStack.h"

namespace tomorecon {

// Where a projection file's header puts the detector: the pitch of its
// pixels and the centre of pixel (0, 0), in the data's length unit, along the
// image's x and y axes (MetaImage ElementSpacing and Offset).  A header with
// MetaImage's defaults (spacing 1, offset 0) says nothing about the detector.
struct DetectorPlacement {
  bool given = false;
  std::array<double, 2> pitch{1.0, 1.0};
  std::array<double, 2> origin{0.0, 0.0};
};

// The image files of a scan, named by a folder (its .tif, .tiff, .mha and
// .mhd files), a glob pattern (`scan/proj_*.tif`, expanded here, never by a
// shell), or one file; sorted in natural order (2 before 10).  Every file
// holds frames of one size and element type, TIFF pages or MetaImage slices,
// and frames are read in order straight into the caller's buffers.
class ProjectionFolder {
 public:
  // True for a folder, or for a name that is no file and holds * ? or [.
  static bool IsFolderOrPattern(const std::string& input);
  // Lists and checks the files (headers only).  `oneFramePerFile`: every file
  // must hold exactly one frame.  Errors: nothing matches, an empty folder, a
  // file that cannot be read, one of another size or type.
  static ProjectionFolder Open(const std::string& input, bool oneFramePerFile);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Frames() const { return frames_; }
  ElementType Type() const { return type_; }
  std::size_t FileCount() const { return files_.size(); }
  const std::string& FilePath(std::size_t i) const { return files_[i].path; }
  // MetaImage files, whose headers can place the detector (TIFF ones cannot).
  bool HasHeaders() const {
    for (const File& f : files_)
      if (f.tiff) return false;
    return true;
  }
  // The first of these files that `other` lists too (the same file, also
  // through a link or another name); empty when they share none.
  std::string FileSharedWith(const ProjectionFolder& other) const;
  // The first placing file's (MetaImage with a placement); every other one must agree with it.
  const DetectorPlacement& Placement() const { return placement_; }

  // Rows `rows` of every frame, frame k of the scan into sink.destination(k).
  void Read(RowRange rows, const FrameSink& sink) const;
  // All frames as one stack of Width() x Height() x Frames().
  SampleStack ReadAll() const;
  std::string Describe() const;

 private:
  struct File {
    std::string path;
    int frames = 0;
    bool tiff = false;
    MetaImageHeader header;      // MetaImage files
    TiffStackFormat tiffFormat;  // TIFF files
  };
  std::string input_;
  std::vector<File> files_;
  int width_ = 0, height_ = 0, frames_ = 0;
  ElementType type_ = ElementType::Float32;
  DetectorPlacement placement_;
  std::string placementFrom_;
};

}  // namespace tomorecon
