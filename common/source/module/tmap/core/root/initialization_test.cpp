#include "common/source/module/tmap/core/root/initialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/actabilityeffectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapsearch.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/event/scoutcharactermessage.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/tmap/testsupport/mapstartup.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// A map root over the sample data, started as the scene switch starts it
// (without the switch itself), run frame by frame.
class MapStartUpTest : public TMapTest::MapStartUpFixture {
 protected:
  StageScriptRunner* Runner() const {
    return dynamic_cast<StageScriptRunner*>(root_->FindTask(TaskType::kEventScriptExecuter));
  }
};

TEST_F(MapStartUpTest, TheSampleStageComesUpAndItsStartupHookRuns) {
  // A Startup hook that waits a frame: the runner resumes it until it
  // returns.
  data_->Folder().Write("data/tmap/stage/001_011/script.luac",
                        "function Startup() coroutine.yield() end\n"
                        "function LoadScriptTable() end\n");
  // The stage's opening talk handed a line on to the map's log.
  using Log = CommonLayout::Backlog;
  {
    Log opening(Log::kPriority, true);
    opening.AddEntry(Log::kTalk, Log::Line{.table = 3, .messageId = 1});
    opening.StashEntries();
  }
  const Log::Entry openingLine = Log::GetHeldEntries().front();
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
  // The map's log continues the opening talk's, and the map's own scene
  // begins after the talk's lines.
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  const Log& log = TMap::Backlog::Find()->GetLog();
  EXPECT_TRUE(Log::GetHeldEntries().empty());
  ASSERT_EQ(log.GetEntries().size(), 1u);
  EXPECT_EQ(log.GetEntries().front(), openingLine);
  ASSERT_FALSE(log.GetRecords().empty());
  EXPECT_EQ(log.GetSceneMarks(),
            (std::vector<int32_t>{0, static_cast<int32_t>(log.GetRecords().size())}));
  for (const char* tag : {"[TMapInitialize]", "[TMapStage]", "## lua_error", "[TMapEffectList]"})
    EXPECT_EQ(logged.Text().find(tag), std::string::npos) << logged.Text();
  // The stage's standing effects the cursor and the input states show.
  for (const uint16_t type : {71, 72, 83})
    EXPECT_NE(dynamic_cast<EffectPlayer*>(root_->FindTask(type)), nullptr) << type;

  // The resident tables answer their look-ups.
  ASSERT_NE(root_->GetMapTypeTable(), nullptr);
  EXPECT_NE(root_->GetMapTypeTable()->Find(4), nullptr);
  const ScoutCharacterMessage::Line scout = ScoutCharacterMessage::Find("G1300C00200", 1);
  EXPECT_EQ(scout.text, "G1300C00200 joins us (1)");
  EXPECT_EQ(scout.messageId, 21);
  EXPECT_EQ(scout.expression, 2);
  EXPECT_EQ(root_->GetEffectList().GetEffectName(3), "tmap_explode");
  EXPECT_EQ(root_->GetEffectList().GetEffectName(10015), "tmap_status_marker")
      << "the status marker";
  EXPECT_EQ(root_->GetEffectList().GetMapWeaponCount(), 3u)
      << "the two warships' and the Titan's, whose hits the camera tracks";
  EXPECT_TRUE(root_->GetMovieList().IsBgmFade(0, 3));
  const ActAbilityEffectList& abilities = root_->GetActAbilityEffectList();
  EXPECT_EQ(abilities.FindEffect(Database::ParseSpecId("G1400C00100"), false), 20040u);
  EXPECT_EQ(abilities.FindEffect(Database::ParseSpecId("G1300C00100"), true), 20001u);
  EXPECT_EQ(root_->FindActAbilityEffect(Database::ParseSpecId("G1300C00200"), false), 20020u);

  // The resident packages are held by the resource manager.
  auto* manager = root_->GetResourceManager();
  ASSERT_NE(manager, nullptr);
  for (const char* name : {"cursor", "marker_N", "marker_AL", "multi_lock", "shadow"})
    EXPECT_NE(manager->GetCommonTexture(name), nullptr) << name;
  uint32_t size = 0;
  EXPECT_NE(manager->GetCommonLuaData("lock.luac", &size), nullptr);
  for (const char* path :
       {ResourceManager::kLayoutPackagePath, ResourceManager::kEffectPackagePath}) {
    auto package = manager->FindLoader(ResourceLoader::kKindPkd, 0, path);
    ASSERT_NE(package, nullptr) << path;
    EXPECT_TRUE(package->IsReady()) << path;
  }
  EXPECT_NE(manager->GetMiniMapTexture("map0"), nullptr);

  // The stage plays its first map; its string table is loaded.
  auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  EXPECT_TRUE(stage->IsReady());
  EXPECT_NE(root_->GetCurrentMap(), nullptr);
  // The first variant's conditions, in its event-battle set.
  const StageConditionRecord* victory =
      root_->GetStageConditions().GetRecord(StageConditions::kVictory, 0);
  ASSERT_NE(victory, nullptr);
  EXPECT_EQ(victory->texts[0], "Destroy the 3 enemy units");
  EXPECT_EQ(victory->countTarget, 3);
  EXPECT_EQ(root_->GetStageConditions().GetRecord(StageConditions::kDefeat, 0)->type, 9);
  Language::StringTable* strings = Language::FindTable("TMapStringTable");
  ASSERT_NE(strings, nullptr);
  EXPECT_STREQ(strings->Find(1), "Stage 1011");

  // The standing banner and the stage's background at rest on the first
  // map (the sample maps name no background model: the grid only).
  EXPECT_NE(root_->FindTask(AnnounceWindow::kTypeId), nullptr);
  EXPECT_EQ(stage->GetBackground()->GetMap(), root_->GetCurrentMap());
  EXPECT_TRUE(stage->GetBackground()->IsSwitchable());
  ASSERT_TRUE(RunUntil([&] { return stage->GetBackground()->GetState() == Background::kShown; }));
  EXPECT_EQ(root_->FindTask(Background::kFadeType), nullptr) << "the cover has gone";

  // The Startup hook started with the hand-over and finishes a frame
  // later.
  StageScriptRunner* runner = Runner();
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->GetHookName(), "Startup");
  ASSERT_TRUE(RunUntil([&] { return runner->GetFinishedHookCount() == 1; }));
  EXPECT_FALSE(runner->IsHookRunning());
  EXPECT_EQ(root_->GetExitKind(), RootTask::kExitNone);
  EXPECT_EQ(root_->GetEndState(), BaseTaskHandler::kRunning);
}

