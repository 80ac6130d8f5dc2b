#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Error.h"

namespace tomorecon {
namespace {

// Why a file that is not a regular file cannot be read as one; empty when it is.
std::string NotRegularReason(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

void InputFile::RequireRegular(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Error(path + ": cannot open: " + std::strerror(errno));
  const std::string reason = NotRegularReason(st.st_mode);
  if (!reason.empty()) throw Error(path + ": " + reason);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // The first check keeps devices from being opened at all (opening some has
  // effects); the second closes the gap between the check and the open.
  RequireRegular(path);
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) throw Error(path + ": cannot open: " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd_);
    throw Error(path + ": cannot open: " + reason);
  }
  const std::string reason = NotRegularReason(st.st_mode);
  if (!reason.empty()) {
    ::close(fd_);
    throw Error(path + ": " + reason);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::ReadSomeAt(std::uint64_t offset, void* destination, std::size_t count) const {
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  while (done < count) {
    // pread takes at most about 2 GiB at a time on Linux.
    const std::size_t chunk = std::min<std::size_t>(count - done, std::size_t(1) << 30);
    const ssize_t n = ::pread(fd_, out + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(path_ + ": read error: " + std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::ReadAt(std::uint64_t offset, void* destination, std::size_t count) const {
  if (ReadSomeAt(offset, destination, count) != count)
    throw Error(path_ + ": truncated: the file ends before byte " + std::to_string(offset + count));
}

}  // namespace tomorecon
