// The sample campaign played as a new player plays it: the whole game on
// the sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. From
// the title's New game through the top menu's stage select and the first
// stage's opening talk and the map's opening to the player's first phase
// of the stage's opening event battle (which deploys none of the player's
// groups), then
// a guest's first attack by keys, the system menu's End phase and the
// computer players' phases until the event battle is won, into the
// stage's main part: its sortie (Confirm places, Start begins), the
// player's first phase there with its auto-save, and the main part played
// the same way to its clear, the results, the closing talk and the top
// menu with the next stage open (the first battle of each stage shown as
// a scene, the later ones taken on the map from their forecasts). There,
// between the stages, the top menu's modes as CampaignSteps plays them:
// the management menu's production, training, ability, development and
// exchange, a group sent on a dispatch, a save loaded back after a
// purchase, the gallery and the music editor with the player's own music
// file. Then every other sample stage the same way: the second (its
// chapter movie skipped with Confirm, its event battle and main part, its
// results back to the top menu's notice of what the clear brought: it has
// no closing talk; the sortie passes over the group out on its dispatch),
// the third, lost once (given up from the system menu: the game-over
// screen, whose Retry starts it again) and then won, the dispatched
// group's return told at the top menu and reported, the other series'
// stage from the series select, whose
// closing talk with every stage won leads to the staff roll (not cut
// short) and the completion notice; then the final stage it opens, its
// completion bonus, and the top menu's last row back to the title.
// At each checkpoint the
// screen is read back and kept as a picture (campaignplay/<n>-<name>.ppm
// beside the test's working folder) and must show something (not one
// colour); a checkpoint not reached fails under its name with the picture
// of the screen as the wait gave up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "common/source/game/testsupport/campaignsteps.h"
#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/mapkeyplayer.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/game/testsupport/replayrecording.h"
#include "common/source/game/testsupport/screenshot.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/credit/endrolltask.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/topmenu/allclearbonus.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using GameTest::FocusType;
using GameTest::InMainPart;
using GameTest::MapShown;
using GameTest::PlayerPhaseUnderWay;
using GameTest::SceneRuns;
using GameTest::StandingPlayers;
using GameTest::StandingUnits;
using GameTest::TitleShown;
using GameTest::TitleState;
using GameTest::TopMenuTakesInput;
using GameTest::Turn;

using TitleScreen = Title::Title;
using GameTest::TopMenuTopShown;

constexpr int32_t kFinalStage = Briefing::StageClearBuffer::kFinalStageId;
constexpr int kTitleRow = 8;  // the top menu's return to the title

