// The stage talk as the scene switch makes it, over the generated sample
// talk (its script and string tables) or a small damaged one, driven by
// the player's buttons.

#include "common/source/module/stagecomment/stagecommenttask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/testsupport/stagetalkframe.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/stagecomment/testsupport/stagetalkteardown.h"
#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "engine/renderer/deferredsetup.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StageComment {
namespace {

// The sample stage, whose opening talk is 001_010 and whose closing talk
// (a series ending) is 001_013.
using StageCommentTest::kSampleStage;
const std::vector<std::string> kOpeningLines = {
    "Scouts report enemy units at the ridge. We move at dawn.",
    "Copy that. Your squad is cleared for launch.",
    "Stay in formation and watch the flanks. Let's go!",
};

class StageTalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(), "import tmapdata; tmapdata.build_talk_tables('.', tmapdata.master_data())",
        &generated))
        << generated;
    // The talk's screen and the externals it shows.
    folder_->Write(LayoutSample::kStageCommentPackagePath,
                   LayoutSample::BuildStageCommentPackage());
    LayoutSample::PutBuiltSamplePackage(*folder_, LayoutSample::kSkipDialogPackagePath,
                                        LayoutSample::BuildSkipDialogPackage);
    // An effect list without effects ('TMEL', no map and no script effects).
    folder_->Write("data/tmap/resident/effectList.dat", std::string("LEMT\0\0\0\0\0\0\0\0", 12));
    for (const char* external : {LayoutSample::kTalkWindowButtonLayoutName, "talkCursor"}) {
      folder_->Write(std::string(LayoutAnime::kExternalPackageFolder) + external +
                         LayoutAnime::kPackageExtension,
                     LayoutSample::BuildExternalPackage(external));
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    language_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kEnglish);
    GameFlags::Clear(false);
    CommonLayout::Backlog::ClearHeldEntries();
    RegisterScenes();
  }
  void TearDown() override {
    StageCommentTest::EndStageTalk(task_);
    Language::SetCurrentLanguage(language_);
  }

  // The scene the switch makes for `scene`.
  void Create(Scene::Id scene) {
    Scene::Factory factory = Scene::GetFactory(scene);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<StageCommentTask*>(factory()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  void Frame(uint32_t pressed = 0) {
    StageCommentTest::StepStageTalk(*task_, TaskTest::kFrame, pressed);
  }
  bool Ended() const { return task_->GetEndState() == BaseTaskHandler::kEndRequested; }
  // Reads the talk as a player does: each page once it is up, then
  // Confirm until the scene has ended. The pages read, in order.
  std::vector<std::string> ReadToEnd() {
    std::vector<std::string> pages;
    const bool ended = testsupport::RunFramesUntil(
        [&] { return Ended(); },
        [&] {
          const bool fresh = task_->IsPageShown() && !task_->IsPageFinished() &&
                             (pages.empty() || pages.back() != task_->GetPageText());
          if (fresh) pages.push_back(task_->GetPageText());
          Frame(task_->IsPageShown() ? uint32_t{Input::kConfirm} : 0u);
        });
    EXPECT_TRUE(ended) << "the talk did not end";
    return pages;
  }

  static ScriptTest::DataFolder* folder_;
  std::unique_ptr<StageCommentTask> task_;
  Language::Type language_ = 0;
};
ScriptTest::DataFolder* StageTalkTest::folder_ = nullptr;

TEST_F(StageTalkTest, TheSampleOpeningTalkRunsThroughTheKeysAndHandsOnToTheMap) {
  GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
  native::testing::LogCapture log;
  dav::RunDeferredSetup();
  Create(Scene::kStageCommentOpening);
  // What the talk draws first is made ahead of its first frame.
  EXPECT_TRUE(dav::IsDeferredSetupRequested());
  dav::RunDeferredSetup();
  EXPECT_EQ(task_->GetScriptPath(), "data/stageComment/001_010/script.luac");
  EXPECT_FALSE(task_->IsSeriesEnding());
  // The page waits for the player: without a key nothing moves on.
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return task_->IsPageShown(); }, [&] { Frame(); }));
  for (int i = 0; i < 600; ++i) Frame();
  EXPECT_EQ(task_->GetPageText(), kOpeningLines[0]);
  EXPECT_FALSE(task_->IsPageFinished());
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunning);

  EXPECT_EQ(ReadToEnd(), kOpeningLines);
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_EQ(Scene::NextScene(Scene::kStageCommentOpening, Scene::GetSceneResultCode(), 0),
            Scene::kTacticalMap);
  EXPECT_EQ(GetSkipRequest(), kSkipNone);
  task_->End();
  task_.reset();
  // The map's log goes on with the talk's lines.
  std::vector<int32_t> ids;
  for (const auto& e : CommonLayout::Backlog::GetHeldEntries())
    if (e.messageId != 0) ids.push_back(e.messageId);
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12}));
  EXPECT_FALSE(log.Contains("lua_error")) << log.Text();
}

