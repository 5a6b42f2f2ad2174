#include "common/source/module/commonlayout/questlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/commonlayout/testsupport/scrollbarclick.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

// The top quest list on the sample common package, over seven quests of
// two series (series 1: quests 1..4, series 2: 5..7) and one quest of
// additional content.
class QuestListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kCommonPackagePath,
                                        LayoutSample::BuildCommonPackage);
    for (const char* external :
         {"scrollBar", "cursor_anime", "switch_mark", "return_button", "top_00_base"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    // The information line's texts and the sort tab's names.
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{300061, "Choose a quest."},
                                            {302930, "By series."},
                                            {302940, "By place."},
                                            {103272, "Series"},
                                            {103286, "Place"},
                                            {103207, "Back"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    QuestListBase::Source source;
    source.quests = [this] {
      std::vector<QuestInfo> quests;
      for (uint16_t id = 1; id <= questCount_; ++id) {
        QuestInfo q;
        q.id = id;
        q.series = id <= 4 ? 1 : 2;
        q.place = 1010;
        q.contentPack = id == 8 ? 1 : 0;
        q.nameText = id;
        if (edit_) edit_(q);
        quests.push_back(q);
      }
      return quests;
    };
    source.texts.status = [this](uint16_t id) { return status_.count(id) ? status_[id] : 1; };
    source.texts.seriesName = [](uint32_t series, std::string* name) {
      *name = "S" + std::to_string(series);
      return true;
    };
    source.texts.message = [](int32_t id) { return "m" + std::to_string(id); };
    source.texts.stageText = [](uint16_t id) { return "name" + std::to_string(id); };
    source.loadSettings = [this] { return stored_; };
    source.saveSettings = [this](const QuestListSettings& s) { stored_ = s; };
    QuestListBase::SetSource(std::move(source));
  }
  void TearDown() override {
    QuestListBase::SetSource({});
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    Language::ReleaseAllTables();
  }
  static void Frame(TopQuestList& list, uint32_t triggered = 0, uint32_t repeat = 0,
                    uint32_t held = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.repeat = repeat | triggered;
    buttons.held = held | triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = 0.05f;
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    list.Update(param);
  }
  static void Show(TopQuestList& list) {
    list.Start();
    for (int i = 0; i < 40 && list.GetState() != QuestListBase::kList; ++i) Frame(list);
    ASSERT_EQ(list.GetState(), QuestListBase::kList);
  }
  static uint16_t Selected(const TopQuestList& list) {
    const QuestInfo* q = list.GetSelectedQuest();
    return q != nullptr ? q->id : 0;
  }

  // Runs the row loop's item callback for every row of the window, as a
  // draw of the package does.
  static void DrawRows() {
    LayoutAnime::LayoutNodeLoop* loop = LayoutAnime::GetGlobalManager()
                                            .FindPackage("questList")
                                            ->GetNodeLoop("questList", "QuestListLoop");
    for (int i = 0; i < loop->GetLoopCount(); ++i) {
      loop->SetCurrentIndex(i);
      loop->CallItemCallback();
    }
  }

  ScriptTest::DataFolder folder_;
  uint16_t questCount_ = 8;
  std::function<void(QuestInfo&)> edit_;
  std::map<uint16_t, int32_t> status_;
  QuestListSettings stored_;
};

TEST_F(QuestListTest, TheCursorSkipsTitleRowsAndWrapsOnlyOnAFreshPress) {
  status_ = {{3, 2}, {6, 2}};
  TopQuestList list;
  Show(list);
  // #S1 1 2 3 4 #S2 5 6 7
  ASSERT_EQ(list.GetRows().size(), 9u);
  EXPECT_EQ(Selected(list), 1);
  EXPECT_EQ(list.GetTotal(), 7);
  EXPECT_EQ(list.GetCleared(), 2);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
  ASSERT_NE(package, nullptr);
  EXPECT_STREQ(package->GetNodeText("questList", "SortName")->GetText(), "m103272");

  struct Step {
    uint32_t triggered, repeat;
    uint16_t selected;
  };
  const Step steps[] = {
      {Input::kUp, 0, 7},      // over the first title row, wrapping to the last quest
      {0, Input::kDown, 7},    // held at the last row: no wrap
      {Input::kDown, 0, 1},    // fresh: wraps over the title row to the first quest
      {0, Input::kDown, 2},    //
      {Input::kRight2, 0, 5},  // next group
      {0, Input::kUp, 4},      // over the title row
      {Input::kLeft2, 0, 5},   // previous group of the first: wraps to the last
      {Input::kLeft2, 0, 1},   // its first quest
      {0, Input::kDown, 2},    //
      {0, Input::kDown, 3},    //
  };
  for (const Step& s : steps) {
    Frame(list, s.triggered, s.repeat);
    EXPECT_EQ(Selected(list), s.selected) << s.triggered << "/" << s.repeat;
    EXPECT_FALSE(list.GetRows()[static_cast<size_t>(list.GetCursor())].title);
  }

  Frame(list, Input::kCallFunction);  // the sort tab
  ASSERT_EQ(list.GetState(), QuestListBase::kSortTab);
  Frame(list);
  for (int i = 0; i < 3; ++i) Frame(list, Input::kDown);
  Frame(list, Input::kConfirm);  // by status: #open 1 2 4 5 7 #cleared 3 6
  EXPECT_EQ(list.GetState(), QuestListBase::kList);
  EXPECT_EQ(list.GetSortType(), kSortByStatus);
  EXPECT_EQ(Selected(list), 3) << "the cursor stays on its quest";
  EXPECT_EQ(list.GetCursor(), 7);
  auto tabSwitches = [] {
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
    return std::make_pair(package->GetNodeSwitch("questList", "MainPartSwitch")->GetSwitchIndex(),
                          package->GetNodeSwitch("questList", "ClearTextSwitch")->GetSwitchIndex());
  };
  EXPECT_EQ(tabSwitches(), std::make_pair(1, 1)) << "the main game's tab";
  Frame(list, Input::kSwitch);
  EXPECT_NE(list.GetFlags() & QuestListBase::kAdditionalTab, 0);
  EXPECT_EQ(tabSwitches(), std::make_pair(0, 0)) << "the additional content's tab";
  EXPECT_EQ(list.GetTotal(), 1);
  EXPECT_EQ(Selected(list), 8);
  Frame(list, Input::kShowDetail);
  EXPECT_EQ(list.GetFlags() & QuestListBase::kNamesShown, 0);

  Frame(list, Input::kCancel);
  EXPECT_EQ(list.GetState(), QuestListBase::kFadingOut);
  for (int i = 0; i < 10 && list.GetEndState() == BaseTaskHandler::kRunning; ++i) Frame(list);
  EXPECT_EQ(list.GetEndState(), BaseTaskHandler::kEndRequested);
  list.End();
  EXPECT_EQ(stored_.sort, kSortByStatus);
  EXPECT_TRUE(stored_.namesHidden);
  EXPECT_TRUE(stored_.additionalTab);
}

// The information window cycle closes the list from outside: taken once
// the list is up (also over the sort tab), not while it loads or closes.
TEST_F(QuestListTest, ACloseRequestIsTakenOnceTheListIsUp) {
  TopQuestList list;
  list.Start();
  EXPECT_FALSE(list.RequestClose()) << "still loading";
  EXPECT_EQ(list.GetState(), QuestListBase::kLoading);
  for (int i = 0; i < 40 && list.GetState() != QuestListBase::kList; ++i) Frame(list);
  ASSERT_EQ(list.GetState(), QuestListBase::kList);
  Frame(list, Input::kCallFunction);
  ASSERT_EQ(list.GetState(), QuestListBase::kSortTab);
  EXPECT_TRUE(list.RequestClose());
  EXPECT_EQ(list.GetState(), QuestListBase::kFadingOut);
  EXPECT_EQ(list.GetSortTab(), nullptr);
  EXPECT_FALSE(list.RequestClose()) << "already closing";
  for (int i = 0; i < 40 && list.GetState() != QuestListBase::kFinished; ++i) Frame(list);
  EXPECT_EQ(list.GetState(), QuestListBase::kFinished);
  list.End();
}

TEST_F(QuestListTest, TheRememberedSettingsComeBackAndAFarCursorStartsOnTheFirstQuest) {
  stored_.sort = kSortByStatus;
  stored_.cursor = 3;
  stored_.namesHidden = true;
  {
    TopQuestList list;
    Show(list);
    EXPECT_EQ(list.GetSortType(), kSortByStatus);
    EXPECT_EQ(list.GetCursor(), 3);
    EXPECT_EQ(list.GetFlags() & QuestListBase::kNamesShown, 0);
  }
  stored_.cursor = 40;
  TopQuestList far;
  Show(far);
  EXPECT_EQ(far.GetCursor(), 1);
}

TEST_F(QuestListTest, TheSortTabOffersTheFourSortsAndOnlyANewChoiceRebuildsTheRows) {
  InformationMessage information;
  TopQuestList list;
  list.SetInformation(&information);
  Show(list);
  EXPECT_EQ(information.GetMessageId(), QuestListBase::kInformationId);
  Frame(list, Input::kDown);
  ASSERT_EQ(Selected(list), 2);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");

  struct Case {
    const char* what;
    int downs;
    uint32_t close;
    int32_t sort;
  };
  const Case cases[] = {
      {"cancel keeps the sort", 2, Input::kCancel, kSortBySeries},
      {"the sort in use changes nothing", 0, Input::kConfirm, kSortBySeries},
      {"by place", 1, Input::kConfirm, kSortByPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame(list, Input::kCallFunction);
    ASSERT_EQ(list.GetState(), QuestListBase::kSortTab);
    ASSERT_NE(list.GetSortTab(), nullptr);
    const std::vector<BriefingRoom::BriefingSortTab::Entry>& entries =
        list.GetSortTab()->GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, kSortBySeries);
    EXPECT_EQ(entries[1].key, kSortByPlace);
    EXPECT_EQ(entries[2].key, kSortByReward);
    EXPECT_EQ(entries[3].key, kSortByStatus);
    Frame(list);
    EXPECT_EQ(information.GetMessageId(), 2930) << "the help of the sort in use";
    for (int i = 0; i < c.downs; ++i) Frame(list, Input::kDown);
    Frame(list, c.close);
    EXPECT_EQ(list.GetState(), QuestListBase::kList);
    EXPECT_EQ(list.GetSortTab(), nullptr);
    EXPECT_EQ(list.GetSortType(), c.sort);
    EXPECT_EQ(Selected(list), 2) << "the cursor keeps its quest";
    EXPECT_EQ(information.GetMessageId(), QuestListBase::kInformationId);
    EXPECT_STREQ(package->GetNodeText("questList", "SortName")->GetText(),
                 ("m" + std::to_string(c.sort)).c_str());
  }
  EXPECT_EQ(list.GetFlags() & QuestListBase::kAdditionalTab, 0) << "a cancel closes only the tab";
}

// The quest list on a screen, run a frame at a time as the game runs it:
// the layouts take the frame's pointer record, the list updates with it,
// and the list draws its layout, where the row buttons, one per drawn row,
// test the pointer.
class QuestListOnScreenTest : public QuestListTest {
 protected:
  void SetUp() override {
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    open_ = true;
    QuestListTest::SetUp();
  }
  // The pointer record goes back to none, as the other tests leave it, and
  // the layouts' textures go before the draw manager.
  void TearDown() override {
    if (open_) {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
      QuestListTest::TearDown();
    }
    screen_.Close();
  }

  // One frame with the pointer at (x, y), these pointer buttons newly down
  // (and held) and these released.
  static void PointerFrame(TopQuestList& list, float x, float y, uint32_t pressed = 0,
                           uint32_t released = 0) {
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = mouse.held = pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(0.05f, mouse);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = 0.05f;
    list.Update(param);
    LayoutTest::Screen::Frame([&] { list.Draw(); });
  }
  // The pointer moves to (x, y), the buttons `mask` go down and up there.
  static void PointerClick(TopQuestList& list, float x, float y, uint32_t mask) {
    PointerFrame(list, x, y);
    PointerFrame(list, x, y, mask);
    PointerFrame(list, x, y, 0, mask);
  }
  // The middle of the row button drawn for window row `row` (the loop's
  // place, its step times the row, the button's hit rectangle); row -1 is
  // the place just above the first row, where no row is drawn.
  static std::pair<float, float> RowPoint(int32_t row) {
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop("questList", "QuestListLoop");
    const LayoutAnime::Rect hit =
        package->GetNodeButton("questList", "QuestListButton")->GetHitRect();
    const LayoutAnime::Vec2 at = loop->GetPosition();
    const LayoutAnime::Vec2 step = loop->GetItemInterval();
    return {at.x + step.x * static_cast<float>(row) + (hit.left + hit.right) * 0.5f,
            at.y + step.y * static_cast<float>(row) + (hit.top + hit.bottom) * 0.5f};
  }

  LayoutTest::Screen screen_;
  bool open_ = false;
};

// The common return button is a bare hit area: the list shows its word
// over it, and a click of the first pointer button there asks to close.
TEST_F(QuestListOnScreenTest, TheReturnButtonCarriesItsWordAndAsksToClose) {
  auto list = std::make_unique<TopQuestList>();
  Show(*list);
  const LayoutTest::ButtonWord back =
      LayoutTest::WordOnButton([&] { PointerFrame(*list, Input::kNoPointer, Input::kNoPointer); },
                               "return_button", "Button");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
  PointerClick(*list, back.x, back.y, 2);
  EXPECT_EQ(list->GetFlags() & QuestListBase::kCloseRequested, 0) << "the second button";
  PointerClick(*list, back.x, back.y, 1);
  EXPECT_NE(list->GetFlags() & QuestListBase::kCloseRequested, 0);
}

TEST_F(QuestListOnScreenTest, ThePointerPicksQuestRowsAndTheTabButtons) {
  auto list = std::make_unique<TopQuestList>();
  Show(*list);
  // #S1 1 2 3 4 #S2 5 6 7
  struct Case {
    int32_t hovered;
    uint32_t mask;
    uint16_t selected;
    // The second pointer button is the way back: its release closes the
    // list, which is opened again on its remembered row.
    bool closes;
  };
  const Case cases[] = {
      {3, 1, 3, false},   // quest 3
      {5, 1, 3, false},   // a title row is not picked
      {6, 2, 3, true},    // only the first pointer button picks
      {-1, 1, 3, false},  // off the row it was over, over no row
      {6, 1, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hovered << "/" << c.mask);
    const auto [x, y] = RowPoint(c.hovered);
    PointerClick(*list, x, y, c.mask);
    EXPECT_EQ(list->GetHoveredRow(), c.hovered) << "the row under the pointer";
    EXPECT_EQ(Selected(*list), c.selected);
    EXPECT_EQ(list->GetState() != QuestListBase::kList, c.closes);
    if (list->GetState() == QuestListBase::kList) continue;
    list->End();
    list = std::make_unique<TopQuestList>();
    Show(*list);
    PointerFrame(*list, x, y);  // drawn under the pointer, which stayed on its row
  }
  // The window has room for ten rows and the list holds nine: no row is
  // drawn past its end, so none is there to hover or pick.
  const auto [pastX, pastY] = RowPoint(9);
  PointerClick(*list, pastX, pastY, 1);
  EXPECT_EQ(list->GetHoveredRow(), -1) << "a row past the end of the list is drawn";
  EXPECT_EQ(Selected(*list), 5);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
  LayoutTest::ClickButton(package, "questList", "DLCButton");
  EXPECT_NE(list->GetFlags() & QuestListBase::kAdditionalTab, 0);
  EXPECT_EQ(Selected(*list), 8);
  LayoutTest::ClickButton(package, "questList", "DLCButton");  // already shown
  EXPECT_NE(list->GetFlags() & QuestListBase::kAdditionalTab, 0);
  LayoutTest::ClickButton(package, "questList", "MainPartButton");
  EXPECT_EQ(list->GetFlags() & QuestListBase::kAdditionalTab, 0);
  EXPECT_EQ(list->GetTotal(), 7);
}

TEST_F(QuestListOnScreenTest, ARowHoveredBeforeTheListLostItsPointerInputIsNoLongerShownAsHovered) {
  auto list = std::make_unique<TopQuestList>();
  Show(*list);
  const auto [x, y] = RowPoint(3);
  PointerFrame(*list, x, y);
  ASSERT_EQ(list->GetHoveredRow(), 3);
  // The pointer leaves while the list's input is off (as under its
  // tutorial), which drops the button's hover without a leave.
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
  package->SetInputEnable(false, true, "questList");
  PointerFrame(*list, 1500.0f, 900.0f);
  PointerFrame(*list, 1500.0f, 900.0f);
  package->SetInputEnable(true, true, "questList");
  PointerFrame(*list, 1500.0f, 900.0f);
  PointerFrame(*list, 1500.0f, 900.0f);
  EXPECT_EQ(list->GetHoveredRow(), -1);
}

TEST_F(QuestListTest, TheScrollBarSpansTheRowsAndPullsTheCursorIntoItsPage) {
  questCount_ = 14;  // #S1 1 2 3 4 #S2 5 6 7 9 10 11 12 13 14
  TopQuestList list;
  Show(list);
  ASSERT_EQ(list.GetRows().size(), 15u);
  CommonScrollBar* bar = list.GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTotal(), 15);
  EXPECT_EQ(bar->GetVisible(), TopQuestList::kVisibleRows);
  EXPECT_FLOAT_EQ(bar->GetLength(), TopQuestList::kScrollBarLength);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
  EXPECT_TRUE(package->GetNodeBase("questList", "ScrollBarExternal")->IsVisible());

  Frame(list, 0, Input::kDown);
  Frame(list, 0, Input::kDown);
  Frame(list, 0, Input::kDown);
  ASSERT_EQ(Selected(list), 4);
  for (int i = 0; i < 5; ++i) {
    ScrollBarSupport::Click(bar, "DownButton");
    Frame(list);
  }
  EXPECT_EQ(list.GetTopRow(), 5);
  EXPECT_EQ(Selected(list), 5) << "pulled onto the page, then off its title row downwards";
  for (int i = 0; i < 9; ++i) Frame(list, 0, Input::kDown);
  EXPECT_EQ(Selected(list), 14);
  EXPECT_EQ(list.GetTopRow(), 5);
  for (int i = 0; i < 5; ++i) {
    ScrollBarSupport::Click(bar, "UpButton");
    Frame(list);
  }
  EXPECT_EQ(list.GetTopRow(), 0);
  EXPECT_EQ(Selected(list), 9) << "pulled up to the page's last row";

  // A list that fits hides the bar.
  LayoutTest::ClickButton(package, "questList", "DLCButton");
  EXPECT_EQ(bar->GetTotal(), 2) << "a title row and quest 8";
  EXPECT_FALSE(package->GetNodeBase("questList", "ScrollBarExternal")->IsVisible());
}

