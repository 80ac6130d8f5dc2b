#ifndef tomoWorkerPool_h
#define tomoWorkerPool_h

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small fixed pool of threads that runs one batch of tasks at a time while
// its owner goes on with other work: Start hands out the batch and returns,
// Wait returns when every task of it is done.  Each task learns which worker
// runs it, so that every worker can use objects of its own (a filter kernel
// with its own FFT plans and buffers).  With no worker threads a batch runs
// on the caller's thread inside Start, as worker 0.
class tomoWorkerPool {
 public:
  explicit tomoWorkerPool(int workers);
  ~tomoWorkerPool();
  tomoWorkerPool(const tomoWorkerPool&) = delete;
  tomoWorkerPool& operator=(const tomoWorkerPool&) = delete;

  // Workers that may run tasks at once, and so the objects a caller keeps
  // per worker: at least 1.
  int Workers() const { return Threads.empty() ? 1 : static_cast<int>(Threads.size()); }

  // Runs task(worker, index) for index 0 .. count - 1.  The previous batch
  // must have been waited for.
  void Start(int count, std::function<void(int worker, int index)> task);
  void Wait();

 private:
  void Work(int worker);

  std::vector<std::thread> Threads;
  std::mutex Mutex;
  std::condition_variable Started;
  std::condition_variable Finished;
  std::function<void(int, int)> Task;
  long long Batch = 0;  // counts batches, so a worker takes each one once
  int Count = 0;
  int Next = 0;
  int Done = 0;
  bool Stopping = false;
};

// Workers of the filtering pools: the filtering is a small share of a run's
// work (a few per cent of the drawing's; each cone-beam transform runs on two
// FFTW threads of its own), so one worker keeps ahead of the drawing while the
// renderer keeps the other cores.
int tomoFilterWorkers();

#endif
