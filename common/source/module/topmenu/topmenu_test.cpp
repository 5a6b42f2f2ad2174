#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/returndisplayer.h"
#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/tmap/testsupport/powerupfile.h"
#include "common/source/module/topmenu/profilemovie.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/stageflow.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/stagestart.h"
#include "common/source/module/topmenu/testsupport/glscreen.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenumovie.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/module/topmenu/topprofannounce.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/effect/nodeinstance.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/window.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/sampleexs.h"

namespace TopMenu {
namespace {

namespace fs = std::filesystem;

using TaskTest::kFrame;
const uint32_t kG1300 = Database::parseSeriesCode("G1300", false);
const uint32_t kG1400 = Database::parseSeriesCode("G1400", false);

// One stage record of the test table: id, series key, the base bonus and
// the three level bonus words.
struct StageRow {
  int32_t id;
  uint32_t series;
  int32_t bonus = 0;
  int32_t levels[3] = {0, 0, 0};
  // The obtainable units: spec and kind.
  std::vector<std::pair<Database::SpecId, uint8_t>> units = {};
};

std::string StageTable(const std::vector<StageRow>& rows) {
  // The unit lists follow the records, each found from its record.
  size_t listsAt = 0;
  return DatabaseTest::CountedTable(
             Database::kStageList, static_cast<int>(rows.size()), Database::Stage::kSize,
             [&](DatabaseTest::Image& image, size_t at, int i) {
               const StageRow& row = rows[static_cast<size_t>(i)];
               if (i == 0) listsAt = at + Database::Stage::kSize * rows.size();
               image.S32(at, row.id).U32(at + 4, row.series);
               image.S32(at + 20, row.bonus);
               for (int l = 0; l < 3; ++l)
                 image.S32(at + 24 + 4 * static_cast<size_t>(l), row.levels[l]);
               image.S32(at + 36, static_cast<int32_t>(row.units.size()));
               image.S32(at + 40, static_cast<int32_t>(listsAt - at));
               for (const auto& [spec, kind] : row.units) {
                 image.Id(listsAt, spec).U8(listsAt + 8, kind).U8(listsAt + 11, 0);
                 listsAt += Database::Stage::kUnitEntrySize;
               }
             })
      .Bytes();
}

std::string SeriesTable(const std::vector<uint32_t>& keys) {
  return DatabaseTest::CountedTable(Database::kSeriesList, static_cast<int>(keys.size()), 12,
                                    [&](DatabaseTest::Image& image, size_t at, int i) {
                                      image.U32(at, keys[static_cast<size_t>(i)]);
                                    })
      .Bytes();
}

using TMapTest::PowerUpFile;
using TMapTest::PutRecord;

// ---- Pure rules ------------------------------------------------------------------

TEST(TopMenuRulesTest, IndicesWrapAndAnEmptyListNeverDividesByZero) {
  struct Case {
    int index, step, count, want;
  };
  const Case cases[] = {
      {0, -1, 3, 2}, {2, 1, 3, 0}, {1, -2, 3, 2}, {0, 1, 1, 0},
      {0, -1, 1, 0}, {0, 1, 0, 0}, {5, -1, 0, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapIndex(c.index, c.step, c.count), c.want)
        << c.index << " " << c.step << " " << c.count;
}

TEST(TopMenuRulesTest, SeriesMusicSlotsExchangeNineAndTenAndEndAtThirteen) {
  const int32_t want[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13, 13, 13};
  for (int i = 0; i < static_cast<int>(std::size(want)); ++i)
    EXPECT_EQ(MusicSlotForIndex(i), want[i]) << i;
}

TEST(TopMenuRulesTest, NextSceneKindsGiveTheSceneResultCodes) {
  const std::pair<int32_t, int> cases[] = {
      {TopMenuTask::kNextStage, Scene::kResultDefault},
      {TopMenuTask::kNextTitle, Scene::kResultTitle},
      {TopMenuTask::kNextBriefingRoom, Scene::kResultBriefingRoom},
      {TopMenuTask::kNextGroupDispatch, Scene::kResultGroupDispatch},
      {TopMenuTask::kNextStageStart, Scene::kResultDefault},
      {TopMenuTask::kNextQuestList, Scene::kResultQuestList},
      {TopMenuTask::kNextGallery, Scene::kResultGallery},
      {TopMenuTask::kNextConfig, Scene::kResultConfig},
      {TopMenuTask::kNextEditBgm, Scene::kResultEditBgm},
      {-5, Scene::kResultDefault},
  };
  for (const auto& [kind, code] : cases)
    EXPECT_EQ(TopMenuTask::SceneCodeForKind(kind), code) << kind;
  // Each leads the switch to its scene.
  EXPECT_EQ(Scene::NextScene(Scene::kTopMenu, TopMenuTask::SceneCodeForKind(4), 0),
            Scene::kStageCommentOpening);
  EXPECT_EQ(Scene::NextScene(Scene::kTopMenu, TopMenuTask::SceneCodeForKind(1), 0), Scene::kTitle);
}

TEST(TopMenuRulesTest, MenuTitlesAndCodesOfTheHelpLine) {
  const std::pair<int, int32_t> titles[] = {{0, 109111}, {1, 103189}, {2, 109120}, {3, 109121},
                                            {4, 109124}, {5, 0},      {-1, 0},     {99, 0}};
  for (const auto& [index, id] : titles) EXPECT_EQ(TopMenuBG::MenuTitleId(index), id) << index;
  EXPECT_STREQ(TopMenuEffectBG::PathFor(0), "data/topmenu/top_bg_4.zip");
  EXPECT_STREQ(TopMenuEffectBG::PathFor(1), "data/topmenu/top_bg_5.zip");
  EXPECT_STREQ(TopMenuEffectBG::PathFor(2), "data/topmenu/top_bg_5.zip");
  // Attachment point names become packages of the particle folder only
  // when they are plain file names.
  const std::pair<std::string, std::string> points[] = {
      {"@spark", "data/effect/particle/spark.zip"},
      {"trail_2-b", "data/effect/particle/trail_2-b.zip"},
      {"@", ""},
      {"", ""},
      {"@../save", ""},
      {"@a/b", ""},
      {"@a.b", ""},
      {"@" + std::string(65, 'x'), ""}};
  for (const auto& [name, path] : points)
    EXPECT_EQ(TopMenuEffectBG::AttachedEffectPath(name), path) << name;
  EXPECT_EQ(StageCode(101010), "101_01");
  EXPECT_EQ(StageCode(1020), "001_02");
  EXPECT_EQ(SeriesCode(kG1400), "G1400");
}

TEST(TopMenuRulesTest, HolderOrderPutsTheFirstEntryInTheMiddle) {
  struct Case {
    int count;
    std::vector<int> order;
    int centre;
  };
  const Case cases[] = {
      {0, {}, 0},        {1, {0}, 0},          {2, {0, 1}, 0},
      {3, {2, 0, 1}, 1}, {4, {3, 0, 1, 2}, 1}, {5, {3, 4, 0, 1, 2}, 2},
  };
  for (const Case& c : cases) {
    int centre = -1;
    EXPECT_EQ(TopMenuStageStart::HolderOrder(c.count, &centre), c.order) << c.count;
    EXPECT_EQ(centre, c.centre) << c.count;
    if (c.count > 0) {
      EXPECT_EQ(c.order[static_cast<size_t>(c.centre)], 0) << c.count;
    }
  }
}

// ---- The top menu task over real files -------------------------------------------

// Stages of the test table: two series with opened first stages, a
// closed second stage, the hidden stage and the final stage.
std::vector<StageRow> DefaultStages() {
  return {{1010, kG1400, 1000, {100, 200, 300}},
          {1020, kG1400, 2000, {120, 240, 360}},
          {2010, kG1300, 1500, {10, 20, 30}},
          {990010, kG1300},
          {999010, kG1300}};
}

class TopMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Root()));
    ASSERT_TRUE(ModelSample::WriteSampleExs(folder_.Root()));
    // The series select's two dictionaries (the sample data set draws them
    // per series; any texture serves here).
    for (const char* dictionary : {TopMenuTask::kLogoDictionary, TopMenuTask::kSeriesDictionary})
      folder_.Write(dictionary, LayoutSample::BuildTextureDictionary());
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    dialogZip_ = LayoutSample::BuildDialogPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(dialogZip_.data()), dialogZip_.size(),
        CommonLayout::CommonDialog::kPackageName);
    infoZip_ = LayoutSample::BuildInformationMessagePackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(infoZip_.data()), infoZip_.size(),
        CommonLayout::InformationMessage::kPackageName);
  }
  void TearDown() override {
    task_.reset();
    GameState::SetEnvironment(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // The stage and series tables loaded, and the campaign block with the
  // first stage of every series open.
  void LoadTables(const std::vector<StageRow>& stages,
                  const std::vector<uint32_t>& series = {kG1300, kG1400},
                  std::map<Database::Table, std::string> more = {}) {
    more[Database::kStageList] = StageTable(stages);
    more[Database::kSeriesList] = SeriesTable(series);
    DatabaseTest::WriteResidentFiles(folder_, more);
    ASSERT_TRUE(Database::loadResidentData());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }

  TopMenuTask& StartTask() {
    task_ = std::make_unique<TopMenuTask>();
    task_->Start();
    return *task_;
  }
  template <typename T>
  T* Screen(int16_t id) const {
    return static_cast<T*>(task_->GetTask(id));
  }
  TopMenuTop* Top() const { return Screen<TopMenuTop>(kScreenTop); }

  // One frame with these buttons and no pointer on the screen (or the
  // given one).
  void Frame(uint32_t pressed = 0, uint32_t held = 0, const Input::MouseState* pointer = nullptr) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    if (pointer != nullptr) mouse = *pointer;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = held | pressed;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    task_->Draw();
    // Not shown: what the frame drew is dropped instead of piling up for
    // the next drawn frame (nothing when there is no draw manager).
    dav::DrawManager::DiscardFrame();
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool RunUntilTopInput() {
    return RunUntil([this] { return Top() != nullptr && Top()->GetState() == TopMenuTop::kInput; });
  }
  // From the top screen's row 0 through the series select into its input.
  TopMenuSeriesSelect* OpenSeriesSelect() {
    if (!RunUntilTopInput()) return nullptr;
    Frame(Input::kConfirm);
    auto* series = static_cast<TopMenuSeriesSelect*>(nullptr);
    if (!RunUntil([&] {
          series = Screen<TopMenuSeriesSelect>(kScreenSeriesSelect);
          return series != nullptr && series->GetState() == TopMenuSeriesSelect::kIdle;
        })) {
      return nullptr;
    }
    return series;
  }
  // The stage select, or the stage start, once it takes input (null when
  // it does not come).
  TopMenuStageSelect* AwaitStageSelectInput() {
    TopMenuStageSelect* stages = nullptr;
    if (!RunUntil([&] {
          stages = Screen<TopMenuStageSelect>(kScreenStageSelect);
          return stages != nullptr && stages->GetState() == TopMenuStageSelect::kInput;
        })) {
      return nullptr;
    }
    return stages;
  }
  TopMenuStageStart* AwaitStageStartInput() {
    TopMenuStageStart* start = nullptr;
    if (!RunUntil([&] {
          start = Screen<TopMenuStageStart>(kScreenStageStart);
          return start != nullptr && start->GetState() == TopMenuStageStart::kInput;
        })) {
      return nullptr;
    }
    return start;
  }
  // From the top screen through the series select into the stage select's
  // input.
  TopMenuStageSelect* OpenStageSelect() {
    if (OpenSeriesSelect() == nullptr) return nullptr;
    Frame(Input::kConfirm);
    return AwaitStageSelectInput();
  }
  int32_t HelpCode() const { return Screen<TopMenuBG>(kScreenBG)->GetBackgroundCode(); }

  ScriptTest::DataFolder folder_;
  std::string dialogZip_;
  std::string infoZip_;
  std::unique_ptr<TopMenuTask> task_;
};

TEST_F(TopMenuTest, SeriesListGroupsTheOpenedStagesBySeriesInKeyOrder) {
  LoadTables(DefaultStages());
  std::vector<SeriesEntry> series = BuildSeriesEntries(0);
  ASSERT_EQ(series.size(), 2u);
  // Sorted by key; the music slot follows the order in which they were
  // found (G1400 first in table order).
  EXPECT_EQ(series[0].seriesKey, kG1300);
  EXPECT_EQ(series[0].stageIds, std::vector<int32_t>{2010});
  EXPECT_EQ(series[0].musicSlot, 1);
  EXPECT_EQ(series[1].seriesKey, kG1400);
  EXPECT_EQ(series[1].stageIds, std::vector<int32_t>{1010});
  EXPECT_EQ(series[1].musicSlot, 0);

  // An opened second stage joins its series; the final stage only after
  // the completion, the hidden stage never.
  Briefing::StageClearBuffer::SetOpen(1020);
  Briefing::StageClearBuffer::SetOpen(990010);
  Briefing::StageClearBuffer::SetOpen(999010);
  series = BuildSeriesEntries(0);
  EXPECT_EQ(series[1].stageIds, (std::vector<int32_t>{1010, 1020}));
  EXPECT_EQ(series[0].stageIds, std::vector<int32_t>{2010});
  series = BuildSeriesEntries(1);
  EXPECT_EQ(series[0].stageIds, (std::vector<int32_t>{2010, 990010}));
  EXPECT_EQ(series[1].stageIds, (std::vector<int32_t>{1010, 1020}));
}

TEST_F(TopMenuTest, TheTopScreenOpensBehindItsBackdropAndItsRowsLeaveWithTheirCodes) {
  LoadTables(DefaultStages());
  struct Case {
    int row;
    int code;
  };
  const Case cases[] = {{1, Scene::kResultBriefingRoom},
                        {2, Scene::kResultGroupDispatch},
                        {3, Scene::kResultQuestList},
                        {4, Scene::kResultGallery},
                        {5, Scene::kResultEditBgm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    GameFlags::SetWord(TopMenuTop::kCursorWord, 0);
    Scene::SetSceneResultCode(-1);
    GroupDispatch::GroupDispatchStartGroup() = 3;
    TopMenuTask& task = StartTask();
    EXPECT_FLOAT_EQ(task.GetFadeAlpha(), 1.0f) << "opaque black until the menu is there";
    ASSERT_TRUE(RunUntilTopInput());
    EXPECT_TRUE(task.IsReady());
    ASSERT_NE(task.GetPackage(), nullptr);
    // The backdrop screens are there; the effect background has loaded
    // its effect.
    auto* effect = Screen<TopMenuEffectBG>(kScreenEffectBG);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->IsRunning());
    EXPECT_STREQ(effect->GetPath(), "data/topmenu/top_bg_4.zip");
    EXPECT_TRUE(effect->GetPlayer()->IsLoaded());
    // The particle packages of its points are not in this folder: the
    // points carry players without effect, and the menu goes on.
    ASSERT_EQ(effect->GetPlayer()->GetAttachedEffects().size(),
              std::size(ModelSample::kMenuAttachments));
    for (const auto& attached : effect->GetPlayer()->GetAttachedEffects())
      EXPECT_FALSE(attached->HasEffect());
    EXPECT_TRUE(Screen<TopMenuBase>(kScreenBase)->IsReady());
    EXPECT_STREQ(task.GetPackage()->GetNodeText("TopBG", "MenuTitle")->GetText(), "");
    EXPECT_EQ(HelpCode(), 40);
    for (int i = 0; i < c.row; ++i) Frame(Input::kDown);
    EXPECT_EQ(Top()->GetCursor(), c.row);
    EXPECT_EQ(HelpCode(), TopMenuTop::kBackgroundCodes[c.row]);
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != 0; }));
    EXPECT_EQ(Scene::GetSceneResultCode(), c.code);
    EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kCursorWord), static_cast<uint32_t>(c.row));
    if (c.row == 2) {
      EXPECT_EQ(GameFlags::GetWord(49), 0xFFFFFFFFu);
      // Group dispatch entered from here selects no group first.
      EXPECT_EQ(GroupDispatch::GroupDispatchStartGroup(), -1);
    }
    if (c.row == 1) {
      // The management menu's music slot at its default.
      EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 5);
    }
    task_.reset();
  }
}

