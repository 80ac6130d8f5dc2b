#include "tomoCTProjectionData.h"
#include "tomoFanBeamReconFromCirle.h"
#include "tomoProjectDataToVolumeFilter.h"
#include "tomoVolume.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// A volume that counts its destructions.
class CountedVolume : public tomoVolume {
 public:
  explicit CountedVolume(int& destroyed) : Destroyed(destroyed) {}

 protected:
  // Counts into a variable of the test, which must outlive the object; the count can then be read
  // once the object is gone.
  ~CountedVolume() override { ++Destroyed; }

 private:
  int& Destroyed;
};

class CountedProjectData : public tomoProjectData {
 public:
  explicit CountedProjectData(int& destroyed) : Destroyed(destroyed) {}

 protected:
  ~CountedProjectData() override { ++Destroyed; }

 private:
  int& Destroyed;
};
}  // namespace

TEST(tomoObjectReferences, LastReleaseDestroysExactlyOnce) {
  int destroyed = 0;
  tomoVolume* volume = new CountedVolume(destroyed);
  EXPECT_EQ(volume->GetReferenceCount(), 1);
  volume->AddReference();
  volume->Register();
  EXPECT_EQ(volume->GetReferenceCount(), 3);
  volume->RemoveReference();
  volume->Delete();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(volume->GetReferenceCount(), 1);
  volume->Delete();
  EXPECT_EQ(destroyed, 1);
}

TEST(tomoObjectReferences, FilterHoldsItsInputAndEmptyScanUntilReleased) {
  int inputsDestroyed = 0;
  int imagesDestroyed = 0;
  tomoProjectData* input = new CountedProjectData(inputsDestroyed);
  tomoVolume* emptyScan = new CountedVolume(imagesDestroyed);
  auto* filter = new tomoProjectDataToVolumeFilter;

  filter->SetInput(input);
  filter->SetInput(input);  // the same input again takes no second reference
  filter->SetEmptyScanImage(emptyScan);
  EXPECT_EQ(input->GetReferenceCount(), 2);
  input->Delete();
  emptyScan->Delete();
  EXPECT_EQ(inputsDestroyed, 0);
  EXPECT_EQ(filter->GetInput(), input);

  // Replacing the input releases the previous one.
  int othersDestroyed = 0;
  tomoProjectData* other = new CountedProjectData(othersDestroyed);
  filter->SetInput(other);
  other->Delete();
  EXPECT_EQ(inputsDestroyed, 1);
  EXPECT_EQ(othersDestroyed, 0);

  filter->Delete();
  EXPECT_EQ(othersDestroyed, 1);
  EXPECT_EQ(imagesDestroyed, 1);
  EXPECT_EQ(inputsDestroyed, 1);
}

TEST(tomoObjectReferences, OutputOutlivesFilterOnlyWhileReferenced) {
  auto* filter = new tomoFanBeamReconFromCirle;
  tomoVolume* output = filter->GetOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(filter->GetOutput(), output) << "the filter keeps one output";
  output->AddReference();
  filter->Delete();
  EXPECT_EQ(output->GetReferenceCount(), 1);
  output->Delete();
}

TEST(tomoObjectBreakOnError, HookIsReplaceableAndEmptyByDefault) {
  tomoObject::BreakOnError();  // no hook: returns and does nothing

  std::vector<int> calls;
  auto previous = tomoObject::SetBreakOnErrorHook([&] { calls.push_back(1); });
  EXPECT_FALSE(previous);
  tomoObject::BreakOnError();
  auto mine = tomoObject::SetBreakOnErrorHook([&] { calls.push_back(2); });
  tomoObject::BreakOnError();
  ASSERT_TRUE(mine);
  mine();
  tomoObject::SetBreakOnErrorHook(nullptr);
  tomoObject::BreakOnError();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

TEST(tomoObjectDebug, FlagFollowsDebugOnAndOff) {
  tomoVolume* volume = new tomoVolume;
  EXPECT_EQ(volume->Debug, 0);
  volume->DebugOn();
  EXPECT_NE(volume->Debug, 0);
  volume->DebugOff();
  EXPECT_EQ(volume->Debug, 0);
  volume->Delete();
}
