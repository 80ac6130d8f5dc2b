#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tomorecon {

// A file opened for reading that is known to be a regular file.  A header
// may name anything as its data file; a FIFO or a device would block the
// open or never end, so the kind of file is checked before it is opened and
// again, without blocking, on the opened descriptor.
class InputFile {
 public:
  // Throws Error "<path>: cannot open: <reason>", or naming the kind of file
  // when it is a folder, a FIFO, a device or a socket.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }
  int Descriptor() const { return fd_; }

  // Exactly `count` bytes from `offset`; Error when the file ends first.
  void ReadAt(std::uint64_t offset, void* destination, std::size_t count) const;
  // Up to `count` bytes from `offset`, fewer at the end of the file.
  std::size_t ReadSomeAt(std::uint64_t offset, void* destination, std::size_t count) const;

  // Error unless `path` is a regular file (or a link to one): the check alone.
  static void RequireRegular(const std::string& path);

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tomorecon