// A dictionary of the menu's own registry that is missing or damaged is
// reported once and does not keep the menu from opening.
TEST_F(TopMenuTest, AMissingOrDamagedDictionaryDoesNotKeepTheMenuClosed) {
  LoadTables(DefaultStages());
  std::filesystem::remove(folder_.Absolute(TopMenuTask::kLogoDictionary));
  folder_.Write(TopMenuTask::kSeriesDictionary, "not a dictionary");
  native::testing::LogCapture logged;
  TopMenuTask& task = StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_TRUE(task.GetLayoutTexture()->FindDictionary("logo_img")->IsFailed());
  EXPECT_TRUE(task.GetLayoutTexture()->FindDictionary("series_img")->IsFailed());
  // One line each from the registry (the file layer's own read reports
  // aside).
  size_t lines = 0;
  for (const std::string& line : logged.Messages()) {
    if (line.rfind("## LayoutAnime::DecorateTexture", 0) != 0) continue;
    if (line.find("logo_img") != std::string::npos || line.find("series_img") != std::string::npos)
      ++lines;
  }
  EXPECT_EQ(lines, 2u) << logged.Text();
}

TEST_F(TopMenuTest, ReturningToTheTitleAsksFirstAndNoKeepsTheMenu) {
  LoadTables(DefaultStages());
  // The cursor starts on the stored row.
  GameFlags::SetWord(TopMenuTop::kCursorWord, 8);
  TopMenuTask& task = StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Top()->GetCursor(), 8);
  for (const uint32_t answer : {Input::kCancel, Input::kConfirm}) {
    Frame(Input::kConfirm);
    ASSERT_EQ(Top()->GetState(), TopMenuTop::kWaitDialog);
    ASSERT_NE(Top()->GetDialog(), nullptr);
    EXPECT_EQ(Top()->GetDialog()->GetText(), "d00140");
    ASSERT_TRUE(RunUntil([&] {
      return Top()->GetDialog() != nullptr &&
             Top()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
    }));
    Frame(answer);
    if (answer == Input::kCancel) {
      ASSERT_TRUE(RunUntilTopInput());
      EXPECT_EQ(task.GetEndState(), 0);
    }
  }
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != 0; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultTitle);
}

