#include "tomoRendererSet.h"

#include <GL/glew.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tomoGlContextProvider.h"
#include "tomoReconstructionTimings.h"

// One renderer's thread: runs the jobs posted to it in order, with its
// contexts made on the renderer's display.
class tomoRendererSet::Thread {
 public:
  explicit Thread(int renderer) : Index(renderer), Worker([this] { Work(); }) {}

  ~Thread() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    Posted.notify_one();
    Worker.join();
  }

  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Jobs.push_back(std::move(job));
    }
    Posted.notify_one();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(Mutex);
    Idle.wait(lock, [this] { return Jobs.empty() && !Busy; });
  }

  const int Index;
  std::unique_ptr<Renderer> Drawing;

 private:
  void Work() {
    tomoGlContextProvider::SetThreadRenderer(Index);
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
      Posted.wait(lock, [this] { return Stopping || !Jobs.empty(); });
      if (Jobs.empty()) break;
      std::function<void()> job = std::move(Jobs.front());
      Jobs.pop_front();
      Busy = true;
      lock.unlock();
      job();
      lock.lock();
      Busy = false;
      if (Jobs.empty()) Idle.notify_all();
    }
    // The renderer's context lives on this thread and goes with it.
    lock.unlock();
    Drawing.reset();
  }

  std::mutex Mutex;
  std::condition_variable Posted;
  std::condition_variable Idle;
  std::deque<std::function<void()>> Jobs;
  bool Busy = false;
  bool Stopping = false;
  std::thread Worker;
};

tomoRendererSet::tomoRendererSet(const tomoGpuEngineRun& run, int groupSize, int renderers)
    : RunSettings(run), GroupImages(groupSize), Shares(tomoBlockShares::Plan(run.Blocks, renderers)) {}

tomoRendererSet::~tomoRendererSet() { Stop(); }

bool tomoRendererSet::Start(const Factory& make, std::string& problem) {
  Stop();
  for (int r = 0; r < Shares.Renderers; ++r) {
    Threads.push_back(std::unique_ptr<Thread>(new Thread(r)));
    Thread& thread = *Threads.back();
    const tomoGpuEngineRun share = Shares.RunOf(RunSettings, r);
    std::string failure;
    thread.Post([&thread, &make, &share, &failure] { thread.Drawing = make(thread.Index, share, failure); });
    thread.Wait();
    if (!thread.Drawing) {
      problem = failure.empty() ? "renderer " + std::to_string(r + 1) + " could not be started" : failure;
      Stop();
      return false;
    }
  }
  return true;
}

void tomoRendererSet::Stop() {
  // Each thread destroys its renderer, and so its context, as it ends.
  Threads.clear();
}

void tomoRendererSet::Broadcast(const std::function<void(int, Renderer&)>& job, bool wait) {
  for (const std::unique_ptr<Thread>& thread : Threads) {
    Thread* own = thread.get();
    own->Post([own, job] { job(own->Index, *own->Drawing); });
  }
  if (wait) WaitAll();
}

void tomoRendererSet::WaitAll() {
  for (const std::unique_ptr<Thread>& thread : Threads) thread->Wait();
}

void tomoRendererSet::Place(float angle) {
  Broadcast([angle](int, Renderer& renderer) { renderer.Place(angle); }, false);
}

void tomoRendererSet::Upload(int, const float* images) {
  // The caller may fill the images again once this returns.
  Broadcast([images](int, Renderer& renderer) { renderer.Upload(images); }, true);
}

void tomoRendererSet::Draw(int block) {
  Broadcast([block](int, Renderer& renderer) { renderer.Draw(block); }, false);
  // A timed run charges the drawing to the drawing, as with one renderer.
  if (tomoReconstructionTimings::Installed()) Broadcast([](int, Renderer&) { glFinish(); }, true);
}

void tomoRendererSet::ReadBack(int firstBlock, int blocks, float* out) {
  const std::size_t sliceSize = static_cast<std::size_t>(RunSettings.Width) * RunSettings.Height;
  for (int b = firstBlock; b < firstBlock + blocks; ++b) {
    Broadcast(
        [this, b, out, sliceSize](int r, Renderer& renderer) {
          renderer.ReadBack(b, out + static_cast<std::size_t>(Shares.FirstIn(r, b)) * sliceSize);
        },
        true);
    out += static_cast<std::size_t>(RunSettings.Blocks.SlicesIn(b)) * sliceSize;
  }
}
