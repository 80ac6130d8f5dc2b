#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"

namespace tomorecon {

// Every output of one command, reserved before the command does its work and
// made visible together at its end: all outputs or none.
//
// Reserving an output checks its place and creates its temporary file
// (AtomicOutputFile), and refuses an output that is the same file as one of
// the command's inputs or as another output: same device and inode after
// following links, or the same name in the same folder for files that do not
// exist yet.  CommitAll() completes every file under a hidden name first and
// renames them into place only when all are complete, in the order they were
// added (a .mhd's data file before its header).  Outputs not committed are
// removed when the set is destroyed.
class OutputSet {
 public:
  // Later outputs may not replace this file.  A path that does not exist is
  // skipped: reading it will fail with its own message.
  void AddInput(const std::string& path);
  // Throws Error naming the path and the reason.
  AtomicOutputFile& Add(const std::string& path,
                        AtomicOutputFile::Temporary temporary = AtomicOutputFile::Temporary::Unnamed);
  void CommitAll();

 private:
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
  };
  struct Input {
    std::string path;
    FileId id;
  };
  struct Output {
    std::string path;
    FileId folder;
    std::string name;
    bool exists = false;
    FileId id;  // when it exists
    std::unique_ptr<AtomicOutputFile> file;
  };

  std::vector<Input> inputs_;
  std::vector<Output> outputs_;
};

}  // namespace tomorecon
