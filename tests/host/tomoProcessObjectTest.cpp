#include "tomoProcessObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Reports the progress values it is given, one update each.
class SteppingProcess : public tomoProcessObject
{
public:
  std::vector<int> Steps;
  std::function<void(int)> BetweenSteps;

protected:
  bool Execute() override
  {
    for (int value : Steps)
    {
      ProgressValue = value;
      _updateObservers();
      if (BetweenSteps)
      {
        BetweenSteps(value);
      }
    }
    return true;
  }
};
} // namespace

TEST(tomoProcessObjectObservers, EveryObserverSeesEveryUpdate)
{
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

TEST(tomoProcessObjectObservers, RemovedObserversStopAndIdsStayDistinct)
{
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
    if (value == 1)
    {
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