// A map saved while it ran comes back through the start-up: under its
// cover, its music cross-fading more slowly while it comes (the setting
// from before is given back at the end), and with its score on the panel,
// which the start-up waited for.
TEST_F(MapStartUpTest, ASavedMapComesBackWithItsScoreAndTheMusicSettingIsGivenBack) {
  data_->Folder().Write("data/tmap/stage/001_011/script.luac",
                        "function Startup() end\nfunction LoadScriptTable() end\n");
  Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  const bool crossfade = music.IsCrossfade();
  const float crossfadeTime = music.CrossfadeTime();
  struct MusicBack {
    bool on;
    float time;
    ~MusicBack() { Sound::SetBgmCrossfade(on, time); }
  } musicBack{crossfade, crossfadeTime};
  Sound::SetBgmCrossfade(false, 2.5f);
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
  EXPECT_FALSE(music.IsCrossfade());
  EXPECT_EQ(music.CrossfadeTime(), 2.5f);
  auto* score = dynamic_cast<Score*>(root_->FindTask(Score::kTypeId));
  ASSERT_NE(score, nullptr);
  EXPECT_TRUE(RunUntil([&] { return score->IsBound(); })) << "the panel comes with the map";
  EXPECT_NE(root_->FindTask(InformationMessage::kTypeId), nullptr);
  constexpr int32_t kSavedScore = 4321;
  score->SetScoreQuiet(kSavedScore);

  // The main save's map part: its length, then the state.
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  ASSERT_TRUE(out.WriteValue<uint32_t>(0));
  root_->WriteMapState(out);
  ASSERT_FALSE(out.HasOverflowed());
  std::vector<uint8_t> image(out.GetBuffer(), out.GetBuffer() + out.GetUsed());
  const auto length = static_cast<uint32_t>(image.size() - 4);
  for (int i = 0; i < 4; ++i)
    image[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  const size_t used = image.size();
  image.resize(SaveLoad::kMainDataCapacity);
  SaveLoad::SaveStream in;
  in.Begin(image.data(), SaveLoad::kSaveTypeMap);
  in.SetReadableLength(used);
  in.SetReading(true);
  ASSERT_TRUE(GameFlow::LoadMapState(in));
  root_->End();
  root_.reset();

  // (The ended map left its own setting; the next one finds this.)
  Sound::SetBgmCrossfade(false, 2.5f);
  StartRoot();
  ASSERT_TRUE(root_->IsRestoringMap());
  bool slowWhileComing = false;
  ASSERT_TRUE(RunUntil([&] {
    if (music.IsCrossfade() && music.CrossfadeTime() == 4.0f) slowWhileComing = true;
    return Started();
  })) << logged.Text();
  EXPECT_TRUE(slowWhileComing);
  EXPECT_FALSE(music.IsCrossfade()) << "given back";
  EXPECT_EQ(music.CrossfadeTime(), 2.5f);
  score = dynamic_cast<Score*>(root_->FindTask(Score::kTypeId));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(root_->GetScore(), kSavedScore);
  EXPECT_EQ(score->GetShownScore(), kSavedScore) << "shown as the map comes";
  EXPECT_EQ(logged.Text().find("[TMapInitialize]"), std::string::npos) << logged.Text();
}

// The sample stage's own script opens with its event movie: the movie
// plays over the map while the Startup hook waits for it, and the player
// takes the map once it is over. A movie replayed from the dialogue log
// while the player has the map takes the frame's input: the map under it
// takes none, not even the press that skips it. A source that produces
// numbered frames stands for the decoder.
TEST_F(MapStartUpTest, TheSampleStageOpensWithItsEventMovieAndThePlayerTakesTheMapAfterIt) {
  Movie::testing::FrameSourceFactory movies{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(12)}}, 1};
  // The log's layout, which the game reads from its common package.
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), CommonLayout::Backlog::kPackageName);
  struct LayoutsDown {
    ~LayoutsDown() { LayoutAnime::GetGlobalManager().ResetTextureCache(); }
  } layoutsDown;
  const auto press = [this](uint32_t bits) {
    buttons_.triggered = buttons_.held = buttons_.repeat = bits;
    Frame();
    Input::ClearButtonState(buttons_);
  };
  native::testing::LogCapture logged;
  // The watched-movie list lives in the campaign block, which the game
  // allocates at start-up.
  allocateBriefingBuffers();
  Briefing::BBMovieProfileList::Clear();
  StartRoot();
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  // The opening talk comes first; read, the movie starts.
  ASSERT_TRUE(RunUntil([&] {
    TMapTest::ReadStageTalk(*root_);
    return TMap::MoviePlayer::Find() != nullptr;
  })) << logged.Text();
  ASSERT_TRUE(RunUntil([&] { return !movies.Opened().empty(); })) << logged.Text();
  EXPECT_EQ(movies.Opened(), std::vector<std::string>{"data/movie/event/EVBTL001.umv"});
  // Watched: the gallery's movie list offers it from now on.
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  StageScriptRunner* runner = Runner();
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->GetHookName(), "Startup");
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().kind, CommonLayout::Backlog::kMovie) << "logged for a replay";

  // The movie plays to its end under the waiting hook; the map under it
  // keeps its cursor while the pad is held.
  Map* stageMap = root_->GetCurrentMap();
  ASSERT_NE(stageMap, nullptr);
  const CellPos start = stageMap->GetCursorCell();
  const uint32_t away = start.x < 5 ? Input::kRight : Input::kLeft;
  buttons_.held = buttons_.repeat = away;
  bool playedUnderHook = false;
  bool movedUnderMovie = false;
  ASSERT_TRUE(RunUntil([&] {
    const MoviePlayer* movie = TMap::MoviePlayer::Find();
    if (movie == nullptr) return true;
    if (movie->GetPlayer() != nullptr && movie->GetPlayer()->GetCurrentFrame() >= 11)
      playedUnderHook = runner->IsHookRunning();
    if (!(stageMap->GetCursorCell() == start)) movedUnderMovie = true;
    return false;
  })) << logged.Text();
  Input::ClearButtonState(buttons_);
  EXPECT_TRUE(playedUnderHook) << "every frame shows while the script waits";
  EXPECT_FALSE(movedUnderMovie) << "the pad went to the movie alone";
  // The opening, then the first phase's hook.
  ASSERT_TRUE(RunUntil([&] { return Started() && runner->GetFinishedHookCount() >= 2; }))
      << logged.Text();
  EXPECT_EQ(logged.Text().find("## lua_error"), std::string::npos) << logged.Text();
  // The sample script keeps its counts for a saved map.
  {
    SaveLoad::SaveStream saved;
    saved.Create(SaveLoad::kSaveTypeMap);
    runner->SaveScriptState(saved);
    const Script::SavedValues& values = runner->GetSavedValueList();
    EXPECT_NE(std::find(values.begin(), values.end(), std::make_pair(std::string("openings"), 1)),
              values.end());
    const auto phases = std::find_if(values.begin(), values.end(),
                                     [](const auto& pair) { return pair.first == "phases"; });
    ASSERT_NE(phases, values.end());
    EXPECT_GE(phases->second, 1);
  }

  // The player has the map: the cursor follows the pad.
  ASSERT_EQ(stageMap->GetCursorCell(), start);
  press(away);
  const CellPos moved = stageMap->GetCursorCell();
  EXPECT_NE(moved.x, start.x) << "the map takes the pad once the movie is over";
  ASSERT_TRUE(RunUntil([&] { return stageMap->GetCursor()->IsStill(); }));

  // The log replays the movie (its newest row, selected); the log stays
  // open under it without the pad, the map keeps its cursor, and Cancel
  // skips the movie. The log then has the pad again; closed, the map.
  press(Input::kShowDetail);
  ASSERT_TRUE(RunUntil([&] { return TMap::Backlog::Find()->GetLog().IsFullyShown(); }))
      << logged.Text();
  press(Input::kConfirm);
  const MoviePlayer* replay = TMap::MoviePlayer::Find();
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(RunUntil([&] { return replay->GetStep() == MoviePlayer::kPlaying; }));
  EXPECT_EQ(root_->GetExclusiveTask(), replay);
  for (int i = 0; i < 5; ++i) press(away);
  press(Input::kCancel);
  EXPECT_EQ(replay->GetStep(), MoviePlayer::kSkipping);
  EXPECT_EQ(stageMap->GetCursorCell(), moved) << "the pad went to the movie alone";
  ASSERT_TRUE(RunUntil([&] { return TMap::MoviePlayer::Find() == nullptr; }));
  Frame();
  EXPECT_TRUE(TMap::Backlog::Find()->IsShowing()) << "the log gave way and is back";
  EXPECT_EQ(stageMap->GetCursorCell(), moved);
  for (int i = 0; i < 20 && TMap::Backlog::Find()->IsShowing(); ++i)
    press(Input::kCancel * (i == 0));
  ASSERT_FALSE(TMap::Backlog::Find()->IsShowing());
  EXPECT_EQ(stageMap->GetCursorCell(), moved);
  Frame();  // the closed log gives the focus back at the next frame's merge
  EXPECT_TRUE(Started()) << "no menu opened under the movie";
  press(away);
  EXPECT_NE(stageMap->GetCursorCell(), moved) << "the map takes the pad again";
}

