#include "common/source/module/tmap/effect/newdamageeffect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using LayoutAnime::LayAniPackage;

// The map's resource manager as the pop-up sees it: the sample's
// "simpleDamage" package, or nothing.
class SimpleDamageSource : public Task, public LayoutPackageSource {
 public:
  explicit SimpleDamageSource(bool has) : Task(TaskType::kResourceManager, false) {
    if (has) zip_ = LayoutSample::BuildSimpleDamagePackage();
  }
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    if (zip_.empty() || std::string(name) != NewDamageEffect::kLayoutName) return nullptr;
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  std::string zip_;
};

class NewDamageEffectTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    registry_.AddTask(new SimpleDamageSource(true), 100);
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  // Layout time first, then the task pass, as the root runs them.
  void Frame(float seconds) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(seconds);
    RunRegistryFrame(seconds, 0);
  }
  // Frames without time until the pop-up has its layout, a minute at most.
  bool FramesUntilShown(const NewDamageEffect* effect) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (registry_.IsTaskAlive(effect) && effect->GetStep() == 0 &&
           std::chrono::steady_clock::now() < until) {
      Frame(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return registry_.IsTaskAlive(effect) && effect->GetStep() > 0;
  }
  static int Number(LayAniPackage* package, const char* node) {
    auto* number =
        package->FindNodeOfClass<LayoutAnime::LayoutNodeNumber>(NewDamageEffect::kLayoutName, node);
    return number != nullptr ? number->GetValue() : -1;
  }
  static bool Shown(LayAniPackage* package, const char* node) {
    LayoutAnime::LayoutNodeBase* base = package->GetNodeBase(NewDamageEffect::kLayoutName, node);
    return base != nullptr && base->IsVisible();
  }
  // What row `index` of the ability list shows, as the loop's repetition
  // sets it: "-" when hidden, else the sign, the amount and the name.
  static std::string Row(LayAniPackage* package, int index) {
    auto* loop = package->GetNodeLoop(NewDamageEffect::kLayoutName, "AbilityLoop");
    loop->SetCurrentIndex(index);
    loop->CallItemCallback();
    if (!Shown(package, "IsVisibleAbility")) return "-";
    const bool minus =
        package->GetNodeSwitch(NewDamageEffect::kLayoutName, "IsPlus")->GetSwitchIndex() == 1;
    const char* name =
        package->GetNodeText(NewDamageEffect::kLayoutName, minus ? "MinusAbility" : "PlusAbility")
            ->GetText();
    return std::string(minus ? "-" : "+") +
           std::to_string(Number(package, minus ? "MinusNumber" : "PlusNumber")) + " " +
           (name != nullptr ? name : "");
  }
};

// Three abilities: the damage starts at its value before them and counts
// through each running total, one every 1/30 s of layout time from 48/60 s
// on; the rows fill the bottom of the list (an amount of 0 is a minus
// row); then the pop-up fades and ends, removing its copy of the layout.
TEST_F(NewDamageEffectTest, TheDamageCountsThroughItsAbilitiesThenFadesAndEnds) {
  auto* effect =
      new NewDamageEffect(nullptr, 2, 1000, {100, -50, 0}, {7001, 7002, 7003}, 1.0f, false);
  registry_.AddTask(effect, 10);
  ASSERT_TRUE(FramesUntilShown(effect));
  EXPECT_EQ(effect->GetPackageName(), "simpleDamage0");
  EXPECT_FLOAT_EQ(effect->GetCountStart(), 48.0f / 60.0f);
  EXPECT_EQ(effect->GetRunningTotals(), (std::vector<int32_t>{1050, 1000, 1000}));
  LayAniPackage* package = effect->GetPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(Shown(package, "IsVisibleHitCount"));
  EXPECT_EQ(Number(package, "HitNumber"), 2);
  EXPECT_EQ(Number(package, "DamageNumber"), 950) << "before the abilities";
  // Without the ability table every name is the unknown-ability text,
  // which is empty without the message table.
  EXPECT_EQ(Row(package, 0), "-");
  EXPECT_EQ(Row(package, 10), "-");
  EXPECT_EQ(Row(package, 11), "+100 ");
  EXPECT_EQ(Row(package, 12), "-50 ");
  EXPECT_EQ(Row(package, 13), "-0 ");

  std::vector<int> shown;
  int frames = 0;
  while (registry_.IsTaskAlive(effect) && effect->GetStep() == 1 && frames < 600) {
    Frame(1.0f / 60.0f);
    ++frames;
    const int value = Number(package, "DamageNumber");
    if (shown.empty() || shown.back() != value) shown.push_back(value);
  }
  EXPECT_EQ(shown, (std::vector<int>{950, 1050, 1000}));
  ASSERT_EQ(effect->GetStep(), 3) << "fading";
  EXPECT_GE(frames, 48) << "the count waits for its start";
  for (int i = 0; i < 20 && registry_.IsTaskAlive(effect); ++i) Frame(1.0f / 30.0f);
  EXPECT_FALSE(registry_.IsTaskAlive(effect));
  Frame(0.0f);  // reaped
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage("simpleDamage0"), nullptr);
}

