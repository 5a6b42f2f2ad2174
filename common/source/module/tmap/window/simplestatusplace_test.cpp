// Where the map's unit status window stands among the map's other panels:
// the map's own layout package (as the sample data set writes it), read by
// the map's resource manager and bound by the real window and score panel
// tasks, drawn with the window fully slid in and every section shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/unitgauge.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/module/tmap/window/testsupport/simplestatuspackage.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/drawmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using LayoutAnime::LayoutNodeBase;

constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;

using TMapTest::Box;
using TMapTest::Meet;

bool Within(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// The rectangles the shown shapes of a layout cover on the screen: fills
// and sprites at their size, gauge sub-layouts at the size the gauge filler
// draws them. Positions add up through the containers (nothing here is
// scaled); a switch shows its drawn child, a loop each repetition one step
// further. Texts are read from their draws instead.
void CollectShapes(LayoutNodeBase* node, float x, float y, std::vector<Box>* out) {
  if (node == nullptr || !node->IsVisible()) return;
  x += node->GetPosition().x;
  y += node->GetPosition().y;
  switch (node->GetNodeType()) {
    case LayoutAnime::kNodeFillRect: {
      const auto size = static_cast<LayoutAnime::LayoutNodeFillRect*>(node)->GetSize();
      out->push_back({node->GetName(), x, y, x + size.width, y + size.height});
      return;
    }
    case LayoutAnime::kNodeSprite: {
      const auto size = static_cast<LayoutAnime::LayoutNodeSprite*>(node)->GetSize();
      out->push_back({node->GetName(), x, y, x + size.width, y + size.height});
      return;
    }
    case LayoutAnime::kNodeExternal: {
      const int kind = static_cast<LayoutAnime::LayoutNodeExternal*>(node)->GetExternalValue();
      const float width =
          kind == CommonLayout::kHpGauge || kind == CommonLayout::kEnGauge ? 96.0f : 172.0f;
      out->push_back({node->GetName(), x, y, x + width, y + 8.0f});
      return;
    }
    default:
      break;
  }
  const auto& children = node->GetChildren();
  if (node->GetNodeType() == LayoutAnime::kNodeSwitch) {
    const int drawn = static_cast<LayoutAnime::LayoutNodeFolder*>(node)->GetDrawnChild();
    if (drawn >= 0 && drawn < static_cast<int>(children.size()))
      CollectShapes(children[static_cast<size_t>(drawn)], x, y, out);
    return;
  }
  int repeats = 1;
  float stepX = 0.0f, stepY = 0.0f;
  if (LayoutAnime::LayoutNodeLoop* loop = node->AsLoop()) {
    repeats = loop->GetLoopCount();
    stepX = loop->GetItemInterval().x;
    stepY = loop->GetItemInterval().y;
  }
  for (int i = 0; i < repeats; ++i)
    for (LayoutNodeBase* child : children) CollectShapes(child, x + stepX * i, y + stepY * i, out);
}

class SimpleStatusPlaceTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    TaskRegistryFixture::SetUp();
    if (!device_.Start(kScreenWidth, kScreenHeight, "status window"))
      GTEST_SKIP() << "no graphics device";
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    LayoutSample::PutBuiltSamplePackage(folder_, ResourceManager::kLayoutPackagePath,
                                        LayoutSample::BuildMapLayoutPackage);
    for (const char* gauge : {"HPGauge", "ENGauge", "MPGauge", "EXPGauge"}) {
      folder_.Write(std::string("data/layout/external/") + gauge + ".zip",
                    LayoutSample::BuildExternalPackage(gauge));
    }
  }
  void TearDown() override {
    LayoutAnime::SetTextDrawObserver(nullptr);
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(LayoutSample::kSystemButtonLayoutName, true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    DecompressionPool::Stop();
  }
  LayoutAnime::LayAniPackage* Status() const {
    return LayoutAnime::GetGlobalManager().FindPackage(SimpleStatus::kLayout);
  }
  LayoutNodeBase* Node(const char* name) const {
    return Status()->GetNodeBase(SimpleStatus::kLayout, name);
  }
  void SetNumber(const char* node, int32_t value) const {
    Status()
        ->GetNodeText(SimpleStatus::kLayout, node)
        ->SetTextString(Language::ToFullWidthNumber(value, 0, false, true), false);
  }
  std::vector<Box> Shapes(const char* package, const char* layout) const {
    std::vector<Box> boxes;
    LayoutAnime::LayAniObject* object =
        LayoutAnime::GetGlobalManager().FindPackage(package)->FindLayout(layout);
    if (object != nullptr) CollectShapes(object->GetRootNode(), 0.0f, 0.0f, &boxes);
    return boxes;
  }

  ScriptTest::DataFolder folder_;
  LanguageTest::FontedDevice device_;
};

