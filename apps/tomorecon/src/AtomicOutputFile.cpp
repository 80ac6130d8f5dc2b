#include "AtomicOutputFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "Error.h"

namespace tomorecon {
namespace {

std::mutex gPendingMutex;
std::set<std::string>& Pending() {
  static std::set<std::string>* pending = new std::set<std::string>();  // outlives static destruction
  return *pending;
}

void RemovePendingAtExit() {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  for (const auto& path : Pending()) std::remove(path.c_str());
  Pending().clear();
}

void Track(const std::string& path) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(RemovePendingAtExit); });
  std::lock_guard<std::mutex> lock(gPendingMutex);
  Pending().insert(path);
}

void Untrack(const std::string& path) {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  Pending().erase(path);
}

std::atomic<unsigned> gCounter{0};

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
  if (finalPath_.empty()) throw Error("an output file name is empty");
  const auto slash = finalPath_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : finalPath_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath_ : finalPath_.substr(slash + 1);
  if (name.empty()) throw Error(finalPath_ + ": an output file name is empty");
  tempPath_ = dir + "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(gCounter++);
  Track(tempPath_);
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!committed_) {
    std::remove(tempPath_.c_str());
    Untrack(tempPath_);
  }
}

void AtomicOutputFile::Commit() {
  if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(tempPath_.c_str());
    Untrack(tempPath_);
    committed_ = true;
    throw Error(finalPath_ + ": cannot write: " + reason);
  }
  Untrack(tempPath_);
  committed_ = true;
}

}  // namespace tomorecon
