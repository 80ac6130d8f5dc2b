#include "GeometryFileText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Error.h"
#include "NumberText.h"

namespace tomorecon {
namespace {

// Closes the descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string Size(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string GeometryFileText::Read(const std::string& path, std::size_t maxBytes, const std::string& what,
                                   double pipeWaitSeconds) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Error(path + ": is a folder, not " + what);
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) throw Error(path + ": cannot open: " + std::strerror(errno));
  if (::fstat(fd.Get(), &st) != 0) throw Error(path + ": cannot open: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Error(path + ": is a folder, not " + what);
  const bool pipe = S_ISFIFO(st.st_mode);
  // Anything else is read the ordinary, blocking way.
  if (!pipe) ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);

  std::string text;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > maxBytes)
        throw Error(path + ": too long for " + what + " (over " + Size(maxBytes) + ")");
      continue;
    }
    if (n == 0) break;  // the end of a file, or of a pipe that no writer holds open
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw Error(path + ": read error: " + std::strerror(errno));
    // A writer holds the pipe open but has sent nothing yet.
    struct pollfd p = {fd.Get(), POLLIN, 0};
    const int waitMs = static_cast<int>(std::lround(pipeWaitSeconds * 1000.0));
    int ready;
    do ready = ::poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) throw Error(path + ": read error: " + std::strerror(errno));
    if (ready == 0) {
      throw Error(path + ": the pipe's writer sent nothing for " + NumberText(pipeWaitSeconds, 3) +
                  " seconds; giving up on it");
    }
  }
  if (text.empty() && pipe) {
    throw Error(path +
                ": is a FIFO (named pipe) that no program writes into, so it holds nothing to read; "
                "write into it from another program, or give a regular file");
  }
  return text;
}

}  // namespace tomorecon
