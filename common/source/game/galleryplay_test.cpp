// The gallery's movies as a player unlocks them: the whole game on the
// sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. A new
// campaign's movie list holds no watched movie; the first stage's opening
// event plays its movie (EVBTL001) on the map, the player gives the stage
// up from the map's system menu and is back in the top menu, whose gallery
// lists that movie as watched and the first chapter's movie (EVCPT001),
// not seen yet, as not watched. Played from the movie list, the watched
// movie runs to its end and the music that played before it plays again.
// Once the first stage is cleared, the second stage opens with the
// chapter movie; given up, it leaves that movie watched too, and played
// from the gallery it plays its own music, which gives way to the
// gallery's. A new campaign's series screen, besides, shows no series as
// complete: the starting groups have not met every frame of their series.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/galleryseries.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/moviesample/samplemovies.h"

namespace {

using GameTest::FocusType;
using GameTest::MapShown;
using GameTest::PlayerPhaseUnderWay;
using GameTest::SceneRuns;
using GameTest::TitleState;
using GameTest::TopMenuTakesInput;
using GameTest::TopMenuTopShown;

using TitleScreen = Title::Title;

// The sample stage's opening movie, as the stage script names it.
constexpr char kOpeningMovie[] = "EVBTL001";
// The first chapter's movie, second in the gallery's first series.
constexpr char kChapterMovie[] = "EVCPT001";
// The sample series' first two stages: the second opens with that movie.
constexpr int32_t kFirstStage = 1010;
constexpr int32_t kSecondStage = 1020;
// The top menu's gallery row and the map system menu's give-up command.
constexpr int kTopMenuGalleryRow = 4;
constexpr uint16_t kSystemGiveUp = 14;

class GalleryPlayTest : public GameTest::PlaySession {
 protected:
  GalleryPlayTest() { stopAtFailure_ = true; }
  void SetUp() override {
    moviesBefore_ = Briefing::BBMovieProfileList::GetCount();
    StartGame(LayoutSample::kSaveLoadMenuPackagePath);
  }
  void TearDown() override {
    PlaySession::TearDown();
    Scene::SetSceneResultCode(Scene::kResultDefault);
    // The campaign's watched movies as the test found them (none, as a
    // program starts).
    if (moviesBefore_ == 0) Briefing::BBMovieProfileList::Clear();
  }