TEST_F(TopMenuTest, TheCompletionNoticeShowsOnceAndTheCompletedEffectBackgroundIsRead) {
  LoadTables(DefaultStages());
  GameFlags::SetWord(GameFlags::kCompletionWord, 1);
  StartTask();
  ASSERT_TRUE(RunUntil([&] {
    return Top() != nullptr && Top()->GetDialog() != nullptr &&
           Top()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  EXPECT_EQ(Top()->GetDialog()->GetText(), "d00531");
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 2u);
  EXPECT_STREQ(Screen<TopMenuEffectBG>(kScreenEffectBG)->GetPath(), "data/topmenu/top_bg_5.zip");
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Top()->GetDialog(), nullptr);
}

TEST_F(TopMenuTest, TheRowsSpreadOnEntryAndAStartedStageRunsTheFullCollectionCheck) {
  LoadTables(DefaultStages());
  for (const uint32_t started : {0u, 1u}) {
    SCOPED_TRACE(started);
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    GameFlags::SetWord(TopMenuTop::kStageStartedWord, started);
    StartTask();
    ASSERT_TRUE(RunUntil([&] { return Top() != nullptr; }));
    Frame();
    LayoutAnime::LayoutNodeLoop* rows = task_->GetPackage()->GetNodeLoop("TopMenu", "Loop");
    EXPECT_LT(rows->GetItemInterval().y, TopMenuTop::kRowSpacing) << "still gathered";
    ASSERT_TRUE(RunUntilTopInput());
    EXPECT_FLOAT_EQ(rows->GetItemInterval().y, TopMenuTop::kRowSpacing);
    // The word is consumed; with no quests in the tables every quest
    // counts as completed, which the full check rewards.
    EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kStageStartedWord), 0u);
    EXPECT_EQ(Network::StatsAndAchievements::Entry(19).achieved, started != 0);
    task_.reset();
    Network::StatsAndAchievements::Release();
  }
}

TEST_F(TopMenuTest, UnreadableTextureDictionariesAreSaidOnceAndTheMenuGoesOnWithoutThem) {
  for (const char* dictionary : {TopMenuTask::kLogoDictionary, TopMenuTask::kSeriesDictionary})
    ASSERT_TRUE(fs::remove(fs::path(folder_.Root()) / dictionary));
  native::testing::LogCapture logged;
  LoadTables(DefaultStages());
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  // The series select opens too, its pictures blank.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* series = Screen<TopMenuSeriesSelect>(kScreenSeriesSelect);
    return series != nullptr && series->GetState() == TopMenuSeriesSelect::kIdle;
  }));
  for (const char* dictionary : {TopMenuTask::kLogoDictionary, TopMenuTask::kSeriesDictionary}) {
    int said = 0;
    for (const std::string& line : logged.Messages())
      if (line.find(dictionary) != std::string::npos &&
          line.find("DecorateTexture") != std::string::npos)
        ++said;
    EXPECT_EQ(said, 1) << dictionary;
  }
}

TEST_F(TopMenuTest, WithoutAnOpenedStageTheStageRowIsRefused) {
  // Only a closed second stage: no series to choose from.
  LoadTables({{1020, kG1400}});
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_TRUE(task_->GetSeriesList().empty());
  Frame(Input::kConfirm);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Top()->GetState(), TopMenuTop::kInput);
  EXPECT_EQ(Screen<TopMenuSeriesSelect>(kScreenSeriesSelect), nullptr);
  EXPECT_EQ(task_->GetEndState(), 0);
}

TEST_F(TopMenuTest, SeriesSelectPagesThroughTheSeriesAndCancelReturnsToTheTop) {
  LoadTables(DefaultStages());
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(Top()->IsSuspended(), true);
  EXPECT_EQ(series->GetSeriesCount(), 2);
  EXPECT_EQ(series->GetCurrentKey(), kG1300);
  // Each series plays the default music of its slot (G1300: slot 1).
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 73);
  EXPECT_EQ(HelpCode(), 150);
  EXPECT_FALSE(series->IsSeriesCleared());
  // Right pages (with the slide) and wraps; with Accelerate held at once.
  Frame(Input::kRight);
  EXPECT_EQ(series->GetState(), TopMenuSeriesSelect::kPageOut);
  ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));
  EXPECT_EQ(series->GetCurrentKey(), kG1400);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 51);
  // At rest both pictures of a pair show the series paged to.
  EXPECT_EQ(series->GetLeftIndex(), 1);
  EXPECT_EQ(series->GetRightIndex(), 1);
  Frame(Input::kRight, Input::kAccelerate);
  EXPECT_EQ(series->GetState(), TopMenuSeriesSelect::kIdle);
  EXPECT_EQ(series->GetCurrentKey(), kG1300);
  // A click on an arrow whose press began on the series button does not
  // page.
  series->OnButtonPress(TopMenuSeriesSelect::kSeries, 1);
  series->OnButtonClick(TopMenuSeriesSelect::kNext, 1);
  EXPECT_EQ(series->GetCurrentKey(), kG1300);
  series->OnButtonPress(TopMenuSeriesSelect::kNext, 1);
  series->OnButtonClick(TopMenuSeriesSelect::kNext, 1);
  EXPECT_EQ(series->GetCurrentKey(), kG1400);
  ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));

  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Screen<TopMenuSeriesSelect>(kScreenSeriesSelect), nullptr);
  EXPECT_EQ(HelpCode(), 40);
}

TEST_F(TopMenuTest, TheSeriesSelectWaitsForItsTutorialAndShiftsItsMarksAfterTheCompletion) {
  LoadTables(DefaultStages());
  // A stand-in tutorial window that closes after a few frames.
  struct Tutorial final : BriefingTask::BriefingTaskHandler {
    void Update(BriefingTask::BriefingTaskParam*) override {
      if (++frames == 5) EndTask(-1, -1);
    }
    void Draw() override {}
    int frames = 0;
  };
  std::vector<std::pair<int32_t, uint32_t>> asked;
  TopMenuSeriesSelect::SetTutorialFactory([&](int32_t tutorial, uint32_t layout) {
    asked.emplace_back(tutorial, layout);
    return new Tutorial;
  });
  for (const uint32_t completion : {0u, 2u}) {
    SCOPED_TRACE(completion);
    GameFlags::SetWord(GameFlags::kCompletionWord, completion);
    StartTask();
    ASSERT_TRUE(RunUntilTopInput());
    Frame(Input::kConfirm);
    TopMenuSeriesSelect* series = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      series = Screen<TopMenuSeriesSelect>(kScreenSeriesSelect);
      return series != nullptr && Screen<BriefingTask::BriefingTaskHandler>(kScreenTutorial);
    }));
    EXPECT_EQ(series->GetState(), TopMenuSeriesSelect::kTutorial);
    ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));
    EXPECT_EQ(Screen<BriefingTask::BriefingTaskHandler>(kScreenTutorial), nullptr);
    // The screen takes input once its logo rests, while the tour's
    // entrance may still slide the marks in: their place is read at rest.
    ASSERT_TRUE(
        RunUntil([&] { return !task_->GetPackage()->IsAnimePlaying(TopMenuSeriesSelect::kTour); }));
    LayoutAnime::LayoutNodeLoop* marks =
        task_->GetPackage()->GetNodeLoop(TopMenuSeriesSelect::kTour, "SeriesLoop");
    EXPECT_FLOAT_EQ(marks->GetPosition().x,
                    completion > 0 ? -marks->GetItemInterval().x * 0.5f : 0.0f);
    task_.reset();
  }
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, uint32_t>>{{600010, 0x1000}, {600010, 0x1000}}));
  TopMenuSeriesSelect::SetTutorialFactory(nullptr);
}

TEST_F(TopMenuTest, TheSeriesSelectWaitsForTheTutorialPageOfItsFirstVisit) {
  DatabaseTest::Image tutorials = DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16);
  tutorials.S32(8, 1).S32(12, TopMenuSeriesSelect::kTutorialId).S32(16, 1);
  LoadTables(DefaultStages(), {kG1300, kG1400}, {{Database::kTutorialList, tutorials.Bytes()}});
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  Tutorials::ResetFlags();
  // The page of the window on screen 16.
  auto page = [this]() -> CommonLayout::TutorialDialog* {
    auto* window = dynamic_cast<BriefingCommon::TutorialWindow*>(task_->GetTask(kScreenTutorial));
    return window != nullptr ? window->GetDialog() : nullptr;
  };
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return page() != nullptr && page()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  TopMenuSeriesSelect* series = Screen<TopMenuSeriesSelect>(kScreenSeriesSelect);
  EXPECT_EQ(series->GetState(), TopMenuSeriesSelect::kTutorial);
  EXPECT_EQ(page()->GetPages(), std::vector<int32_t>{TopMenuSeriesSelect::kTutorialId});
  EXPECT_TRUE(Tutorials::IsSeen(TopMenuSeriesSelect::kTutorialId)) << "not shown again";
  Frame(Input::kConfirm);  // closes the page, not the series select
  ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));
  EXPECT_EQ(task_->GetTask(kScreenTutorial), nullptr);
  EXPECT_EQ(Screen<TopMenuSeriesSelect>(kScreenSeriesSelect), series);
}