class CampaignPlayTest : public GameTest::CampaignSteps {
 protected:
  CampaignPlayTest() { asNewPlayer_ = true; }
  void SetUp() override { StartGame(LayoutSample::kSaveLoadMenuPackagePath); }
  void TearDown() override {
    replay_.Finish(!HasFailure(), [this] { Frame(); });
    CampaignSteps::TearDown();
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

  // A checkpoint of the playthrough, `reached` or not: the screen is kept
  // under the checkpoint's number and name; a reached one must show
  // something once the screen's fade-in is over.
  void Checkpoint(const char* name, bool reached) override {
    char numbered[96];
    std::snprintf(numbered, sizeof numbered, "%02d-%s", ++checkpoints_, name);
    const std::filesystem::path folder = std::filesystem::path(previous_) / "campaignplay";
    // The pictures of an earlier run go first.
    if (checkpoints_ == 1) std::filesystem::remove_all(folder);
    GameTest::CheckpointShot(folder, numbered, reached, [this] { SeenFrame(); });
  }
  // The session as a replayed run plays it, recorded as its script
  // (tools/replay/record_campaign.sh).
  GameTest::ReplayRecording replay_{
      "The sample campaign played by keys as a new player plays it, from a first start\n"
      "(the privacy pages and the analytics question pressed through) to the staff roll\n"
      "and the title again, with the checkpoints of the keyed playthrough and what the\n"
      "player saw there (scene, funds, roster units, main save checksum).\n"
      "Recorded from CampaignPlayTest by tools/replay/record_campaign.sh; do not edit.\n"
      "Watch it: tools/run_game.sh --input-script tools/replay/campaign.txt"};

  // The stage played by keys until its last enemy falls: the stage
  // clear's results take the map's place.
  static bool PlayToTheClear(GameTest::MapKeyPlayer& player) {
    bool results = false;
    return player.PlayUntil([&] {
      results |=
          MapShown() != nullptr && MapShown()->FindTask(TMap::StageClear::kTypeId) != nullptr;
      return results;
    });
  }
  // The results read with Confirm (one every 10 frames) until the stage's
  // closing talk runs.
  bool ReadTheResultsToTheClosingTalk(GameTest::MapKeyPlayer& player) {
    int frame = 0;
    return player.PlayUntil([] { return SceneRuns(Scene::kStageCommentClosing); },
                            [&] {
                              if (frame++ % 10 == 0) {
                                Key(SDL_SCANCODE_RETURN);
                              } else {
                                Frame();
                              }
                              return !HasFatalFailure();
                            });
  }

  // The map played by keys (one every 10 frames) through this test's
  // frames and keys; an arrow is held until the cursor's step has ended.
  GameTest::MapKeys keys_{[this] {
                            Frame();
                            return !HasFatalFailure();
                          },
                          [this](SDL_Scancode key) {
                            Key(key);
                            return !HasFatalFailure();
                          },
                          [this](SDL_Scancode key, const std::function<bool()>& held) {
                            native::testsupport::PushFocus(window_, true);
                            native::testsupport::PushKey(window_, key, true);
                            Frame();
                            while (!HasFatalFailure() && held()) Frame();
                            native::testsupport::PushFocus(window_, true);
                            native::testsupport::PushKey(window_, key, false);
                            Frame();
                            return !HasFatalFailure();
                          }};
  GameTest::MapKeyPlayer player_{keys_};

  static TopMenu::TopMenuSeriesSelect* SeriesSelectTakingInput() {
    auto* menu = GameTest::TopMenuShown();
    auto* select = menu != nullptr ? static_cast<TopMenu::TopMenuSeriesSelect*>(
                                         menu->GetTask(TopMenu::kScreenSeriesSelect))
                                   : nullptr;
    return select != nullptr && select->GetState() == TopMenu::TopMenuSeriesSelect::kInput
               ? select
               : nullptr;
  }
  // The number of the stage talk that runs (0 without one).
  static int32_t TalkNumber() {
    const auto* talk = dynamic_cast<const StageComment::StageCommentTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kStageCommentClosing)));
    return talk != nullptr ? talk->GetTalkNumber() : 0;
  }
  static Credit::CreditTask* RollShown() {
    auto* scene = static_cast<Credit::EndrollTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kEndroll)));
    return scene != nullptr ? scene->GetRoll() : nullptr;
  }

  // The top menu's cursor taken up to its first row, the stages (the
  // steps between the stages leave it on their own rows).
  void UpToTheStageRow() {
    ASSERT_TRUE(RunUntil(TopMenuTakesInput));
    for (int i = 0; i < TopMenu::TopMenuTop::kRows && TopMenuCursor() > 0; ++i)
      Key(SDL_SCANCODE_UP);
    ASSERT_EQ(TopMenuCursor(), 0);
  }

  static TMap::GameOver* GameOverShown() {
    TMap::RootTask* map = MapShown();
    return map != nullptr ? dynamic_cast<TMap::GameOver*>(map->FindTask(TMap::GameOver::kTypeId))
                          : nullptr;
  }
  static TMap::SystemCommandMenu* SystemMenuTakingInput() {
    TMap::RootTask* map = MapShown();
    auto* menu = map != nullptr ? dynamic_cast<TMap::SystemCommandMenu*>(
                                      map->FindTask(TMap::SystemCommandMenu::kTypeId))
                                : nullptr;
    return menu != nullptr && menu->GetMenuState() == TMap::SystemCommandMenu::kCommands ? menu
                                                                                         : nullptr;
  }
  // In the player's phase the stage given up as a player gives it up:
  // Start opens the system menu, the cursor goes down to its give-up
  // command, Confirm chooses it and answers its question yes; the stage
  // is lost, and the game-over screen offers its commands.
  bool GiveUpTheStage() {
    if (!RunUntil(PlayerPhaseUnderWay)) return false;
    if (!PressWhile(SDL_SCANCODE_RSHIFT, PlayerPhaseUnderWay,
                    [] { return SystemMenuTakingInput() != nullptr; }))
      return false;
    for (int i = 0; i < 16 && SystemMenuTakingInput() != nullptr &&
                    SystemMenuTakingInput()->GetCurrentCommand() != kGiveUpCommand;
         ++i) {
      Key(SDL_SCANCODE_DOWN);
      RunUntil([] { return SystemMenuTakingInput() != nullptr; });
    }
    if (SystemMenuTakingInput() == nullptr ||
        SystemMenuTakingInput()->GetCurrentCommand() != kGiveUpCommand)
      return false;
    Key(SDL_SCANCODE_RETURN);
    return ConfirmUntil(
        [] {
          return GameOverShown() != nullptr &&
                 GameOverShown()->GetState() == TMap::GameOver::kConfirming;
        },
        [] {
          return GameOverShown() != nullptr &&
                 GameOverShown()->GetState() == TMap::GameOver::kChoosing;
        });
  }
  static constexpr uint16_t kGiveUpCommand = 14;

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

