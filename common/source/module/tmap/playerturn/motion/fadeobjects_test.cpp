#include "common/source/module/tmap/playerturn/motion/fadeobjects.h"

#include <gtest/gtest.h>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

class FadeObjectsTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    SetObjectOpacity(1.0f);
  }
};

TEST_F(FadeObjectsTest, TheObjectsFadeOutOverHalfASecondAndBackOverTheNext) {
  SetObjectOpacity(0.3f);
  auto* fade = new FadeObjects;
  EXPECT_FLOAT_EQ(GetObjectOpacity(), 1.0f) << "opaque at the start";
  registry_.AddTask(fade, Task::kPriorityLast);
  struct Step {
    float opacity;
    bool halfDone;
  } steps[] = {{0.5f, false}, {0.0f, false}, {0.5f, true}, {1.0f, true}};
  for (const Step& step : steps) {
    RunRegistryFrame(0.25f, 0);
    EXPECT_NEAR(GetObjectOpacity(), step.opacity, 1e-5f);
    EXPECT_EQ(fade->IsHalfDone(), step.halfDone);
  }
  EXPECT_EQ(fade->GetState(), Task::kEnded) << "it lives one second";
  RunRegistryFrame(0.25f, 0);
  EXPECT_EQ(registry_.FindTask(FadeObjects::kTypeId), nullptr);
}

TEST_F(FadeObjectsTest, EndedHalfWayTheObjectsAreOpaqueAgain) {
  auto* fade = new FadeObjects;
  registry_.AddTask(fade, Task::kPriorityLast);
  RunRegistryFrame(0.4f, 0);
  ASSERT_LT(GetObjectOpacity(), 0.5f);
  fade->End();
  RunRegistryFrame(0.1f, 0);
  EXPECT_FLOAT_EQ(GetObjectOpacity(), 1.0f);
}

}  // namespace
}  // namespace TMap