// Required files the data lacks end the map back to the menu with one
// diagnostic; optional ones are skipped.
TEST_F(MapStartUpTest, AFileTheStageNeedsButLacksEndsTheMapWithOneDiagnostic) {
  const struct {
    const char* file;
    const char* line;  // null: the map still comes up
  } cases[] = {
      {"data/tmap/resident/MapTypes.cdb",
       "[TMapInitialize] ファイルを読み込めません。(data/tmap/resident/MapTypes.cdb)\n"},
      {"data/tmap/resident/effectList.dat",
       "[TMapInitialize] ファイルを読み込めません。(data/tmap/resident/effectList.dat)\n"},
      {"data/tmap/resident/mapWeaponList.dat",
       "[TMapInitialize] ファイルを読み込めません。(data/tmap/resident/mapWeaponList.dat)\n"},
      {"data/tmap/resident/ActAbilityEffectList.cdb",
       "[TMapInitialize] ファイルを読み込めません。"
       "(data/tmap/resident/ActAbilityEffectList.cdb)\n"},
      {"data/resident/CharacterConversionList.cdb",
       "[TMapInitialize] キャラクター変換表がありません。(CharacterConversionList.cdb)\n"},
      {"data/tmap/stage/001_011/stage.dat",
       "[TMapInitialize] ステージを読み込めません。(data/tmap/stage/001_011)\n"},
      {"data/tmap/resident/movieList.dat", nullptr},
      {"data/tmap/resident/scoutMessageId.dat", nullptr},
      {"data/tmap/stage/001_011/stageConditions.dat", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    UseDataWithout(c.file);
    native::testing::LogCapture logged;
    StartRoot();
    if (c.line == nullptr) {
      EXPECT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
      EXPECT_EQ(logged.Text().find("[TMapInitialize]"), std::string::npos) << logged.Text();
    } else {
      EXPECT_FALSE(RunUntil([&] { return Started(); }));
      const std::string text = logged.Text();
      const size_t at = text.find(c.line);
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_EQ(text.find("[TMapInitialize]", at + 1), std::string::npos) << "once: " << text;
      EXPECT_EQ(root_->GetEndState(), BaseTaskHandler::kEndRequested);
      EXPECT_EQ(root_->GetExitKind(), RootTask::kExitGameOverMenu);
      EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault) << "back to the menu";
      EXPECT_EQ(Scene::NextScene(Scene::kTacticalMap, Scene::GetSceneResultCode(), 0),
                Scene::kTopMenu);
    }
    root_->End();
    root_.reset();
  }
}

