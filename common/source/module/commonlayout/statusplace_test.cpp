// Where the unit status screen's words stand: the screen's sample layout
// packages (as the sample data set writes them) bound by the real screen,
// opened from the map on a member of a group, and drawn with a graphics
// device and fonts on each of its pages (machine, character, troop). Every
// word lies on the screen, no two words meet, and only the page the screen
// is on draws its words.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/detailcharacterstatus.h"
#include "common/source/module/commonlayout/detailrightwindow.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/drawmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;
constexpr const char* kTroopPanel = LayoutSample::kSimpleStatusLayoutName;

struct Word {
  std::string name;
  std::string text;
  float left, top, right, bottom;
};
std::ostream& operator<<(std::ostream& out, const Word& w) {
  return out << w.name << " \"" << w.text << "\" (" << w.left << ", " << w.top << ")-(" << w.right
             << ", " << w.bottom << ")";
}
bool Meet(const Word& a, const Word& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct PlacedUnit : GameStateTest::FakeUnit {
  PlacedUnit() {
    hp = maxHp = 15501;
    en = maxEn = 251;
  }
  bool IsDeployed() const override { return true; }
};

class StatusPlaceTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    if (!device_.Start(kScreenWidth, kScreenHeight, "status screen"))
      GTEST_SKIP() << "no graphics device";
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    // The right window's package again, now that the external folder holds
    // the panel its troop page embeds.
    folder_.Write(std::string("data/layout/external/") + kTroopPanel + ".zip",
                  LayoutSample::BuildSimpleStatusPackage());
    for (const char* gauge : {"HPGauge", "ENGauge", "MPGauge", "EXPGauge"}) {
      folder_.Write(std::string("data/layout/external/") + gauge + ".zip",
                    LayoutSample::BuildExternalPackage(gauge));
    }
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    ASSERT_TRUE(manager.RemoveLayout(DetailRightWindow::kPackage, true));
    const std::string right = LayoutSample::BuildRightDetailedStatusPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(right.data()), right.size(),
                              DetailRightWindow::kPackage);
    // Its external packages come from the file layer's thread: a minute at
    // most on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!manager.IsPackageReady(DetailRightWindow::kPackage) &&
           !manager.IsPackageFailed(DetailRightWindow::kPackage) &&
           std::chrono::steady_clock::now() < until) {
      manager.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(manager.IsPackageReady(DetailRightWindow::kPackage));
  }
  void TearDown() override {
    screen_.reset();
    if (unit_ != nullptr) unit_->member = nullptr;
    LayoutAnime::SetTextDrawObserver(nullptr);
    if (dav::DrawManager::IsInitialized()) StatusFixture::TearDown();
  }

  // A frame of the screen with `triggered` buttons, the layout packages
  // stepped first as the program steps them.
  void Frame(uint32_t triggered = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(TaskTest::kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = triggered;
    Input::MouseState mouse{};
    Input::ClearMouseState(mouse);
    screen_->Update(buttons, mouse, TaskTest::kFrame);
  }
  // Frames until the screen's fades have run out (a second of the game's
  // clock is ample: they take a tenth).
  void Settle() {
    for (int frame = 0; frame < 60; ++frame) Frame();
  }

  // The words one draw of the screen shows, opaque ones only (a window
  // fading out, or hidden at alpha 0, shows none).
  std::vector<Word> DrawnWords() {
    std::vector<Word> words;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
      if (drawn.text.empty() || drawn.alpha < 0.5f) return;
      words.push_back({drawn.layout + "/" + drawn.node, drawn.text, drawn.left, drawn.top,
                       drawn.right, drawn.bottom});
    });
    screen_->Draw();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return words;
  }

  // Draws the page and checks its words: each shows glyphs on the screen,
  // none meets another, and the layouts that show words are `shown`
  // (no word of another layout is drawn).
  void CheckPage(const std::set<std::string>& shown) {
    Frame();  // lays the page's new words out
    const std::vector<Word> words = DrawnWords();
    ASSERT_GT(words.size(), 10u);
    std::set<std::string> layouts;
    for (size_t i = 0; i < words.size(); ++i) {
      const Word& w = words[i];
      layouts.insert(w.name.substr(0, w.name.find('/')));
      EXPECT_GT(w.right - w.left, 0.0f) << w << " shows no glyphs";
      EXPECT_TRUE(w.left >= 0.0f && w.top >= 0.0f && w.right <= kScreenWidth &&
                  w.bottom <= kScreenHeight)
          << w << " leaves the screen";
      for (size_t j = i + 1; j < words.size(); ++j)
        EXPECT_FALSE(Meet(w, words[j])) << w << " meets " << words[j];
    }
    EXPECT_EQ(layouts, shown);
  }

  // A member of the player's raid group with its pilot, on the map.
  Military::Member* DeployedMember() {
    Military::Group* group = Pool(0)->getGroup(0);
    group->setRaid(true);
    Military::Member* member = NewMember(StatusTest::kUnit, GameStateTest::kPilot);
    member->getMachine()->level = 12;
    member->getPilot()->level = 7;
    EXPECT_TRUE(group->teams[0].setMember(0, member));
    unit_ = std::make_unique<PlacedUnit>();
    member->setUnit(unit_.get());
    return member;
  }

  LanguageTest::FontedDevice device_;
  std::unique_ptr<PlacedUnit> unit_;
  std::unique_ptr<StatusBase> screen_;
};

TEST_F(StatusPlaceTest, EachPageShowsItsOwnWordsApartAndOnScreen) {
  Military::Member* member = DeployedMember();
  screen_ = std::make_unique<StatusBase>();
  screen_->Open(member->getMachine(), member->getPilot(), nullptr, 10, false, StatusBaseMode::kMap);
  Settle();
  ASSERT_EQ(screen_->GetState(), StatusBase::kInput);

  // The machine page: the machine window, the head bar and the machine's
  // lists.
  {
    SCOPED_TRACE("machine page");
    CheckPage({"detailedStatus", "HeadInformation", "msRightWindow"});
  }

  // Over to the troop page: the group's teams and the panel of the member
  // under its cursor, the machine window still on the left.
  ASSERT_TRUE(screen_->SetFocus(true));
  Frame(0x02);
  ASSERT_TRUE(screen_->GetRightWindow()->IsTroopMode());
  Settle();
  {
    SCOPED_TRACE("troop page");
    CheckPage({"detailedStatus", "HeadInformation", "troopInformation", kTroopPanel});
  }
  Frame(0x02);
  ASSERT_FALSE(screen_->GetRightWindow()->IsTroopMode());
  Settle();

  // Decide on the machine window's pilot chip: the character page.
  ASSERT_TRUE(screen_->SetFocus(false));
  screen_->GetMachineWindow()->SetCursor(0);
  Frame(0x80);
  Settle();
  ASSERT_EQ(screen_->GetActiveWindow(), static_cast<DetailStatus*>(screen_->GetCharacterWindow()));
  {
    SCOPED_TRACE("character page");
    CheckPage({"characterDetailedStatus", "HeadInformation", "characterRightWindow"});
  }
  screen_.reset();
  member->clearUnit();
}

}  // namespace
}  // namespace CommonLayout