TEST_F(TopMenuTest, StageSelectStepsThroughTheOpenedStagesAndWrapsOnlyOnceAllAreCleared) {
  // The series logos and stage pictures of the sample data (drawn by the
  // sample-data tool).
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import menuimages; menuimages.build('.')", &generated))
      << generated;
  native::testing::LogCapture logged;
  LoadTables(DefaultStages());
  Briefing::StageClearBuffer::SetOpen(1020);
  // The last stage played names its series: the select shows it first.
  GameFlags::SetWord(33, kG1400);
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->GetCurrentKey(), kG1400);
  Frame(Input::kConfirm);
  TopMenuStageSelect* stages = AwaitStageSelectInput();
  ASSERT_NE(stages, nullptr);
  EXPECT_TRUE(series->IsSuspended());
  EXPECT_EQ(stages->GetSeriesKey(), kG1400);
  ASSERT_EQ(stages->GetStageCount(), 2);
  EXPECT_FALSE(stages->IsWrapping());
  EXPECT_EQ(HelpCode(), 130);
  // The series select's large logos, the stage select's small ones and
  // its stage pictures are the sample's.
  LayoutAnime::LayoutTexture* textures = task_->GetLayoutTexture();
  ASSERT_NE(textures, nullptr);
  const char* pictures[] = {"G1300_l", "G1400_l",       "G1300_s",
                            "G1400_s", "st_bg001_01_l", "st_bg001_02_l"};
  RunUntil([&] {
    for (const char* picture : pictures)
      if (!textures->HasTexture(picture)) return false;
    return true;
  });
  for (const char* picture : pictures) EXPECT_TRUE(textures->HasTexture(picture)) << picture;
  EXPECT_EQ(logged.Text().find("data/images/"), std::string::npos) << logged.Text();
  // Without wrap Up stays on the first stage; Down moves (with the slide)
  // and stays on the last.
  Frame(Input::kUp);
  EXPECT_EQ(stages->GetTarget(), 0);
  Frame(Input::kDown);
  EXPECT_EQ(stages->GetTarget(), 1);
  ASSERT_TRUE(RunUntil([&] { return !task_->GetPackage()->IsAnimePlaying("StageSelect"); }));
  EXPECT_EQ(stages->GetCursor(), 1);
  EXPECT_EQ(stages->GetCursorStage().GetId(), 1020);
  Frame(Input::kDown, Input::kAccelerate);
  EXPECT_EQ(stages->GetCursor(), 1);
  // Once both are cleared the keys wrap.
  for (const int32_t stage : {1010, 1020}) {
    Briefing::StageClearBuffer::SetClear(stage, 0);
    Briefing::StageClearBuffer::StageClearCountIncrement(stage, 0);
  }
  stages->BuildStageList();
  EXPECT_TRUE(stages->IsWrapping());
  Frame(Input::kDown, Input::kAccelerate);
  EXPECT_EQ(stages->GetCursor(), 0);
  // Right2 pages the series: the first stage of the next one, and the
  // series select behind follows.
  Frame(0x2000);
  EXPECT_EQ(stages->GetSeriesKey(), kG1300);
  EXPECT_EQ(stages->GetCursor(), 0);
  EXPECT_EQ(stages->GetStageCount(), 1);
  EXPECT_EQ(series->GetCurrentKey(), kG1300);

  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));
  EXPECT_EQ(Screen<TopMenuStageSelect>(kScreenStageSelect), nullptr);
}

TEST_F(TopMenuTest, StageStartWritesTheChoiceAndLeavesForTheOpeningTalk) {
  LoadTables(DefaultStages());
  GameFlags::SetWord(TopMenuStageStart::kLevelWord, 1);
  GameFlags::SetWord(TopMenuStageStart::kAllClearBonusWord, 0);
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitStageSelectInput(), nullptr);
  Frame(Input::kConfirm);
  TopMenuStageStart* start = AwaitStageStartInput();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(HelpCode(), 190);
  EXPECT_EQ(start->GetLevelCount(), 3);
  EXPECT_EQ(start->GetLevel(), 1);
  EXPECT_EQ(start->GetBonus(), 1500 + 10);
  // Up raises the level and wraps from the highest of three to 0.
  Frame(Input::kUp);
  EXPECT_EQ(start->GetLevel(), 2);
  EXPECT_EQ(start->GetBonus(), 1500 + 20);
  Frame(Input::kUp);
  EXPECT_EQ(start->GetLevel(), 0);
  EXPECT_EQ(start->GetBonus(), 1500);
  Frame(Input::kUp);
  EXPECT_STREQ(task_->GetPackage()->GetNodeText("StageStart", "Bonus")->GetText(),
               Language::ToFullWidthNumber(1510, 0, false, false).c_str());

  native::testing::LogCapture logged;
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStageWord), 2010u);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kLevelWord), 1u);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStartedWord), 1u);
  EXPECT_TRUE(logged.Contains("Stage:002_010, Level:1\n")) << logged.Text();
  EXPECT_EQ(Screen<TopMenuEffectBG>(kScreenEffectBG), nullptr) << "the effect background ended";
  EXPECT_TRUE(task_->IsFadeWhite());
}

TEST_F(TopMenuTest, ALevelWithFewerPowerUpsBringsTheHolderIndexBackIntoRange) {
  LoadTables(DefaultStages());
  // Five characters at level 0, two at level 1, one excluded and one
  // without a character at level 2.
  folder_.Write(TMap::PowerUpList::kPath,
                PowerUpFile(
                    [](std::string* out) {
                      for (int i = 0; i < 5; ++i)
                        PutRecord(out, 2010, 0, "G1300C0010" + std::to_string(i), 0, 1000);
                      PutRecord(out, 2010, 1, "G1300C00100", 0, 1000);
                      PutRecord(out, 2010, 1, "G1300C00200", 0, 1000);
                      PutRecord(out, 2010, 2, "G1300C00100", 3, 1000);
                      PutRecord(out, 2010, 2, "", 0, 1000);
                    },
                    9));
  GameFlags::SetWord(TopMenuStageStart::kLevelWord, 0);
  StartTask();
  ASSERT_NE(OpenStageSelect(), nullptr);
  Frame(Input::kConfirm);
  TopMenuStageStart* start = AwaitStageStartInput();
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start->GetPowerUps().size(), 5u);
  EXPECT_EQ(start->GetHolderIndex(), 2);
  EXPECT_EQ(start->GetCentreEntry(), 0);
  // Right twice: the last holder.
  Frame(Input::kRight);
  Frame(Input::kRight);
  EXPECT_EQ(start->GetHolderIndex(), 4);
  start->SetLevel(1);
  ASSERT_EQ(start->GetPowerUps().size(), 2u);
  EXPECT_EQ(start->GetHolderIndex(), 1);
  EXPECT_GE(start->GetCentreEntry(), 0);
  EXPECT_LT(start->GetCentreEntry(), 2);
  start->SetLevel(2);
  EXPECT_TRUE(start->GetPowerUps().empty());
  EXPECT_EQ(start->GetCentreEntry(), -1);
  // Cancel returns to the stage select.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Screen<TopMenuStageStart>(kScreenStageStart) == nullptr; }));
  EXPECT_NE(Screen<TopMenuStageSelect>(kScreenStageSelect), nullptr);
}

// The guest-unit table: each spec's get-gauge maximum (sorted by spec).
std::string GuestTable(const std::vector<std::pair<Database::SpecId, int32_t>>& rows) {
  return DatabaseTest::CountedTable(Database::kGuestUnitList, static_cast<int>(rows.size()), 12,
                                    [&](DatabaseTest::Image& image, size_t at, int i) {
                                      image.Id(at, rows[static_cast<size_t>(i)].first)
                                          .S32(at + 8, rows[static_cast<size_t>(i)].second);
                                    })
      .Bytes();
}

class TopMenuStageStartTest : public TopMenuTest {
 protected:
  // Stage 2010 with four obtainable units (kHuge is handed over, the
  // others are won by points).
  void LoadUnitStage() {
    std::vector<StageRow> stages = DefaultStages();
    stages[2].units = {{GameStateTest::kUnit, 1},
                       {GameStateTest::kLarge, 1},
                       {GameStateTest::kHuge, 2},
                       {GameStateTest::kCarrier, 1}};
    // Each unit gets a name of its own (name index i + 1 of record i).
    std::string machines = GameStateTest::Machines();
    constexpr size_t kFirstRecord = 32, kRecordSize = 108, kNameIndexAt = 8;
    for (size_t i = 0; i < 5; ++i)
      machines[kFirstRecord + kRecordSize * i + kNameIndexAt] = static_cast<char>(i + 1);
    folder_.Write("data/language/japanese/MachineSpecList.tbl",
                  LanguageTest::BuildTable({{1, "Unit one"},
                                            {2, "Unit two"},
                                            {3, "Unit three"},
                                            {4, "Unit four"},
                                            {5, "Unit five"}}));
    Language::SetCurrentLanguage(Language::kJapanese);
    ASSERT_TRUE(Language::LoadTable("MachineSpecList"));
    LoadTables(stages, {kG1300, kG1400},
               {{Database::kMachineSpecList, machines},
                {Database::kGuestUnitList, GuestTable({{GameStateTest::kUnit, 200},
                                                       {GameStateTest::kLarge, 0},
                                                       {GameStateTest::kCarrier, 50}})}});
  }
  TopMenuStageStart* OpenStageStart() {
    if (OpenStageSelect() == nullptr) return nullptr;
    Frame(Input::kConfirm);
    return AwaitStageStartInput();
  }
};