// One power-up record (see PowerUpList for the layout).
struct PowerUpFixture {
  std::string key;
  uint32_t hpBonus = 0;
  uint16_t machineBonus = 0;
  uint16_t stats[5] = {};
  uint8_t aptitudes[5] = {};
  uint8_t tensionCode = 0;
  bool flag1 = false;
  uint16_t extraA = 0;
};

std::string PowerUpImage(uint32_t stage, const std::vector<PowerUpFixture>& records) {
  std::string out = "DLUP";
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto text = [&out](const std::string& t) {
    out.push_back(static_cast<char>(t.size()));
    out += t;
  };
  put(static_cast<uint32_t>(records.size()), 4);
  for (const PowerUpFixture& r : records) {
    put(stage, 4);
    put(0, 1);  // level
    text("");
    put(0, 4);
    text(r.key);
    put(r.hpBonus, 4);
    put(r.machineBonus, 2);
    for (uint16_t v : r.stats) put(v, 2);
    for (uint8_t v : r.aptitudes) put(v, 1);
    put(r.tensionCode, 1);
    put(0, 1);
    put(r.flag1 ? 1 : 0, 1);
    put(0, 1);
    put(r.extraA, 2);
    put(0, 2);
  }
  return out;
}

// The start-up over the resident database, which the stage's units are
// built from.
class MapStartUpWithUnitsTest : public MapStartUpTest {
 protected:
  void SetUp() override {
    MapStartUpTest::SetUp();
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    MapStartUpTest::TearDown();
    Database::ReleaseResidentData();
  }
};

