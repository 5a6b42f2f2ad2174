#include "common/source/utility/drawing/layoutanime/effectnode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/sampleexs.h"

namespace LayoutAnime {
namespace {

using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::Fill;
namespace Pb = LayoutAnimakerPb;

// The sample layout's effect node names this package.
constexpr const char* kEffectName = "sample_sparkle";
constexpr float kAnimationSeconds = 2.0f;

class EffectNodeTest : public LayoutTest::PackageTest {
 protected:
  void WriteEffectPackage() {
    WriteFile(ModelSample::kEffectPackagePath, ModelSample::BuildSampleEffectPackage());
  }
  // Steps the effect until it is ready.
  static bool Load(EffectSsaBase& effect) {
    for (int i = 0; i < 3000 && !effect.IsReady(); ++i) {
      effect.UpdateAt(0.0f, 0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return effect.IsReady();
  }
  LayoutNodeSSA* SampleEffectNode() {
    LayAniPackage* package = manager_.FindPackage("sample_ui");
    if (package == nullptr) return nullptr;
    return package->FindNodeOfClass<LayoutNodeSSA>(LayoutSample::kTitleLayoutName, "sparkle");
  }
};

TEST_F(EffectNodeTest, TheSampleLayoutWaitsForItsEffectWhichLoadsItsAnimationOnTheFileThreads) {
  WriteEffectPackage();
  manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
  ASSERT_TRUE(Settle("sample_ui"));
  ASSERT_TRUE(manager_.IsPackageReady("sample_ui"));
  LayoutNodeSSA* node = SampleEffectNode();
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetEffectName(), kEffectName);
  EXPECT_TRUE(node->IsEnabled());
  EffectSsaBase* effect = node->GetEffect();
  EXPECT_EQ(effect->GetPath(), "data/sample_sparkle.zip");
  EXPECT_EQ(effect->GetLoadStep(), EffectSsaBase::kDone);
  EffectPlayerScreen* player = effect->GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsLoaded());
  EXPECT_EQ(player->GetSsaIndex(), 0);
  EXPECT_EQ(player->GetSsaPlayer().GetAnimationCount(), 1);
  EXPECT_FLOAT_EQ(player->GetDuration(), kAnimationSeconds);
  EXPECT_TRUE(effect->IsPlaying());
}

TEST_F(EffectNodeTest, AnEffectPackageThatCannotBeReadLeavesTheNodeLoadedEmptyAndItsPackageReady) {
  struct Case {
    const char* name;
    bool write;
    std::string bytes;
  };
  const Case cases[] = {
      {"missing", false, ""},
      {"not a zip", true, std::string(64, 'x')},
      {"empty file", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.write) WriteFile(ModelSample::kEffectPackagePath, c.bytes);
    native::testing::LogCapture log;
    manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
    ASSERT_TRUE(Settle("sample_ui"));
    EXPECT_TRUE(manager_.IsPackageReady("sample_ui"));
    LayoutNodeSSA* node = SampleEffectNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsEnabled());
    EXPECT_EQ(node->GetEffect()->GetPlayer(), nullptr);
    EXPECT_FALSE(node->GetEffect()->IsPlaying());
    EXPECT_NE(log.Text().find("data/sample_sparkle.zip"), std::string::npos) << log.Text();
    // Drawing and restarting an empty effect do nothing.
    node->Restart();
    manager_.FindPackage("sample_ui")->Draw();
    manager_.RemoveLayout("sample_ui", true);
  }
}

TEST_F(EffectNodeTest, ASeekBeforeThePlayerExistsIsAppliedWhenItIsCreatedAndTimeFollowsTheCaller) {
  WriteEffectPackage();
  EffectSsaBase effect(kEffectName, 0, 10.0f, 20.0f);
  effect.SetLoop(false);
  effect.Seek(0.5f);
  effect.Seek(-1.0f);  // ignored
  EXPECT_FLOAT_EQ(effect.GetSeekTime(), 0.5f);
  EXPECT_FALSE(effect.IsPlaying()) << "not ready yet";
  ASSERT_TRUE(Load(effect));
  EffectPlayerScreen* player = effect.GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->GetTime(), 0.5f);
  EXPECT_FLOAT_EQ(effect.GetSeekTime(), -1.0f);
  EXPECT_FLOAT_EQ(player->position.x, 10.0f);
  EXPECT_FLOAT_EQ(player->position.y, 20.0f);

  // The time is the caller's, not an accumulated delta.
  effect.UpdateAt(0.0f, 1.25f);
  EXPECT_FLOAT_EQ(player->GetTime(), 1.25f);
  effect.UpdateAt(0.0f, 0.25f);
  EXPECT_FLOAT_EQ(player->GetTime(), 0.25f);
  // Past its end a one-shot effect stops; a restart plays it from 0.
  effect.UpdateAt(0.0f, kAnimationSeconds + 1.0f);
  EXPECT_FALSE(effect.IsPlaying());
  effect.Restart();
  EXPECT_TRUE(effect.IsPlaying());
  EXPECT_FLOAT_EQ(player->GetTime(), 0.0f);

  // A wrong animation index is reported and selects the first.
  {
    native::testing::LogCapture log;
    player->setSSAIndex(-1);
    EXPECT_NE(log.Text().find("setSSAIndexに指定された値(-1)が不正です。"), std::string::npos);
    EXPECT_EQ(player->GetSsaIndex(), 0);
  }
  player->SetFlip(true, true);
  EXPECT_FLOAT_EQ(player->GetScale().x, -1.0f);
  EXPECT_FLOAT_EQ(player->GetScale().y, -1.0f);
  player->SetFlip(false, false);

