// The filtering pool: every task of a batch runs once, on a worker index in
// range, while the caller goes on; batches follow one another; with no
// threads a batch runs in Start on the caller's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "tomoWorkerPool.h"

TEST(WorkerPool, EveryTaskOfEveryBatchRunsOnceOnAWorkerInRange) {
  for (int threads : {0, 1, 3}) {
    tomoWorkerPool pool(threads);
    const int workers = pool.Workers();
    EXPECT_EQ(workers, threads == 0 ? 1 : threads);
    for (int batch = 0; batch < 50; ++batch) {
      const int count = batch % 7;  // empty batches too
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::atomic<bool> badWorker{false};
      pool.Start(count, [&](int worker, int index) {
        if (worker < 0 || worker >= workers) badWorker = true;
        ++runs[static_cast<std::size_t>(index)];
      });
      pool.Wait();
      EXPECT_FALSE(badWorker);
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, batch " << batch;
    }
  }
}

TEST(WorkerPool, StartReturnsBeforeTheBatchIsDoneAndWaitWaitsForIt) {
  tomoWorkerPool pool(2);
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  pool.Start(4, [&](int, int) {
    while (!release) std::this_thread::yield();
    ++done;
  });
  // The caller gets on with its own work while the batch waits for it.
  EXPECT_EQ(done.load(), 0);
  release = true;
  pool.Wait();
  EXPECT_EQ(done.load(), 4);
}

TEST(WorkerPool, WithoutThreadsABatchRunsOnTheCallersThread) {
  tomoWorkerPool pool(0);
  std::set<std::thread::id> ids;
  pool.Start(3, [&](int worker, int) {
    EXPECT_EQ(worker, 0);
    ids.insert(std::this_thread::get_id());
  });
  pool.Wait();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
}