TEST_F(TopMenuStageStartTest, GetGaugesFillByPointsOrByOwnership) {
  LoadUnitStage();
  Briefing::BBGetGaugePointList::SetPoint(GameStateTest::kUnit, 50);
  Briefing::BBGetGaugePointList::SetPoint(GameStateTest::kCarrier, 80);
  auto fill = [](const Database::SpecId& id, uint8_t kind) {
    return GetGaugeFill(Database::FindMachineSpec(id), kind);
  };
  struct Case {
    Database::SpecId id;
    uint8_t kind;
    float want;
  };
  const Case before[] = {
      {GameStateTest::kUnit, 1, 0.25f},    // 50 of 200 points
      {GameStateTest::kLarge, 1, 1.0f},    // a maximum of 0 counts as full
      {GameStateTest::kCarrier, 1, 1.0f},  // more points than the maximum
      {GameStateTest::kHuge, 2, 0.0f},     // handed over, not owned yet
  };
  for (const Case& c : before) EXPECT_FLOAT_EQ(fill(c.id, c.kind), c.want) << c.id.GetKind();
  // Owning a unit fills its gauge, whatever the points.
  ASSERT_TRUE(Briefing::ProductListUnits::AddList(GameStateTest::kUnit));
  ASSERT_TRUE(Briefing::ProductListUnits::AddList(GameStateTest::kHuge));
  EXPECT_FLOAT_EQ(fill(GameStateTest::kUnit, 1), 1.0f);
  EXPECT_FLOAT_EQ(fill(GameStateTest::kHuge, 2), 1.0f);
}

TEST_F(TopMenuStageStartTest, UnitRowsFollowThePointerOnlyOnceTheStageIsCleared) {
  LoadUnitStage();
  StartTask();
  TopMenuStageStart* start = OpenStageStart();
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start->GetUnits().size(), 4u);
  EXPECT_FALSE(start->IsCleared());
  // The pop-up names the selected unit.
  LayoutAnime::LayAniPackage* popup =
      task_->GetPackage()->GetNodeExternal("StageStart", "PopName")->GetPackage();
  ASSERT_NE(popup, nullptr);
  EXPECT_STREQ(popup->GetNodeText("popupName", "Text")->GetText(),
               start->GetUnits()[0].first.GetName());
  // Not cleared: Right1 does not page the units.
  Frame(Input::kRight1);
  EXPECT_EQ(start->GetUnitCursor(), 0);
  start->OnUnitEnter(2);
  start->OnUnitClick(1);
  EXPECT_EQ(start->GetUnitCursor(), 2) << "a click picks the hovered row";
  start->OnUnitLeave();
  start->OnUnitClick(1);
  EXPECT_EQ(start->GetUnitCursor(), 2);
  start->OnUnitEnter(3);
  start->OnUnitClick(2);
  EXPECT_EQ(start->GetUnitCursor(), 2) << "only the first pointer button counts";
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Screen<TopMenuStageStart>(kScreenStageStart) == nullptr; }));

  // Cleared: Right1 pages and wraps.
  Briefing::StageClearBuffer::SetClear(2010, 0);
  Frame(Input::kConfirm);
  start = AwaitStageStartInput();
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->IsCleared());
  Frame(Input::kLeft1);
  EXPECT_EQ(start->GetUnitCursor(), 3);
  EXPECT_STREQ(popup->GetNodeText("popupName", "Text")->GetText(),
               start->GetUnits()[3].first.GetName());
}

TEST_F(TopMenuStageStartTest, TheMapSaveConfirmationDecidesWhetherTheStageStarts) {
  LoadUnitStage();
  GameFlags::SetWord(TopMenuStageStart::kLevelWord, 2);
  // A stand-in for the confirmation screen: it answers with the next
  // answer once it has run a frame.
  struct Confirmation final : BriefingTask::BriefingTaskHandler {
    Confirmation(uint8_t* out, bool answer) : out_(out), answer_(answer) {}
    void Update(BriefingTask::BriefingTaskParam*) override {
      *out_ = answer_ ? 1 : 0;
      EndTask(-1, -1);
    }
    void Draw() override {}
    uint8_t* out_;
    bool answer_;
  };
  std::vector<bool> answers = {false, true};
  int asked = 0;
  TopMenuStageStart::SetConfirmationFactory([&](uint8_t* confirmed) {
    return new Confirmation(confirmed, answers[static_cast<size_t>(asked++)]);
  });
  StartTask();
  TopMenuStageStart* start = OpenStageStart();
  ASSERT_NE(start, nullptr);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return start->GetState() == TopMenuStageStart::kConfirmWait; }));
  EXPECT_FALSE(start->IsDifficultyActive());
  // Refused: back to the choice with the same level, nothing written.
  ASSERT_TRUE(RunUntil([&] { return start->GetState() == TopMenuStageStart::kInput; }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(start->IsDifficultyActive());
  EXPECT_EQ(start->GetLevel(), 2);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStartedWord), 0u);
  // Confirmed: the stage starts.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStageWord), 2010u);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kLevelWord), 2u);
  TopMenuStageStart::SetConfirmationFactory(nullptr);
}

// ---- Stage flow chart -------------------------------------------------------------

TEST(TopMenuRulesTest, AFlowChartItemIsPlacedInItsWindowAsFarLeftAsTheEndAllows) {
  struct Case {
    int index, count, visible, cursor, scroll;
  };
  const Case cases[] = {
      {0, 3, 5, 0, 0},  {2, 3, 5, 2, 0},  {4, 9, 5, 4, 0},   {5, 12, 5, 0, 5}, {6, 12, 5, 0, 6},
      {7, 12, 5, 0, 7}, {8, 12, 5, 1, 7}, {11, 12, 5, 4, 7}, {6, 7, 7, 6, 0},  {9, 10, 7, 6, 3},
  };
  for (const Case& c : cases) {
    int cursor = -1;
    int scroll = -1;
    PlaceInWindow(c.index, c.count, c.visible, &cursor, &scroll);
    EXPECT_EQ(cursor, c.cursor) << c.index << " of " << c.count;
    EXPECT_EQ(scroll, c.scroll) << c.index << " of " << c.count;
    EXPECT_EQ(scroll + cursor, c.index) << "the item stays under the cursor";
  }
}

TEST_F(TopMenuTest, TheFlowChartHasAColumnPerSeriesWithEveryStageThatHasAClearRecord) {
  const uint32_t kG1500 = Database::parseSeriesCode("G1500", false);
  std::vector<StageRow> stages = DefaultStages();
  // A series without a series record (the table is sorted by id).
  stages.insert(stages.begin() + 3, {3010, kG1500});
  LoadTables(stages);
  std::vector<StageFlowColumn> columns = BuildStageFlowColumns(0);
  auto ids = [](const StageFlowColumn& column) {
    std::vector<int32_t> out;
    for (const StageFlowEntry& e : column) out.push_back(e.stageId);
    return out;
  };
  ASSERT_EQ(columns.size(), 2u);
  // Series key order; stage table order; closed stages too; the hidden
  // stage never and the final stage only after the completion.
  EXPECT_EQ(columns[0].front().seriesKey, kG1300);
  EXPECT_EQ(ids(columns[0]), std::vector<int32_t>{2010});
  EXPECT_EQ(ids(columns[1]), (std::vector<int32_t>{1010, 1020}));
  columns = BuildStageFlowColumns(2);
  EXPECT_EQ(ids(columns[0]), (std::vector<int32_t>{2010, 990010}));

  // A stage added to the table after the campaign block was set up has
  // no clear record: it is left out, and a series whose only stage it is
  // gets no (empty) column.
  stages.insert(stages.begin() + 2, {1030, kG1400});
  const uint32_t kG1600 = Database::parseSeriesCode("G1600", false);
  stages.insert(stages.begin() + 5, {4010, kG1600});
  DatabaseTest::WriteResidentFiles(
      folder_, {{Database::kStageList, StageTable(stages)},
                {Database::kSeriesList, SeriesTable({kG1300, kG1400, kG1500, kG1600})}});
  ASSERT_TRUE(Database::loadResidentData());
  columns = BuildStageFlowColumns(0);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(ids(columns[1]), (std::vector<int32_t>{1010, 1020}));
  EXPECT_EQ(ids(columns[2]), std::vector<int32_t>{3010});
}