TEST_F(SimpleStatusPlaceTest, TheSlidInWindowStaysOnScreenInsideItsPlateAndClearOfTheTopPanels) {
  auto* resources = new ResourceManager;
  registry_.AddTask(resources, 100);
  auto archive = resources->LoadPkd(ResourceManager::kLayoutPackagePath, true);
  ASSERT_TRUE(LayoutFramesUntil([&] { return archive->IsReady(); }));
  // The system button's package as the map's bar adds it.
  size_t buttonSize = 0;
  const uint8_t* buttonZip =
      resources->LoadLayoutPackage(LayoutSample::kSystemButtonLayoutName, &buttonSize);
  ASSERT_NE(buttonZip, nullptr);
  LayoutAnime::GetGlobalManager().AddResidentLayout(buttonZip, buttonSize,
                                                    LayoutSample::kSystemButtonLayoutName);
  auto* window = new SimpleStatus;
  auto* score = new Score;
  registry_.AddTask(window, Task::kPriorityLast);
  registry_.AddTask(score, Task::kPriorityLast);
  // Bound, the score panel slid down into view.
  ASSERT_TRUE(LayoutFramesUntil([&] {
    return window->GetStatusState() == SimpleStatus::kHidden && score->IsBound() &&
           score->GetSlideY() == 0.0f &&
           LayoutAnime::GetGlobalManager().IsPackageReady(LayoutSample::kSystemButtonLayoutName);
  }));

  // Every section at once, with the widest numbers the window writes, fully
  // slid in.
  for (const char* node : {"HPValue", "MaxHP", "ENValue", "MaxEN", "ScoreValue", "SfsHPValue"})
    SetNumber(node, 999999);
  for (const char* node : {"UnitLevel", "CharacterLevel", "MPValue"}) SetNumber(node, 99);
  Status()->GetNodeText(SimpleStatus::kLayout, "UnitName")->SetText("Argo", false);
  Status()->GetNodeText(SimpleStatus::kLayout, "CharacterName")->SetText("Captain Hale", false);
  Status()->GetNodeText(SimpleStatus::kLayout, "SfsName")->SetText("Carrier", false);
  for (const char* node : {"Level", "Score", "IsRider", "Get", "Character", "CharacterFolder",
                           "SkillOffset", "BikkuriTex", "LeaderStar", "UnitFolder"})
    Node(node)->SetVisible(true, false);
  Status()->GetNodeSwitch(SimpleStatus::kLayout, "IsVisibleCharacter")->SetSwitchIndex(0, false);
  Status()->GetNodeSwitch(SimpleStatus::kLayout, "IsOnlySfs")->SetSwitchIndex(1, false);
  for (const char* node : {"IsUnknownHP", "IsUnknownSfsHP"})
    Status()->GetNodeSwitch(SimpleStatus::kLayout, node)->SetSwitchIndex(1, false);
  Status()->GetNodeLoop(SimpleStatus::kLayout, "SkillLoop")->SetLoopCount(9, false);
  Node("SkillOffset")->SetPositionY(SimpleStatus::kSkillRowBelowRider, false);
  Node("Root")->SetPositionX(SimpleStatus::kScreenWidth - SimpleStatus::kSlideWidth, false);
  Node("Root")->SetVisible(true, false);

  // A frame lays the new texts out.
  LayoutFrame();

  std::vector<Box> statusTexts, otherTexts;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
    if (drawn.text.empty() || drawn.alpha < 0.5f) return;
    Box box{drawn.layout + "/" + drawn.node, drawn.left, drawn.top, drawn.right, drawn.bottom};
    (drawn.layout == SimpleStatus::kLayout ? statusTexts : otherTexts).push_back(box);
  });
  registry_.DrawTasks(0);
  LayoutAnime::GetGlobalManager().FindPackage(LayoutSample::kSystemButtonLayoutName)->Draw();
  LayoutAnime::SetTextDrawObserver(nullptr);

  std::vector<Box> status = Shapes(SimpleStatus::kLayout, SimpleStatus::kLayout);
  const auto plate =
      std::find_if(status.begin(), status.end(), [](const Box& b) { return b.name == "Plate"; });
  ASSERT_NE(plate, status.end()) << "the window stands on a plate";
  const Box panel = *plate;
  status.erase(plate);
  ASSERT_GT(status.size(), 10u);
  EXPECT_EQ(panel.right - panel.left, SimpleStatus::kSlideWidth) << "the plate is what slides in";
  for (const char* node : {"HPValue", "ScoreValue", "CharacterLevel", "SfsHPValue"}) {
    const std::string name = std::string(SimpleStatus::kLayout) + "/" + node;
    const auto drawn = std::find_if(statusTexts.begin(), statusTexts.end(),
                                    [&](const Box& b) { return b.name == name; });
    ASSERT_NE(drawn, statusTexts.end()) << node << " is not drawn";
    EXPECT_GT(drawn->right - drawn->left, 0.0f) << node << " shows no glyphs";
  }
  status.insert(status.end(), statusTexts.begin(), statusTexts.end());

  std::vector<Box> others = Shapes(Score::kLayoutName, Score::kLayoutName);
  const std::vector<Box> button =
      Shapes(LayoutSample::kSystemButtonLayoutName, LayoutSample::kSystemButtonLayoutName);
  ASSERT_FALSE(others.empty());
  ASSERT_FALSE(button.empty());
  others.insert(others.end(), button.begin(), button.end());
  others.insert(others.end(), otherTexts.begin(), otherTexts.end());

  const Box screen{"screen", 0.0f, 0.0f, kScreenWidth, kScreenHeight};
  for (const Box& b : status) {
    EXPECT_TRUE(Within(b, screen)) << b << " leaves the screen";
    EXPECT_TRUE(Within(b, panel)) << b << " leaves the window's plate " << panel;
    for (const Box& o : others) EXPECT_FALSE(Meet(b, o)) << b << " covers " << o;
  }
}

}  // namespace
}  // namespace TMap