TEST_F(CampaignPlayTest, ANewPlayerPlaysTheSampleCampaignFromTheTitleToTheStaffRollWithTheKeys) {
  // Confirm is held back while the main menu opens: a press given in its
  // opening would be taken as New game before the test has seen the menu.
  Checkpoint("title-menu", ConfirmUntil(
                               [] {
                                 return TitleState() != TitleScreen::kMainMenu &&
                                        TitleState() != TitleScreen::kMenuOpening;
                               },
                               [] { return TitleState() == TitleScreen::kMainMenu; }));
  ASSERT_FALSE(HasFailure()) << "title state " << TitleState();
  ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
  Key(SDL_SCANCODE_RETURN);
  Checkpoint("top-menu", RunUntil(TopMenuTakesInput));
  ASSERT_FALSE(HasFailure()) << "New game leads to the top menu";
  // The new campaign's funds: the start capital of the sample constants.
  EXPECT_EQ(Briefing::GetCapital(), 50000);
  // No movie is registered for the gallery yet.
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT001"));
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

  // The event battle played by keys (see MapKeyPlayer): a guest attacks from
  // where it stands with an ordinary weapon that reaches an enemy (its
  // forecast taken with Confirm, the battle shown as a scene).
  const bool attacked =
      player_.PlayUntil([&] { return player_.Scenes() > 0 && !player_.InScene(); });
  Checkpoint("first-attack", attacked);
  ASSERT_FALSE(HasFailure()) << "the guests' attack by keys started no battle; " << player_.State();
  EXPECT_EQ(player_.Attacks(), 1);
  EXPECT_EQ(player_.Scenes(), 1) << "the first battle as a scene";
  EXPECT_EQ(Turn(), 1);

  // The phase ended from the system menu once every guest has been tried;
  // the computer players' phases run (their forecasts taken with C, on the
  // map), the event battle played on by keys until it is won (the friends'
  // phase may win it): the stage goes on with its main part, whose sortie
  // places a group (Confirm) and begins (Start) before the player's first
  // phase there, with its auto-save.
  // (The first part's phase may still show as the main part begins: the
  // main part's own phase has a turn.)
  const bool mainPart =
      player_.PlayUntil([] { return InMainPart() && Turn() > 0 && PlayerPhaseUnderWay(); });
  Checkpoint("main-part", mainPart);
  ASSERT_FALSE(HasFailure()) << "the event battle was not won by keys; " << player_.State();
  EXPECT_EQ(player_.Scenes(), 1) << "the later battles on the map";
  EXPECT_TRUE(player_.Sortie()) << "the main part offered no sortie";
  EXPECT_EQ(Turn(), 1) << "the main part begins at its first turn";
  EXPECT_GT(StandingPlayers(), 0) << "the sortie placed none of the player's groups";
  EXPECT_GT(StandingUnits(true), 0);
  // The main part's first phase auto-saved the campaign's main save again.
  const std::string mainSave = MainSave();
  EXPECT_FALSE(mainSave.empty()) << "the auto-save wrote no main save";
  EXPECT_TRUE(mainSave != firstSave) << "the main save was not written again";
  const int32_t fundsBefore = Briefing::GetCapital();

  // The main part played by keys as the event battle was, until its last
  // enemy falls: the stage clear's results take the map's place.
  const bool cleared = PlayToTheClear(player_);
  Checkpoint("stage-clear", cleared);
  ASSERT_FALSE(HasFailure()) << "the main part was not won by keys; " << player_.State();
  // The results read with Confirm lead to the stage's closing talk.
  const bool closing = ReadTheResultsToTheClosingTalk(player_);
  Checkpoint("closing-talk", closing);
  ASSERT_FALSE(HasFailure()) << "the results lead to no closing talk";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(1010, 4)) << "the stage counts as cleared";
  EXPECT_GT(Briefing::GetCapital(), fundsBefore) << "the stage clear paid no capital";
  // The closing talk read with Confirm leads back to the top menu, the
  // next stage open (no Confirm given as the menu comes to take input).
  Checkpoint("top-menu-again",
             ConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, [] { return TopMenuTakesInput(); }));
  ASSERT_FALSE(HasFailure()) << "the closing talk leads back to the top menu";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsOpened(1020, 0)) << "the next stage is open";
  // What the first stage showed is registered for the gallery: the enemy
  // frame and warship met on its map, not yet the heavy frame of the
  // series' last stage.
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().Contains(Database::ParseSpecId("G1400U00100")));
  EXPECT_TRUE(Briefing::ProfileListWSs::Get().Contains(Database::ParseSpecId("G1400W00100")));
  EXPECT_FALSE(Briefing::ProfileListUnits::Get().Contains(Database::ParseSpecId("G1400U00200")));
  // The stage's own movie is watched; the chapter movie that opens the
  // next stage is not seen yet.
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT001"));

  // Between the stages, at the top menu, each step back at its input: the
  // management menu produces a unit, trains a character, equips an
  // ability, develops and exchanges a unit; a group goes out on the day's
  // quickest mission (it is back later in the campaign); the campaign is
  // saved and loaded back after a second purchase (the campaign as saved,
  // its first stage won); the gallery lists the units registered so far;
  // the music editor takes the player's own music file.
  ASSERT_NO_FATAL_FAILURE(ProduceUnit());
  ASSERT_NO_FATAL_FAILURE(TrainCharacter());
  ASSERT_NO_FATAL_FAILURE(EquipAbility());
  ASSERT_NO_FATAL_FAILURE(DevelopUnit());
  ASSERT_NO_FATAL_FAILURE(ExchangeUnit());
  ASSERT_NO_FATAL_FAILURE(SendGroupOnDispatch());
  ASSERT_NO_FATAL_FAILURE(SaveAndLoadBack([this] { ProduceUnit(); }));
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(1010, 4)) << "the load lost the first clear";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsOpened(1020, 0));
  ASSERT_NO_FATAL_FAILURE(BrowseGallery());
  ASSERT_NO_FATAL_FAILURE(PickUserMusic());
  ASSERT_NO_FATAL_FAILURE(UpToTheStageRow());

  // The second stage, chosen in the stage select (the cursor taken down to
  // it), its opening talk read with Confirm; its map opens with the
  // chapter movie before anything else.
  ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
    return GameTest::StageSelectTakingInput() != nullptr;
  })) << "the top menu's stage entry leads to the stage select";
  ASSERT_TRUE(GameTest::MoveStageSelectDownTo(
      1020, [this] { Key(SDL_SCANCODE_DOWN); },
      [this](const std::function<bool()>& done) { return RunUntil(done); }))
      << "the stage select offers 1020 below the stages before it";
  Checkpoint("second-opening-talk",
             ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the stage select starts the second stage";
  Checkpoint("second-map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                        [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the second opening talk leads to the map";
  Checkpoint("chapter-movie", RunUntil([] {
               const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
               return movie != nullptr && movie->GetStep() == TMap::MoviePlayer::kPlaying;
             }));
  ASSERT_FALSE(HasFailure()) << "the second stage's map plays no movie; focus " << FocusType();
  EXPECT_EQ(TMap::MoviePlayer::Find()->GetName(), "EVCPT001");
  EXPECT_EQ(TMap::MoviePlayer::Find()->GetKind(), TMap::MoviePlayer::kKindChapter);

  // The movie skipped with Confirm as a player skips it, and the stage
  // played as the first was: its opening event battle (no sortie) from
  // its first phase, then its main part, whose sortie places a group.
  GameTest::MapKeyPlayer second{keys_};
  const bool secondBegun = second.PlayUntil(
      [] { return TMap::MoviePlayer::Find() == nullptr && Turn() > 0 && PlayerPhaseUnderWay(); });
  Checkpoint("second-player-phase", secondBegun);
  ASSERT_FALSE(HasFailure()) << "the second stage hands the player no phase; " << second.State();
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT001"))
      << "the chapter movie the stage played (in part) counts as watched";
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1021);
  EXPECT_EQ(Turn(), 1);
  EXPECT_FALSE(second.Sortie()) << "the opening event battle offered the sortie";
  EXPECT_GT(StandingUnits(false), 0);
  EXPECT_GT(StandingUnits(true), 0);
  const bool secondMain =
      second.PlayUntil([] { return InMainPart() && Turn() > 0 && PlayerPhaseUnderWay(); });
  Checkpoint("second-main-part", secondMain);
  ASSERT_FALSE(HasFailure()) << "the second event battle was not won by keys; " << second.State();
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber, 1022);
  EXPECT_TRUE(second.Sortie()) << "the second main part offered no sortie";
  EXPECT_EQ(Turn(), 1);
  EXPECT_GT(StandingPlayers(), 0) << "the sortie placed none of the player's groups";
  EXPECT_GT(StandingUnits(true), 0);
  const int32_t secondFunds = Briefing::GetCapital();

  // Played by keys as the first stage was, to its clear.
  const bool secondCleared = PlayToTheClear(second);
  Checkpoint("second-stage-clear", secondCleared);
  ASSERT_FALSE(HasFailure()) << "the second stage was not won by keys; " << second.State();
  EXPECT_GT(second.Attacks(), 0);
  EXPECT_EQ(second.Scenes(), 1) << "the stage's first battle as a scene, the later ones on the map";
  // The second stage has no closing talk: its results read with Confirm
  // lead to the top menu, which first shows the notice of what the clear
  // brought (Confirm closes it). No Confirm is given once the menu's top
  // screen has come, which would take it as the stage row's choice.
  bool notice = false;
  Checkpoint("top-menu-third", ConfirmUntil(
                                   [&] {
                                     notice |= GameTest::TopMenuShown() != nullptr &&
                                               GameTest::TopMenuShown()->GetTask(
                                                   TopMenu::kScreenNewGetInfo) != nullptr;
                                     return GameTest::TopMenuTopShown() == nullptr;
                                   },
                                   [] { return TopMenuTakesInput(); }));
  ASSERT_FALSE(HasFailure()) << "the second stage's results lead back to the top menu";
  EXPECT_FALSE(SceneRuns(Scene::kTacticalMap));
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(1020, 4))
      << "the second stage counts as cleared";
  EXPECT_GT(Briefing::GetCapital(), secondFunds) << "the second clear paid no capital";
  EXPECT_TRUE(notice) << "the top menu showed no notice of the clear's acquisitions";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsOpened(1030, 0)) << "the third stage is open";

  // The series' third stage the same way: chosen in the stage select, its
  // opening talk, its map played by keys to the clear, the results and
  // its closing talk back to the top menu.
  ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
    return GameTest::StageSelectTakingInput() != nullptr;
  })) << "the top menu's stage entry leads to the stage select";
  ASSERT_TRUE(GameTest::MoveStageSelectDownTo(
      1030, [this] { Key(SDL_SCANCODE_DOWN); },
      [this](const std::function<bool()>& done) { return RunUntil(done); }))
      << "the stage select offers 1030 below the stages before it";
  Checkpoint("third-opening-talk",
             ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the stage select starts the third stage";
  Checkpoint("third-map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                       [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the third opening talk leads to the map";
  GameTest::MapKeyPlayer third{keys_};
  const bool thirdBegun = third.PlayUntil([] { return Turn() > 0 && PlayerPhaseUnderWay(); });
  Checkpoint("third-player-phase", thirdBegun);
  ASSERT_FALSE(HasFailure()) << "the third stage hands the player no phase; " << third.State();
  EXPECT_EQ(TMap::GetCurrentStageRecord().stageNumber / 10, 103);
  EXPECT_GT(StandingUnits(false), 0);
  EXPECT_GT(StandingUnits(true), 0);
  const int32_t thirdFunds = Briefing::GetCapital();
  const int thirdEnemies = StandingUnits(true);
  const auto thirdRoster = UnitRoster();

  // The stage lost once: given up from the system menu, the game-over
  // screen comes with its cursor on Retry; Retry starts the stage again
  // on the same map from its start (the sortie again), the campaign as
  // the stage began.
  const TMap::RootTask* thirdMap = MapShown();
  Checkpoint("game-over", GiveUpTheStage());
  ASSERT_FALSE(HasFailure()) << "the system menu's give-up leads to no game-over screen; focus "
                             << FocusType();
  EXPECT_EQ(GameOverShown()->GetChoice(), TMap::GameOver::kRetry);
  EXPECT_FALSE(Briefing::StageClearBuffer::IsCleared(1030, 4));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return GameOverShown() == nullptr; }))
      << "Retry does not leave the game-over screen";
  GameTest::MapKeyPlayer retried{keys_};
  const bool again = retried.PlayUntil([] { return Turn() > 0 && PlayerPhaseUnderWay(); });
  Checkpoint("third-retried", again);
  ASSERT_FALSE(HasFailure()) << "the retried stage hands the player no phase; " << retried.State();
  EXPECT_EQ(MapShown(), thirdMap) << "the retry starts the stage again on the same map";
  EXPECT_TRUE(retried.Sortie()) << "the retried stage offered no sortie";
  EXPECT_EQ(Turn(), 1);
  EXPECT_GT(StandingPlayers(), 0) << "the sortie placed none of the player's groups";
  EXPECT_EQ(StandingUnits(true), thirdEnemies) << "the enemies stand again as the stage began";
  EXPECT_EQ(Briefing::GetCapital(), thirdFunds);
  EXPECT_TRUE(UnitRoster() == thirdRoster) << "the roster changed on the lost stage";

  // The retried stage played by keys to its clear.
  const bool thirdCleared = PlayToTheClear(retried);
  Checkpoint("third-stage-clear", thirdCleared);
  ASSERT_FALSE(HasFailure()) << "the third stage was not won by keys; " << retried.State();
  EXPECT_GT(retried.Attacks(), 0);
  const bool thirdClosing = ReadTheResultsToTheClosingTalk(retried);
  Checkpoint("third-closing-talk", thirdClosing);
  // The talk that runs is the stage's closing one (the opening talks run
  // as the same task), and no menu came before it.
  EXPECT_EQ(TalkNumber(), 1033);
  EXPECT_FALSE(SceneRuns(Scene::kTopMenu));
  ASSERT_FALSE(HasFailure()) << "the third stage's results lead to no closing talk";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(1030, 4))
      << "the third stage counts as cleared";
  EXPECT_GT(Briefing::GetCapital(), thirdFunds) << "the third clear paid no capital";
  Checkpoint("top-menu-fourth", ConfirmUntil([] { return GameTest::TopMenuTopShown() == nullptr; },
                                             [] { return TopMenuTakesInput(); }));
  ASSERT_FALSE(HasFailure()) << "the third closing talk leads back to the top menu";
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 0u)
      << "the other series' stage is still to be won";

  // The group sent between the first stages is back: the top menu tells
  // of it, the dispatch screen shows its report, and it is home.
  ASSERT_NO_FATAL_FAILURE(SeeDispatchReturn());
  ASSERT_NO_FATAL_FAILURE(UpToTheStageRow());

  // The other series' stage: the top menu's stage entry opens the series
  // select (the series has no next stage to offer; from the stage select
  // Cancel leads back to it), the cursor taken to the next series, its
  // stage chosen.
  ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
    return SeriesSelectTakingInput() != nullptr || GameTest::StageSelectTakingInput() != nullptr;
  })) << "the top menu's stage entry leads to no series or stage select";
  if (GameTest::StageSelectTakingInput() != nullptr) Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return SeriesSelectTakingInput() != nullptr; }))
      << "Cancel in the stage select leads to the series select";
  const int firstSeries = SeriesSelectTakingInput()->GetCurrentIndex();
  Key(SDL_SCANCODE_RIGHT);
  ASSERT_TRUE(RunUntil([&] {
    return SeriesSelectTakingInput() != nullptr &&
           SeriesSelectTakingInput()->GetCurrentIndex() != firstSeries;
  })) << "the series select's cursor does not move";
  ASSERT_TRUE(ConfirmUntil([] { return SeriesSelectTakingInput() != nullptr; },
                           [] { return GameTest::StageSelectTakingInput() != nullptr; }));
  ASSERT_EQ(GameTest::StageSelectTakingInput()->GetCursorStage().GetId(), 2010);
  Checkpoint("fourth-opening-talk",
             ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the stage select starts the other series' stage";
  Checkpoint("fourth-map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                        [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the fourth opening talk leads to the map";
  GameTest::MapKeyPlayer fourth{keys_};
  const bool fourthCleared = PlayToTheClear(fourth);
  Checkpoint("fourth-stage-clear", fourthCleared);
  ASSERT_FALSE(HasFailure()) << "the fourth stage was not won by keys; " << fourth.State();
  EXPECT_GT(fourth.Attacks(), 0);
  const bool fourthClosing = ReadTheResultsToTheClosingTalk(fourth);
  Checkpoint("fourth-closing-talk", fourthClosing);
  // The talk that runs is the stage's closing one (the opening talks run
  // as the same task), and no menu came before it.
  EXPECT_EQ(TalkNumber(), 2013);
  EXPECT_FALSE(SceneRuns(Scene::kTopMenu));
  ASSERT_FALSE(HasFailure()) << "the fourth stage's results lead to no closing talk";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(2010, 4));
  EXPECT_EQ(GameFlags::GetWord(GameFlags::kCompletionWord), 1u)
      << "every sample stage cleared: the completion is recorded";

  // Every stage won: the closing talk leads to the staff roll, which
  // takes no input until it has stood at its closing line (Confirm given
  // all along ends it only there), then to the top menu.
  Checkpoint("staff-roll",
             ConfirmUntil([] { return SceneRuns(Scene::kStageCommentClosing); },
                          [] { return RollShown() != nullptr && RollShown()->IsScrolling(); }));
  ASSERT_FALSE(HasFailure()) << "the completing stage's closing talk leads to no staff roll";
  bool stopped = false;
  bool back = false;
  for (int round = 0; round < 4 && !back && !HasFailure(); ++round) {
    back = ConfirmUntil(
        [&] {
          stopped |= RollShown() != nullptr && RollShown()->IsStopped();
          return RollShown() != nullptr;
        },
        [] { return SceneRuns(Scene::kTopMenu); });
  }
  ASSERT_TRUE(back) << "the staff roll leads to no top menu";
  EXPECT_TRUE(stopped) << "the roll ended before its closing line";

  // The top menu shows what the clear brought, then acknowledges the
  // completion with its notice (each read with Confirm); the final stage
  // is offered from then on.
  const auto completion = [] {
    return GameTest::TopMenuTopShown() != nullptr &&
           GameTest::TopMenuTopShown()->GetDialog() != nullptr &&
           GameTest::TopMenuTopShown()->GetDialog()->GetText() ==
               TopMenu::TopMenuTop::kCompletionMessage;
  };
  Checkpoint("completion-notice",
             ConfirmUntil([&] { return !completion() && !TopMenuTakesInput(); }, completion));
  ASSERT_FALSE(HasFailure()) << "the top menu opens with no completion notice";
  ASSERT_TRUE(ConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, TopMenuTakesInput));

  // The final stage: the stage entry offers it (its series chosen in the
  // series select when that opens), played by keys to its clear.
  ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
    return SeriesSelectTakingInput() != nullptr || GameTest::StageSelectTakingInput() != nullptr;
  })) << "the top menu's stage entry leads to no series or stage select";
  for (int i = 0; i < 4 && SeriesSelectTakingInput() != nullptr; ++i) {
    ASSERT_TRUE(ConfirmUntil([] { return SeriesSelectTakingInput() != nullptr; },
                             [] { return GameTest::StageSelectTakingInput() != nullptr; }));
    if (GameTest::StageSelectTakingInput()->GetCursorStage().GetId() == kFinalStage) break;
    Key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(RunUntil([] { return SeriesSelectTakingInput() != nullptr; }));
    const int from = SeriesSelectTakingInput()->GetCurrentIndex();
    Key(SDL_SCANCODE_RIGHT);
    ASSERT_TRUE(RunUntil([&] {
      return SeriesSelectTakingInput() != nullptr &&
             SeriesSelectTakingInput()->GetCurrentIndex() != from;
    }));
  }
  ASSERT_NE(GameTest::StageSelectTakingInput(), nullptr);
  ASSERT_EQ(GameTest::StageSelectTakingInput()->GetCursorStage().GetId(), kFinalStage);
  Checkpoint("final-opening-talk",
             ConfirmUntil([] { return SceneRuns(Scene::kTopMenu); },
                          [] { return SceneRuns(Scene::kStageCommentOpening); }));
  ASSERT_FALSE(HasFailure()) << "the stage select starts the final stage";
  Checkpoint("final-map", ConfirmUntil([] { return SceneRuns(Scene::kStageCommentOpening); },
                                       [] { return SceneRuns(Scene::kTacticalMap); }));
  ASSERT_FALSE(HasFailure()) << "the final opening talk leads to the map";
  GameTest::MapKeyPlayer last{keys_};
  const bool lastCleared = PlayToTheClear(last);
  Checkpoint("final-stage-clear", lastCleared);
  ASSERT_FALSE(HasFailure()) << "the final stage was not won by keys; " << last.State();
  EXPECT_GT(last.Attacks(), 0);

  // Its results and closing talk lead to the top menu (the roll is the
  // completion's only), which opens with the completion bonus, read with
  // Confirm to the menu.
  const auto bonus = [] {
    return GameTest::TopMenuShown() != nullptr &&
           GameTest::TopMenuShown()->GetTask(TopMenu::kScreenAllClearBonus) != nullptr;
  };
  bool roll = false;
  Checkpoint("completion-bonus", ConfirmUntil(
                                     [&] {
                                       roll |= RollShown() != nullptr;
                                       return !bonus();
                                     },
                                     bonus));
  ASSERT_FALSE(HasFailure()) << "the final stage leads to no completion bonus";
  EXPECT_FALSE(roll) << "the staff roll played again";
  EXPECT_TRUE(Briefing::StageClearBuffer::IsCleared(kFinalStage, 4));
  bool menu = false;
  for (int round = 0; round < 4 && !menu && !HasFailure(); ++round)
    menu = ConfirmUntil(GameTest::ConfirmLeadsToTheTopMenu, TopMenuTakesInput);
  ASSERT_TRUE(menu) << "the completion bonus leads to no top menu";
  EXPECT_EQ(GameFlags::GetWord(TopMenu::TopAllClearBonus::kBonusWord), 2u) << "the bonus given";

  // The top menu's last row, its question answered with Confirm: the
  // title again.
  while (TopMenuTakesInput() && TopMenuTopShown()->GetCursor() != kTitleRow && !HasFailure()) {
    const int from = TopMenuTopShown()->GetCursor();
    Key(SDL_SCANCODE_DOWN);
    ASSERT_TRUE(
        RunUntil([&] { return !TopMenuTakesInput() || TopMenuTopShown()->GetCursor() != from; }));
  }
  ASSERT_TRUE(TopMenuTakesInput());
  Key(SDL_SCANCODE_RETURN);
  Checkpoint(
      "title-again",
      ConfirmUntil(
          [] { return TitleShown() == nullptr || TitleState() == TitleScreen::kStartScreen; },
          [] { return TitleState() == TitleScreen::kMainMenu; }));
  ASSERT_FALSE(HasFailure()) << "the top menu's last row returns to no title";
}

}  // namespace