TEST_F(QuestListTest, MarqueesRunOnTheCursorRowsNameAndItsGroupsTitle) {
  TopQuestList list;
  Show(list);
  DrawRows();
  // #S1 1 2 3 4 #S2 5 6 7
  EXPECT_EQ(list.GetNameMarqueeRow(), 1);
  EXPECT_EQ(list.GetTitleMarqueeRow(0), 0);
  EXPECT_TRUE(list.HasTitleMarquee(0));
  EXPECT_FALSE(list.HasTitleMarquee(1)) << "a second title only in the by-place sort";

  Frame(list, Input::kDown);
  EXPECT_EQ(list.GetNameMarqueeRow(), -1) << "stopped at the refresh";
  EXPECT_TRUE(list.HasTitleMarquee(0)) << "the same group keeps its title marquee";
  DrawRows();
  EXPECT_EQ(list.GetNameMarqueeRow(), 2);

  Frame(list, Input::kRight2);
  EXPECT_EQ(list.GetTitleMarqueeRow(0), 5);
  EXPECT_FALSE(list.HasTitleMarquee(0)) << "a new group starts its title again";
  DrawRows();
  EXPECT_TRUE(list.HasTitleMarquee(0));
  EXPECT_EQ(list.GetNameMarqueeRow(), 6);
}

