// The sample campaign played as a new player plays it: the whole game on
// the sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. From
// the title's New game through the top menu's stage select and the first
// stage's opening talk and the map's opening to the player's first phase
// of the stage's opening event battle (which deploys none of the player's
// groups), then
// through the system menu's End phase and the computer players' phases to
// the player's second phase with its auto-save (the first battle shown as
// a scene, the later ones taken on the map from their forecasts). At each checkpoint the
// screen is read back and kept as a picture (campaignplay/<n>-<name>.ppm
// beside the test's working folder) and must show something (not one
// colour); a checkpoint not reached fails under its name with the picture
// of the screen as the wait gave up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/battletasklauncher.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using TitleScreen = Title::Title;

class CampaignPlayTest : public GameTest::PlaySession {
 protected:
  CampaignPlayTest() { stopAtFailure_ = true; }
  void SetUp() override { StartGame(LayoutSample::kSaveLoadMenuPackagePath); }
  void TearDown() override {
    PlaySession::TearDown();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  static bool SceneRuns(Scene::Id scene) {
    return TaskManager::Get().FindChild(Scene::GetTaskName(scene)) != nullptr;
  }
  static TitleScreen* TitleShown() {
    auto* title = static_cast<Title::TitleMainTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTitle)));
    return title != nullptr
               ? static_cast<TitleScreen*>(title->GetTask(Title::TitleMainTask::kTitleScreenId))
               : nullptr;
  }
  static int32_t TitleState() { return TitleShown() != nullptr ? TitleShown()->GetState() : -1; }
  static bool TopMenuTakesInput() {
    auto* menu = static_cast<TopMenu::TopMenuTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTopMenu)));
    auto* top = menu != nullptr
                    ? static_cast<TopMenu::TopMenuTop*>(menu->GetTask(TopMenu::kScreenTop))
                    : nullptr;
    return top != nullptr && top->GetState() == TopMenu::TopMenuTop::kInput;
  }
  static TMap::RootTask* MapShown() {
    return dynamic_cast<TMap::RootTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kTacticalMap)));
  }
  // The player's first phase has begun: the first command's choice has
  // the map's focus, with no phase change, stage start or auto-save left.
  static bool PlayerPhaseUnderWay() {
    const TMap::RootTask* map = MapShown();
    if (map == nullptr) return false;
    const TMap::Task* first = map->FindTask(TMap::TaskType::kFirstCommandOperation);
    return first != nullptr && map->GetFocusTask() == first && map->GetPhase() == 0 &&
           !map->ExistsAnyTask({TMap::TaskType::kPhaseChange, TMap::TaskType::kAutoSave});
  }
  // The map's turn (0 without a running stage).
  static int32_t Turn() {
    const TMap::RootTask* map = MapShown();
    const auto* stage =
        map != nullptr ? dynamic_cast<const TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                       : nullptr;
    return stage != nullptr ? stage->GetTurn() : 0;
  }
  static int FocusType() {
    const TMap::RootTask* map = MapShown();
    const TMap::Task* focus = map != nullptr ? map->GetFocusTask() : nullptr;
    return focus != nullptr ? focus->GetTypeId() : -1;
  }
  // The units standing on the map: the player's (`enemies` false) or the
  // enemy armies'.
  static int StandingUnits(bool enemies) {
    const TMap::RootTask* map = MapShown();
    const auto* stage =
        map != nullptr ? dynamic_cast<const TMap::Stage*>(map->FindTask(TMap::TaskType::kStage))
                       : nullptr;
    if (stage == nullptr) return 0;
    int count = 0;
    for (const auto& unit : stage->GetUnits()) {
      if (unit != nullptr &&
          (enemies ? TMap::IsStandingEnemy(*unit) : TMap::IsStandingPlayer(*unit, true)))
        ++count;
    }
    return count;
  }
  // The campaign's main save as written (empty while there is none),
  // wherever below the test's folders the save storage keeps it.
  std::string MainSave() const {
    for (const std::string& root : {home_.Path(), folder_.Path()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename() != "savedata1.dat") continue;
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        if (file == nullptr) return {};
        std::string bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
          bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
      }
    }
    return {};
  }

  // The frame last drawn, read back from the window's back buffer (the
  // software renderer keeps it after presenting), as rows of RGB from the
  // top; empty without a drawn window.
  struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
  };
  static Shot ReadScreen() {
    const auto size = dav::DrawManager::GetWindowSize();
    Shot shot{static_cast<int>(size.width), static_cast<int>(size.height), {}};
    if (shot.width <= 0 || shot.height <= 0) return shot;
    std::vector<uint8_t> rgba(size_t(shot.width) * size_t(shot.height) * 4);
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    dav::gl::ReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    for (int y = 0; y < shot.height; ++y) {
      const uint8_t* row = &rgba[size_t(shot.height - 1 - y) * size_t(shot.width) * 4];
      for (int x = 0; x < shot.width; ++x) {
        for (int c = 0; c < 3; ++c)
          shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3 + size_t(c)] =
              row[size_t(x) * 4 + size_t(c)];
      }
    }
    return shot;
  }
  // The share of the picture's samples (every 8th pixel each way) that
  // show its most common colour: 1 for a picture of one colour.
  static double CommonestColourShare(const Shot& shot) {
    std::map<uint32_t, int> counts;
    int samples = 0;
    for (int y = 4; y < shot.height; y += 8) {
      for (int x = 4; x < shot.width; x += 8) {
        const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
        ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        ++samples;
      }
    }
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return samples > 0 ? double(most) / samples : 1.0;
  }
  std::string KeepShot(const Shot& shot, const std::string& name) const {
    const std::filesystem::path folder = std::filesystem::path(previous_) / "campaignplay";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".ppm")).string();
    // Kept at half size: every other pixel of every other row.
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fprintf(file, "P6 %d %d 255\n", shot.width / 2, shot.height / 2);
      for (int y = 0; y + 1 < shot.height; y += 2) {
        for (int x = 0; x + 1 < shot.width; x += 2)
          std::fwrite(&shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3], 1, 3, file);
      }
      std::fclose(file);
    }
    return path;
  }
  // A checkpoint of the playthrough, `reached` or not: the screen is kept
  // under the checkpoint's number and name; a reached one must show
  // something once the screen's fade-in is over (within 180 frames, no
  // input given).
  void Checkpoint(const char* name, bool reached) {
    char numbered[96];
    std::snprintf(numbered, sizeof numbered, "%02d-%s", ++checkpoints_, name);
    Shot shot = ReadScreen();
    for (int frame = 0;
         reached && frame < 180 && CommonestColourShare(shot) >= 0.97 && !HasFatalFailure();
         ++frame) {
      Frame();
      shot = ReadScreen();
    }
    const std::string kept = KeepShot(shot, numbered);
    if (!reached) {
      ADD_FAILURE() << "checkpoint " << numbered << " not reached; the screen is kept in " << kept;
      return;
    }
    EXPECT_LT(CommonestColourShare(shot), 0.97)
        << "checkpoint " << numbered << ": the screen shows one colour (kept in " << kept << ")";
  }
  int checkpoints_ = 0;

  // Return pressed every 10 frames while `pressable` holds, until `done`.
  bool ConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0 && pressable()) Key(SDL_SCANCODE_RETURN);
      return done();
    });
  }
};

