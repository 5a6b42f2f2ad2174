// The gallery's movies as a player unlocks them: the whole game on the
// sample data the build writes, from a first start with a fresh save
// folder, driven only by key events pushed into the window's queue. A new
// campaign's movie list holds no watched movie; the first stage's opening
// event plays its movie (EVBTL001) on the map, the player gives the stage
// up from the map's system menu and is back in the top menu, whose gallery
// lists that movie as watched, and the first chapter's movie (EVCPT001),
// which the stage's opening counts as watched. Played from the movie list,
// each runs to its end and the music that played before it plays again:
// the chapter movie plays its own music, which gives way to the
// gallery's.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/taskmanager.h"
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

  int32_t moviesBefore_ = 0;
};

TEST_F(GalleryPlayTest, TheFirstStagesOpeningMoviePlaysFromTheGalleryWithItsMusicBackAfter) {
  // Confirm is held back while the main menu opens: on a loaded machine
  // the opening may last a frame, and a press given in it would be taken
  // by the menu as New game before the test has seen the menu.
  ASSERT_TRUE(ConfirmUntil(
      [] {
        return TitleState() != TitleScreen::kMainMenu && TitleState() != TitleScreen::kMenuOpening;
      },
      [] { return TitleState() == TitleScreen::kMainMenu; }))
      << "title state " << TitleState();
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "New game leads to the top menu";
  EXPECT_FALSE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "a new campaign has watched no movie";

  // The stage row, the first series, its first stage, its start screen,
  // its opening talk: Confirm on each leads to the map, whose opening
  // event (its talk, captions and the movie) is read with Confirm until
  // the player's first phase. The opening takes a while on a loaded
  // machine: the wait may run over several of the session's rounds.
  ASSERT_TRUE(ConfirmUntil([] { return !SceneRuns(Scene::kTacticalMap); },
                           [] { return SceneRuns(Scene::kTacticalMap); }))
      << "the top menu's stage select leads through the opening talk to the map";
  // The stage start's own steps and the first command's choice are left
  // alone: a Confirm given as the stage start ends reaches the phase,
  // which takes it at once.
  bool begun = false;
  for (int round = 0; round < 3 && !begun && !HasFailure(); ++round) {
    begun = ConfirmUntil(
        [] {
          return FocusType() != TMap::TaskType::kFirstCommandOperation &&
                 FocusType() != TMap::StageStart::kTypeId;
        },
        PlayerPhaseUnderWay);
  }
  ASSERT_TRUE(begun) << "the map's opening hands the player the first phase; focus " << FocusType();
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "the opening event played its movie";
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kChapterMovie))
      << "the chapter's first stage counts its movie as watched";

  // Confirm on the cursor's empty cell opens the system menu; Down leads
  // to its give-up row. The question is answered yes with Confirm; on
  // the game-over screen that opens, Down leads to its give-up, which
  // Confirm takes: the map fades out to the top menu.
  const TMap::Map* map = MapShown()->GetCurrentMap();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->GetUnitAtCursor(false), nullptr) << "the first phase begins on an empty cell";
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
      [&] { return gameOver() != nullptr && gameOver()->GetState() == TMap::GameOver::kChoosing; }))
      << "yes to the give-up's question opens the game-over screen";
  ASSERT_TRUE(PressUntil(SDL_SCANCODE_DOWN,
                         [&] { return gameOver()->GetChoice() == TMap::GameOver::kGiveUp; }));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "giving the stage up leads to the top menu";
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered(kOpeningMovie))
      << "the given-up stage keeps its watched movie";

  // The top menu's gallery row, then the gallery menu's Movies entry.
  ASSERT_TRUE(PressUntil(SDL_SCANCODE_DOWN,
                         [] { return TopMenuTopShown()->GetCursor() == kTopMenuGalleryRow; }))
      << "the top menu's cursor is on " << TopMenuTopShown()->GetCursor();
  Key(SDL_SCANCODE_RETURN);
  Gallery::GalleryMenu* galleryMenu = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    galleryMenu = GalleryScreen<Gallery::GalleryMenu>(Gallery::kScreenMenu);
    return galleryMenu != nullptr &&
           galleryMenu->GetState() == Gallery::GalleryMenu::kStateInputWait;
  })) << "the top menu's gallery row opens the gallery's menu";
  const auto entry = [&] {
    return galleryMenu->GetEntries()[size_t(galleryMenu->GetCursor())].entry;
  };
  ASSERT_TRUE(
      PressUntil(SDL_SCANCODE_DOWN, [&] { return entry() == Gallery::GalleryMenu::kEntryMovies; }))
      << "the gallery menu's cursor is on entry " << entry();
  Key(SDL_SCANCODE_RETURN);
  Gallery::GallerySeriesMovie* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = GalleryScreen<Gallery::GallerySeriesMovie>(Gallery::kScreenSeriesMovie);
    return list != nullptr && list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
  })) << "the Movies entry opens the movie list";
  ASSERT_FALSE(list->GetMovies().empty());
  ASSERT_EQ(list->GetCursorIndex(), 0);
  const Gallery::GalleryMovieEntry& first = list->GetMovies()[0];
  ASSERT_NE(first.name, nullptr);
  EXPECT_STREQ(first.name, kOpeningMovie);
  EXPECT_TRUE(first.registered) << "the movie the stage played is listed as watched";

  // The movie plays full screen to its end (no skip), then the list is
  // back with the gallery's music as it played before.
  const int music = PlayingMusic();
  ASSERT_GE(music, 0) << "the gallery plays its music";
  Key(SDL_SCANCODE_RETURN);
  // Each frame of the player is looked at: a movie that fails to decode
  // ends as soon as one that plays to its end.
  bool played = false;
  bool failed = false;
  ASSERT_TRUE(RunUntil([&] {
    const auto* player = GalleryScreen<Gallery::GalleryMoviePlayer>(Gallery::kScreenMoviePlayer);
    if (player != nullptr && player->GetPlayer() != nullptr) {
      failed = failed || player->GetPlayer()->IsError();
      played = played || (player->GetState() == Gallery::GalleryMoviePlayer::kStatePlaying &&
                          player->GetPlayer()->IsPlaying());
      EXPECT_EQ(player->GetPath(), std::string("data/movie/event/") + kOpeningMovie + ".umv");
    }
    return played && player == nullptr &&
           list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
  })) << "Confirm on the watched movie plays it; it ends by itself and the list comes back";
  EXPECT_FALSE(failed) << "the movie decodes to its end";
  EXPECT_EQ(PlayingMusic(), music) << "the music before the movie plays again";

  // The chapter movie, right of it: its own music plays with it, and
  // once it has ended by itself the gallery's music plays again.
  ASSERT_GE(list->GetMovies().size(), 2u);
  const Gallery::GalleryMovieEntry& chapter = list->GetMovies()[1];
  ASSERT_NE(chapter.name, nullptr);
  EXPECT_STREQ(chapter.name, kChapterMovie);
  EXPECT_TRUE(chapter.registered);
  ASSERT_NE(music, MovieSample::kSampleChapterMovieMusic);
  ASSERT_TRUE(PressUntil(SDL_SCANCODE_RIGHT, [&] { return list->GetCursorIndex() == 1; }))
      << "the cursor is on " << list->GetCursorIndex();
  Key(SDL_SCANCODE_RETURN);
  // The movie is short: its music is looked for on every frame it plays.
  bool chapterPlayed = false;
  bool ownMusic = false;
  failed = false;
  ASSERT_TRUE(RunUntil([&] {
    const auto* player = GalleryScreen<Gallery::GalleryMoviePlayer>(Gallery::kScreenMoviePlayer);
    if (player != nullptr && player->GetPlayer() != nullptr) {
      failed = failed || player->GetPlayer()->IsError();
      EXPECT_EQ(player->GetPath(), MovieSample::kSampleChapterMovie);
    }
    if (player != nullptr && player->GetState() == Gallery::GalleryMoviePlayer::kStatePlaying) {
      chapterPlayed = chapterPlayed || player->GetPlayer()->IsPlaying();
      ownMusic = ownMusic || PlayingMusic() == MovieSample::kSampleChapterMovieMusic;
    }
    return chapterPlayed && player == nullptr &&
           list->GetState() == Gallery::GallerySeriesMovie::kStateBrowse;
  })) << "the chapter movie plays, ends by itself and the list comes back";
  EXPECT_FALSE(failed) << "the chapter movie decodes to its end";
  EXPECT_TRUE(ownMusic) << "the chapter movie's own music plays with it";
  EXPECT_EQ(PlayingMusic(), music) << "the gallery's music plays again after the movie's own";
}

}  // namespace