  template <typename T>
  static T* MapTask(uint16_t type) {
    const TMap::RootTask* map = MapShown();
    return map != nullptr ? dynamic_cast<T*>(map->FindTask(type)) : nullptr;
  }
  static Gallery::GalleryTask* GalleryShown() {
    return dynamic_cast<Gallery::GalleryTask*>(
        TaskManager::Get().FindChild(Scene::GetTaskName(Scene::kGallery)));
  }
  template <typename T>
  static T* GalleryScreen(int id) {
    Gallery::GalleryTask* gallery = GalleryShown();
    return gallery != nullptr ? dynamic_cast<T*>(gallery->GetTask(id)) : nullptr;
  }
  // Return pressed every 10 frames while `pressable` holds, until `done`.
  bool ConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0 && pressable()) Key(SDL_SCANCODE_RETURN);
      return done();
    });
  }
  // `key` pressed every 10 frames until `done` (a press the screen does
  // not take yet is given again).
  bool PressUntil(SDL_Scancode key, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0) Key(key);
      return done();
    });
  }
  // The music the game plays and whether it sounds (-1 for none).
  static int PlayingMusic() {
    const auto& bgm = Sound::Specific::GetBgm();
    return bgm.IsPlaying(bgm.CurrentChannel()) ? bgm.CurrentTrack() : -1;
  }

  // The map's opening read with Confirm until the player's first phase.
  // The opening takes a while on a loaded machine: the wait may run over
  // several of the session's rounds. The stage start's own steps and the
  // first command's choice are left alone: a Confirm given as the stage
  // start ends reaches the phase, which takes it at once.
  bool ReadTheOpeningToTheFirstPhase() {
    bool begun = false;
    for (int round = 0; round < 3 && !begun && !HasFailure(); ++round) {
      begun = ConfirmUntil(
          [] {
            return FocusType() != TMap::TaskType::kFirstCommandOperation &&
                   FocusType() != TMap::StageStart::kTypeId;
          },
          PlayerPhaseUnderWay);
    }
    return begun;
  }
  // The stage given up in the player's phase: the cursor taken to an empty
  // cell (Left held for a cell at a time), where Confirm opens the system
  // menu; Down leads to its give-up row. The question is answered yes with
  // Confirm; on the game-over screen that opens, Down leads to its give-up,
  // which Confirm takes: the map fades out to the top menu.
  void GiveUpTheStage() {
    const TMap::Map* map = MapShown()->GetCurrentMap();
    ASSERT_NE(map, nullptr);
    for (int cells = 0; cells < 8 && map->GetUnitAtCursor(false) != nullptr; ++cells) {
      native::testsupport::PushFocus(window_, true);
      native::testsupport::PushKey(window_, SDL_SCANCODE_LEFT, true);
      Frame();
      const TMap::CellPos from = map->GetCursorCell();
      for (int frames = 0;
           frames < 60 && (map->GetCursorCell() == from || !map->IsCursorIdle(false)); ++frames)
        Frame();
      native::testsupport::PushFocus(window_, true);
      native::testsupport::PushKey(window_, SDL_SCANCODE_LEFT, false);
      Frame();
    }
    ASSERT_EQ(map->GetUnitAtCursor(false), nullptr) << "no empty cell left of the first phase's";
    TMap::SystemCommandMenu* menu = nullptr;
    ASSERT_TRUE(
        ConfirmUntil([] { return true; },
                     [&] {
                       menu = MapTask<TMap::SystemCommandMenu>(TMap::SystemCommandMenu::kTypeId);
                       return menu != nullptr && FocusType() == TMap::SystemCommandMenu::kTypeId;
                     }))
        << "Confirm on an empty cell opens the system menu";
    ASSERT_TRUE(
        PressUntil(SDL_SCANCODE_DOWN, [&] { return menu->GetCurrentCommand() == kSystemGiveUp; }))
        << "Down leads to the give-up; the cursor is on " << menu->GetCurrentCommand();
    Key(SDL_SCANCODE_RETURN);
    const auto gameOver = [] { return MapTask<TMap::GameOver>(TMap::GameOver::kTypeId); };
    ASSERT_TRUE(ConfirmUntil(
        [&] {
          return gameOver() != nullptr && gameOver()->GetState() == TMap::GameOver::kConfirming;
        },
        [&] {
          return gameOver() != nullptr && gameOver()->GetState() == TMap::GameOver::kChoosing;
        }))
        << "yes to the give-up's question opens the game-over screen";
    ASSERT_TRUE(PressUntil(SDL_SCANCODE_DOWN,
                           [&] { return gameOver()->GetChoice() == TMap::GameOver::kGiveUp; }));
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "giving the stage up leads to the top menu";
  }
  // From the title's main menu, New game: the top menu taking input.
  // Confirm is held back while the main menu opens: on a loaded machine
  // the opening may last a frame, and a press given in it would be taken
  // by the menu as New game before the test has seen the menu.
  void NewGameToTheTopMenu() {
    ASSERT_TRUE(ConfirmUntil(
        [] {
          return TitleState() != TitleScreen::kMainMenu &&
                 TitleState() != TitleScreen::kMenuOpening;
        },
        [] { return TitleState() == TitleScreen::kMainMenu; }))
        << "title state " << TitleState();
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "New game leads to the top menu";
  }
  // From the top menu, its gallery row and the gallery menu's `wanted`
  // entry, chosen; false (the failure recorded) when a step does not come.
  bool ChooseInTheGallery(Gallery::GalleryMenu::Entry wanted) {
    if (!PressUntil(SDL_SCANCODE_DOWN,
                    [] { return TopMenuTopShown()->GetCursor() == kTopMenuGalleryRow; })) {
      ADD_FAILURE() << "the top menu's cursor is on " << TopMenuTopShown()->GetCursor();
      return false;
    }
    Key(SDL_SCANCODE_RETURN);
    Gallery::GalleryMenu* galleryMenu = nullptr;
    if (!RunUntil([&] {
          galleryMenu = GalleryScreen<Gallery::GalleryMenu>(Gallery::kScreenMenu);
          return galleryMenu != nullptr &&
                 galleryMenu->GetState() == Gallery::GalleryMenu::kStateInputWait;
        })) {
      ADD_FAILURE() << "the top menu's gallery row opens the gallery's menu";
      return false;
    }
    const auto entry = [&] {
      return galleryMenu->GetEntries()[size_t(galleryMenu->GetCursor())].entry;
    };
    if (!PressUntil(SDL_SCANCODE_DOWN, [&] { return entry() == wanted; })) {
      ADD_FAILURE() << "the gallery menu's cursor is on entry " << entry();
      return false;
    }
    Key(SDL_SCANCODE_RETURN);
    return true;
  }
  // The gallery menu's Movies entry: the movie list, browsing.
  Gallery::GallerySeriesMovie* OpenTheMovieList() {
    if (!ChooseInTheGallery(Gallery::GalleryMenu::kEntryMovies)) return nullptr;
    Gallery::GallerySeriesMovie* list = nullptr;
    if (!RunUntil([&] {
          list = GalleryScreen<Gallery::GallerySeriesMovie>(Gallery::kScreenSeriesMovie);
          return list != nullptr && list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
        })) {
      ADD_FAILURE() << "the Movies entry opens the movie list";
      return nullptr;
    }
    return list;
  }
  // The list's watched movie under the cursor played with Confirm: each of
  // the player's frames is looked at (a movie that fails to decode ends as
  // soon as one that plays to its end) with `eachFrame`, until it has
  // played, ended by itself and the list is back. False when it never
  // played, never ended or failed to decode.
  bool PlayFromTheList(Gallery::GallerySeriesMovie* list, const std::string& path,
                       const std::function<void()>& eachFrame) {
    Key(SDL_SCANCODE_RETURN);
    bool played = false;
    bool failed = false;
    const bool back = RunUntil([&] {
      const auto* player = GalleryScreen<Gallery::GalleryMoviePlayer>(Gallery::kScreenMoviePlayer);
      if (player != nullptr && player->GetPlayer() != nullptr) {
        failed = failed || player->GetPlayer()->IsError();
        EXPECT_EQ(player->GetPath(), path);
        if (player->GetState() == Gallery::GalleryMoviePlayer::kStatePlaying) {
          played = played || player->GetPlayer()->IsPlaying();
          eachFrame();
        }
      }
      return played && player == nullptr &&
             list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
    });
    EXPECT_FALSE(failed) << path << " decodes to its end";
    return back && !failed;
  }
  // The gallery left with Cancel for the top menu.
  // (Cancel is given only while the gallery runs: a press landing as the
  // top menu opens would be the top menu's.)
  void BackToTheTopMenu() {
    int frame = 0;
    ASSERT_TRUE(RunUntil([&] {
      if (TopMenuTakesInput()) return true;
      if (frame++ % 10 == 0 && GalleryShown() != nullptr) Key(SDL_SCANCODE_ESCAPE);
      return TopMenuTakesInput();
    })) << "Cancel leads from the gallery back to the top menu";
  }

  int32_t moviesBefore_ = 0;
};

