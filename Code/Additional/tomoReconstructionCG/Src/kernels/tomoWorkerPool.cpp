#include "tomoWorkerPool.h"

tomoWorkerPool::tomoWorkerPool(int workers) {
  for (int w = 0; w < workers; ++w) {
    Threads.emplace_back([this, w] { Work(w); });
  }
}

tomoWorkerPool::~tomoWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Started.notify_all();
  for (std::thread& thread : Threads) {
    thread.join();
  }
}

void tomoWorkerPool::Start(int count, std::function<void(int worker, int index)> task) {
  if (Threads.empty()) {
    for (int i = 0; i < count; ++i) {
      task(0, i);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Task = std::move(task);
    Count = count;
    Next = 0;
    Done = 0;
    ++Batch;
  }
  Started.notify_all();
}

void tomoWorkerPool::Wait() {
  if (Threads.empty()) {
    return;
  }
  std::unique_lock<std::mutex> lock(Mutex);
  Finished.wait(lock, [this] { return Done == Count; });
  Task = nullptr;
}

void tomoWorkerPool::Work(int worker) {
  long long seen = 0;
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    Started.wait(lock, [&] { return Stopping || (Batch != seen && Next < Count); });
    if (Stopping) {
      return;
    }
    // Take tasks of this batch until none is left.
    while (Next < Count) {
      const int index = Next++;
      const std::function<void(int, int)>& task = Task;
      lock.unlock();
      task(worker, index);
      lock.lock();
      if (++Done == Count) {
        Finished.notify_all();
      }
    }
    seen = Batch;
  }
}

int tomoFilterWorkers() { return 1; }
