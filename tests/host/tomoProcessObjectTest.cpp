#include "tomoProcessObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Reports the progress values it is given, one update each.
class SteppingProcess : public tomoProcessObject {
 public:
  std::vector<int> Steps;
  std::function<void(int)> BetweenSteps;

 protected:
  bool Execute() override {
    for (int value : Steps) {
      ProgressValue = value;
      _updateObservers();
      if (BetweenSteps) {
        BetweenSteps(value);
      }
    }
    return true;
  }
};
}  // namespace

TEST(tomoProcessObjectObservers, EveryObserverSeesEveryUpdate) {
  auto* process = new SteppingProcess;
  process->Steps = {33, 66, 100};
  std::vector<int> first;
  std::vector<int> second;
  process->AddObserver([&](tomoProcessObject* p) { first.push_back(p->ProgressValue); });
  process->AddObserver([&](tomoProcessObject* p) {
    EXPECT_EQ(p, process);
    second.push_back(p->ProgressValue);
  });
  EXPECT_TRUE(process->Update());
  EXPECT_EQ(first, process->Steps);
  EXPECT_EQ(second, process->Steps);
  EXPECT_EQ(process->ProgressRange, 100u);
  process->Delete();
}

TEST(tomoProcessObjectObservers, RemovedObserversStopAndIdsStayDistinct) {
  auto* process = new SteppingProcess;
  process->Steps = {1, 2, 3};
  std::vector<int> kept;
  std::vector<int> removed;
  std::vector<int> selfRemoving;
  process->AddObserver([&](tomoProcessObject* p) { kept.push_back(p->ProgressValue); });
  const unsigned long removedId =
      process->AddObserver([&](tomoProcessObject* p) { removed.push_back(p->ProgressValue); });
  unsigned long selfId = 0;
  selfId = process->AddObserver([&](tomoProcessObject* p) {
    selfRemoving.push_back(p->ProgressValue);
    EXPECT_TRUE(process->RemoveObserver(selfId));
  });
  EXPECT_NE(removedId, selfId);
  process->BetweenSteps = [&](int value) {
    if (value == 1) {
      EXPECT_TRUE(process->RemoveObserver(removedId));
      EXPECT_FALSE(process->RemoveObserver(removedId));
    }
  };
  process->Update();
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(removed, (std::vector<int>{1}));
  EXPECT_EQ(selfRemoving, (std::vector<int>{1}));
  process->Delete();
}

namespace {
// Reports 10, 20, ..., 100 through _reportProgress and stops when told to.
class StoppableProcess : public tomoProcessObject {
 public:
  std::vector<int> Reported;

 protected:
  bool Execute() override {
    for (int value = 10; value <= 100; value += 10) {
      Reported.push_back(value);
      if (!_reportProgress(value)) {
        return false;
      }
    }
    return true;
  }
};
}  // namespace

TEST(tomoProcessObjectStop, AStopAskedForByAnObserverEndsTheRunAtThatReport) {
  auto* process = new StoppableProcess;
  std::vector<int> seen;
  process->AddObserver([&](tomoProcessObject* p) {
    seen.push_back(p->GetProgressValue());
    if (p->GetProgressValue() == 30) {
      p->SetAbortExecute(true);
    }
  });
  EXPECT_FALSE(process->Update());
  EXPECT_EQ(process->Reported, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
  EXPECT_TRUE(process->GetAbortExecute());
  process->Delete();
}

TEST(tomoProcessObjectStop, AStopLeftFromBeforeTheRunIsForgotten) {
  auto* process = new StoppableProcess;
  process->SetAbortExecute(true);
  EXPECT_TRUE(process->Update());
  EXPECT_EQ(process->Reported.size(), 10u);
  EXPECT_FALSE(process->GetAbortExecute());
  process->Delete();
}