TEST_F(QuestListTest, TheStageModeListsTheStagesQuestsUnderItsOwnSettings) {
  stored_.stageCursor = 2;
  TopQuestList list;
  list.SetStageQuests({2, 5, 8, 77});  // 77 is not in the table
  Show(list);
  EXPECT_NE(list.GetFlags() & QuestListBase::kStageMode, 0);
  EXPECT_EQ(list.GetFlags() & QuestListBase::kHasAdditional, 0) << "no content tab";
  EXPECT_EQ(list.GetSortType(), kStageAll);
  EXPECT_EQ(list.GetTotal(), 3);
  // #all 2 5 #all+additional 8
  ASSERT_EQ(list.GetRows().size(), 5u);
  EXPECT_EQ(list.GetRows()[0].text, "m102520");
  EXPECT_EQ(Selected(list), 5) << "the stage mode's remembered row";
  Frame(list, Input::kSwitch);
  EXPECT_EQ(list.GetFlags() & QuestListBase::kAdditionalTab, 0);
  Frame(list, Input::kCancel);
  for (int i = 0; i < 10 && list.GetState() != QuestListBase::kFinished; ++i) Frame(list);
  list.End();
  EXPECT_EQ(stored_.stageSort, kStageAll);
  EXPECT_EQ(stored_.stageCursor, 2);
  EXPECT_EQ(stored_.sort, kSortBySeries) << "the full list's settings stay";
  EXPECT_EQ(stored_.cursor, 0);
}

