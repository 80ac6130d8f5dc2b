#include "tomoProcessObject.h"

unsigned long tomoProcessObject::AddObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(ObserverMutex);
  const unsigned long id = NextObserverId++;
  Observers.emplace_back(id, std::move(observer));
  return id;
}

bool tomoProcessObject::RemoveObserver(unsigned long id) {
  std::lock_guard<std::mutex> lock(ObserverMutex);
  for (auto it = Observers.begin(); it != Observers.end(); ++it) {
    if (it->first == id) {
      Observers.erase(it);
      return true;
    }
  }
  return false;
}

void tomoProcessObject::_updateObservers() {
  // Call a snapshot, outside the lock: an observer may add or remove observers
  // (itself included) without invalidating this loop or deadlocking.
  std::vector<std::pair<unsigned long, Observer>> snapshot;
  {
    std::lock_guard<std::mutex> lock(ObserverMutex);
    snapshot = Observers;
  }
  for (auto& entry : snapshot) {
    if (entry.second) {
      entry.second(this);
    }
  }
}

bool tomoProcessObject::_reportProgress(int value) {
  ProgressValue = value;
  _updateObservers();
  return !AbortExecute;
}
