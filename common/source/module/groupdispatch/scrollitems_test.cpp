// The list rows on the generated row layouts, embedded by a host layout as
// the screens embed them, with the rules data set, a mission table and the
// player's groups of a fresh campaign block.

#include "common/source/module/groupdispatch/scrollitems.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/generalimage.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchmodel.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/groupchips.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/renderer.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace GroupDispatch {
namespace {

constexpr const char* kHost = "scroll_item_host";
constexpr int64_t kBoardNow = 1768003200;  // 2026-01-10 00:00 UTC

constexpr uint32_t Packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour) {
  return year << 20 | month << 16 | day << 11 | hour << 6;
}

// One mission record: id, requirement (level), category, minutes,
// closing date, full points.
struct Mission {
  uint16_t id;
  int32_t requirement;
  uint8_t category;
  uint16_t minutes;
  uint32_t closing;
  int32_t full;
};
constexpr Mission kMissions[] = {
    {50, 3400, 0, 90, 0, 0},                       // level 20
    {51, 3401, 0, 60, 0, 0},                       // level 21
    {52, 10000, 0, 60, 0, 0},                      // level 40
    {53, 1, 4, 60, Packed(2026, 1, 9, 0), 0},      // closed yesterday
    {54, 1, 4, 60, Packed(2026, 1, 15, 12), 0},    // five and a half days
    {55, 1, 4, 60, 0, 0},                          // limited without date
    {56, 1, 5, 60, 0, 400},                        // cumulative
    {57, 1, 0, 6000, Packed(2026, 1, 15, 12), 0},  // a date on another kind
};

class ScrollItemsTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    const size_t count = std::size(kMissions);
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
    t.S32(8, static_cast<int32_t>(count));
    const size_t end = 12 + Database::GroupSendingMission::kSize * count;
    for (size_t i = 0; i < count; ++i) {
      const Mission& m = kMissions[i];
      const size_t at = 12 + Database::GroupSendingMission::kSize * i;
      t.S32(at, m.requirement).S32(at + 4, m.full).U16(at + 70, m.id).U16(at + 78, m.minutes);
      t.U8(at + 86, m.category).U32(at + 64, m.closing);
      for (size_t pair : {8, 20, 28, 36, 44, 52}) t.S32(at + pair, static_cast<int32_t>(end - at));
    }
    t.S32(end, 0);  // the (empty) lists start here
    tables[Database::kGroupSendingMissionList] = t.Bytes();
    return tables;
  }

  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{kDaysToGoMessageId, "%d days left"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    for (const char* row : {kGroupItemLayoutName, kGroupSituationLayoutName, kMissionItemLayoutName,
                            kSituationItemLayoutName})
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + row + ".zip",
                    LayoutSample::BuildExternalPackage(row));
    host_ = LayoutSample::BuildExternalHostPackage(kHost,
                                                   {{"group_item", kGroupItemLayoutName},
                                                    {"mission_item", kMissionItemLayoutName},
                                                    {"situation_item", kSituationItemLayoutName}});
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(host_.data()), host_.size(), kHost);
    for (int frame = 0; frame < 100 && !manager.IsPackageReady(kHost); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(kHost));
    SetStateObserverClock([] { return std::optional<int64_t>(kBoardNow); });
    GetStateObserver().Refresh();
  }
  void TearDown() override {
    SetStateObserverClock(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    RulesTest::RulesFixture::TearDown();
  }

  static LayoutAnime::LayoutNodeExternal* Row(const char* name) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(kHost)
        ->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kHost, name);
  }
  template <class T = LayoutAnime::LayoutNodeBase>
  static T* Node(const ScrollItem& item, const char* name) {
    return LayoutAnime::AsNodeOfClass<T>(item.GetLayout()->FindNode(name));
  }
  static std::string TextOf(const ScrollItem& item, const char* name) {
    const char* text = Node<LayoutAnime::LayoutNodeText>(item, name)->GetText();
    return text != nullptr ? text : "";
  }
  static int SwitchOf(const ScrollItem& item, const char* name) {
    return Node<LayoutAnime::LayoutNodeSwitch>(item, name)->GetSwitchIndex();
  }
  static bool Shown(const ScrollItem& item, const char* name) {
    return Node(item, name)->IsVisible();
  }
  static int16_t ButtonState(const ScrollItem& item, const char* name) {
    return Node<LayoutAnime::LayoutNodeButton>(item, name)->SetButtonState(-1);
  }

  // Group 0: a warship group with a crewed, armed warship; group 1: a raid
  // group whose only member has a machine but no crew (it leads, unready); groups 2 and 3: like
  // group 0.
  void MakeGroups() {
    for (int g = 0; g < kGroupCount; ++g) {
      Military::Group* group = GetPlayerGroup(g);
      ASSERT_NE(group, nullptr);
      Briefing::GroupRecords::SetGroupRecordName(g, ("Group " + std::to_string(g)).c_str());
      if (g == 1) {
        group->setRaid(true);
        bool changed = false;
        ASSERT_TRUE(group->placeMachine(0, 1, NewMachine(RulesTest::kUnit), true, &changed));
        continue;
      }
      Military::Member* ship = Pool(0)->allocMember();
      ship->setMachine(NewMachine(RulesTest::kShip), false, nullptr, false);
      ship->setCharacter(NewCharacter(RulesTest::kCrew), 0, false);
      ASSERT_TRUE(group->setWarship(ship));
    }
  }

  std::string host_;
};