// A first variant that is won goes on with the stage's second variant on
// the same maps: the first variant's units go, the turn starts again and
// the second variant's own script, conditions and texts take over.
TEST_F(MapStartUpWithUnitsTest, TheSecondVariantGoesOnWithItsOwnScriptOnTheSameMaps) {
  // The first variant's ScoutLines hook shows two scout lines as a stage
  // script does: the enemy warship's ordinary line, then the enemy
  // master's alternative.
  data_->Folder().Write("data/tmap/stage/001_011/script.luac",
                        "function Startup() end\nfunction LoadScriptTable() end\n"
                        "local function Scout(name, alternative)\n"
                        "  while not System.IsReadyMessageWindow() do coroutine.yield() end\n"
                        "  System.ShowScoutMessage(System.GetUnit(name), alternative)\n"
                        "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
                        "end\n"
                        "function ScoutLines()\n"
                        "  Scout('EnemyWS', false)\n"
                        "  Scout('EnemyMaster', true)\n"
                        "  System.CloseMessageWindow()\n"
                        "end\n");
  data_->Folder().Write("data/tmap/stage/001_012/script.luac",
                        "second = true\nfunction Startup() coroutine.yield() end\n");
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
  auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  StageScriptRunner* first = Runner();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(RunUntil([&] { return first->GetFinishedHookCount() == 1; }));

  // The scout lines through the runner: each page shows the pilot's line of
  // the scout table with its face and expression, waits for the player and
  // is logged from the scout table (a warship's pilot speaks its variant
  // 1, the alternative is variant 2; the table's expressions for the
  // variants 2, 1 and 0 are 3, 2 and 1).
  const TMap::Backlog* log = TMap::Backlog::Find();
  ASSERT_NE(log, nullptr);
  const size_t logged0 = log->GetLog().GetEntries().size();
  ASSERT_TRUE(first->StartHook("ScoutLines"));
  struct Page {
    const char* pilot;
    const char* text;
    int32_t expression;
    int32_t messageId;  // the pilot's entry x 10 + the variant
  };
  const Page pages[] = {{"G1400C00200", "G1400C00200 joins us (1)", 2, 51},
                        {"G1400C00100", "G1400C00100 joins us (2)", 3, 42}};
  for (size_t i = 0; i < std::size(pages); ++i) {
    const Page& page = pages[i];
    SCOPED_TRACE(page.pilot);
    const TalkWindow* talk = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      talk = dynamic_cast<const TalkWindow*>(root_->FindTask(TalkWindow::kTypeId));
      return talk != nullptr && talk->GetWindowState() == TalkWindow::kPageShown &&
             log->GetLog().GetEntries().size() == logged0 + i + 1;
    })) << (talk != nullptr ? talk->GetWindowState() : -1);
    const TalkWindow::Speaker& speaker = talk->GetSpeaker(talk->GetFrontSlot());
    EXPECT_EQ(speaker.text, page.text);
    EXPECT_EQ(speaker.faceSet, page.pilot);
    EXPECT_EQ(speaker.expression, page.expression);
    const CommonLayout::Backlog::Entry& entry = log->GetLog().GetEntries().back();
    EXPECT_EQ(entry.kind, CommonLayout::Backlog::kTalk) << "not one of the player's characters";
    EXPECT_EQ(entry.speaker, Database::ParseSpecId(page.pilot));
    EXPECT_EQ(entry.colour, 0);
    EXPECT_EQ(entry.table, 2) << "the scout table";
    EXPECT_EQ(entry.messageId, page.messageId);
    EXPECT_TRUE(first->IsHookRunning()) << "the script waits for the player";
    buttons_.triggered = Input::kConfirm;
    Frame();
    Input::ClearButtonState(buttons_);
  }
  ASSERT_TRUE(RunUntil([&] { return first->GetFinishedHookCount() == 2; })) << logged.Text();
  EXPECT_EQ(logged.Text().find("## lua_error"), std::string::npos) << logged.Text();
  EXPECT_EQ(logged.Text().find("[TMapScoutCharacterMessage]"), std::string::npos) << logged.Text();

  auto* banner = dynamic_cast<AnnounceWindow*>(root_->FindTask(AnnounceWindow::kTypeId));
  ASSERT_NE(banner, nullptr);
  banner->Announce(1, 100);
  banner->Announce(1, 200);
  std::vector<Unit*> placed;
  for (int32_t i = 0; i < stage->GetMapCount(); ++i) {
    std::vector<Unit*> units;
    stage->GetMap(i)->CollectUnits(&units);
    for (Unit* unit : units) {
      if (unit->IsPlaced()) placed.push_back(unit);
    }
  }
  ASSERT_FALSE(placed.empty());

  // The log holds the first variant's lines; the second variant opens a
  // scene of its own after them.
  const std::vector<int32_t> marks = log->GetLog().GetSceneMarks();
  const auto records = static_cast<int32_t>(log->GetLog().GetRecords().size());
  ASSERT_GT(records, 0);
  // The first variant won in a computer player's phase: that phase's
  // control, held (as while the deciding battle's hook runs), ends with the
  // first variant; left over, it would end its turn into the second
  // variant's runner and start the next army's phase before its stage start.
  auto* com = new ComControl(false);
  root_->AddTask(com, Task::kPriorityLast);
  root_->SuspendTask(TaskType::kComControl);
  auto* next = new Initialization(true);
  EXPECT_EQ(next->GetStep(), Initialization::kStepContinue);
  root_->AddTask(next, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !root_->IsTaskAlive(next); })) << logged.Text();
  EXPECT_FALSE(root_->IsTaskAlive(com)) << "the computer's phase goes on into the second variant";
  std::vector<int32_t> expected = marks;
  expected.push_back(records);
  EXPECT_EQ(log->GetLog().GetSceneMarks(), expected);
  EXPECT_EQ(GetCurrentStageRecord().stageNumber, 1012);
  EXPECT_EQ(stage->GetTurn(), 0);
  EXPECT_EQ(root_->GetPhase(), 0);
  EXPECT_NE(root_->GetFlags() & RootTask::kFlagConfirmSkips, 0);
  EXPECT_EQ(banner->GetQueuedCount(), 0u);
  for (int32_t i = 0; i < stage->GetMapCount(); ++i) {
    std::vector<Unit*> units;
    stage->GetMap(i)->CollectUnits(&units);
    EXPECT_TRUE(std::none_of(units.begin(), units.end(), [](Unit* u) { return u->IsPlaced(); }))
        << "map " << i;
  }
  // The second variant's script runs its own Startup.
  StageScriptRunner* second = Runner();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetFinishedHookCount(), 0) << "a new runner";
  EXPECT_EQ(second->GetHookName(), "Startup");
  EXPECT_NE(Language::FindTable("TMapStringTable2"), nullptr);
  EXPECT_EQ(root_->GetEndState(), BaseTaskHandler::kRunning);
  EXPECT_EQ(logged.Text().find("[TMapInitialize]"), std::string::npos) << logged.Text();
}

// Stands for what the battle that won the first variant shows (a notice
// of the abilities its pilot acquired): it ends on Confirm.
class BattleNotice final : public Task {
 public:
  BattleNotice() : Task(TaskType::kNone, true) {}
  void Update(const TaskParam& param) override {
    if ((param.buttons->triggered & Input::kConfirm) != 0) End();
  }
  static inline BattleNotice* shown = nullptr;
};

