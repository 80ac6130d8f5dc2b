#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tomorecon {

// Runs tasks on a thread of its own, one after the other in the order they
// were pushed, while the thread that pushes them goes on (a block's slices
// are written while the next block reconstructs).  A task that throws ends
// the work: the tasks after it are dropped, and Finish() rethrows what it
// threw.
class SerialWorker {
 public:
  SerialWorker();
  // Waits for the tasks pushed so far; an error is dropped here.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void Push(std::function<void()> task);
  // Waits until every task pushed has run; rethrows the first task's error.
  // No task may be pushed afterwards.
  void Finish();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::exception_ptr error_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace tomorecon
