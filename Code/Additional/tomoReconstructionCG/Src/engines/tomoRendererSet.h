#ifndef tomoRendererSet_h
#define tomoRendererSet_h

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tomoBlockShares.h"
#include "tomoGpuEngine.h"

// Several renderers drawing the slices of a cone-beam run at once, each with
// its own OpenGL context current on a thread of its own (an EGL context on
// a display of its own where there is one, see tomoEglDisplay::ForRenderer),
// each owning a contiguous share of every block's slices (tomoBlockShares).
// llvmpipe finishes a scene only when its slowest thread is done; small
// slices give few tiles a scene, so one renderer leaves cores idle that a
// second one, with its own rasteriser threads, keeps busy.
//
// The set has the run verbs of an engine (tomoBackProjectBlocks drives it):
// every group is filtered once and handed to every renderer, which uploads
// it into its own textures and draws its share with the programs and the
// arithmetic of a single renderer, so every slice comes out bit for bit as
// one renderer draws it.  Upload returns once every renderer has taken the
// images; Place and Draw return at once, each renderer going on in order.
class tomoRendererSet {
 public:
  // What one renderer draws with: made, used and destroyed on its own thread.
  class Renderer {
   public:
    virtual ~Renderer() = default;
    virtual void Place(float angle) = 0;
    virtual void Upload(const float* images) = 0;
    // Adds the uploaded group to the renderer's share of block `block`.
    virtual void Draw(int block) = 0;
    // The renderer's share of block `block` into `out`, slice after slice,
    // each reset to zero.
    virtual void ReadBack(int block, float* out) = 0;
  };
  // Makes renderer `renderer`'s drawing of `share` (its part of the run):
  // null, with the reason in `problem`, when it cannot be had.
  using Factory = std::function<std::unique_ptr<Renderer>(int renderer, const tomoGpuEngineRun& share,
                                                          std::string& problem)>;

  // `renderers` is the number asked for; fewer take part when the blocks
  // have fewer slices.
  tomoRendererSet(const tomoGpuEngineRun& run, int groupSize, int renderers);
  ~tomoRendererSet();
  tomoRendererSet(const tomoRendererSet&) = delete;
  tomoRendererSet& operator=(const tomoRendererSet&) = delete;

  // Starts the threads and makes the renderers, one after the other (their
  // set-up reports go out one at a time).  False, with the first failure's
  // reason in `problem` and every thread stopped, when one cannot be made.
  bool Start(const Factory& make, std::string& problem);
  // Destroys the renderers on their threads and ends the threads.
  void Stop();

  int Renderers() const { return Shares.Renderers; }
  const tomoBlockShares& Split() const { return Shares; }

  int GroupSize() const { return GroupImages; }
  int BlocksPerPass() const { return 1; }
  const tomoGpuEngineRun& Run() const { return RunSettings; }
  void Place(float angle);
  void Upload(int block, const float* images);
  void Draw(int block);
  void ReadBack(int firstBlock, int blocks, float* out);

 private:
  class Thread;
  // Runs job(r, renderer r) on every renderer's thread; with `wait`, returns
  // when all are done.
  void Broadcast(const std::function<void(int, Renderer&)>& job, bool wait);
  void WaitAll();

  const tomoGpuEngineRun RunSettings;
  const int GroupImages;
  const tomoBlockShares Shares;
  std::vector<std::unique_ptr<Thread>> Threads;
};

#endif