  // Setters reach the player once it exists.
  effect.SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(player->GetColor()[3], 0.25f);
  effect.SetRotation(90.0f);
  EXPECT_NEAR(player->GetRotation().z, std::sin(3.1415927f / 4.0f), 1e-6f);
  effect.SetRotation(0.0f);
  EXPECT_EQ(player->GetRotation().z, 0.0f);
  EXPECT_EQ(player->GetRotation().w, 1.0f);
}

TEST_F(EffectNodeTest, ANodeFollowsItsLocalTimeAndRestartsItsEndedEffectInALoopingLayout) {
  WriteEffectPackage();
  Pb::LayoutManager message;
  Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root", 0, {600});
  Pb::BaseItem* item = Add(root, Pb::Ssa, "effect", 30, {600});
  item->mutable_directory_item()->set_directory_name(kEffectName);
  auto layout = LayoutTest::Parse(message);
  auto* node = AsNodeOfClass<LayoutNodeSSA>(layout->FindNode("effect"));
  ASSERT_NE(node, nullptr);
  for (int i = 0; i < 3000 && !node->IsEnabled(); ++i) {
    layout->Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(node->IsEnabled());
  EffectPlayerScreen* player = node->GetEffect()->GetPlayer();
  ASSERT_NE(player, nullptr);

  // Start 30: frame 0 of the effect until layout frame 30.
  layout->SetTime(10.0f * kFrameSeconds);
  layout->Draw(nullptr, nullptr);
  EXPECT_FLOAT_EQ(player->GetTime(), 0.0f);
  layout->SetTime(40.0f * kFrameSeconds);
  layout->Draw(nullptr, nullptr);
  EXPECT_NEAR(player->GetTime(), 10.0f * kFrameSeconds, 1e-5f);

  // An ended effect restarts on the next draw only while the layout loops.
  node->GetEffect()->UpdateAt(0.0f, kAnimationSeconds + 1.0f);
  ASSERT_FALSE(node->GetEffect()->IsPlaying());
  layout->SetLoop(false);
  layout->Draw(nullptr, nullptr);
  node->GetEffect()->UpdateAt(0.0f, kAnimationSeconds + 1.0f);
  EXPECT_FALSE(node->GetEffect()->IsPlaying());
  layout->SetLoop(true);
  layout->Draw(nullptr, nullptr);
  EXPECT_TRUE(node->GetEffect()->IsPlaying());
  EXPECT_NEAR(player->GetTime(), 10.0f * kFrameSeconds, 1e-5f);
}

// ---- On screen ---------------------------------------------------------------------

class EffectNodeScreenTest : public EffectNodeTest {
 protected:
  void SetUp() override {
    EffectNodeTest::SetUp();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
  }
  void TearDown() override {
    layout_.reset();
    screen_.Close();
    EffectNodeTest::TearDown();
  }
  // An effect node at (100, 170) with pivot (50, 0), turned by `degrees`.
  LayoutNodeSSA* Build(float degrees, const char* effectName = kEffectName) {
    Pb::LayoutManager message;
    Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root", 0, {600});
    Pb::BaseItem* item = Add(root, Pb::Ssa, "effect", 0, {600});
    item->mutable_directory_item()->set_directory_name(effectName);
    LayoutTest::SetVec2(Base(item)->mutable_position(), 100.0f, 170.0f);
    LayoutTest::SetVec2(Base(item)->mutable_pivot(), 50.0f, 0.0f);
    Base(item)->mutable_rotation()->set_constant(degrees);
    layout_ = LayoutTest::Parse(message);
    auto* node = AsNodeOfClass<LayoutNodeSSA>(layout_->FindNode("effect"));
    for (int i = 0; node != nullptr && i < 3000 && !node->IsEnabled(); ++i) {
      layout_->Update(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return node;
  }
  // Whether the pixel is lit (the spark is amber and white on black).
  static bool Lit(int x, int y) {
    const std::array<int, 3> p = LayoutTest::Screen::Pixel(x, y);
    return p[0] + p[1] + p[2] > 150;
  }

  LayoutTest::Screen screen_;
  std::unique_ptr<LayAniObject> layout_;
};

TEST_F(EffectNodeScreenTest, TheEffectDrawsAtTheNodeAndTurnsAboutTheNodesPivot) {
  WriteEffectPackage();
  struct Case {
    float degrees;
    int litX, litY, darkX, darkY;
  };
  // The effect's own point at the pivot stays at position + pivot (150,
  // 170); screen effects are drawn at twice their size, so the spark's
  // centre, 50 effect units left of that point, lies 100 to the left
  // (50, 170), and turned a quarter clockwise 100 above it (150, 70).
  const Case cases[] = {{0.0f, 50, 170, 150, 70}, {90.0f, 150, 70, 50, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    ASSERT_NE(Build(c.degrees), nullptr);
    LayoutTest::Screen::Frame([&] { layout_->Draw(nullptr, nullptr); },
                              [&] {
                                EXPECT_TRUE(Lit(c.litX, c.litY));
                                EXPECT_FALSE(Lit(c.darkX, c.darkY));
                              });
    EffectPlayerScreen* player =
        AsNodeOfClass<LayoutNodeSSA>(layout_->FindNode("effect"))->GetEffect()->GetPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->GetSsaPlayer().GetCellTexture(0), nullptr)
        << "the cell image came from the package";
  }
}

TEST_F(EffectNodeScreenTest, AnEffectWhosePackageIsMissingDrawsNothing) {
  ASSERT_NE(Build(0.0f, "no_such_effect"), nullptr);
  LayoutTest::Screen::Frame([&] { layout_->Draw(nullptr, nullptr); },
                            [&] { EXPECT_FALSE(Lit(100, 170)); });
}

}  // namespace
}  // namespace LayoutAnime