TEST_F(StageTalkTest, TheClosingTalkPlaysTheStageLeftForItOnce) {
  GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
  GameFlags::SetWord(GameFlags::kClosingTalkStageWord, kSampleStage + 3);
  Create(Scene::kStageCommentClosing);
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kClosingTalkStageWord), 0u);
  EXPECT_EQ(task_->GetTalkName(), "001_013");
  EXPECT_TRUE(task_->IsSeriesEnding());
  EXPECT_EQ(ReadToEnd(), (std::vector<std::string>{
                             "The ridge is ours. All units, return to base.",
                             "Good work, everyone. This war is over for now.",
                         }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
}

// A series ending sends its telemetry event with the series of its stage,
// through the telemetry service: stored offline (no log-in here) with the
// player's consent, dropped without it; and it unlocks the achievements of
// the series whose stages are all cleared, through the platform client. A
// normal talk does neither.
TEST_F(StageTalkTest, ASeriesEndingSendsItsEventOnlyWithConsentAndUnlocksTheSeries) {
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_->Root()));
  struct Restore {
    ~Restore() {
      TMapTest::ReleaseSampleMasterData();
      Kpi::SetSettings(Kpi::Settings{});
      Kpi::ResetServiceState();
      Kpi::GetOfflineDataBank().Clear();
      Agreement::GetSystemParameter().Reset();
    }
  } restore;
  const Database::Stage stage = Database::FindStage(kSampleStage, false);
  ASSERT_TRUE(stage);
  const std::string series = Database::formatSeriesCode(static_cast<uint32_t>(stage.GetField4()));
  // Every stage of the sample's series is cleared.
  Briefing::StageClearBuffer::Init();
  std::vector<Database::Stage> stages;
  Database::CollectStagesWithField4(stage.GetField4(), &stages);
  for (const Database::Stage& s : stages) Briefing::StageClearBuffer::SetClear(s.GetId(), 0);
  // What the series ending earns (asked before the platform client exists,
  // which unlocks nothing).
  const Achievement::Unlocked earned = Briefing::NotifySeriesEnding();
  ASSERT_FALSE(earned.empty());
  struct Case {
    const char* name;
    Scene::Id scene;
    bool consent;
    bool stored;
  };
  for (const Case& c : {Case{"ending with consent", Scene::kStageCommentClosing, true, true},
                        Case{"ending without consent", Scene::kStageCommentClosing, false, false},
                        Case{"opening with consent", Scene::kStageCommentOpening, true, false}}) {
    SCOPED_TRACE(c.name);
    Kpi::Settings settings;
    settings.baseUrl = "https://telemetry.invalid/000000/api/";
    Kpi::SetSettings(settings);
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().SetAnalyticsConsent(c.consent);
    Kpi::Initialize();
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
    if (c.scene == Scene::kStageCommentClosing)
      GameFlags::SetWord(GameFlags::kClosingTalkStageWord, kSampleStage + 3);
    Create(c.scene);
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return task_->GetState() >= StageCommentTask::kFadeIn; }, [&] { Frame(); }));
    const std::vector<Kpi::OfflineRecord> records = Kpi::GetOfflineDataBank().Records();
    if (!c.stored) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      Kpi::KpiNoColumnData expected = Kpi::BuildEndingReached(series);
      Kpi::StampEvent(expected, Kpi::FormatUtcTime(records[0].time));
      EXPECT_EQ(records[0].payload, Kpi::PackKpiParams({expected}));
    }
    const bool ending = c.scene == Scene::kStageCommentClosing;
    for (const int number : earned)
      EXPECT_EQ(Network::StatsAndAchievements::Entry(number).achieved, ending) << number;
    Network::StatsAndAchievements::Release();
    task_->End();
    task_.reset();
  }
}

