#include "OutputSet.h"

#include <sys/stat.h>

#include "Error.h"

namespace tomorecon {

void OutputSet::AddInput(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  const FileId id{st.st_dev, st.st_ino};
  for (const Output& o : outputs_)
    if (o.exists && o.id == id) throw Error(o.path + ": the output would overwrite the input " + path);
  inputs_.push_back({path, id});
}

AtomicOutputFile& OutputSet::Add(const std::string& path, AtomicOutputFile::Temporary temporary) {
  // The file checks the place and says what is wrong with it first.
  auto file = std::make_unique<AtomicOutputFile>(path, temporary);
  Output out;
  out.path = path;
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  out.name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) throw Error(path + ": cannot write: the folder has gone");
  out.folder = {st.st_dev, st.st_ino};
  if (::stat(path.c_str(), &st) == 0) {
    out.exists = true;
    out.id = {st.st_dev, st.st_ino};
  }
  for (const Input& in : inputs_)
    if (out.exists && out.id == in.id)
      throw Error(path + ": the output would overwrite the input " + in.path);
  for (const Output& o : outputs_) {
    if ((o.folder == out.folder && o.name == out.name) || (o.exists && out.exists && o.id == out.id))
      throw Error(path + ": the same file is named by two outputs (" + o.path + " and " + path + ")");
  }
  out.file = std::move(file);
  outputs_.push_back(std::move(out));
  return *outputs_.back().file;
}

void OutputSet::CommitAll() {
  for (Output& o : outputs_) o.file->Stage();
  for (Output& o : outputs_) o.file->Publish();
}

}  // namespace tomorecon