// Shown as given: the damage never counts; without abilities the pop-up
// holds 0.8 s and fades 0.2 s. Two pop-ups at once each have their own copy
// of the layout; more than fourteen abilities show the last fourteen.
TEST_F(NewDamageEffectTest, PopUpsShowAsGivenSideBySideAndKeepTheLastFourteenAbilities) {
  std::vector<int32_t> values;
  std::vector<uint16_t> ids;
  for (int i = 1; i <= 15; ++i) {
    values.push_back(i);
    ids.push_back(static_cast<uint16_t>(7000 + i));
  }
  auto* many = new NewDamageEffect(nullptr, 0, 500, values, ids, 1.0f, true);
  auto* plain = new NewDamageEffect(nullptr, 0, 300, {}, {}, 0.0f, false);
  registry_.AddTask(many, 10);
  registry_.AddTask(plain, 11);
  ASSERT_TRUE(FramesUntilShown(many));
  ASSERT_TRUE(FramesUntilShown(plain));
  EXPECT_NE(many->GetPackageName(), plain->GetPackageName());
  EXPECT_EQ(many->GetPackageName().rfind("simpleDamage", 0), 0u);
  EXPECT_EQ(plain->GetPackageName().rfind("simpleDamage", 0), 0u);
  EXPECT_FLOAT_EQ(plain->GetSpeed(), 1.0f) << "a speed of 0 plays at 1";
  EXPECT_EQ(plain->GetStep(), 2) << "no abilities: hold";

  LayAniPackage* package = many->GetPackage();
  EXPECT_FALSE(Shown(package, "IsVisibleHitCount"));
  EXPECT_EQ(Row(package, 0), "+2 ") << "the first of fifteen is left out";
  EXPECT_EQ(Row(package, 13), "+15 ");
  for (int i = 0; i < 150 && many->GetStep() == 1; ++i) {
    Frame(1.0f / 60.0f);
    EXPECT_EQ(Number(package, "DamageNumber"), 500) << "never counts";
  }
  for (int i = 0; i < 60 && registry_.IsTaskAlive(plain); ++i) Frame(1.0f / 30.0f);
  EXPECT_FALSE(registry_.IsTaskAlive(plain)) << "ended after 0.8 s and the fade";
}

// Without its layout the pop-up says so once and ends.
TEST_F(NewDamageEffectTest, APopUpWithoutItsLayoutEndsWithOneLine) {
  registry_.DestroyTasks();
  registry_.AddTask(new SimpleDamageSource(false), 100);
  auto* effect = new NewDamageEffect(nullptr, 1, 10, {}, {}, 1.0f, false);
  registry_.AddTask(effect, 10);
  native::testing::LogCapture log;
  Frame(0.0f);
  Frame(0.0f);
  EXPECT_FALSE(registry_.IsTaskAlive(effect));
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"[TMap::NewDamageEffect] simpleDamage がありません。\n"});
}

}  // namespace
}  // namespace TMap