TEST_F(GalleryPlayTest, EachStagesMovieIsListedAsWatchedOncePlayedAndPlaysFromTheGallery) {
  ASSERT_NO_FATAL_FAILURE(NewGameToTheTopMenu());
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "a new campaign has watched no movie";

  // The stage row, the first series, its first stage, its start screen,
  // its opening talk: Confirm on each leads to the map, whose opening
  // event (its talk, captions and the movie) is read with Confirm until
  // the player's first phase.
  ASSERT_TRUE(ConfirmUntil([] { return !SceneRuns(Scene::kTacticalMap); },
                           [] { return SceneRuns(Scene::kTacticalMap); }))
      << "the top menu's stage select leads through the opening talk to the map";
  ASSERT_TRUE(ReadTheOpeningToTheFirstPhase())
      << "the map's opening hands the player the first phase; focus " << FocusType();
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "the opening event played its movie";
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered(kChapterMovie))
      << "the chapter movie counts as watched before any stage has played it";
  ASSERT_NO_FATAL_FAILURE(GiveUpTheStage());
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "the given-up stage keeps its watched movie";

  Gallery::GallerySeriesMovie* list = OpenTheMovieList();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetMovies().size(), 2u);
  ASSERT_EQ(list->GetCursorIndex(), 0);
  const Gallery::GalleryMovieEntry& first = list->GetMovies()[0];
  ASSERT_NE(first.name, nullptr);
  EXPECT_STREQ(first.name, kOpeningMovie);
  EXPECT_TRUE(first.registered) << "the movie the stage played is listed as watched";
  const Gallery::GalleryMovieEntry& unseen = list->GetMovies()[1];
  ASSERT_NE(unseen.name, nullptr);
  EXPECT_STREQ(unseen.name, kChapterMovie);
  EXPECT_FALSE(unseen.registered) << "the chapter movie no stage has played is listed as watched";

  // The movie plays full screen to its end (no skip), then the list is
  // back with the gallery's music as it played before.
  const int music = PlayingMusic();
  ASSERT_GE(music, 0) << "the gallery plays its music";
  ASSERT_TRUE(PlayFromTheList(list, std::string("data/movie/event/") + kOpeningMovie + ".umv", [] {
  })) << "Confirm on the watched movie plays it; it ends by itself and the list comes back";
  EXPECT_EQ(PlayingMusic(), music) << "the music before the movie plays again";
  ASSERT_NO_FATAL_FAILURE(BackToTheTopMenu());

  // The first stage's clear recorded by the game's clear rule opens the
  // second; chosen in the stage select (its second row), its opening talk
  // read, its map opens with the chapter movie, skipped with Cancel as a
  // player may: a movie seen in part is seen.
  Briefing::StageClearBuffer::SetClear(kFirstStage, 0);
  ASSERT_TRUE(PressUntil(SDL_SCANCODE_UP, [] { return TopMenuTopShown()->GetCursor() == 0; }))
      << "the top menu's cursor is on " << TopMenuTopShown()->GetCursor();
  ASSERT_TRUE(ConfirmUntil(TopMenuTakesInput, [] {
    return GameTest::StageSelectTakingInput() != nullptr;
  })) << "the top menu's stage entry leads to the stage select";
  ASSERT_TRUE(GameTest::MoveStageSelectDownTo(
      kSecondStage, [this] { Key(SDL_SCANCODE_DOWN); },
      [this](const std::function<bool()>& done) { return RunUntil(done); }))
      << "the stage select's second row is the second stage";
  ASSERT_TRUE(ConfirmUntil([] { return !SceneRuns(Scene::kTacticalMap); },
                           [] { return SceneRuns(Scene::kTacticalMap); }))
      << "the stage select leads through the second stage's opening talk to its map";
  ASSERT_TRUE(RunUntil([] {
    const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
    return movie != nullptr && movie->GetStep() == TMap::MoviePlayer::kPlaying;
  })) << "the second stage's map plays no movie; focus "
      << FocusType();
  EXPECT_EQ(TMap::MoviePlayer::Find()->GetName(), kChapterMovie);
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return TMap::MoviePlayer::Find() == nullptr; }))
      << "Cancel ends the chapter movie";
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kChapterMovie))
      << "the chapter movie the stage played counts as watched";
  ASSERT_TRUE(ReadTheOpeningToTheFirstPhase())
      << "the second stage's opening hands the player the first phase; focus " << FocusType();
  ASSERT_NO_FATAL_FAILURE(GiveUpTheStage());

  // The chapter movie, right of the first: its own music plays with it,
  // and once it has ended by itself the gallery's music plays again.
  list = OpenTheMovieList();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetMovies().size(), 2u);
  const Gallery::GalleryMovieEntry& chapter = list->GetMovies()[1];
  ASSERT_NE(chapter.name, nullptr);
  EXPECT_STREQ(chapter.name, kChapterMovie);
  EXPECT_TRUE(chapter.registered)
      << "the chapter movie the second stage played is listed as watched";
  ASSERT_EQ(PlayingMusic(), music);
  ASSERT_NE(music, MovieSample::kSampleChapterMovieMusic);
  ASSERT_TRUE(PressUntil(SDL_SCANCODE_RIGHT, [&] { return list->GetCursorIndex() == 1; }))
      << "the cursor is on " << list->GetCursorIndex();
  // The movie is short: its music is looked for on every frame it plays.
  bool ownMusic = false;
  ASSERT_TRUE(PlayFromTheList(list, MovieSample::kSampleChapterMovie, [&] {
    ownMusic = ownMusic || PlayingMusic() == MovieSample::kSampleChapterMovieMusic;
  })) << "the chapter movie plays, ends by itself and the list comes back";
  EXPECT_TRUE(ownMusic) << "the chapter movie's own music plays with it";
  EXPECT_EQ(PlayingMusic(), music) << "the gallery's music plays again after the movie's own";
}

