#ifndef tomoProcessObject_h
#define tomoProcessObject_h

#include "tomoObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Base of everything that runs: Update() runs Execute() and reports progress to
// observers.  A running body writes ProgressValue (on the scale 0 to
// ProgressRange) and then calls _updateObservers().
class tomoProcessObject : public tomoObject {
  tomoTypeMacro(tomoProcessObject, tomoObject)

      public : using Observer = std::function<void(tomoProcessObject*)>;

  tomoProcessObject() = default;

  // Runs the process on the calling thread and returns what Execute() returned.
  // A stop asked for before the run began is forgotten.
  bool Update() {
    AbortExecute = false;
    return Execute();
  }

  // Asks a running Execute() to stop at its next progress report (after a
  // group or a slice): the run then releases everything it holds and fails
  // without a message.  Safe to call from an observer or from another thread.
  void SetAbortExecute(bool abort) { AbortExecute = abort; }
  bool GetAbortExecute() const { return AbortExecute; }

  // Registers a function called after every progress update; returns an id for
  // RemoveObserver.  Ids are never reused within one object.
  unsigned long AddObserver(Observer observer);
  // Returns false when no observer has this id.
  bool RemoveObserver(unsigned long id);

  int GetProgressValue() const { return ProgressValue; }
  std::uint32_t GetProgressRange() const { return ProgressRange; }
  void SetProgressRange(std::uint32_t range) { ProgressRange = range; }

  int ProgressValue = 0;
  std::uint32_t ProgressRange = 100;

 protected:
  ~tomoProcessObject() override = default;

  // Calls every registered observer, in registration order.
  void _updateObservers();
  // Sets ProgressValue, calls the observers and tells whether the run may go
  // on: false once a stop has been asked for.
  bool _reportProgress(int value);

  // The work of the process; true on success.  A process without work of its
  // own produces nothing and says so.
  virtual bool Execute() { return false; }

 private:
  std::mutex ObserverMutex;
  std::vector<std::pair<unsigned long, Observer>> Observers;
  unsigned long NextObserverId = 1;
  std::atomic<bool> AbortExecute{false};
};

#endif