// The second variant waits for the battle that won the first, and for what
// that battle still shows, which takes the player's keys meanwhile: no
// notice of the first variant lives on over the second.
TEST_F(MapStartUpWithUnitsTest, TheSecondVariantWaitsForTheWinningBattleAndWhatItShows) {
  data_->Folder().Write("data/tmap/stage/001_011/script.luac", "function Startup() end\n");
  data_->Folder().Write("data/tmap/stage/001_012/script.luac", "function Startup() end\n");
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
  auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  Unit* player = nullptr;
  Unit* enemy = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || !unit->IsPlaced() || unit->CountUsableWeapons() == 0) continue;
    Unit*& side = Army::indexOf(unit->GetForce()) >= 3 ? enemy : player;
    if (side == nullptr) side = unit.get();
  }
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  // The map's presentations come back however the test ends.
  struct KeptPresentation {
    BattlePresentation saved = GetBattlePresentation();
    ~KeptPresentation() { SetBattlePresentation(saved); }
  } kept;
  BattlePresentation presentation;
  presentation.showOnMap = [](const Combat::CombatResolver&) -> Task* {
    return BattleNotice::shown = new BattleNotice;
  };
  SetBattlePresentation(presentation);
  BattleNotice::shown = nullptr;
  Combat::BattleUnitStack stack;
  stack.attackers.push_back({});
  stack.attackers.back().unit = player;
  stack.attackers.back().weapon = player->GetUsableWeapon(1);
  stack.targets.push_back({});
  stack.targets.back().unit = enemy;
  root_->AddTask(new BattleControlTask(std::make_unique<Combat::CombatResolver>(stack), true),
                 Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return BattleNotice::shown != nullptr; }));

  // The first variant is won meanwhile: the start-up waits with it.
  auto* next = new Initialization(true);
  root_->AddTask(next, Initialization::kPriority);
  for (int frame = 0; frame < 30; ++frame) Frame();
  EXPECT_TRUE(root_->IsTaskAlive(BattleNotice::shown));
  EXPECT_NE(root_->FindTask(TaskType::kBattleControl), nullptr) << "the battle ended under it";
  EXPECT_EQ(GetCurrentStageRecord().stageNumber, 1011) << "the second variant began";
  EXPECT_EQ(root_->GetFocusTask(), BattleNotice::shown) << "the start-up kept the keys";

  buttons_.triggered = Input::kConfirm;
  Frame();
  Input::ClearButtonState(buttons_);
  ASSERT_TRUE(RunUntil([&] { return !root_->IsTaskAlive(next); })) << logged.Text();
  EXPECT_EQ(root_->FindTask(TaskType::kBattleControl), nullptr);
  EXPECT_EQ(GetCurrentStageRecord().stageNumber, 1012);
  EXPECT_EQ(logged.Text().find("[TMapInitialize]"), std::string::npos) << logged.Text();
}

