#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tomorecon {

// An output file that appears under its final name only when it is complete.
//
// The constructor checks the place (the folder exists and is writable, the
// name is not a folder or a device) and creates the temporary file at once,
// so that a command can refuse an unusable output before it does any work.
// On Linux the temporary is unnamed (O_TMPFILE in the output's folder): it
// leaves nothing behind whatever ends the process, a kill included.  Where the
// file system lacks unnamed files, it is a hidden file beside the final one,
// removed by the destructor, at exit, and on SIGINT, SIGTERM and SIGHUP.
// What no process can remove, a hidden file of a run ended by SIGKILL, is
// removed by the next run on the same output, which says so on stderr: a
// hidden file is taken for dead only when no process has the PID in its name
// and no process holds the lock its writer keeps on it until publishing.
//
// Completing is two steps so that several files can become visible together:
// Stage() closes the file under a hidden name in the same folder, Publish()
// renames it into place (one folder, one file system: the rename is atomic and
// replaces an existing file).  A file not published is removed.
class AtomicOutputFile {
 public:
  enum class Temporary { Unnamed, Named };

  // `Temporary::Unnamed` falls back to a named file where it must; `Named`
  // always uses one.  Throws Error naming the path and the reason.
  explicit AtomicOutputFile(std::string finalPath, Temporary temporary = Temporary::Unnamed);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  const std::string& FinalPath() const { return finalPath_; }
  // The hidden name of a named temporary while it is open (empty for an
  // unnamed one), for other processes that write into it.
  const std::string& TemporaryPath() const { return stagedPath_; }
  bool IsUnnamed() const { return unnamed_; }
  // The open temporary, for writers that take a descriptor; valid until Stage().
  int Descriptor() const { return fd_; }
  // All `count` bytes, or Error "<final path>: cannot write: <reason>" (a full disk).
  // A large block is copied into the file through shared mappings on the
  // process's processors (see WriteMapped) on ext4 and XFS.
  void Write(const void* data, std::size_t count);

  void Stage();
  void Publish();
  void Commit() {
    Stage();
    Publish();
  }

 private:
  enum class State { Open, Staged, Published };
  void Discard();
  // Writes `count` bytes at the file's position through windows of a shared
  // mapping, several threads side by side, after reserving the file's blocks;
  // false (nothing written) on other file systems or where none are reserved.
  bool WriteMapped(const unsigned char* data, std::size_t count);
  // All `count` bytes at the file's position (`at` < 0) or at offset `at`.
  void WriteStream(const unsigned char* bytes, std::size_t count, off_t at) const;
  // An exclusive lock on the temporary while it has a name, which tells
  // another run that it is being written (see RemoveLeftovers).
  void HoldLock();
  void ReleaseLock();

  std::string finalPath_;
  std::string folder_;  // "." or the final path's folder with its slash
  std::string name_;
  std::string stagedPath_;   // the hidden name: from the start when named, after Stage() when unnamed
  void* pending_ = nullptr;  // the hidden name's entry in the clean-up list
  int fd_ = -1;
  int lockFd_ = -1;
  bool unnamed_ = false;
  State state_ = State::Open;
};

}  // namespace tomorecon