TEST_F(QuestListTest, TheFirstOpeningShowsTheQuestListTutorialOnce) {
  GameStateTest::FakeEnvironment environment;
  GameState::SetEnvironment(&environment);
  DatabaseTest::Image table = DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16);
  table.S32(8, 1).S32(12, QuestListBase::kTutorialId).S32(16, 300061).S32(20, 0);
  table.U16(24, 1).U16(26, 1);
  DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, table.Bytes()}});
  ASSERT_TRUE(Database::loadResidentData());
  Tutorials::ResetFlags();
  folder_.Write(kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
  {
    TopQuestList list;
    list.Start();
    for (int i = 0; i < 40 && list.GetState() < QuestListBase::kTutorial; ++i) Frame(list);
    ASSERT_EQ(list.GetState(), QuestListBase::kTutorial);
    ASSERT_NE(list.GetTutorial(), nullptr);
    // The dialog's package is read on the file thread.
    for (int i = 0; i < 5000 && list.GetTutorial()->GetState() != TutorialDialog::kShown; ++i) {
      Frame(list);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(list.GetTutorial()->GetState(), TutorialDialog::kShown);
    EXPECT_TRUE(Tutorials::IsSeen(QuestListBase::kTutorialId));
    Frame(list, Input::kDown);
    EXPECT_EQ(Selected(list), 1) << "the list takes no input under the tutorial";
    Frame(list, Input::kConfirm);
    for (int i = 0; i < 40 && list.GetState() == QuestListBase::kTutorial; ++i) Frame(list);
    EXPECT_EQ(list.GetState(), QuestListBase::kList);
    EXPECT_EQ(list.GetTutorial(), nullptr);
    list.End();
  }
  TopQuestList again;
  Show(again);
  EXPECT_EQ(again.GetTutorial(), nullptr) << "seen once";
  again.End();
  Database::ReleaseResidentData();
  GameState::SetEnvironment(nullptr);
}

TEST_F(QuestListTest, TheTopListPreviewsTheSelectedQuestsRewards) {
  const Database::SpecId unit = Database::ParseSpecId("G1300U00100");
  const std::vector<Database::SpecId> characters = {Database::ParseSpecId("G1300C00100"),
                                                    Database::ParseSpecId("G1300C00200"),
                                                    Database::ParseSpecId("G1300C00300")};
  edit_ = [&](QuestInfo& q) {
    if (q.id == 1) q.units = {unit};
    if (q.id == 2) q.characters = characters;
    if (q.id == 3) q.units = {unit}, q.hidden = 2;
    if (q.id == 4) q.items = {1, 2}, q.countValue = 5;
    if (q.id == 5) q.countValue = 3;
  };
  QuestListBase::Source source = QuestListBase::GetSource();
  source.texts.seriesName = [](uint32_t series, std::string* name) {
    *name = "S1";
    return series == 1;  // series 2 has no record, so no logo
  };
  source.texts.characterLongName = [](const Database::SpecId& id) {
    return "long " + Database::formatSpecId(id);
  };
  QuestListBase::SetSource(std::move(source));
  TopQuestList list;
  Show(list);
  EXPECT_EQ(list.GetInformationLine().GetMessageId(), QuestListBase::kInformationId)
      << "the list's own information line";
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("questList");
  auto cut = [&] {
    return package->GetNodeSwitch("questList", "CharacterCutSwitch")->GetSwitchIndex();
  };
  auto x = [&](const char* node) {
    return package->GetNodeBase("questList", node)->GetPosition().x;
  };

  struct Case {
    uint16_t quest;
    int cut;
    int32_t count;
    bool chips;
    bool cutIn;
    int title;
    bool pictured = true;
  };
  // #S1 1 2 3 4 #S2 5 6
  const Case cases[] = {
      {1, 0, 1, false, true, 0},          // one unit: its cut-in, no chips
      {2, 1, 3, true, true, 0},           // three characters: chips
      {3, 8, 1, false, false, 0},         // a masked quest with a unit
      {4, 5, 2, true, false, 0},          // several items and a count value: kinds 1 and 2
      {5, 6, 1, false, false, 1},         // a count value; a series without logo
      {6, 6, 0, false, false, 1, false},  // no reward: no cut-in is drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quest);
    while (Selected(list) != c.quest) Frame(list, Input::kDown);
    Frame(list);
    EXPECT_EQ(cut(), c.cut);
    EXPECT_EQ(package->GetNodeBase("questList", "CharacterCutSwitch")->IsVisible(), c.pictured);
    EXPECT_EQ(list.GetRewardCount(), c.count);
    EXPECT_EQ(list.AreChipsShown(), c.chips);
    EXPECT_EQ(package->GetNodeBase("questList", "CharacterChipOffset")->IsVisible(), c.chips);
    EXPECT_EQ(list.GetCutInName().empty(), !c.cutIn);
    EXPECT_EQ(package->GetNodeSwitch("questList", "TitleSwitch")->GetSwitchIndex(), c.title);
    EXPECT_FLOAT_EQ(x("L1"), static_cast<float>((2 - c.count) * 68 + 232));
    EXPECT_FLOAT_EQ(x("CharacterChipLoop"), static_cast<float>((2 - c.count) * 68 + 280));
    EXPECT_FLOAT_EQ(x("R1"), static_cast<float>((c.count - 2) * 68 + 564));
    if (c.quest == 1) {
      EXPECT_EQ(list.GetCutInName(), GetStatusImageName(0, unit));
    }
    if (c.quest == 2) {
      EXPECT_STREQ(package->GetNodeText("questList", "RewardText")->GetText(), "long G1300C00100");
      for (int32_t step : {1, 2, 0}) {
        Frame(list, Input::kRight1);
        EXPECT_EQ(list.GetSelectedReward(), step);
        EXPECT_EQ(list.GetCutInName(),
                  GetStatusImageName(1, characters[static_cast<size_t>(step)]));
      }
      Frame(list, Input::kLeft1);
      EXPECT_EQ(list.GetSelectedReward(), 2) << "back with wrap-around";
      EXPECT_STREQ(package->GetNodeText("questList", "RewardText")->GetText(), "long G1300C00300");
    }
    if (c.quest == 4) {
      EXPECT_EQ(list.GetRewardKinds(), (std::vector<int32_t>{1, 2}));
      Frame(list, Input::kRight1);
      EXPECT_EQ(cut(), 6) << "the count value's chip";
    }
    if (c.quest == 5) {
      Frame(list, Input::kRight1);
      EXPECT_EQ(list.GetSelectedReward(), 0) << "a single reward does not step";
    }
  }
}

TEST_F(QuestListTest, DatabaseQuestsCarryTheirRewardsAndConditionText) {
  // One quest record with every reward list after it.
  constexpr size_t kRecord = 12;
  DatabaseTest::Image table = DatabaseTest::TableHeader(Database::kQuestList, kRecord + 138);
  table.S32(8, 1);
  const Database::SpecId unit = Database::ParseSpecId("G1300U00100");
  const Database::SpecId first = Database::ParseSpecId("G1300C00100");
  const Database::SpecId second = Database::ParseSpecId("G1300C00200");
  table.S32(kRecord + 56, 108).S32(kRecord + 60, 2).U16(kRecord + 108, 1).U16(kRecord + 110, 40);
  table.S32(kRecord + 64, 112).S32(kRecord + 68, 1).Id(kRecord + 112, unit);
  table.S32(kRecord + 72, 120)
      .S32(kRecord + 76, 2)
      .Id(kRecord + 120, first)
      .Id(kRecord + 128, second);
  table.S32(kRecord + 80, 136).S32(kRecord + 84, 1).U16(kRecord + 136, 3760);
  table.U32(kRecord + 52, 1010).U16(kRecord + 92, 7).U16(kRecord + 94, 2);
  table.U16(kRecord + 96, 10).U16(kRecord + 98, 11).U16(kRecord + 100, 12);
  table.U8(kRecord + 104, 2).U8(kRecord + 105, 5);
  DatabaseTest::WriteResidentFiles(folder_, {{Database::kQuestList, table.Bytes()}});
  ASSERT_TRUE(Database::loadResidentData());
  const std::vector<QuestInfo> quests = CollectDatabaseQuests();
  Database::ReleaseResidentData();
  ASSERT_EQ(quests.size(), 1u);
  const QuestInfo& q = quests[0];
  EXPECT_EQ(q.id, 7);
  EXPECT_EQ(q.contentPack, 2);
  EXPECT_EQ(q.place, 1010);
  EXPECT_EQ(q.items, (std::vector<uint16_t>{1, 40}));
  EXPECT_EQ(q.units, (std::vector<Database::SpecId>{unit}));
  EXPECT_EQ(q.characters, (std::vector<Database::SpecId>{first, second}));
  EXPECT_EQ(q.abilityEffects, (std::vector<uint16_t>{3760}));
  EXPECT_EQ(q.countValue, 5);
  EXPECT_EQ(q.nameText, 10);
  EXPECT_EQ(q.rewardText, 11);
  EXPECT_EQ(q.conditionText, 12);
  EXPECT_EQ(q.hidden, 2);
  EXPECT_TRUE(q.HasSeveralRewards());
}

}  // namespace
}  // namespace CommonLayout
