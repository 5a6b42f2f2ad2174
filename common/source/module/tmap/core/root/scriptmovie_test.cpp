// The stage script's movie functions on a running map (a map registry and
// the placeholder's dialogue log): a movie the script starts is the map's
// movie task, whose handle the script gets (a source that produces
// numbered frames stands for the decoder); it is logged in the map's
// dialogue log and registered as watched; bad numbers and kinds are said
// once and play nothing.

#include "common/source/module/tmap/core/root/scriptmovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using CommonLayout::Backlog;

// Runs the script's hook `name` to its end; false when it failed.
bool RunHook(const std::string& script, const char* name, std::string* log) {
  native::testing::LogCapture logged;
  StageScriptRunner runner(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "test");
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  const TaskParam frame{&buttons, &mouse, 1.0f / 60.0f, 0};
  if (!runner.StartHook(name)) return false;
  for (int i = 0; i < 10 && runner.IsHookRunning(); ++i) runner.Update(frame);
  *log = logged.Text();
  return !runner.IsHookRunning() && log->find("## lua_error") == std::string::npos;
}

class ScriptMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();  // the watched-movie list lives in the block
    GameFlags::Clear(false);
    Backlog::ClearHeldEntries();
    Briefing::BBMovieProfileList::Clear();
    const std::string package = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                              package.size(), Backlog::kPackageName);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    if (map_ != nullptr) map_->End();
    map_.reset();
    Briefing::BBMovieProfileList::Clear();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }

  // A running map: its registry and its dialogue log, ended before the
  // test's clean-up.
  GameFlow::PlaceholderMap& StartMap() {
    SetRoot(&registry_);
    registry_.AddTask(new TMap::Backlog, Task::kPriorityLast);
    registry_.MergeNewTasks();  // the map's log is there from the map's start
    map_ = std::make_unique<GameFlow::PlaceholderMap>();
    map_->Start();
    return *map_;
  }

  // One frame of the map's tasks.
  void Frame() {
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  std::unique_ptr<GameFlow::PlaceholderMap> map_;
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(12)}}, 1};
};

TEST_F(ScriptMovieTest, AMovieTheScriptStartsPlaysOnTheMapAndIsLogged) {
  StartMap();
  ASSERT_NE(TMap::Backlog::Find(), nullptr);

  // Bad numbers and kinds: said once each; the task they start ends at
  // once without a movie.
  std::string log;
  const struct {
    const char* call;
    const char* said;
  } bad[] = {{"System.CreateMovie(0, 1)", "ムービーの番号(0)"},
             {"System.CreateMovie(3, 7)", "ムービーの種類(7)"},
             {"System.CreateMovie('x', 0)", "ムービーの番号(0)"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(RunHook(std::string("function Startup() local bad = ") + c.call + " end\n",
                        "Startup", &log))
        << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    ASSERT_EQ(registry_.GetNewTasks().size(), 1u);
    const Task* started = registry_.GetNewTasks().front();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(registry_.IsTaskAlive(started));
    EXPECT_EQ(TMap::MoviePlayer::Find(), nullptr);
  }
  EXPECT_TRUE(movies_.Opened().empty());

  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(System.IsReadyMovie() and not System.IsPlayingMovie())\n"
              "  local movie = System.CreateMovie(1, 0)\n"
              "  assert(type(movie) == 'userdata')\n"
              "  assert(System.IsPlayingMovie() and not System.IsReadyMovie())\n"
              "end\n",
              "Startup", &log))
      << log;
  const MoviePlayer* movie = TMap::MoviePlayer::Find();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetName(), "EVBTL001");
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 1) << "logged for a replay";
  EXPECT_EQ(entries.back().kind, Backlog::kMovie);
  // Ready once the movie is prepared and started.
  for (int i = 0; i < 200 && movie->GetStep() < MoviePlayer::kPlaying; ++i) Frame();
  ASSERT_EQ(movie->GetStep(), MoviePlayer::kPlaying);
  EXPECT_EQ(movies_.Opened(), std::vector<std::string>{"data/movie/event/EVBTL001.umv"});
  ASSERT_TRUE(RunHook("function Startup() assert(System.IsReadyMovie()) end\n", "Startup", &log))
      << log;
}

// The fade colour goes to the movie playing, each channel within 0..1;
// with no movie the call does nothing. A profile movie is only registered:
// nothing plays and nothing is logged.
TEST_F(ScriptMovieTest, TheFadeColourGoesToThePlayingMovieAndAProfileMovieIsOnlyRegistered) {
  StartMap();
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  const size_t logged = TMap::Backlog::Find()->GetLog().GetEntries().size();
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  System.SetMovieFadeColor(1, 1, 1)\n"
              "  System.AddProfileMovie(7, 1)\n"
              "  assert(not System.IsPlayingMovie())\n"
              "  System.AddProfileMovie(0, 0)\n"
              "  System.AddProfileMovie(2, 9)\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT007"));
  EXPECT_EQ(Briefing::BBMovieProfileList::GetCount(), 1) << "bad ones register nothing";
  for (const char* said : {"ムービーの番号(0)", "ムービーの種類(9)"})
    EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(TMap::Backlog::Find()->GetLog().GetEntries().size(), logged);

  ASSERT_TRUE(RunHook("function Startup() System.CreateMovie(1, 0) end\n", "Startup", &log)) << log;
  const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
  ASSERT_NE(movie, nullptr);
  const float* colour = movie->GetFadeColour();
  EXPECT_EQ((std::vector<float>{colour[0], colour[1], colour[2]}),
            (std::vector<float>{0.0f, 0.0f, 0.0f}))
      << "black unless set: the call before the movie set nothing";
  const struct {
    const char* arguments;
    std::vector<float> colour;
  } cases[] = {{"0.25, 0.5, 1", {0.25f, 0.5f, 1.0f}},
               {"2, -1, 'x'", {1.0f, 0.0f, 0.0f}},
               {"0/0, 0.75", {0.0f, 0.75f, 0.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ASSERT_TRUE(RunHook(
        std::string("function Startup() System.SetMovieFadeColor(") + c.arguments + ") end\n",
        "Startup", &log))
        << log;
    EXPECT_EQ((std::vector<float>{colour[0], colour[1], colour[2]}), c.colour);
  }
}

// Without a running map the call starts nothing: the script gets the null
// handle, and the movie is still registered as watched.
TEST_F(ScriptMovieTest, WithoutARunningMapTheMovieIsOnlyRegistered) {
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  local movie = System.CreateMovie(5, 1)\n"
              "  assert(type(movie) == 'userdata' and not System.IsPlayingMovie())\n"
              "  assert(System.IsReadyMovie())\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT005"));
  EXPECT_TRUE(registry_.GetNewTasks().empty());
}

}  // namespace
}  // namespace TMap