TEST_F(StageTalkTest, SkipBlackensTheScreenRunsTheScriptOutAndTellsTheMap) {
  // The stage list: the dialog offers the talk's skip for a stage it knows.
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_->Root()));
  struct Release {
    ~Release() { TMapTest::ReleaseSampleMasterData(); }
  } release;
  GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
  native::testing::LogCapture log;
  Create(Scene::kStageCommentOpening);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return task_->IsPageShown(); }, [&] { Frame(); }));
  Frame(Input::kCallFunction);
  EXPECT_EQ(task_->GetState(), StageCommentTask::kSkipDialog);
  // The first row, the talk's own skip, is under the cursor.
  ASSERT_TRUE(StageCommentTest::AwaitSkipChoice(*task_, [&] { Frame(); }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->GetState() != StageCommentTask::kSkipDialog; }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunningSkipped);
  EXPECT_TRUE(log.Contains("ステージ解説　スキップ開始\n"));
  // No key is pressed after the skip: the rest of the talk runs on its
  // skip path once the screen is black.
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_TRUE(task_->IsSkipFinished());
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_EQ(GetSkipRequest(), kSkipRequested);
  EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kSkipResultWord), 1u);
  task_->End();
  task_.reset();
  size_t talks = 0;
  for (const auto& e : CommonLayout::Backlog::GetHeldEntries()) talks += e.messageId != 0;
  EXPECT_EQ(talks, 3u) << "the skipped lines are still logged";
}

