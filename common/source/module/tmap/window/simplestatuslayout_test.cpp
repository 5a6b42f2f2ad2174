// The map's small status panel as the player sees it: drawn fully slid in
// at the screen's right edge with the widest numbers the window writes,
// every text stands on a spot of its own, inside the screen, and no gauge
// crosses a text.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/module/tmap/window/testsupport/simplestatuspackage.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace TMap {
namespace {

using TMapTest::Box;
using TMapTest::Meet;

class SimpleStatusLayoutTest : public ::testing::Test {
 protected:
  // Texts are laid out, and placed on the screen, only with a graphics
  // device and the language fonts (the sample data's, in the test folder).
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(480, 270, "status panel");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    Language::SetupFonts(Language::kJapanese);
    fonts_ = true;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    ASSERT_NO_FATAL_FAILURE(TMapTest::AddStatusPackage(&package_));
    ASSERT_NE(package_, nullptr);
  }
  void TearDown() override {
    LayoutAnime::SetTextDrawObserver(nullptr);
    LayoutAnime::GetGlobalManager().RemoveLayout(SimpleStatus::kLayout, true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  LayoutAnime::LayoutNodeBase* Node(const char* name) const {
    return package_->GetNodeBase(SimpleStatus::kLayout, name);
  }
  void SetNumber(const char* node, int32_t value) const {
    package_->GetNodeText(SimpleStatus::kLayout, node)
        ->SetTextString(Language::ToFullWidthNumber(value, 0, false, true), false);
  }
  // Where a node stands on the screen: its own and its containers'
  // positions (the panel is not scaled).
  float ScreenX(const LayoutAnime::LayoutNodeBase* node) const {
    float x = 0.0f;
    for (; node != nullptr; node = node->GetParent()) x += node->GetPosition().x;
    return x;
  }
  float ScreenY(const LayoutAnime::LayoutNodeBase* node) const {
    float y = 0.0f;
    for (; node != nullptr; node = node->GetParent()) y += node->GetPosition().y;
    return y;
  }
  bool Shown(const LayoutAnime::LayoutNodeBase* node) const {
    for (; node != nullptr; node = node->GetParent())
      if (!node->IsVisible()) return false;
    return true;
  }

  LayoutAnime::LayAniPackage* package_ = nullptr;
  std::unique_ptr<dav::Window> window_;
  bool fonts_ = false;
};

TEST_F(SimpleStatusLayoutTest, EveryLineStandsApartOnScreenForEachKindOfUnit) {
  // The gauges the window fills and their widths (HP and EN narrow).
  struct Gauge {
    const char* node;
    float width;
  };
  const Gauge gauges[] = {{"HPExternal", 96.0f},
                          {"ENExternal", 96.0f},
                          {"MPExternal", 172.0f},
                          {"UnitEXPExternal", 172.0f},
                          {"CharacterEXPExternal", 172.0f}};
  struct Case {
    const char* what;
    bool player;  // the level lines, else the defeat score
    bool rider;   // the platform line below
    bool guest;   // the get gauge
  };
  const Case cases[] = {{"a player's unit", true, false, false},
                        {"an enemy", false, false, false},
                        {"a guest riding a platform", true, true, true}};
  for (const char* node : {"HPValue", "MaxHP", "ENValue", "MaxEN", "ScoreValue", "SfsHPValue"})
    SetNumber(node, 999999);
  for (const char* node : {"UnitLevel", "CharacterLevel", "MPValue"}) SetNumber(node, 99);
  package_->GetNodeText(SimpleStatus::kLayout, "UnitName")->SetText("Argo", false);
  package_->GetNodeText(SimpleStatus::kLayout, "CharacterName")->SetText("Captain Hale", false);
  package_->GetNodeText(SimpleStatus::kLayout, "SfsName")->SetText("Carrier", false);
  package_->GetNodeSwitch(SimpleStatus::kLayout, "IsOnlySfs")->SetSwitchIndex(1, false);
  package_->GetNodeSwitch(SimpleStatus::kLayout, "IsVisibleCharacter")->SetSwitchIndex(0, false);
  package_->GetNodeSwitch(SimpleStatus::kLayout, "IsUnknownHP")->SetSwitchIndex(1, false);
  package_->GetNodeSwitch(SimpleStatus::kLayout, "TensionSwitch")->SetSwitchIndex(4, false);
  // Fully slid in.
  Node("Root")->SetPositionX(SimpleStatus::kScreenWidth - SimpleStatus::kSlideWidth, false);
  Node("Root")->SetVisible(true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node("Level")->SetVisible(c.player, false);
    Node("Score")->SetVisible(!c.player, false);
    Node("IsRider")->SetVisible(c.rider, false);
    Node("Get")->SetVisible(c.guest, false);
    std::vector<Box> texts;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
      if (drawn.layout == SimpleStatus::kLayout && !drawn.text.empty() && drawn.alpha > 0.5f)
        texts.push_back({drawn.node, drawn.left, drawn.top, drawn.right, drawn.bottom});
    });
    package_->Draw();
    LayoutAnime::SetTextDrawObserver(nullptr);
    for (const char* node :
         {"HPValue", "MaxHP", "ENValue", "MaxEN", c.player ? "UnitLevel" : "ScoreValue",
          "CharacterLevel", "CharacterLevelLabel", "MPValue"}) {
      const auto drawn =
          std::find_if(texts.begin(), texts.end(), [&](const Box& b) { return b.name == node; });
      ASSERT_TRUE(drawn != texts.end()) << node << " is not drawn";
      EXPECT_GT(drawn->right - drawn->left, 0.0f) << node << " shows no glyphs";
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      const Box& a = texts[i];
      EXPECT_TRUE(a.left >= 0.0f && a.right <= 1920.0f && a.top >= 0.0f && a.bottom <= 1080.0f)
          << a.name << " leaves the screen: " << a.left << ".." << a.right;
      for (size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(Meet(a, texts[j])) << a.name << " meets " << texts[j].name;
    }
    // The level stands next to the name it belongs to.
    for (const auto& [label, value] :
         {std::pair{"CharacterLevelLabel", "CharacterLevel"}, std::pair{"HPLabel", "HPValue"}}) {
      const auto named = [&texts](const char* name) {
        return std::find_if(texts.begin(), texts.end(),
                            [name](const Box& b) { return b.name == name; });
      };
      const auto l = named(label);
      const auto v = named(value);
      ASSERT_TRUE(l != texts.end() && v != texts.end());
      EXPECT_LT(v->left - l->right, 40.0f) << value << " sits apart from " << label;
    }
    for (const Gauge& g : gauges) {
      const LayoutAnime::LayoutNodeBase* node = Node(g.node);
      if (!Shown(node)) continue;
      const Box bar{g.node, ScreenX(node), ScreenY(node), ScreenX(node) + g.width,
                    ScreenY(node) + 8.0f};
      EXPECT_LE(bar.right, 1920.0f) << g.node;
      for (const Box& t : texts) EXPECT_FALSE(Meet(bar, t)) << g.node << " crosses " << t.name;
    }
  }
}

}  // namespace
}  // namespace TMap