TEST_F(ScrollItemsTest, AMissionRowShowsLevelDaysAchievementAndTheGroupOnIt) {
  Briefing::OperationsStatusBuffer::Open(56);
  Briefing::OperationsStatusBuffer::Open(50);
  Briefing::OperationsStatusBuffer::SetCleared(50, 1);
  Briefing::OperationsStatusBuffer::SetNew(50, 0);
  Briefing::OperationsStatusBuffer::SetNew(56, 1);
  Briefing::OperationsStatusBuffer::SetCleared(56, 0);
  AddAchievementPoints(Database::FindGroupSendingMission(56), 100);
  const uint8_t* section = Briefing::GetSection(23);
  const auto indexOf = [&](uint16_t id) {
    return static_cast<int32_t>((FindMissionStatus(id) - section) / 28);
  };
  WriteDispatch(2, 51, 1, kBoardNow - 10, kBoardNow + 100, 0);  // out
  WriteDispatch(3, 52, 1, kBoardNow - 100, kBoardNow - 10, 0);  // returned

  MissionItem item;
  item.Attach(Row("mission_item"));
  ASSERT_NE(item.GetLayout(), nullptr);
  EXPECT_EQ(TextOf(item, "days_to_go"), "") << "emptied when bound";

  struct Case {
    uint16_t id;
    int32_t status;  // entry index, -1 none
    int first, second;
    bool black;
    int state;
    std::string days;  // "-" hidden
    bool cleared, isNew;
  };
  const Case cases[] = {
      {50, indexOf(50), 20, 0, false, 0, "-", true, false},
      {51, -1, 20, 1, true, 1, "-", false, false},
      {52, -1, 20, 20, true, 2, "-", false, false},
      {53, -1, 4, 0, false, 0, "0 days left", false, false},
      {54, -1, 4, 0, false, 0, "5 days left", false, false},
      {55, -1, 4, 0, false, 0, "", false, false},
      {57, -1, 4, 0, false, 0, "-", false, false},
      {56, indexOf(56), 4, 0, false, 0, "-", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Database::GroupSendingMission mission = Database::FindGroupSendingMission(c.id);
    ASSERT_TRUE(mission);
    item.SetMission(mission, c.status, true);
    EXPECT_EQ(Node<LayoutAnime::LayoutNodeLoop>(item, "list_level01_mask")->GetLoopCount(),
              c.first);
    EXPECT_EQ(Node<LayoutAnime::LayoutNodeLoop>(item, "list_level02_mask")->GetLoopCount(),
              c.second);
    EXPECT_EQ(Shown(item, "list_level01_black"), c.black);
    EXPECT_EQ(SwitchOf(item, "dispatch_state"), c.state);
    EXPECT_EQ(SwitchOf(item, "mission_icon"), mission.Data()[86]);
    EXPECT_EQ(ButtonState(item, "button"), c.state == 0 ? 2 : 3) << "focused, enabled when free";
    EXPECT_EQ(Shown(item, "days_to_go"), c.days != "-");
    if (c.days != "-") {
      EXPECT_EQ(TextOf(item, "days_to_go"), c.days);
    }
    EXPECT_EQ(Shown(item, "clear_mark"), c.cleared);
    EXPECT_EQ(Shown(item, "new_icon"), c.isNew);
    EXPECT_EQ(TextOf(item, "list_time_number"),
              FormatDuration(int64_t{60} * GetMissionMinutes(mission)));
    EXPECT_FALSE(Shown(item, "dispatch_bg_s01")) << "no picture while nobody holds the chips";
    EXPECT_EQ(Shown(item, "achievement"), c.id == 56);
  }

  // The cumulative mission at a quarter, then complete.
  const auto gauge = [&] {
    return Node<LayoutAnime::LayoutNodeFillRect>(item, "achievement_gauge_value")->GetSize();
  };
  EXPECT_EQ(TextOf(item, "achievement_rate_text"), FormatRate(0.25f));
  EXPECT_TRUE(Shown(item, "achievement_rate_text"));
  EXPECT_FALSE(Shown(item, "achievement_completed_text"));
  EXPECT_FLOAT_EQ(gauge().width, 50.0f);
  EXPECT_FLOAT_EQ(gauge().height, 8.0f);
  AddAchievementPoints(Database::FindGroupSendingMission(56), 400);
  item.SetMission(Database::FindGroupSendingMission(56), indexOf(56), false);
  EXPECT_FALSE(Shown(item, "achievement_rate_text"));
  EXPECT_TRUE(Shown(item, "achievement_completed_text"));
  EXPECT_FLOAT_EQ(gauge().width, 200.0f) << "the full width kept from binding";
  EXPECT_EQ(ButtonState(item, "button"), 0);

  // No mission clears the row.
  item.SetMission(Database::GroupSendingMission(), 0, false);
  EXPECT_EQ(TextOf(item, "list_name_text"), "");
  EXPECT_EQ(TextOf(item, "list_time_number"), "");
  EXPECT_EQ(SwitchOf(item, "mission_icon"), 0);
  EXPECT_EQ(SwitchOf(item, "dispatch_state"), 0);
  EXPECT_FALSE(Shown(item, "achievement"));
  EXPECT_FALSE(Shown(item, "clear_mark"));
  EXPECT_EQ(Node<LayoutAnime::LayoutNodeLoop>(item, "list_level01_mask")->GetLoopCount(), 0);
  EXPECT_FALSE(Shown(item, "list_level01_black"));
  EXPECT_EQ(ButtonState(item, "button"), 1) << "not focused, disabled";
}

TEST_F(ScrollItemsTest, PicturesShowOnceTheChipServiceHasLoadedThem) {
  native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "scroll items test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(dav::Renderer::Create(window));
  LayoutSample::ZipWriter zip;
  zip.Add("gd0050_s", LayoutSample::RawTexture(16, 8, [](int, int) { return 0x808080FFu; }));
  folder_.Write("data/images/group_dispatch/mission_s/gd0050_s.txd", zip.Finish());
  WriteDispatch(0, 50, 1, kBoardNow - 10, kBoardNow + 100, 0);
  IChipService& chips = GetChipService();
  chips.Acquire();
  {
    MissionItem mission;
    mission.Attach(Row("mission_item"));
    SituationItem situation;
    situation.Attach(Row("situation_item"));
    mission.SetMission(Database::FindGroupSendingMission(50), -1, false);
    EXPECT_FALSE(Shown(mission, "dispatch_bg_s01")) << "asked for, still loading";
    for (int i = 0; i < 3000 && !chips.IsReady(); ++i) {
      chips.Update(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    chips.Update(0.1f);
    mission.SetMission(Database::FindGroupSendingMission(50), -1, false);
    auto* picture = Node<LayoutAnime::LayoutNodeSprite>(mission, "dispatch_bg_s01");
    EXPECT_TRUE(picture->IsVisible());
    EXPECT_NE(picture->GetTexture(), nullptr);
    situation.SetGroup(0);
    EXPECT_TRUE(Shown(situation, "mission_chip_image"));
    mission.SetMission(Database::GroupSendingMission(), -1, false);
    EXPECT_FALSE(picture->IsVisible());
    EXPECT_EQ(picture->GetTexture(), nullptr) << "cleared with its row";
  }
  chips.Release();
  dav::Renderer::Destroy();
  native::NativeWindow::Destroy(window);
}

// Above level 20 the first row of level marks lies under its dark shade:
// the shade spans exactly that row's marks, and its texture is one the
// row's package holds (without one the draw shows whatever texture was
// bound last).
TEST_F(ScrollItemsTest, TheLevelShadeCoversTheFirstRowOfMarksWithATextureOfItsPackage) {
  native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "scroll items test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(dav::Renderer::Create(window));
  // The rows loaded again, now that their textures can be made.
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.ResetTextureCache();
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(host_.data()), host_.size(), kHost);
  for (int frame = 0; frame < 100 && !manager.IsPackageReady(kHost); ++frame)
    manager.UpdateNoInput(0.0f);
  ASSERT_TRUE(manager.IsPackageReady(kHost));
  MissionItem item;
  item.Attach(Row("mission_item"));
  ASSERT_NE(item.GetLayout(), nullptr);
  item.SetMission(Database::FindGroupSendingMission(51), -1, false);  // level 21
  auto* shade = Node<LayoutAnime::LayoutNodeSprite>(item, "list_level01_black");
  auto* row = Node<LayoutAnime::LayoutNodeLoop>(item, "list_level01_mask");
  auto* mark = Node<LayoutAnime::LayoutNodeFillRect>(item, "level01_mark");
  ASSERT_NE(shade, nullptr);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(shade->IsVisible());
  EXPECT_EQ(shade->GetPosition().x, row->GetPosition().x);
  EXPECT_EQ(shade->GetPosition().y, row->GetPosition().y);
  const float span = row->GetItemInterval().x * static_cast<float>(row->GetLoopCount() - 1) +
                     mark->GetSize().width;
  EXPECT_FLOAT_EQ(shade->GetSize().width, span);
  EXPECT_FLOAT_EQ(shade->GetSize().height, mark->GetSize().height);
  EXPECT_NE(shade->ResolveTexture(Row("mission_item")->GetPackage()->GetTextures()), nullptr);
  item.Attach(nullptr);
  manager.ResetTextureCache();  // the textures go before their device
  dav::Renderer::Destroy();
  native::NativeWindow::Destroy(window);
}

TEST_F(ScrollItemsTest, LevelGaugeAndDaysToGoAtTheirEdges) {
  struct Case {
    int32_t level;
    LevelGauge gauge;
  };
  for (const Case& c : {Case{-3, {0, 0, false}}, Case{0, {0, 0, false}}, Case{7, {7, 0, false}},
                        Case{20, {20, 0, false}}, Case{21, {20, 1, true}}, Case{39, {20, 19, true}},
                        Case{40, {20, 20, true}}, Case{55, {20, 20, true}}}) {
    const LevelGauge g = GetLevelGauge(c.level);
    EXPECT_EQ(g.first, c.gauge.first) << c.level;
    EXPECT_EQ(g.second, c.gauge.second) << c.level;
    EXPECT_EQ(g.black, c.gauge.black) << c.level;
  }
  const Database::GroupSendingMission soon = Database::FindGroupSendingMission(54);
  EXPECT_EQ(GetDaysToGo(soon, std::nullopt), std::nullopt) << "no now";
  EXPECT_EQ(GetDaysToGo(Database::FindGroupSendingMission(55), kBoardNow), std::nullopt);
  EXPECT_EQ(GetDaysToGo(soon, INT64_MIN), kMaxDaysToGo) << "clamped, no overflow";
  EXPECT_EQ(GetDaysToGo(soon, INT64_MAX), 0);
  // The row shows nothing without a current time.
  SetStateObserverClock([] { return std::optional<int64_t>(); });
  GetStateObserver().Refresh();
  MissionItem item;
  item.Attach(Row("mission_item"));
  item.SetMission(soon, -1, false);
  EXPECT_EQ(TextOf(item, "days_to_go"), "");
}

TEST_F(ScrollItemsTest, AGroupRowShowsItsKindSituationAndLeader) {
  MakeGroups();
  WriteDispatch(2, 50, 1, kBoardNow - 10, kBoardNow + 100, 0);
  WriteDispatch(3, 50, 1, kBoardNow - 100, kBoardNow - 10, 0);
  GroupSettingItem item;
  item.Attach(Row("group_item"));
  ASSERT_NE(item.GetLayout(), nullptr);
  ASSERT_NE(item.GetGroupButton(), nullptr);

  struct Case {
    std::optional<int> group;
    bool showUnavailable;
    int heading, type, situation;
    bool chips;
  };
  for (const Case& c :
       {Case{0, true, 103660, 1, 0, true}, Case{1, true, 103670, 2, 3, true},
        Case{1, false, 103670, 2, 0, true}, Case{2, false, 103680, 1, 1, true},
        Case{3, true, 103690, 1, 2, true}, Case{std::nullopt, true, 100200, 0, 0, false}}) {
    SCOPED_TRACE(c.group.value_or(-1));
    SCOPED_TRACE(c.showUnavailable);
    item.SetGroup(c.group, c.showUnavailable);
    EXPECT_EQ(Node<LayoutAnime::LayoutNodeText>(item, "group_heading_text")->GetStringId(),
              c.heading);
    EXPECT_EQ(TextOf(item, "group_name_text"), c.group ? "Group " + std::to_string(*c.group) : "");
    EXPECT_EQ(SwitchOf(item, "group_type"), c.type);
    auto* situation = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(
        Node<LayoutAnime::LayoutNodeExternal>(item, "situation_group")
            ->GetLayout(nullptr)
            ->FindNode("group_situation"));
    ASSERT_NE(situation, nullptr);
    EXPECT_EQ(situation->GetSwitchIndex(), c.situation);
    EXPECT_EQ(Shown(item, "group_unit_chip"), c.chips);
    EXPECT_EQ(Shown(item, "group_chara_chip"), c.chips);
    EXPECT_FALSE(Shown(item, "group_unit_chip_image")) << "no icon cache in this test";
  }
  EXPECT_TRUE(IsGroupReady(GetPlayerGroup(0)));
  EXPECT_FALSE(IsGroupReady(GetPlayerGroup(1))) << "nobody crewed in the team";
  EXPECT_FALSE(IsGroupReady(nullptr));

  // The setting form's mark follows its flag on every scroll update.
  item.SetSituationSetVisible(true);
  item.UpdateScroll();
  EXPECT_TRUE(Shown(item, "situation_set"));
  item.SetSituationSetVisible(false);
  item.SetGroup(0, false);
  EXPECT_FALSE(Shown(item, "situation_set"));
  item.SetName(2);
  EXPECT_EQ(TextOf(item, "group_name_text"), "Group 2");
  item.SetName(std::nullopt);
  EXPECT_EQ(TextOf(item, "group_name_text"), "");
}

TEST_F(ScrollItemsTest, ASituationRowPutsTheRemainingTimeWhereTheItemsUsedSay) {
  MakeGroups();
  WriteDispatch(0, 54, 1, kBoardNow - 10, kBoardNow + 3723, 2);  // out, items used
  WriteDispatch(1, 56, 1, kBoardNow - 10, kBoardNow + 60, 0);    // out
  WriteDispatch(2, 50, 1, kBoardNow - 100, kBoardNow - 10, 2);   // returned
  SituationItem item;
  item.Attach(Row("situation_item"));
  ASSERT_NE(item.GetLayout(), nullptr);

  struct Case {
    std::optional<int> group;
    int heading, icon, shown;
    std::string counted, itemUsed;
    bool chip;
  };
  for (const Case& c :
       {Case{0, 103660, 4, 3, "", FormatDuration(3723), true},
        Case{1, 103670, 5, 1, FormatDuration(60), "", true}, Case{2, 103680, 0, 2, "", "", true},
        Case{3, 103690, 0, 0, "", "", true}, Case{std::nullopt, 0, 0, 0, "", "", false}}) {
    SCOPED_TRACE(c.group.value_or(-1));
    SituationItem fresh;
    fresh.Attach(Row("situation_item"));
    fresh.SetGroup(c.group);
    EXPECT_EQ(Node<LayoutAnime::LayoutNodeText>(fresh, "group_heading_text")->GetStringId(),
              c.heading);
    EXPECT_EQ(SwitchOf(fresh, "mission_icon"), c.icon);
    EXPECT_EQ(SwitchOf(fresh, "displayed_time"), c.shown);
    EXPECT_EQ(TextOf(fresh, "displayed_time_count_text"), c.counted);
    EXPECT_EQ(TextOf(fresh, "displayed_time_item_used_count_text"), c.itemUsed);
    EXPECT_EQ(Shown(fresh, "mission_chip_container"), c.chip);
    EXPECT_EQ(TextOf(fresh, "group_name_text"), c.group ? "Group " + std::to_string(*c.group) : "");
  }
}

TEST_F(ScrollItemsTest, MarqueesScrollLongNamesAndCarryTheClipValue) {
  MakeGroups();
  Briefing::GroupRecords::SetGroupRecordName(
      0, "A group name far too long to fit inside the row's name mask at all");
  GroupItem item;
  item.Attach(Row("group_item"));
  ASSERT_EQ(item.GetMarquees().size(), 1u);
  item.SetClipValue(61);
  item.SetGroup(0, false);
  item.ResetScroll();
  auto* name = Node<LayoutAnime::LayoutNodeText>(item, "group_name_text");
  const float rest = name->GetPosition().x;
  ASSERT_GT(item.GetMarquees()[0]->GetOverflow(), 0.0f);
  item.SetScrolling(true);
  for (int i = 0; i < 30; ++i) item.UpdateTexts(0.1f);
  item.UpdateScroll();
  EXPECT_LT(name->GetPosition().x, rest) << "slid left after the 2 s wait";
  EXPECT_EQ(name->GetStencilRef(), 61u);
  EXPECT_EQ(Node(item, "group_name_scroll_mask")->GetStencilRef(), 61u);
  item.SetScrolling(false);
  item.UpdateScroll();
  EXPECT_FLOAT_EQ(name->GetPosition().x, rest);
  EXPECT_FLOAT_EQ(name->GetColor().a, 1.0f);

  // Binding again rebuilds the marquees; a row without layout binds nothing
  // and fills nothing.
  item.Attach(Row("group_item"));
  EXPECT_EQ(item.GetMarquees().size(), 1u);
  item.Attach(nullptr);
  item.SetGroup(0, false);
  item.UpdateScroll();
  SituationItem situation;
  situation.Attach(Row("situation_item"));
  EXPECT_EQ(situation.GetMarquees().size(), 2u);
}

// The leader's chips through the real icon cache and the chip service's
// status pictures: icons for the warship and an ordinary unit, the status
// picture for a unit shown by its general image, nothing for an uncrewed
// leader or no group.
TEST_F(ScrollItemsTest, GroupChipsShowTheLeadersIconOrItsGeneralPicture) {
  native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "group chips test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(dav::Renderer::Create(window));
  const std::string ship = Database::formatSpecId(RulesTest::kShip);
  const std::string unit = Database::formatSpecId(RulesTest::kUnit);
  MakeGroups();
  const std::string crew =
      Database::formatSpecId(GetGroupLeader(GetPlayerGroup(0))->getCharacter(0)->getPictureId());
  LayoutSample::ZipWriter icons;
  icons.Add(ship, LayoutSample::RawTexture(8, 8, [](int, int) { return 0x4060A0FFu; }));
  icons.Add(unit, LayoutSample::RawTexture(8, 8, [](int, int) { return 0xA06040FFu; }));
  icons.Add(crew, LayoutSample::RawTexture(8, 8, [](int, int) { return 0x40A060FFu; }));
  icons.Add("op0012", LayoutSample::RawTexture(8, 8, [](int, int) { return 0x6040A0FFu; }));
  folder_.Write(Drawing::TextureCache::kDictionaryPath, icons.Finish());
  ASSERT_TRUE(Drawing::TextureCache::Initialize());
  LayoutSample::ZipWriter status;
  status.Add(unit + "_status",
             LayoutSample::RawTexture(16, 8, [](int, int) { return 0x808080FFu; }));
  folder_.Write("data/images/unit_status/" + unit + "_status.txd", status.Finish());
  const std::vector<Database::SpecId> named = Database::GetGeneralImageSpecs();
  IChipService& chips = GetChipService();
  chips.Acquire();
  {
    GroupItem group;
    group.Attach(Row("group_item"));
    MissionItem mission;
    mission.Attach(Row("mission_item"));
    SituationItem situation;
    situation.Attach(Row("situation_item"));
    LayoutAnime::LayoutNodeSprite* nodes[] = {
        Node<LayoutAnime::LayoutNodeSprite>(group, "group_unit_chip_image"),
        Node<LayoutAnime::LayoutNodeSprite>(group, "group_chara_chip_image"),
        Node<LayoutAnime::LayoutNodeSprite>(mission, "dispatch_bg_s01"),
        Node<LayoutAnime::LayoutNodeSprite>(situation, "mission_chip_image")};
    for (LayoutAnime::LayoutNodeSprite* node : nodes) ASSERT_NE(node, nullptr);
    using Lit = std::vector<bool>;
    const Lit kIcons{true, true, false, false};
    const Lit kGeneral{false, false, true, true};
    const Lit kNone(4, false);
    // Sets the chips of the group on every frame until the nodes that show
    // a texture are the expected ones (or a few seconds passed) and
    // answers which show one.
    const auto show = [&](const Military::Group* g, const Lit& expected) {
      Lit shown(4);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      do {
        SetGroupChips(g, nodes[0], nodes[1], nodes[2], nodes[3]);
        for (size_t i = 0; i < 4; ++i)
          shown[i] = nodes[i]->IsVisible() && nodes[i]->GetTexture() != nullptr;
        if (shown == expected) break;
        Drawing::TextureCache::Update(0.1f);
        chips.Update(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } while (std::chrono::steady_clock::now() < until);
      return shown;
    };
    EXPECT_EQ(show(GetPlayerGroup(0), kIcons), kIcons) << "the warship's icon";
    EXPECT_EQ(nodes[0]->GetTexture(), Drawing::TextureCache::Get(ship).texture);
    EXPECT_EQ(show(GetPlayerGroup(1), kNone), kNone) << "nobody aboard";
    Military::Member* leader = GetGroupLeader(GetPlayerGroup(1));
    ASSERT_NE(leader, nullptr);
    leader->setCharacter(NewCharacter(RulesTest::kPilot), 0, false);
    EXPECT_EQ(show(GetPlayerGroup(1), kIcons), kIcons) << "the unit's icon";
    EXPECT_EQ(nodes[1]->GetTexture(), Drawing::TextureCache::Get(unit).texture);
    Database::SetGeneralImageSpecs({RulesTest::kUnit});
    EXPECT_EQ(show(GetPlayerGroup(1), kGeneral), kGeneral) << "its status picture";
    EXPECT_EQ(nodes[0]->GetTexture(), nullptr) << "the icon nodes are cleared";
    EXPECT_EQ(show(nullptr, kNone), kNone);
    // A warship has no general picture; a null node is left alone.
    SetGeneralChip(nodes[2], GetGroupLeader(GetPlayerGroup(0))->getMachine());
    EXPECT_EQ(nodes[2]->GetTexture(), nullptr);
    SetMachineChip(nullptr, leader->getMachine());
    SetGeneralChip(nullptr, leader->getMachine());

    // The group row shows the warship's and its captain's icons.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(Shown(group, "group_chara_chip_image") && Shown(group, "group_unit_chip_image")) &&
           std::chrono::steady_clock::now() < until) {
      group.SetGroup(0, false);
      Drawing::TextureCache::Update(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(nodes[1]->GetTexture(), Drawing::TextureCache::Get(crew).texture);
    EXPECT_NE(nodes[1]->GetTexture(), nullptr);
    EXPECT_EQ(nodes[0]->GetTexture(), Drawing::TextureCache::Get(ship).texture);
    // An option part's icon by its number.
    for (int i = 0; i < 3000 && chips.GetOptionPartIcon(uint16_t{12}).texture == nullptr; ++i) {
      Drawing::TextureCache::Update(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(chips.GetOptionPartIcon(uint16_t{12}).texture,
              Drawing::TextureCache::Get("op0012").texture);
    EXPECT_NE(chips.GetOptionPartIcon(uint16_t{12}).texture, nullptr);
    EXPECT_EQ(chips.GetOptionPartIcon(uint16_t{13}).texture, nullptr) << "no such icon";
  }
  chips.Release();
  Database::SetGeneralImageSpecs(named);
  Drawing::TextureCache::Finalize();
  dav::Renderer::Destroy();
  native::NativeWindow::Destroy(window);
}

}  // namespace
}  // namespace GroupDispatch