// The series screen of a new campaign as the player reads it, each series
// selected in turn with Down: no series row shows "Complete" and no
// selected series shows a rate of 100 %.
TEST_F(GalleryPlayTest, ANewCampaignsSeriesScreenShowsNoSeriesAsComplete) {
  // The texts the series screen draws in a frame, node and text.
  std::set<std::pair<std::string, std::string>> drawn;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& text) {
    if (text.layout == Gallery::GallerySeries::kLayoutName && !text.text.empty() &&
        text.alpha > 0.01f)
      drawn.emplace(text.node, text.text);
  });
  struct StopWatching {
    ~StopWatching() { LayoutAnime::SetTextDrawObserver({}); }
  } stopWatching;
  ASSERT_NO_FATAL_FAILURE(NewGameToTheTopMenu());
  ASSERT_TRUE(ChooseInTheGallery(Gallery::GalleryMenu::kEntrySeries));
  Gallery::GallerySeries* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = GalleryScreen<Gallery::GallerySeries>(Gallery::kScreenSeries);
    return screen != nullptr && screen->GetState() == Gallery::GallerySeries::kStateSeries;
  })) << "the gallery menu's Series entry opens the series screen";
  const std::vector<Gallery::GallerySeriesEntry>& series = screen->GetSeries();
  ASSERT_FALSE(series.empty());
  int rates = 0;
  for (size_t i = 0; i < series.size(); ++i) {
    SCOPED_TRACE(series[i].GetCode());
    ASSERT_TRUE(PressUntil(SDL_SCANCODE_DOWN, [&] { return screen->GetSelected() == &series[i]; }))
        << "Down selects the next series";
    drawn.clear();
    Frame();
    EXPECT_EQ(drawn.count({"SeriesTitle_T", Database::GetSeriesName(series[i].series)}), 1u)
        << "the selected series' title is drawn";
    for (const auto& [node, text] : drawn) {
      EXPECT_NE(node, "CompleteText") << "a series row shows Complete";
      if (node != "SeriesScore") continue;
      ++rates;
      EXPECT_NE(text, "１００％") << "the selected series' rate";
    }
  }
  EXPECT_GT(rates, 0) << "no series' rate was drawn";
}

}  // namespace
