#include "common/source/module/tmap/effect/animatehpbar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// The map's resource manager as the gauge sees it: the sample's "getBar"
// package, or nothing.
class GetBarSource : public Task, public LayoutPackageSource {
 public:
  explicit GetBarSource(bool has) : Task(TaskType::kResourceManager, false) {
    if (has) zip_ = LayoutSample::BuildGetBarPackage();
  }
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    if (zip_.empty() || std::string(name) != AnimateHpBar::kGetBarLayout) return nullptr;
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  std::string zip_;
};

class AnimateHpBarTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(AnimateHpBar::kGetBarLayout, true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  // Layout time first, then the task pass, as the root runs them.
  void Frame(float seconds) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(seconds);
    RunRegistryFrame(seconds, 0);
  }
  float BarWidth() const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(AnimateHpBar::kGetBarLayout);
    LayoutAnime::LayoutNodeSprite* bar =
        package != nullptr ? package->GetNodeSprite(AnimateHpBar::kGetBarLayout, "BarSprite")
                           : nullptr;
    return bar != nullptr ? bar->GetSize().width : -1.0f;
  }
};

// A GET gauge that is not full: once its layout is there it shows the old
// share, slides to the new one in 0.3 s, and 0.6 s after it started the
// task ends and takes its layout out of the layout manager.
TEST_F(AnimateHpBarTest, AGetGaugeFillsToItsShareThenEndsAndRemovesItsLayout) {
  registry_.AddTask(new GetBarSource(true), 100);
  // No unit: a gauge at 0 that had 40 % before.
  auto* gauge = new AnimateHpBar(3, nullptr, 40, 1.0f);
  registry_.AddTask(gauge, 10);
  ASSERT_TRUE(gauge->IsGetGauge());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (gauge->GetGetGauge()->step == 0 && std::chrono::steady_clock::now() < until) {
    Frame(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gauge->GetGetGauge()->step, 1) << "the layout is bound";
  EXPECT_FLOAT_EQ(BarWidth(), 40.0f) << "the old share";
  EXPECT_FALSE(gauge->GetGetGauge()->full);
  // Each step reads the time before the frame's own is added.
  Frame(0.15f);
  EXPECT_FLOAT_EQ(BarWidth(), 40.0f);
  Frame(0.15f);
  EXPECT_FLOAT_EQ(BarWidth(), 20.0f) << "half-way";
  Frame(0.15f);
  EXPECT_FLOAT_EQ(BarWidth(), 0.0f) << "the new share";
  Frame(0.15f);
  EXPECT_TRUE(registry_.IsTaskAlive(gauge)) << "held";
  EXPECT_FALSE(gauge->GetGetGauge()->done);
  TMap::TutorialQueue().clear();
  Frame(0.15f);
  // Never explained yet: the gauge asks for its tutorial and waits while a
  // tutorial dialog shows (none is made here).
  EXPECT_EQ(gauge->GetGetGauge()->step, 3);
  EXPECT_EQ(TMap::TutorialQueue(), (std::deque<int32_t>{600080}));
  TMap::TutorialQueue().clear();
  Frame(0.0f);
  EXPECT_TRUE(gauge->GetGetGauge()->done);
  EXPECT_EQ(gauge->GetState(), Task::kEnded);
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(AnimateHpBar::kGetBarLayout), nullptr);
  Frame(0.0f);
  EXPECT_FALSE(registry_.IsTaskAlive(gauge));
}

// Without the layout the gauge says so once and ends at once.
TEST_F(AnimateHpBarTest, AGetGaugeWithoutItsLayoutEndsAtOnce) {
  registry_.AddTask(new GetBarSource(false), 100);
  auto* gauge = new AnimateHpBar(7, nullptr, 10, 1.0f);
  registry_.AddTask(gauge, 10);
  native::testing::LogCapture log;
  Frame(0.0f);
  Frame(0.0f);
  EXPECT_FALSE(registry_.IsTaskAlive(gauge));
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"[TMap::AnimateHpBar] getBar がありません。\n"});
}

}  // namespace
}  // namespace TMap