TEST_F(StageTalkTest, LeftOneWithUpHeldRunsTheFadesAndChildrenThreeTimesAsFast) {
  // A talk of fades only: the scene's own fade-in, a one-second fill of
  // its script, a one-second wait, the scene's fade-out.
  folder_->Write("data/stageComment/009_980/stringTable/english/StageCommentStringTable.tbl",
                 LanguageTest::BuildTable({{1, "line"}}));
  folder_->Write("data/stageComment/009_980/script.luac", R"(
function Startup()
  local fill = System.FadeScreen(nil, true, 1.0, 0, 0, 1)
  while not System.IsCompletedFadeGraphic(fill) do coroutine.yield() end
  System.DebugPrint("filled")
  local wait = System.Wait(1.0)
  while System.FindProcedure(wait) do coroutine.yield() end
end
)");
  // Frames to the end of the fade-in, of the fill and of the scene.
  const auto measure = [&](uint32_t held) {
    GameFlags::SetWord(StageCommentTask::kStageWord, 9980);
    native::testing::LogCapture log;
    Create(Scene::kStageCommentOpening);
    std::vector<int> marks;
    int frames = 0;
    bool running = false;
    bool filled = false;
    const bool ended = testsupport::RunFramesUntil(
        [&] { return Ended(); },
        [&] {
          Input::MouseState mouse;
          Input::ClearMouseState(mouse);
          LayoutAnime::GetGlobalManager().Update(TaskTest::kFrame, mouse);
          Input::ButtonState buttons{};
          buttons.held = held;
          task_->Update(TaskUpdateParam{&buttons, &mouse, TaskTest::kFrame});
          // Counted from the first frame the scene is shown.
          if (task_->GetState() >= StageCommentTask::kFadeIn || frames > 0) ++frames;
          if (!running && task_->GetState() == StageCommentTask::kRunning) {
            running = true;
            marks.push_back(frames);
          }
          if (!filled && log.Contains("filled")) {
            filled = true;
            marks.push_back(frames);
          }
        });
    EXPECT_TRUE(ended) << log.Text();
    EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished) << log.Text();
    marks.push_back(frames);
    task_->End();
    task_.reset();
    return marks;
  };
  const std::vector<int> normal = measure(0);
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_NEAR(normal[0], 60, 3) << "a second of fade-in";
  EXPECT_NEAR(normal[1] - normal[0], 60, 3) << "a second of fill";
  EXPECT_NEAR(normal[2] - normal[1], 120, 4) << "a second of wait and a second of fade-out";
  struct Case {
    const char* name;
    uint32_t held;
    int factor;
  };
  for (const Case& c : {Case{"left 1 with up", Input::kLeft1 | Input::kUp, 3},
                        Case{"left 1 alone", Input::kLeft1, 1}, Case{"up alone", Input::kUp, 1}}) {
    SCOPED_TRACE(c.name);
    const std::vector<int> fast = measure(c.held);
    ASSERT_EQ(fast.size(), 3u);
    EXPECT_NEAR(fast[0], normal[0] / c.factor, 2);
    EXPECT_NEAR(fast[1] - fast[0], (normal[1] - normal[0]) / c.factor, 2);
    EXPECT_NEAR(fast[2] - fast[1], (normal[2] - normal[1]) / c.factor, 2);
  }
}

TEST_F(StageTalkTest, ABrokenTalkEndsTheSceneWithOneLine) {
  struct Case {
    const char* name;
    std::string script;  // empty: no file
    const char* line;
  };
  const std::vector<Case> cases = {
      {"missing", "", "[StageComment] スクリプトファイル(data/stageComment/009_990/script.luac)"},
      {"precompiled", ScriptTest::CompileChunk("function Startup() end"),
       "[StageComment] スクリプトファイル(data/stageComment/009_990/script.luac)"},
      {"no Startup", "local x = 1", ">> EventScriptExecuter::update() - error("},
      {"runaway", "function Startup() while true do end end",
       ">> EventScriptExecuter::update() - error("},
  };
  // The talk's table is there: only its script is at fault.
  folder_->Write("data/stageComment/009_990/stringTable/english/StageCommentStringTable.tbl",
                 LanguageTest::BuildTable({{1, "line"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "data/stageComment/009_990/script.luac";
    std::filesystem::remove(std::filesystem::path(folder_->Root()) / path);
    if (!c.script.empty()) folder_->Write(path, c.script);
    GameFlags::SetWord(StageCommentTask::kStageWord, 9990);
    native::testing::LogCapture log;
    Create(Scene::kStageCommentOpening);
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
    EXPECT_EQ(task_->GetState(), StageCommentTask::kFailed);
    // The file layer reports a file it cannot open itself, as for every
    // read, this fixture has no common package for the log's layout, and
    // no graphics device for the screen's textures; the scene adds its
    // one line.
    std::vector<std::string> lines;
    for (const std::string& m : log.Messages()) {
      if (m.rfind("## MWCORE", 0) != 0 && m.rfind("## File::Manager", 0) != 0 &&
          m.rfind("[Backlog] backlog.zip", 0) != 0 &&
          m.rfind("## Drawing::Texture::Create() - no render device", 0) != 0)
        lines.push_back(m);
    }
    ASSERT_EQ(lines.size(), 1u) << log.Text();
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    task_->End();
    task_.reset();
  }
}

}  // namespace
}  // namespace StageComment