// The enemy units' power-ups go to the first unit of the record's key as
// the stage starts; a key no unit has is skipped.
TEST_F(MapStartUpWithUnitsTest, PowerUpsStrengthenTheFirstUnitOfTheirKey) {
  struct Values {
    int32_t hpPoints, attackPoints, training[5], maxHp, hp;
    uint8_t aptitude[5];
    int16_t value16F;
    bool hasPilot;
  };
  const auto master = [&]() -> Values {
    auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
    Values v{};
    for (const auto& unit : stage->GetUnits()) {
      // The first unit of the key in the unit list.
      Military::Machine* machine = unit->GetUnitRecord();
      if (machine == nullptr || Database::formatSpecId(machine->spec.GetId()) != "G1400U00100")
        continue;
      Military::Character* pilot = unit->GetCharacter(0);
      v.hpPoints = machine->hpPoints;
      v.attackPoints = machine->attackPoints;
      v.hasPilot = pilot != nullptr;
      for (int i = 0; i < 5 && pilot != nullptr; ++i) v.training[i] = pilot->training[i];
      v.maxHp = unit->GetMaxHp();
      v.hp = unit->GetHp();
      for (int i = 0; i < 5; ++i) v.aptitude[i] = unit->GetAptitudeOverride(i);
      v.value16F = unit->value16F;
      return v;
    }
    ADD_FAILURE() << "no unit of the key";
    return v;
  };
  data_->Remove("data/tmap/resident/powerUpList.dat");
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); }));
  const Values before = master();
  // The sample script's opening found the guest warship by its unit name,
  // read its cell and counted the stage's units (the unit queries on the
  // running map), and keeps what it found.
  {
    auto* runner =
        dynamic_cast<StageScriptRunner*>(root_->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner, nullptr);
    SaveLoad::SaveStream saved;
    saved.Create(SaveLoad::kSaveTypeMap);
    runner->SaveScriptState(saved);
    const Script::SavedValues& values = runner->GetSavedValueList();
    const auto kept = [&values](const char* key) {
      const auto at = std::find_if(values.begin(), values.end(),
                                   [key](const auto& pair) { return pair.first == key; });
      return at != values.end() ? at->second : -100;
    };
    const auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    int32_t units = 0;
    const Unit* guest = nullptr;
    std::string names;
    for (size_t id = 0; id < stage->GetUnits().size(); ++id) {
      const Unit* unit = stage->GetUnits()[id].get();
      if (unit == nullptr) continue;
      names += "[" + unit->settings.name + "|" + unit->settings.label + "]";
      ++units;
      // The first of that name in list order (each map has one).
      if (guest == nullptr && unit->settings.label == "GuestWS") {
        guest = unit;
        EXPECT_EQ(kept("guest"), static_cast<int32_t>(id));
      }
    }
    ASSERT_NE(guest, nullptr) << names << " the script found " << kept("guest");
    EXPECT_EQ(kept("guestX"), guest->cell.x);
    EXPECT_EQ(kept("guestY"), guest->cell.y);
    // The list grows as the first phase brings units in; the script counted
    // it at its opening, the guest among them.
    EXPECT_GT(kept("units"), kept("guest"));
    EXPECT_LE(kept("units"), units);
    // The free cell nearest the guest (its own cell is taken), the units
    // standing on the first map and the enemy fleet's units on the map (the
    // fleet of the first unit carrying the identifier).
    const Map* current = stage->GetCurrentMap();
    ASSERT_NE(current, nullptr);
    const CellPos free = FindFreeCellAround(guest->cell, 100, *current);
    EXPECT_NE(free, guest->cell);
    EXPECT_EQ(kept("freeX"), free.x);
    EXPECT_EQ(kept("freeY"), free.y);
    int32_t onFirstMap = 0;
    for (const MapObject* object : stage->GetMap(0)->GetObjects())
      onFirstMap += dynamic_cast<const Unit*>(object) != nullptr ? 1 : 0;
    EXPECT_EQ(kept("firstMap"), onFirstMap);
    // The fleet on the map: its warship and the members of its first two
    // teams in slot order (the group's master is in no team).
    const Unit* fleetShip = nullptr;
    for (const auto& unit : stage->GetUnits()) {
      if (unit != nullptr && unit->settings.name == "EnemyFleet") {
        fleetShip = unit.get();
        break;
      }
    }
    ASSERT_NE(fleetShip, nullptr);
    const Military::Group* fleet = fleetShip->GetGroupRecord();
    ASSERT_NE(fleet, nullptr);
    auto placedUnitOf = [&](const Military::Member* member) {
      for (const auto& unit : stage->GetUnits()) {
        if (unit != nullptr && unit->GetMember() == member) return unit->IsPlaced();
      }
      return false;
    };
    int32_t fleetOnMap = fleetShip->IsPlaced() && fleetShip->GetMember()->isWarship() ? 1 : 0;
    for (int t = 0; t < 2 && t < fleet->getTeamCount(); ++t) {
      const Military::GroupTeam* team = fleet->getTeam(t);
      if (team == nullptr) continue;
      for (int n = 1; n <= team->countSlotMembers(); ++n)
        fleetOnMap += placedUnitOf(team->getMemberInOrder(n)) ? 1 : 0;
    }
    EXPECT_GT(fleetOnMap, 1);
    EXPECT_EQ(kept("fleet"), fleetOnMap);
    // The guest blinked (its handle live as it started) and has its colour
    // back; the music asked for before the first phase is the stage's own
    // for the player's phase.
    EXPECT_EQ(kept("blinking"), 1);
    EXPECT_FLOAT_EQ(guest->pieceColor[3], 1.0f);
    const int32_t number = GetCurrentStageRecord().stageNumber;
    EXPECT_EQ(kept("music"), GetStageBgmNo(Database::FindStage(number, true), number, 0, false));
  }
  root_->End();
  root_.reset();

  PowerUpFixture boost;
  boost.key = "G1400U00100";
  boost.hpBonus = 1000;
  boost.machineBonus = 7;
  for (int i = 0; i < 5; ++i) boost.stats[i] = static_cast<uint16_t>(i + 1);
  boost.aptitudes[2] = 3;
  boost.extraA = 12;  // an ability id, taken without a draw
  PowerUpFixture nobody;
  nobody.key = "G9999U99900";
  nobody.hpBonus = 5;
  data_->Folder().Write("data/tmap/resident/powerUpList.dat",
                        PowerUpImage(TMapTest::SampleMapData::kStage / 10 * 10, {nobody, boost}));
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); })) << logged.Text();
  const Values after = master();
  EXPECT_EQ(after.hpPoints, before.hpPoints + 1000);
  EXPECT_EQ(after.attackPoints, before.attackPoints + 7);
  // The pilot's training, when the unit is crewed.
  for (int i = 0; i < 5 && after.hasPilot; ++i)
    EXPECT_EQ(after.training[i], before.training[i] + i + 1) << i;
  EXPECT_GT(after.maxHp, before.maxHp);
  EXPECT_EQ(after.hp, after.maxHp) << "full HP";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(after.aptitude[i], i == 2 ? 3 : before.aptitude[i]) << "layer " << i;
  EXPECT_EQ(after.value16F, 12);
  EXPECT_EQ(logged.Text().find("[TMapInitialize]"), std::string::npos) << logged.Text();
}

// The sample stage's power-ups give its enemy machines an ability to hold:
// the first unit of each record's key holds it as the stage starts (a
// pilot who destroys it acquires the ability).
TEST_F(MapStartUpWithUnitsTest, TheSamplePowerUpsGiveTheirUnitsAnAbilityToHold) {
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Started(); }));
  auto* stage = dynamic_cast<Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  std::vector<std::string> keys;
  int holders = 0;
  for (const auto& unit : stage->GetUnits()) {
    const Military::Machine* machine = unit->GetUnitRecord();
    if (machine == nullptr) continue;
    const std::string key = Database::formatSpecId(machine->spec.GetId());
    const bool first = std::find(keys.begin(), keys.end(), key) == keys.end();
    keys.push_back(key);
    const bool enemy = Army::indexOf(unit->GetForce()) >= 3;
    // The sample's enemies are of the stage's machines; each key's first
    // unit takes its records.
    if (!enemy || !first) continue;
    EXPECT_NE(unit->GetCurrentHeldAbility(), 0) << key;
    EXPECT_TRUE(Database::FindAbilityEffect(unit->GetCurrentHeldAbility())) << key;
    ++holders;
  }
  EXPECT_GE(holders, 2);
}

TEST(MapStartUpStrings, TheStageStringFolderFollowsTheLanguage) {
  const struct {
    int language;
    const char* folder;
  } cases[] = {{0, "F/stringTable/japanese/"},    {1, "F/stringTable/tchinese/tw/"},
               {2, "F/stringTable/tchinese/hk/"}, {3, "F/stringTable/schinese/"},
               {4, "F/stringTable/korean/"},      {5, "F/stringTable/english/"},
               {6, "F/stringTable/japanese/"},    {-1, "F/stringTable/japanese/"}};
  for (const auto& c : cases)
    EXPECT_EQ(Initialization::GetStageStringFolder(c.language, "F"), c.folder) << c.language;
}

