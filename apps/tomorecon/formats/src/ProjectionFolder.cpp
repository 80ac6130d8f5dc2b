#include "ProjectionFolder.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "Error.h"
#include "InputFile.h"
#include "MetaImageReader.h"
#include "NaturalOrder.h"
#include "StackFiles.h"
#include "TiffStackReader.h"

namespace tomorecon {
namespace {

std::string LowerExtension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool IsTiffName(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".tif" || ext == ".tiff";
}
bool IsMetaName(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".mha" || ext == ".mhd";
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a listed name holds frames: a regular file (links followed) does, a
// folder does not.  Anything else would drop its frames without a word (the
// last file of a series is not missed by the gap check), so a link that leads
// nowhere, a FIFO or a device is refused, named.
bool IsFrameFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(path, ec).string();
      throw Error(path + ": a broken link: its target " + target + " does not exist");
    }
    throw Error(path + ": cannot open: " + std::strerror(error));
  }
  if (S_ISDIR(st.st_mode)) return false;
  InputFile::RequireRegular(path);
  return true;
}

struct GlobDeleter {
  void operator()(glob_t* g) const {
    globfree(g);
    delete g;
  }
};

// The folder glob(3) last failed to read, and why (its callback takes no context).
thread_local std::string unlistedFolder;
thread_local int unlistedError = 0;
int NoteUnlisted(const char* folder, int error) {
  unlistedFolder = folder;
  unlistedError = error;
  return 1;
}

// glob(3) alone: no shell, no command substitution, no tilde or brace expansion.
std::vector<std::string> ExpandPattern(const std::string& pattern) {
  std::unique_ptr<glob_t, GlobDeleter> matches(new glob_t{});
  unlistedFolder.clear();
  const int status = ::glob(pattern.c_str(), GLOB_ERR, NoteUnlisted, matches.get());
  if (status == GLOB_NOMATCH) throw Error(pattern + ": no file matches the pattern");
  if (status == GLOB_ABORTED && !unlistedFolder.empty())
    throw Error(pattern + ": cannot list the folder " + unlistedFolder + ": " + std::strerror(unlistedError));
  if (status != 0) throw Error(pattern + ": cannot list the files the pattern names");
  std::vector<std::string> files;
  for (std::size_t i = 0; i < matches->gl_pathc; ++i) {
    const std::string path = matches->gl_pathv[i];
    if (IsFrameFile(path)) files.push_back(path);
  }
  if (files.empty()) throw Error(pattern + ": the pattern matches no regular file");
  return files;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) throw Error(folder + ": cannot list the folder: " + ec.message());
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // Hidden files include the temporaries of unfinished outputs.
    if (name.empty() || name[0] == '.') continue;
    const std::string path = entry.path().string();
    if ((IsTiffName(path) || IsMetaName(path)) && IsFrameFile(path)) files.push_back(path);
  }
  if (files.empty()) throw Error(folder + ": the folder holds no .tif, .tiff, .mha or .mhd file");
  return files;
}

std::string SizeText(int w, int h, ElementType t) {
  return std::to_string(w) + " x " + std::to_string(h) + " " + Info(t).shortName;
}

DetectorPlacement PlacementOf(const MetaImageHeader& h) {
  DetectorPlacement p;
  p.pitch = {h.spacing[0], h.spacing[1]};
  p.origin = {h.origin[0], h.origin[1]};
  const bool defaults = p.pitch[0] == 1.0 && p.pitch[1] == 1.0 && p.origin[0] == 0.0 && p.origin[1] == 0.0;
  p.given = (h.hasSpacing || h.hasOrigin) && !defaults;
  return p;
}

// Files without a placement (TIFF, or MetaImage defaults) agree with any.
bool Agree(const DetectorPlacement& a, const DetectorPlacement& b) {
  return !a.given || !b.given || (a.pitch == b.pitch && a.origin == b.origin);
}

// A numbered series (names alike but for their last run of digits) must not
// skip a number: a lost frame would shift every later projection's angle.
void RequireNoGap(const std::vector<std::string>& paths) {
  struct Numbered {
    std::string prefix, digits, suffix;
  };
  std::vector<Numbered> names;
  for (const std::string& path : paths) {
    const auto end = path.find_last_of("0123456789");
    if (end == std::string::npos || end < path.find_last_of('/') + 1) return;
    auto begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) --begin;
    if (end - begin + 1 > 18) return;
    names.push_back({path.substr(0, begin), path.substr(begin, end - begin + 1), path.substr(end + 1)});
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i].prefix != names[0].prefix || names[i].suffix != names[0].suffix) return;
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    const long long previous = std::stoll(names[i - 1].digits), current = std::stoll(names[i].digits);
    if (current == previous) {
      throw Error(paths[i - 1] + " and " + paths[i] +
                  " carry the same number; which comes first is not clear");
    }
    if (current != previous + 1) {
      std::string missing = std::to_string(previous + 1);
      // A zero-padded series keeps its width.
      const std::string& before = names[i - 1].digits;
      if (before.size() > 1 && before[0] == '0' && missing.size() < before.size())
        missing.insert(0, before.size() - missing.size(), '0');
      throw Error(names[0].prefix + missing + names[0].suffix + " is missing: the files are numbered from " +
                  names.front().digits + " to " + names.back().digits + " with a gap after " +
                  names[i - 1].digits);
    }
  }
}

}  // namespace

bool ProjectionFolder::IsFolderOrPattern(const std::string& input) {
  if (IsDirectory(input)) return true;
  if (IsRegularFile(input)) return false;
  return input.find_first_of("*?[") != std::string::npos;
}

