// The stage script's movie functions on the running map's placeholder: a
// movie the script starts plays as the map's movie task (a source that
// produces numbered frames stands for the decoder), is logged in the map's
// dialogue log and registered as watched; bad numbers and kinds are said
// once and start nothing.

#include "common/source/module/tmap/core/root/scriptmovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/mapmovie.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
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
    if (map_ != nullptr) map_->End();
    map_.reset();
    Briefing::BBMovieProfileList::Clear();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }

  // A running map with its dialogue log, ended before the test's clean-up.
  GameFlow::PlaceholderMap& StartMap() {
    map_ = std::make_unique<GameFlow::PlaceholderMap>();
    map_->Start();
    return *map_;
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<GameFlow::PlaceholderMap> map_;
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(12)}}, 1};
};

TEST_F(ScriptMovieTest, AMovieTheScriptStartsPlaysOnTheMapAndIsLogged) {
  GameFlow::PlaceholderMap& map = StartMap();
  ASSERT_NE(map.GetBacklog(), nullptr);
  const size_t logged = map.GetBacklog()->GetLog().GetEntries().size();

  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(System.IsReadyMovie() and not System.IsPlayingMovie())\n"
              "  assert(System.CreateMovie(1, 0) == true)\n"
              "  assert(System.IsPlayingMovie() and not System.IsReadyMovie())\n"
              "  assert(System.CreateMovie(1, 0) == false, 'one movie at a time')\n"
              "end\n",
              "Startup", &log))
      << log;
  const GameFlow::MapMovie* movie = map.GetMovie();
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(movie->GetPlayer(), nullptr);
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVBTL001"));
  const auto& entries = map.GetBacklog()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), logged + 2) << "each call is logged for a replay";
  EXPECT_EQ(entries.back().kind, Backlog::kMovie);

  // Bad numbers and kinds: said once each, nothing more plays.
  const struct {
    const char* call;
    const char* said;
  } bad[] = {{"System.CreateMovie(0, 1)", "ムービーの番号(0)"},
             {"System.CreateMovie(3, 7)", "ムービーの種類(7)"},
             {"System.CreateMovie('x', 0)", "ムービーの番号(0)"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(RunHook(std::string("function Startup() assert(") + c.call + " == false) end\n",
                        "Startup", &log))
        << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_EQ(map.GetMovie(), movie);
  }
}

// The fade colour goes to the movie playing, each channel within 0..1;
// with no movie the call does nothing. A profile movie is only registered:
// nothing plays and nothing is logged.
TEST_F(ScriptMovieTest, TheFadeColourGoesToThePlayingMovieAndAProfileMovieIsOnlyRegistered) {
  GameFlow::PlaceholderMap& map = StartMap();
  ASSERT_NE(map.GetBacklog(), nullptr);
  const size_t logged = map.GetBacklog()->GetLog().GetEntries().size();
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
  EXPECT_EQ(map.GetBacklog()->GetLog().GetEntries().size(), logged);

  ASSERT_TRUE(RunHook("function Startup() System.CreateMovie(1, 0) end\n", "Startup", &log)) << log;
  const GameFlow::MapMovie* movie = map.GetMovie();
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

// Without a running map the call only registers the movie as watched.
TEST_F(ScriptMovieTest, WithoutARunningMapTheMovieIsOnlyRegistered) {
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(System.CreateMovie(5, 1) == false)\n"
              "  assert(not System.IsPlayingMovie() and System.IsReadyMovie())\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_TRUE(Briefing::BBMovieProfileList::IsMovieRegistered("EVCPT005"));
}

}  // namespace
}  // namespace TMap