std::string ActAbilityImage(uint32_t magic, uint32_t version, uint32_t count,
                            const std::vector<std::vector<uint32_t>>& records) {
  std::string out;
  const auto word = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  word(magic);
  word(version);
  word(count);
  for (const auto& r : records)
    for (uint32_t v : r) word(v);
  return out;
}

TEST(ActAbilityEffectListTest, OnlyAWholeSortedListOfACompatibleVersionIsTaken) {
  const Database::SpecId a = Database::ParseSpecId("G1300C00100");
  const Database::SpecId b = Database::ParseSpecId("G1400C00200");
  const std::vector<uint32_t> ra = {a.series, a.second, 11, 12};
  const std::vector<uint32_t> rb = {b.series, b.second, 21, 22};
  const uint32_t magic = ActAbilityEffectList::kMagic;
  const struct {
    const char* why;
    std::string image;
    bool taken;
  } cases[] = {
      {"whole", ActAbilityImage(magic, 0x01010000, 2, {ra, rb}), true},
      {"same upper version", ActAbilityImage(magic, 0x0101FFFF, 2, {ra, rb}), true},
      {"newer version", ActAbilityImage(magic, 0x01020000, 2, {ra, rb}), false},
      {"another magic", ActAbilityImage(0x4C454141, 0x01010000, 2, {ra, rb}), false},
      {"count beyond the image", ActAbilityImage(magic, 0x01010000, 3, {ra, rb}), false},
      {"out of order", ActAbilityImage(magic, 0x01010000, 2, {rb, ra}), false},
      {"cut header", std::string("LEAA\0\0", 6), false},
  };
  for (const auto& c : cases) {
    ActAbilityEffectList list;
    const bool read = list.Read(reinterpret_cast<const uint8_t*>(c.image.data()), c.image.size());
    EXPECT_EQ(read, c.taken) << c.why;
    EXPECT_EQ(list.IsLoaded(), c.taken) << c.why;
    EXPECT_EQ(list.FindEffect(b, true), c.taken ? 22u : 0u) << c.why;
    EXPECT_EQ(list.FindEffect(a, false), c.taken ? 11u : 0u) << c.why;
    EXPECT_EQ(list.FindEffect(Database::ParseSpecId("G1300C00101"), false), 0u) << c.why;
  }
  ActAbilityEffectList empty;
  EXPECT_FALSE(empty.Read(nullptr, 0));
  EXPECT_EQ(empty.FindEffect(a, false), 0u);
}

// The runner's hooks run as coroutines a resume per frame; failures and
// runaway scripts end the hook with one diagnostic.
TEST(StageScriptRunnerTest, HooksResumeAFramePerYieldAndFailuresEndThem) {
  const std::string script =
      "function Startup() for i = 1, 3 do coroutine.yield() end end\n"
      "function Broken() error('boom') end\n"
      "function Forever() while true do end end\n"
      "function LoadScriptTable() coroutine.yield() coroutine.yield() coroutine.yield() end\n"
      "function Phase(n) if n ~= 7 then error('argument ' .. tostring(n)) end end\n";
  StageScriptRunner runner(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "test");
  ASSERT_TRUE(runner.IsLoaded());
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  const TaskParam frame{&buttons, &mouse, 1.0f / 60.0f, 0};
  EXPECT_FALSE(runner.StartHook("Missing"));
  ASSERT_TRUE(runner.StartHook("Startup"));
  EXPECT_FALSE(runner.StartHook("Broken")) << "one hook at a time";
  for (int i = 0; i < 3; ++i) {
    runner.Update(frame);
    EXPECT_TRUE(runner.IsHookRunning()) << i;
    EXPECT_TRUE(runner.IsRunningHook()) << "the camera follows the script";
  }
  runner.Update(frame);
  EXPECT_FALSE(runner.IsHookRunning());
  EXPECT_FALSE(runner.IsRunningHook());
  EXPECT_TRUE(runner.IsStageStarted()) << "the opening has run";
  EXPECT_EQ(runner.GetFinishedHookCount(), 1u);
  {
    native::testing::LogCapture logged;
    ASSERT_TRUE(runner.StartHookWithArg("Phase", 7));
    runner.Update(frame);
    EXPECT_FALSE(runner.IsHookRunning());
    EXPECT_EQ(logged.Text().find("## lua_error"), std::string::npos) << logged.Text();
  }

  for (const char* failing : {"Broken", "Forever"}) {
    native::testing::LogCapture logged;
    ASSERT_TRUE(runner.StartHook(failing));
    runner.Update(frame);
    EXPECT_FALSE(runner.IsHookRunning()) << failing;
    const std::string text = logged.Text();
    const size_t at = text.find("## lua_error 2: ");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("## lua_error", at + 1), std::string::npos) << text;
  }

  // The start-up's run-at-once thread: three yields, then the end.
  lua_State* thread = runner.CreateRunOnceThread("LoadScriptTable");
  ASSERT_NE(thread, nullptr);
  std::vector<int> results;
  for (int i = 0; i < 4; ++i) results.push_back(runner.ResumeRunOnceThread(thread));
  EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 0}));
  runner.ReleaseRunOnceThread(thread);
  EXPECT_EQ(runner.CreateRunOnceThread("Missing"), nullptr);

  native::testing::LogCapture logged;
  const std::string broken = "function (";
  StageScriptRunner bad(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), "bad");
  EXPECT_FALSE(bad.IsLoaded());
  EXPECT_FALSE(bad.StartHook("Startup"));
  EXPECT_NE(logged.Text().find("## lua_error 3: "), std::string::npos) << logged.Text();
}

}  // namespace
}  // namespace TMap