ProjectionFolder ProjectionFolder::Open(const std::string& input, bool oneFramePerFile) {
  ProjectionFolder folder;
  folder.input_ = input;
  std::vector<std::string> paths;
  if (IsDirectory(input))
    paths = ListFolder(input);
  else if (!IsRegularFile(input) && input.find_first_of("*?[") != std::string::npos)
    paths = ExpandPattern(input);
  else
    paths = {input};
  std::sort(paths.begin(), paths.end(), NaturalLess);
  if (oneFramePerFile) RequireNoGap(paths);

  long long frames = 0;
  for (const std::string& path : paths) {
    File f;
    f.path = path;
    std::array<long long, 3> size{};
    ElementType type;
    DetectorPlacement placement;
    if (IsTiffName(path)) {
      f.tiff = true;
      f.tiffFormat = TiffStackReader::ReadFormat(path);
      size = {f.tiffFormat.width, f.tiffFormat.height, f.tiffFormat.pages};
      type = f.tiffFormat.type;
    } else if (IsMetaName(path)) {
      f.header = MetaImageReader::ReadHeader(path);
      // Before the scan's memory is claimed, as for a single file.
      MetaImageReader::CheckDataSize(path, f.header);
      size = f.header.size;
      type = f.header.type;
      placement = PlacementOf(f.header);
    } else {
      StackFiles::RefuseUnknownType(path);
    }
    if (size[0] > INT_MAX || size[1] > INT_MAX || size[2] > INT_MAX)
      throw Error(path + ": the image is too large");
    if (oneFramePerFile && size[2] != 1) {
      throw Error(path + " holds " + std::to_string(size[2]) +
                  " images; every file of a folder or pattern holds one projection (or sinogram)");
    }
    f.frames = static_cast<int>(size[2]);
    if (folder.files_.empty()) {
      folder.width_ = static_cast<int>(size[0]);
      folder.height_ = static_cast<int>(size[1]);
      folder.type_ = type;
      folder.placement_ = placement;
      folder.placementFrom_ = path;
    } else if (size[0] != folder.width_ || size[1] != folder.height_ || type != folder.type_) {
      throw Error(path + " is " + SizeText(static_cast<int>(size[0]), static_cast<int>(size[1]), type) +
                  " but " + folder.files_.front().path + " is " +
                  SizeText(folder.width_, folder.height_, folder.type_) +
                  "; every file of a scan has one size and element type");
    } else if (!Agree(placement, folder.placement_)) {
      throw Error(path + ": its header places the detector differently from " + folder.placementFrom_);
    }
    if (placement.given && !folder.placement_.given) {
      folder.placement_ = placement;
      folder.placementFrom_ = path;
    }
    frames += f.frames;
    if (frames > INT_MAX) throw Error(input + ": too many frames");
    folder.files_.push_back(std::move(f));
  }
  folder.frames_ = static_cast<int>(frames);
  return folder;
}

void ProjectionFolder::Read(RowRange rows, const FrameSink& sink) const {
  int first = 0;
  for (const File& f : files_) {
    // A file none of whose frames is wanted is not opened: a part of the scan
    // reads only the files that hold its frames.
    bool wanted = false;
    for (int k = 0; k < f.frames && !wanted; ++k) wanted = sink.destination(first + k) != nullptr;
    if (!wanted) {
      first += f.frames;
      continue;
    }
    // Frame k of a file is frame first + k of the scan.
    const FrameSink shifted{[&](int k) { return sink.destination(first + k); },
                            [&](int k) {
                              if (sink.filled) sink.filled(first + k);
                            }};
    if (f.tiff)
      TiffStackReader::ReadPages(f.path, f.tiffFormat, rows, shifted);
    else
      MetaImageReader::ReadSlices(f.path, f.header, rows, shifted);
    first += f.frames;
  }
}

std::string ProjectionFolder::FileSharedWith(const ProjectionFolder& other) const {
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  std::vector<struct stat> theirs;
  for (const File& f : other.files_) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) == 0) theirs.push_back(st);
  }
  for (const File& f : files_) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) != 0) continue;
    for (const struct stat& t : theirs)
      if (same(st, t)) return f.path;
  }
  return {};
}

SampleStack ProjectionFolder::ReadAll() const {
  SampleStack stack(type_, width_, height_, frames_);
  stack.dims = frames_ == 1 ? 2 : 3;
  const std::size_t frameBytes = stack.SliceCount() * Info(type_).size;
  Read(RowRange::All(height_),
       {[&](int k) { return stack.Bytes() + frameBytes * static_cast<std::size_t>(k); }, {}});
  if (placement_.given) {
    stack.spacing = {placement_.pitch[0], placement_.pitch[1], 1.0};
    stack.origin = {placement_.origin[0], placement_.origin[1], 0.0};
  }
  return stack;
}

std::string ProjectionFolder::Describe() const {
  std::ostringstream out;
  out << "format: " << files_.size() << (files_.size() == 1 ? " file" : " files")
      << " (natural order), first " << files_.front().path << ", last " << files_.back().path
      << "\nframes: " << frames_ << "\nframe size: " << width_ << " x " << height_
      << "\nelement type: " << Info(type_).shortName << "\n";
  if (placement_.given) {
    out << "detector pitch (header): " << placement_.pitch[0] << " x " << placement_.pitch[1]
        << "\ndetector origin (header): " << placement_.origin[0] << " " << placement_.origin[1] << "\n";
  }
  return out.str();
}

}  // namespace tomorecon