// With the screen's sounds in the resident bank and its two texts.
class TopMenuFlowTest : public TopMenuTest {
 protected:
  void SetUp() override {
    TopMenuTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00040.hqa", "sa00070.hqa", "sa00130.hqa", "sa00140.hqa", "sa00150.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{TopMenuStageFlow::kUnknownText, "????"},
                                            {TopMenuStageFlow::kMaskedText, "*****"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
  }
  void TearDown() override {
    TopMenuTest::TearDown();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }
  TopMenuStageFlow* WaitForFlow() {
    TopMenuStageFlow* flow = nullptr;
    if (!RunUntil([&] {
          flow = Screen<TopMenuStageFlow>(kScreenStageFlow);
          return flow != nullptr && flow->GetState() == TopMenuStageFlow::kInput;
        })) {
      return nullptr;
    }
    return flow;
  }
  std::vector<std::string> Sounds() { return SoundTest::TakePlayedEffects(); }
};

TEST_F(TopMenuFlowTest, TheChartOpensOnTheStageSelectsStageAndHandsAStageOfAnotherSeriesBack) {
  LoadTables(DefaultStages());
  Briefing::StageClearBuffer::SetOpen(1020);
  GameFlags::SetWord(33, kG1400);
  StartTask();
  TopMenuStageSelect* stages = OpenStageSelect();
  ASSERT_NE(stages, nullptr);
  Frame(Input::kDown, Input::kAccelerate);
  ASSERT_EQ(stages->GetCursorStage().GetId(), 1020);
  Sounds();
  Frame(Input::kShowDetail);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"sa00010.hqa"});
  TopMenuStageFlow* flow = WaitForFlow();
  ASSERT_NE(flow, nullptr);
  EXPECT_TRUE(stages->IsSuspended());
  EXPECT_EQ(HelpCode(), 160);
  // G1300 (2010) is column 0, G1400 (1010, 1020) column 1: the cursor is
  // on 1020.
  ASSERT_NE(flow->GetCursorEntry(), nullptr);
  EXPECT_EQ(flow->GetCursorEntry()->stageId, 1020);
  EXPECT_EQ(flow->GetColumnCursor(), 1);
  EXPECT_EQ(flow->GetRowCursor(), 1);
  EXPECT_STREQ(task_->GetPackage()->GetNodeText("StageFlow", "StageName")->GetText(), "");
  // Left to the shorter column keeps the cursor on its last stage.
  Frame(Input::kLeft);
  EXPECT_EQ(flow->GetColumnCursor(), 0);
  EXPECT_EQ(flow->GetRowCursor(), 0);
  EXPECT_EQ(flow->GetCursorEntry()->stageId, 2010);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"sa00130.hqa"});
  // Confirm hands 2010 back: the stage select shows it in its series, and
  // the series select behind follows.
  Frame(Input::kConfirm);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"sa00010.hqa"});
  ASSERT_TRUE(RunUntil([&] {
    return Screen<TopMenuStageFlow>(kScreenStageFlow) == nullptr &&
           stages->GetState() == TopMenuStageSelect::kInput;
  }));
  EXPECT_EQ(stages->GetSeriesKey(), kG1300);
  EXPECT_EQ(stages->GetCursorStage().GetId(), 2010);
  EXPECT_EQ(Screen<TopMenuSeriesSelect>(kScreenSeriesSelect)->GetCurrentKey(), kG1300);
  uint32_t key = 0;
  EXPECT_EQ(Top()->GetJumpStage(&key), 2010);
  EXPECT_EQ(key, kG1300);
}

TEST_F(TopMenuFlowTest, AClosedStageIsInspectedButRefusedAndCancelHandsBackMinusOne) {
  LoadTables(DefaultStages());
  StartTask();
  TopMenuStageSelect* stages = OpenStageSelect();
  ASSERT_NE(stages, nullptr);
  stages->OnButtonClick(TopMenuStageSelect::kFlow, 1);
  TopMenuStageFlow* flow = WaitForFlow();
  ASSERT_NE(flow, nullptr);
  Frame(Input::kRight);
  Frame(Input::kDown);
  ASSERT_EQ(flow->GetCursorEntry()->stageId, 1020);
  // The closed stage shows "StageOpenSW" 1 and the "unknown" name.
  EXPECT_STREQ(task_->GetPackage()->GetNodeText("StageFlow", "StageName")->GetText(), "????");
  Sounds();
  Frame(Input::kConfirm);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(flow->GetState(), TopMenuStageFlow::kInput);
  // Down wraps to the first stage (new press), Switch changes the detail
  // view.
  Frame(Input::kDown);
  EXPECT_EQ(flow->GetCursorEntry()->stageId, 1010);
  EXPECT_FALSE(flow->IsPowerUpView());
  Frame(Input::kSwitch);
  EXPECT_TRUE(flow->IsPowerUpView());
  Frame(Input::kCancel);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sa00140.hqa", "sa00150.hqa", "sa00040.hqa"}));
  ASSERT_TRUE(RunUntil([&] {
    return Screen<TopMenuStageFlow>(kScreenStageFlow) == nullptr &&
           stages->GetState() == TopMenuStageSelect::kInput;
  }));
  // Nothing chosen: the stage select stays where it was.
  EXPECT_EQ(stages->GetSeriesKey(), kG1300);
  EXPECT_EQ(stages->GetCursorStage().GetId(), 2010);
  EXPECT_EQ(Top()->GetJumpStage(nullptr), 0);
}

TEST_F(TopMenuFlowTest, FromTheSeriesSelectAChosenStageOpensItsStageSelectDirectly) {
  LoadTables(DefaultStages());
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->GetCurrentKey(), kG1300);
  Frame(Input::kShowDetail);
  TopMenuStageFlow* flow = WaitForFlow();
  ASSERT_NE(flow, nullptr);
  EXPECT_TRUE(series->IsSuspended());
  // On the first listed stage of the shown series.
  EXPECT_EQ(flow->GetCursorEntry()->stageId, 2010);
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  TopMenuStageSelect* stages = AwaitStageSelectInput();
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(series->GetFlowStartStage(), 1010);
  EXPECT_EQ(series->GetCurrentKey(), kG1400);
  EXPECT_EQ(stages->GetSeriesKey(), kG1400);
  EXPECT_EQ(stages->GetCursorStage().GetId(), 1010);
  EXPECT_EQ(Screen<TopMenuStageFlow>(kScreenStageFlow), nullptr);
}

TEST_F(TopMenuFlowTest, AStageChosenWithNoSeriesSelectOpenIsOpenedByTheTopScreen) {
  LoadTables(DefaultStages());
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  int32_t result = 0;
  task_->AddTask(new TopMenuStageFlow(&result), kScreenStageFlow, true, kScreenTop);
  Top()->OnSuspend();
  task_->SuspendTask(kScreenTop, -1);
  TopMenuStageFlow* flow = WaitForFlow();
  ASSERT_NE(flow, nullptr);
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  TopMenuStageSelect* stages = AwaitStageSelectInput();
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(result, 1010);
  EXPECT_EQ(stages->GetCursorStage().GetId(), 1010);
  EXPECT_EQ(Screen<TopMenuSeriesSelect>(kScreenSeriesSelect)->GetCurrentKey(), kG1400);
}

// ---- On screen --------------------------------------------------------------------

class TopMenuGlTest : public TopMenuTest {
 protected:
  void SetUp() override {
    TopMenuTest::SetUp();
    if (HasFatalFailure()) return;
    if (!screen_.Open("top menu")) GTEST_SKIP() << "no graphics device";
  }
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    screen_.Close();
    TopMenuTest::TearDown();
  }
  std::array<int, 3> RenderedPixel(int x, int y) {
    return TopMenuScreenTest::GlScreen::Pixel([this] { task_->Draw(); }, x, y);
  }
  std::array<int, 3> RowPixel(int row) {
    // The right end of the row's plate, away from its text.
    return RenderedPixel(
        static_cast<int>(LayoutSample::kTopMenuFirstRowX + LayoutSample::kTopMenuRowWidth) - 10,
        static_cast<int>(LayoutSample::kTopMenuFirstRowY +
                         LayoutSample::kTopMenuRowStep * static_cast<float>(row) +
                         LayoutSample::kTopMenuRowHeight) -
            6);
  }

  TopMenuScreenTest::GlScreen screen_;
};

using TopMenuScreenTest::IsColour;

TEST_F(TopMenuGlTest, TheTopMenuShowsItsRowsWithTheCursorRowLitOverTheTitleBar) {
  LoadTables(DefaultStages());
  StartTask();
  EXPECT_TRUE(IsColour(RenderedPixel(960, 540), 0x000000)) << "black until the menu is there";
  ASSERT_TRUE(RunUntilTopInput());
  ASSERT_TRUE(RunUntil([&] { return task_->IsFadeDone(); }));
  // The cursor row lights once the menu has settled.
  bool lit = false;
  for (int frame = 0; frame < 120 && !lit; ++frame) {
    Frame();
    lit = IsColour(RowPixel(0), LayoutSample::kTitleRowFocused);
  }
  EXPECT_TRUE(lit) << "the cursor row";
  for (int row = 1; row < TopMenuTop::kRows; ++row)
    EXPECT_TRUE(IsColour(RowPixel(row), LayoutSample::kTitleRowNormal)) << row;
  EXPECT_TRUE(IsColour(RenderedPixel(1800, 20), 0x102040)) << "the title bar";
  // The cursor animation swings beside the cursor row only; a point its
  // rectangle covers all through the swing.
  const auto cursorPixel = [this](int row) {
    return RenderedPixel(
        static_cast<int>(LayoutSample::kTopMenuFirstRowX + LayoutSample::kTopMenuCursorOffsetX +
                         LayoutSample::kCursorAnimeWidth - 4.0f),
        static_cast<int>(LayoutSample::kTopMenuFirstRowY +
                         LayoutSample::kTopMenuRowStep * static_cast<float>(row) +
                         LayoutSample::kTopMenuRowHeight / 2.0f));
  };
  ASSERT_NE(task_->GetPackage()->FindSubPackage("cursor_anime"), nullptr);
  EXPECT_TRUE(task_->GetPackage()->FindSubPackage("cursor_anime")->IsAnimePlaying(nullptr));
  EXPECT_TRUE(IsColour(cursorPixel(0), LayoutSample::kCursorAnimeColour));
  EXPECT_FALSE(IsColour(cursorPixel(1), LayoutSample::kCursorAnimeColour));
  Frame(Input::kDown);
  EXPECT_TRUE(IsColour(RowPixel(0), LayoutSample::kTitleRowNormal));
  EXPECT_TRUE(IsColour(RowPixel(1), LayoutSample::kTitleRowFocused));
  EXPECT_FALSE(IsColour(cursorPixel(0), LayoutSample::kCursorAnimeColour));
  EXPECT_TRUE(IsColour(cursorPixel(1), LayoutSample::kCursorAnimeColour));
  // The effect background hands its animation to the 3-D default layer.
  EXPECT_TRUE(Screen<TopMenuEffectBG>(kScreenEffectBG)->GetPlayer()->Draw());
  EffectPlayerMap unloaded;
  EXPECT_FALSE(unloaded.Draw()) << "nothing before an effect is loaded";
}

