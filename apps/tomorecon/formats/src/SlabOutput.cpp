#include "SlabOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "Error.h"
#include "StackFiles.h"
#include "TiffSlabLayout.h"

namespace tomorecon {
namespace {

void Resize(AtomicOutputFile& file, std::uint64_t bytes) {
  if (::ftruncate(file.Descriptor(), static_cast<off_t>(bytes)) != 0)
    throw Error(file.FinalPath() + ": cannot write: " + std::strerror(errno));
}

// A file opened for positioned writes into a temporary another process made.
class SharedFile {
 public:
  SharedFile(const std::string& path, const std::string& finalPath) : finalPath_(finalPath) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      throw Error(
          finalPath + ": cannot open its temporary " + path + " to write a slab: " + std::strerror(errno) +
          " (every process must see the output's folder under the same path: one node, or a shared file "
          "system)");
    }
  }
  ~SharedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  void WriteAt(std::uint64_t offset, const unsigned char* data, std::size_t count) {
    while (count > 0) {
      const ssize_t n =
          ::pwrite(fd_, data, std::min<std::size_t>(count, std::size_t(1) << 30), static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
      }
      data += n;
      offset += static_cast<std::uint64_t>(n);
      count -= static_cast<std::size_t>(n);
    }
  }
  // Errors of delayed writes (a full disk on a network file system) show at close.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Error(finalPath_ + ": cannot write: " + std::strerror(errno));
  }

 private:
  std::string finalPath_;
  int fd_ = -1;
};

}  // namespace

std::string SlabOutput::Target::Encode() const {
  std::ostringstream out;
  out << dataStart << ' ' << sliceBytes << ' ' << path;
  return out.str();
}

SlabOutput::Target SlabOutput::Target::Decode(const std::string& text) {
  Target t;
  std::istringstream in(text);
  in >> t.dataStart >> t.sliceBytes;
  in.get();
  std::getline(in, t.path, '\0');
  return t;
}

SlabOutput::Target SlabOutput::Reserve(OutputSet& outputs, const std::string& path,
                                       const MetaImageWriter::Layout& layout, const std::string& comment) {
  StackFiles::CheckWritable(path);
  const std::string ext = StackFiles::Extension(path);
  const std::uint64_t sliceBytes = static_cast<std::uint64_t>(layout.nx) * layout.ny * Info(layout.type).size;
  const std::uint64_t samples = sliceBytes * static_cast<std::uint64_t>(layout.nz);
  Target target;
  target.sliceBytes = sliceBytes;
  if (ext == ".tif" || ext == ".tiff") {
    AtomicOutputFile& file = outputs.Add(path, AtomicOutputFile::Temporary::Named);
    const TiffSlabLayout tiff(layout.type, layout.nx, layout.ny, layout.nz);
    const std::string directories = tiff.Directories();
    file.Write(directories.data(), directories.size());
    Resize(file, tiff.FileBytes());
    target.path = std::filesystem::absolute(file.TemporaryPath()).string();
    target.dataStart = tiff.DataStart();
    return target;
  }
  // The data file first: committed in this order, a header never names a
  // data file that is not there.
  AtomicOutputFile* data = ext == ".mhd" ? &outputs.Add(path.substr(0, path.size() - 4) + ".raw",
                                                        AtomicOutputFile::Temporary::Named)
                                         : nullptr;
  AtomicOutputFile& header = outputs.Add(path, AtomicOutputFile::Temporary::Named);
  MetaImageWriter::WriteHeader(header, data, layout, comment);
  AtomicOutputFile& samplesFile = data ? *data : header;
  // Named from the root, for ranks that start in another folder.
  target.path = std::filesystem::absolute(samplesFile.TemporaryPath()).string();
  target.dataStart = data ? 0 : static_cast<std::uint64_t>(::lseek(header.Descriptor(), 0, SEEK_CUR));
  Resize(samplesFile, target.dataStart + samples);
  return target;
}

void SlabOutput::Write(const Target& target, const std::string& finalPath, const SampleStack& slab,
                       int firstSlice) {
  Write(target, finalPath, slab, firstSlice, 0, slab.Nz());
}

void SlabOutput::Write(const Target& target, const std::string& finalPath, const SampleStack& slab,
                       int firstSlice, int from, int count) {
  if (count <= 0 || slab.Count() == 0) return;
  SharedFile file(target.path, finalPath);
  const std::size_t esize = Info(slab.Type()).size;
  const std::size_t sliceBytes = slab.SliceCount() * esize;
  if (sliceBytes != target.sliceBytes)
    throw Error("internal: a slab's slices differ in size from the volume's");
  std::vector<unsigned char> swapped;
  for (int k = from; k < from + count; ++k) {
    const unsigned char* slice = slab.Bytes() + sliceBytes * static_cast<std::size_t>(k);
    // Both formats are written little-endian.
    if (!HostIsLittleEndian() && esize > 1) {
      swapped.assign(slice, slice + sliceBytes);
      SwapBytes(swapped.data(), slab.SliceCount(), esize);
      slice = swapped.data();
    }
    file.WriteAt(target.dataStart + target.sliceBytes * static_cast<std::uint64_t>(firstSlice + k), slice,
                 sliceBytes);
  }
  file.Close();
}

}  // namespace tomorecon
