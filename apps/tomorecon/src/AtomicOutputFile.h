#pragma once

#include <string>

namespace tomorecon {

// An output file that appears under its final name only when it is complete.
// The data go to a temporary name in the same folder (so that the final
// rename stays on one file system and is atomic); Commit() renames it, and
// the destructor removes an uncommitted temporary.  Temporaries still open
// when the process exits (the library ends the process on some GPU failures)
// are removed by an exit handler.
class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(std::string finalPath);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  const std::string& TempPath() const { return tempPath_; }
  const std::string& FinalPath() const { return finalPath_; }
  // Throws Error when the rename fails; the temporary is then removed.
  void Commit();

 private:
  std::string finalPath_;
  std::string tempPath_;
  bool committed_ = false;
};

}  // namespace tomorecon