// The effect background's attachment points carry the sample's particle
// effects (sparks with a flash, and a ribbon trail): they play once their
// points show and draw over the backdrop, through the effect system the
// game starts.
TEST_F(TopMenuGlTest, TheEffectBackgroundCarriesTheParticleEffectsOfItsAttachmentPoints) {
  ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_.Root()));
  LoadTables(DefaultStages());
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  auto* background = Screen<TopMenuEffectBG>(kScreenEffectBG);
  ASSERT_TRUE(background->IsRunning());
  const auto& attached = background->GetPlayer()->GetAttachedEffects();
  ASSERT_EQ(attached.size(), std::size(ModelSample::kMenuAttachments));
  for (const auto& effect : attached) ASSERT_TRUE(effect->HasEffect());
  EXPECT_EQ(attached[0]->GetEffect()->GetEndFrame(), 30) << "the sparks";
  EXPECT_EQ(attached[1]->GetEffect()->GetEndFrame(), 45) << "the trail";

  // As the game's start-up does, undone whatever the test's outcome.
  struct ParticleEffects {
    ParticleEffects() { ok = dav::effect::Initialize(nullptr, nullptr, nullptr, nullptr); }
    ~ParticleEffects() { dav::effect::Finalize(); }
    bool ok = false;
  } system;
  ASSERT_TRUE(system.ok);
  // Shown frames, as the game's frame loop runs them; `elapsed` 0 leaves
  // everything where it is. Returns the frame's pixels.
  const auto shown = [this](float elapsed) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    Input::ButtonState buttons{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = elapsed;
    dav::DrawManager::Update(elapsed);
    LayoutAnime::GetGlobalManager().Update(elapsed, mouse);
    task_->Update(param);
    task_->Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> pixels(size_t{TopMenuScreenTest::GlScreen::kWidth} *
                                TopMenuScreenTest::GlScreen::kHeight * 4);
    dav::gl::ReadPixels(0, 0, TopMenuScreenTest::GlScreen::kWidth,
                        TopMenuScreenTest::GlScreen::kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
    dav::DrawManager::EndFrame();
    return pixels;
  };
  for (int frame = 0; frame < 12; ++frame) shown(kFrame);
  for (const auto& effect : attached) {
    EXPECT_FALSE(effect->IsPaused()) << "its point shows";
    EXPECT_GT(effect->GetEffect()->GetCurrentFrame(), 3);
    EXPECT_TRUE(effect->GetEffect()->GetRoot().Batches().front()->IndicesWritten());
  }
  const std::vector<uint8_t> with = shown(0.0f);
  for (const auto& effect : attached) effect->SetVisible(false);
  const std::vector<uint8_t> without = shown(0.0f);
  int changed = 0;
  for (size_t i = 0; i + 3 < with.size(); i += 4) {
    const int d = std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) +
                  std::abs(with[i + 2] - without[i + 2]);
    if (d > 30) ++changed;
  }
  EXPECT_GT(changed, 300) << "the particles show over the backdrop: " << changed;
  task_.reset();
}

TEST_F(TopMenuGlTest, TheFlowChartDrawsAColumnPerSeriesWithTheCursorAndTheClosedStagesMarked) {
  LoadTables(DefaultStages());
  GameFlags::SetWord(33, kG1400);
  StartTask();
  ASSERT_NE(OpenStageSelect(), nullptr);
  Frame(Input::kShowDetail);
  TopMenuStageFlow* flow = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    flow = Screen<TopMenuStageFlow>(kScreenStageFlow);
    return flow != nullptr && flow->GetState() == TopMenuStageFlow::kInput;
  }));
  Frame(Input::kDown);
  ASSERT_EQ(flow->GetCursorEntry()->stageId, 1020);
  // Cell (column c, row r) of the sample chart starts at (80 + 180 c,
  // 220 + 112 r); the cursor's animation swings at its left inside edge
  // (always over x 12 to 20 of the cell), a closed stage is covered by its
  // dark plate.
  auto cell = [&](int column, int row, int dx, int dy) {
    return RenderedPixel(80 + 180 * column + dx, 220 + 112 * row + dy);
  };
  // The cursor shows once the chart has settled.
  bool lit = false;
  for (int frame = 0; frame < 120 && !lit; ++frame) {
    Frame();
    lit = IsColour(cell(1, 1, 16, 50), LayoutSample::kCursorAnimeColour);
  }
  EXPECT_TRUE(lit) << "the cursor on 1020";
  EXPECT_FALSE(IsColour(cell(1, 0, 16, 50), LayoutSample::kCursorAnimeColour))
      << "no cursor on 1010";
  EXPECT_TRUE(IsColour(cell(1, 1, 150, 50), 0x202020)) << "1020 is closed";
  EXPECT_FALSE(IsColour(cell(1, 0, 150, 50), 0x202020)) << "1010 is open";
  EXPECT_FALSE(IsColour(cell(0, 0, 150, 50), 0x202020)) << "2010 is open";
  EXPECT_FALSE(IsColour(cell(0, 1, 150, 50), 0x202020)) << "G1300 has one stage";
}

// The profile movie of G1400 (its series offers one: the final stage is
// G1300's), at 60 frames per second, one frame per update.
constexpr const char* kG1400Movie = "data/movie/event/G1400000.umv";

TEST_F(TopMenuTest, TheProfileButtonPlaysTheSeriesMovieUnderItsScrollingProfileAndReturns) {
  Movie::testing::FrameSourceFactory movies(
      {{kG1400Movie, Movie::testing::PlanarMovie(720, 8, 4, 60)}});
  LoadTables(DefaultStages());
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  // G1300 holds the final stage: no profile movie there.
  EXPECT_FALSE(series->IsProfileAvailable());
  Frame(Input::kCallFunction);
  EXPECT_EQ(Screen<TopMenuMovie>(kScreenMovie), nullptr);
  Frame(Input::kRight, Input::kAccelerate);
  ASSERT_EQ(series->GetCurrentKey(), kG1400);
  ASSERT_TRUE(series->IsProfileAvailable());
  Frame(Input::kCallFunction);
  EXPECT_EQ(series->GetState(), TopMenuSeriesSelect::kProfileMovie);
  TopMenuMovie* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (screen = Screen<TopMenuMovie>(kScreenMovie)) != nullptr; }));
  EXPECT_TRUE(series->IsSuspended());
  EXPECT_EQ(HelpCode(), -3);
  EXPECT_EQ(screen->GetSeriesKey(), kG1400);
  // While the movie loads, the frame's pointer record stays as the frame
  // set it for every screen drawn.
  Input::MouseState hover;
  Input::ClearMouseState(hover);
  hover.x = 700.0f;
  hover.y = 500.0f;
  int loadingFrames = 0;
  while (screen->GetState() != TopMenuMovie::kPlaying && loadingFrames < 3000) {
    Frame(0, 0, &hover);
    ++loadingFrames;
    const Input::MouseState& record = LayoutAnime::GetPointerInputState().current;
    ASSERT_FLOAT_EQ(record.x, 700.0f) << "frame " << loadingFrames;
    ASSERT_FLOAT_EQ(record.y, 500.0f) << "frame " << loadingFrames;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GT(loadingFrames, 0);
  ASSERT_EQ(screen->GetState(), TopMenuMovie::kPlaying);
  Profile::ProfileMovie* movie = screen->GetMovie();
  EXPECT_EQ(movie->GetMoviePath(), kG1400Movie);
  EXPECT_EQ(movies.Opened(), std::vector<std::string>{kG1400Movie});

  // Black at first, then the cover lifts; the text waits below the screen.
  ASSERT_TRUE(RunUntil([&] { return movie->GetState() == Profile::ProfileMovie::kIntro; }));
  EXPECT_FLOAT_EQ(movie->GetMovieLength(), 12.0f);
  // The text scrolls through the screen in the length less 7.5 s.
  EXPECT_GE(movie->GetScrollSpeed() * 4.5f, 1080.0f - 1e-3f);
  EXPECT_GT(movie->GetCoverValue(), 0.9f);
  // Cancel in the panel animation is ignored; the intro lasts 3 s.
  ASSERT_TRUE(RunUntil([&] { return movie->GetState() == Profile::ProfileMovie::kWithPanel; }));
  EXPECT_LT(movie->GetCoverValue(), 0.01f);
  const float y = movie->GetTextY();
  Frame();
  Frame();
  EXPECT_LT(movie->GetTextY(), y);
  // ShowDetail twice: the panel goes and the sound comes back, then the
  // other way round.
  ASSERT_TRUE(RunUntil([&] { return movie->GetSoundValue() < 0.01f; }));
  Frame(Input::kShowDetail);
  EXPECT_EQ(movie->GetState(), Profile::ProfileMovie::kWithoutPanel);
  ASSERT_TRUE(RunUntil([&] { return movie->GetSoundValue() > 0.99f; }));
  Frame(Input::kShowDetail);
  EXPECT_EQ(movie->GetState(), Profile::ProfileMovie::kWithPanel);
  // Two seconds before the end the cover fades in; then the screen ends
  // and the series select comes back without opening the movie again.
  ASSERT_TRUE(RunUntil([&] { return movie->GetState() == Profile::ProfileMovie::kFading; }));
  EXPECT_NEAR(movie->GetPlayer()->GetTime(), 10.0f, 0.1f);
  ASSERT_TRUE(RunUntil([&] { return Screen<TopMenuMovie>(kScreenMovie) == nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return series->GetState() == TopMenuSeriesSelect::kIdle; }));
  for (int i = 0; i < 960; ++i) Frame();
  EXPECT_EQ(Screen<TopMenuMovie>(kScreenMovie), nullptr);
  EXPECT_EQ(movies.Log().opened, 1);
}