TEST_F(CampaignPlayTest, ANewPlayerTakesTheFirstStageFromTheTitleWithTheKeys) {
  Checkpoint("title-menu", ConfirmUntil([] { return TitleState() != TitleScreen::kMainMenu; },
                                        [] { return TitleState() == TitleScreen::kMainMenu; }));
  ASSERT_FALSE(HasFailure()) << "title state " << TitleState();
  ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
  Key(SDL_SCANCODE_RETURN);
  Checkpoint("top-menu", RunUntil(TopMenuTakesInput));
  ASSERT_FALSE(HasFailure()) << "New game leads to the top menu";
  // The new campaign's funds: the start capital of the sample constants.
  EXPECT_EQ(Briefing::GetCapital(), 50000);
  // The stage row, the first series, its first stage, its start screen:
  // Confirm on each leads into the stage's opening talk.
  Checkpoint("opening-talk", ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the top menu's stage select starts the stage";
  Checkpoint("map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                 [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the opening talk read with Confirm leads to the map";
  // The opening read with Confirm, then the stage start's banner,
  // conditions and explanations. Were the sortie offered, Start (right
  // Shift) would begin the stage once Confirm had placed a group.
  // The opening's talk, captions and movie take a while on a loaded
  // machine: the wait may run over several of the session's rounds.
  int frame = 0;
  bool begun = false;
  bool sortie = false;
  for (int round = 0; round < 3 && !begun && !HasFailure(); ++round) {
    begun = RunUntil([&] {
      if (PlayerPhaseUnderWay()) return true;
      // The stage start's own steps and the first command's choice are
      // left alone: a Confirm given while the stage start ends reaches the
      // phase, which takes input as soon as it begins (its auto-save
      // runs beside it), and opens the menu of the unit under the cursor.
      const bool placing = FocusType() == TMap::TaskType::kPlayerSallyOperation;
      sortie |= placing;
      if (frame++ % 10 == 0 && FocusType() != TMap::TaskType::kFirstCommandOperation &&
          FocusType() != TMap::StageStart::kTypeId) {
        Key(frame % 40 == 1 && placing ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_RETURN);
      }
      return PlayerPhaseUnderWay();
    });
  }
  Checkpoint("first-player-phase", begun);
  ASSERT_FALSE(HasFailure()) << "the map's opening hands the player the first phase; focus "
                             << FocusType();
  // The phase waits for the player: with no input given it opens nothing
  // of its own.
  for (int i = 0; i < 60 && !HasFatalFailure(); ++i) Frame();
  EXPECT_EQ(FocusType(), TMap::TaskType::kFirstCommandOperation)
      << "the first phase opened a window of its own";
  // The first sample stage, played as its first variant, its opening
  // event battle: the player's groups deploy in its main part only.
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1011);
  EXPECT_FALSE(sortie) << "the opening event battle offered the sortie";
  EXPECT_EQ(Turn(), 1);
  // The event battle's sides: the player's units and the three enemy
  // units its victory condition names.
  EXPECT_GT(StandingUnits(false), 0);
  EXPECT_EQ(StandingUnits(true), 3);
  const std::string firstSave = MainSave();

  // Confirm on an empty cell opens the system menu, whose first command
  // ends the phase (the cursor, on a unit after the sortie, is first moved
  // off it with the arrows; a unit's menu opened on the way is closed with
  // Cancel); its question (units can still act) is answered with Confirm
  // on its first button. The computer players' phases run (Confirm takes
  // the reaction to each attack on the player's units and the first
  // forecast, whose battle is shown as a scene; C takes the later ones,
  // whose battles are shown on the map) until the player's phase is back
  // with its auto-save.
  frame = 0;
  int steps = 0;
  int scenes = 0;
  bool inScene = false;
  // The battle scenes begun so far.
  const auto CountScenes = [&] {
    const bool now =
        MapShown() != nullptr && MapShown()->FindTask(TMap::BattleTaskLauncher::kType) != nullptr;
    if (now && !inScene) ++scenes;
    inScene = now;
  };
  const auto next_key = [&] {
    if (Turn() == 1 && PlayerPhaseUnderWay()) {
      const TMap::Map* map = MapShown()->GetCurrentMap();
      if (map != nullptr && map->GetUnitAtCursor(false) != nullptr) {
        static constexpr SDL_Scancode kArrows[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP,
                                                   SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN};
        return kArrows[steps++ / 3 % 4];
      }
      return SDL_SCANCODE_RETURN;
    }
    if (Turn() == 1 && (FocusType() == TMap::CommandMenu::kTypeId ||
                        FocusType() == TMap::MapControllerOperation::kMoveSelectionType))
      return SDL_SCANCODE_ESCAPE;
    // The forecast of a battle: Confirm plays it as the battle scene, the
    // Accelerate key (C) on the map; once a scene has been shown, the
    // rest are played on the map.
    if (FocusType() == TMap::BattleConfirmation::kType && scenes > 0) return SDL_SCANCODE_C;
    return SDL_SCANCODE_RETURN;
  };
  bool second = false;
  for (int round = 0; round < 6 && !second && !HasFailure(); ++round) {
    second = RunUntil([&] {
      CountScenes();
      if (Turn() == 2 && PlayerPhaseUnderWay()) return true;
      if (frame++ % 10 == 0) Key(next_key());
      return Turn() == 2 && PlayerPhaseUnderWay();
    });
  }
  Checkpoint("second-player-phase", second);
  EXPECT_EQ(scenes, 1) << "the first battle as a scene, the others on the map";
  ASSERT_FALSE(HasFailure()) << "the end of the phase leads through the other armies' phases to "
                                "the player's second; turn "
                             << Turn() << ", phase "
                             << (MapShown() != nullptr ? int(MapShown()->GetPhase()) : -1)
                             << ", focus " << FocusType();
  EXPECT_TRUE(SceneRuns(Scene::kTacticalMap));
  EXPECT_GT(StandingUnits(false), 0);
  EXPECT_GT(StandingUnits(true), 0);
  // The second phase's auto-save wrote the campaign's main save again,
  // now of another turn.
  const std::string secondSave = MainSave();
  EXPECT_FALSE(secondSave.empty()) << "the auto-save wrote no main save";
  EXPECT_NE(secondSave, firstSave);
}

}  // namespace
