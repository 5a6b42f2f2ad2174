// The words of the map windows' buttons take the player's click: a
// click pushed as window events at the middle of the drawn word reaches
// the button beside it through the input module, the layout manager and
// the button's drawn hit area. A word that stands beside its button's hit
// area shows a button that never acts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using TaskTest::kFrame;

// Draws one package, as a window task draws its layout.
class PackageDraw : public BaseTaskHandler {
 public:
  explicit PackageDraw(const char* name) : name_(name) {}
  void Start() override {}
  void Update(const TaskUpdateParam&) override {}
  void Draw() override {
    if (auto* package = LayoutAnime::GetGlobalManager().FindPackage(name_)) package->Draw();
  }
  void End() override {}

 private:
  const char* name_;
};

struct WordCase {
  const char* layout;
  std::string (*build)();
  const char* button;
  const char* word;
};

class SallyWordClickTest : public LayoutTest::PackageTest,
                           public ::testing::WithParamInterface<WordCase> {
 protected:
  void TearDown() override {
    LayoutAnime::SetTextDrawObserver(nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(false);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    screen_.Close();
    PackageTest::TearDown();
  }
  testsupport::PointerScreen screen_;
};

TEST_P(SallyWordClickTest, AClickOnTheWordReachesItsButton) {
  const WordCase& c = GetParam();
  const std::string image = c.build();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  layouts.AddLayout(reinterpret_cast<const uint8_t*>(image.data()), image.size(), c.layout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!layouts.IsPackageReady(c.layout) && !layouts.IsPackageFailed(c.layout) &&
         std::chrono::steady_clock::now() < until) {
    layouts.UpdateNoInput(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(layouts.IsPackageReady(c.layout));
  LayoutAnime::LayAniPackage* package = layouts.FindPackage(c.layout);
  package->SetVisible(true, c.layout);
  LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(c.layout, c.button);
  ASSERT_NE(button, nullptr);
  unsigned int released = 0;
  button->SetReleaseCallback(
      [&released](LayoutAnime::LayoutNodeButton*, unsigned int mask) { released |= mask; });

  if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
  screen_.UseEvents();
  PackageDraw task(c.layout);
  // Where the word stands as drawn.
  bool seen = false;
  float x = 0.0f;
  float y = 0.0f;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (seen || t.layout != c.layout || t.text != c.word) return;
    seen = true;
    x = (t.left + t.right) * 0.5f;
    y = (t.top + t.bottom) * 0.5f;
  });
  for (int i = 0; i < 3; ++i) screen_.Frame(task, kFrame, Input::kNoPointer, Input::kNoPointer);
  LayoutAnime::SetTextDrawObserver(nullptr);
  ASSERT_TRUE(seen) << "\"" << c.word << "\" is not drawn";

  screen_.Frame(task, kFrame, x, y);
  screen_.Frame(task, kFrame, x, y);
  screen_.Frame(task, kFrame, x, y, Input::kFirstPointer, 0);
  screen_.Frame(task, kFrame, x, y, 0, Input::kFirstPointer);
  screen_.Frame(task, kFrame, x, y);
  const LayoutAnime::Rect hit = button->GetScreenRect();
  EXPECT_EQ(released, Input::kFirstPointer)
      << "\"" << c.word << "\" at (" << x << ", " << y << "), " << c.button << " takes ("
      << hit.left << ", " << hit.top << ")-(" << hit.right << ", " << hit.bottom << ")";
  button->SetReleaseCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    MapWindows, SallyWordClickTest,
    ::testing::Values(WordCase{LayoutSample::kReplaceRaidGroupLayoutName,
                               &LayoutSample::BuildReplaceRaidGroupPackage, "DecideButton", "OK"},
                      WordCase{LayoutSample::kReplaceRaidGroupLayoutName,
                               &LayoutSample::BuildReplaceRaidGroupPackage, "CommandButton", "..."},
                      WordCase{LayoutSample::kPlayerSallyScreenLayoutName,
                               &LayoutSample::BuildPlayerSallyScreenPackage, "StageStartButton",
                               "START"},
                      WordCase{LayoutSample::kPlayerSallyScreenLayoutName,
                               &LayoutSample::BuildPlayerSallyScreenPackage, "BriefingButton",
                               "BRIEFING"},
                      WordCase{LayoutSample::kUnitSallyLayoutName,
                               &LayoutSample::BuildUnitSallyPackage, "MasterCommandButton", "..."},
                      WordCase{LayoutSample::kTroopsRowLayoutName,
                               &LayoutSample::BuildTroopsRowPackage, "StatusButton", "ST"},
                      WordCase{LayoutSample::kTroopsTableLayoutName,
                               &LayoutSample::BuildTroopsTablePackage, "L1Button", "L1"},
                      WordCase{LayoutSample::kTroopsTableLayoutName,
                               &LayoutSample::BuildTroopsTablePackage, "R1Button", "R1"}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.button); });

}  // namespace