TEST_F(TopMenuTest, AfterFifteenIdleSecondsTheProfileMovieOpensByItselfAndCancelEndsIt) {
  Movie::testing::FrameSourceFactory movies(
      {{kG1400Movie, Movie::testing::PlanarMovie(3600, 8, 4, 60)}});
  LoadTables(DefaultStages());
  StartTask();
  TopMenuSeriesSelect* series = OpenSeriesSelect();
  ASSERT_NE(series, nullptr);
  Frame(Input::kRight, Input::kAccelerate);
  ASSERT_EQ(series->GetCurrentKey(), kG1400);
  int frames = 0;
  while (Screen<TopMenuMovie>(kScreenMovie) == nullptr && frames < 1200) {
    Frame();
    ++frames;
  }
  ASSERT_NE(Screen<TopMenuMovie>(kScreenMovie), nullptr);
  EXPECT_NEAR(frames * kFrame, TopMenuSeriesSelect::kIdleSeconds + 0.2f, 0.2f);
  Profile::ProfileMovie* movie = Screen<TopMenuMovie>(kScreenMovie)->GetMovie();
  ASSERT_TRUE(RunUntil([&] { return movie->GetState() == Profile::ProfileMovie::kIntro; }));
  Frame(Input::kCancel);
  EXPECT_EQ(movie->GetState(), Profile::ProfileMovie::kFading);
  ASSERT_TRUE(RunUntil([&] { return Screen<TopMenuMovie>(kScreenMovie) == nullptr; }));
}

TEST_F(TopMenuTest, AProfileMovieTooShortOrThatCannotBePlayedFinishesAtOnce) {
  LoadTables(DefaultStages());
  const struct {
    const char* name;
    uint32_t frames;  // 0: no movie source
    const char* said;
  } cases[] = {
      {"7.5 s", 450, "movie total time 7.500000 [sec] less than padding time 7.500000 [sec]."},
      {"missing", 0, "[Movie] data/movie/event/G1400000.umv: the movie file is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Movie::testing::FrameSourceFactory> movies;
    if (c.frames != 0)
      movies = std::make_unique<Movie::testing::FrameSourceFactory>(
          std::map<std::string, Movie::MovieInfo>{
              {kG1400Movie, Movie::testing::PlanarMovie(c.frames, 8, 4, 60)}});
    native::testing::LogCapture logged;
    Profile::ProfileMovie movie;
    movie.Play(kG1400);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (movie.UpdateLoading(kFrame) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TaskUpdateParam param;
    param.deltaTime = kFrame;
    for (int i = 0; i < 3 && !movie.IsFinished(); ++i) movie.Update(param);
    EXPECT_TRUE(movie.IsFinished());
    EXPECT_NE(logged.Text().find(c.said), std::string::npos) << logged.Text();
  }
}

TEST_F(TopMenuTest, TheTopScreenMakesTheCollectionAnnouncementOnceAsItOpens) {
  LoadTables(DefaultStages());
  // An older announced rate: the announcement shows the step.
  GameFlags::SetWord(TopProfAnnounce::kRateWord, 40);
  StartTask();
  TopProfAnnounce* announcement = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    announcement = Screen<TopProfAnnounce>(TopProfAnnounce::kScreenId);
    return announcement != nullptr;
  }));
  EXPECT_EQ(announcement->GetState(), TopProfAnnounce::kShowing);
  ASSERT_TRUE(RunUntilTopInput());
  ASSERT_TRUE(
      RunUntil([&] { return Screen<TopProfAnnounce>(TopProfAnnounce::kScreenId) == nullptr; }));
  EXPECT_EQ(GameFlags::GetWord(TopProfAnnounce::kRateWord), 0u) << "the new rate is recorded";
  // The top screen stays on its input without making another.
  GameFlags::SetWord(TopProfAnnounce::kRateWord, 40);
  for (int frame = 0; frame < 30; ++frame) Frame();
  EXPECT_EQ(Screen<TopProfAnnounce>(TopProfAnnounce::kScreenId), nullptr);
}

TEST_F(TopMenuTest, TheCollectionAnnouncementRecordsTheFirstRateAndLaterShowsTheStep) {
  LoadTables(DefaultStages());
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  auto text = [&](const char* node) {
    return std::string(package->GetNodeText(TopProfAnnounce::kLayout, node)->GetText());
  };
  auto number = [](uint32_t value) {
    return Language::ToFullWidthNumber(static_cast<int32_t>(value), 0, false, false);
  };
  // The sample tables give a rate of 0 (no profile collected).
  const struct {
    const char* name;
    uint32_t recorded;  // progress word 81 before
    bool shown;
    uint32_t after;
  } cases[] = {
      {"first time: recorded silently", 0, false, 0},
      {"full collection: never again", 100, false, 100},
      {"a step from an older rate", 77, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameFlags::SetWord(TopProfAnnounce::kRateWord, c.recorded);
    auto* screen = new TopProfAnnounce;
    task_->AddTask(screen, TopProfAnnounce::kScreenId, false, -1);
    Frame();
    EXPECT_EQ(screen->GetRate(), 0u);
    EXPECT_EQ(screen->GetState(), c.shown ? TopProfAnnounce::kShowing : TopProfAnnounce::kFinished);
    EXPECT_EQ(package->FindLayout(TopProfAnnounce::kLayout)->IsVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(text("CurrentNum"), number(c.recorded));
      EXPECT_EQ(text("NextNum"), number(0));
      EXPECT_EQ(text("NextNumFlash"), number(0));
    }
    EXPECT_EQ(GameFlags::GetWord(TopProfAnnounce::kRateWord), c.after);
    // It ends by itself once its animation has run, hiding its layout.
    ASSERT_TRUE(
        RunUntil([&] { return Screen<TopProfAnnounce>(TopProfAnnounce::kScreenId) == nullptr; }));
    EXPECT_FALSE(package->FindLayout(TopProfAnnounce::kLayout)->IsVisible());
  }
  // The step animation runs about two seconds over the top screen.
  GameFlags::SetWord(TopProfAnnounce::kRateWord, 30);
  task_->AddTask(new TopProfAnnounce, TopProfAnnounce::kScreenId, false, -1);
  Frame();
  int frames = 1;
  while (Screen<TopProfAnnounce>(TopProfAnnounce::kScreenId) != nullptr && frames < 600) {
    Frame();
    ++frames;
  }
  EXPECT_GT(frames * kFrame, 1.5f);
  EXPECT_LT(frames * kFrame, 3.0f);
}

TEST_F(TopMenuTest, TheTopScreenRunsTheNoticeOfGroupsBackFromDispatch) {
  LoadTables(DefaultStages());
  auto now = std::make_shared<int64_t>(500);
  GroupDispatch::SetStateObserverClock([now] { return std::optional<int64_t>(*now); });
  GroupDispatch::WriteDispatch(3, 100, 1, 0, 600, 0);  // still out
  StartTask();
  GroupDispatch::GroupDispatchReturnDisplayer* notice = task_->GetReturnDisplayer();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetPriority(), TopMenuTask::kReturnDisplayerPriority);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_TRUE(notice->IsReady()) << "the menu waits for its package";
  EXPECT_EQ(notice->GetPhase(), GroupDispatch::GroupDispatchReturnDisplayer::kNothingReturned);
  // The top screen keeps it running: the group comes back while the menu
  // is open.
  *now = 700;
  ASSERT_TRUE(RunUntil([&] { return notice->GetShownCount() == 1; }));
  EXPECT_EQ(notice->GetPhase(), GroupDispatch::GroupDispatchReturnDisplayer::kAppearing);
  EXPECT_EQ(notice->GetReturnedGroups(), std::vector<int32_t>{3});
  GroupDispatch::SetStateObserverClock(nullptr);
}

}  // namespace
}  // namespace TopMenu
