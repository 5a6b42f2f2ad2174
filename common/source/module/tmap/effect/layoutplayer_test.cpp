#include "common/source/module/tmap/effect/layoutplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/camera.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// The sample's "hpEnHeal" package: one layout of that name, 120 frames.
constexpr const char* kPlayerLayout = "hpEnHeal";

// The map's resource manager as the players see it: the sample package's
// image for every name asked for (so a package under another name holds
// no layout of its own name).
class LayoutPlayerSource : public Task, public LayoutPackageSource {
 public:
  LayoutPlayerSource()
      : Task(TaskType::kResourceManager, false), zip_(LayoutSample::BuildHpEnHealPackage()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char*, size_t* size) override {
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  std::string zip_;
};

class LayoutPlayerReadyCount final : public LayoutPlayer::Listener {
 public:
  void OnReady(LayoutPlayer* player) override {
    ++calls;
    rootWhenTold = player->GetRootNode() != nullptr;
  }
  int calls = 0;
  bool rootWhenTold = false;
};

// Layout time runs with the map's frames: the layout manager first, then
// the task pass, as the root runs them.
// Whether the registry still holds the task (without touching a task it
// has deleted).
bool LayoutPlayerListed(const TaskRegistry& registry, const Task* task) {
  const auto& live = registry.GetLiveTasks();
  const auto& added = registry.GetNewTasks();
  return std::find(live.begin(), live.end(), task) != live.end() ||
         std::find(added.begin(), added.end(), task) != added.end();
}

void RunLayoutPlayerFrame(TaskRegistry* registry, float seconds) {
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  Input::ClearButtonState(buttons);
  Input::ClearMouseState(mouse);
  LayoutAnime::GetGlobalManager().UpdateNoInput(seconds);
  registry->MergeNewTasks();
  registry->RunPass(TaskParam{&buttons, &mouse, seconds, 0});
}

class LayoutPlayerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    registry_.AddTask(new LayoutPlayerSource, 100);
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Frame(float seconds = 1.0f / 60.0f) { RunLayoutPlayerFrame(&registry_, seconds); }
  // Frames until the player is bound (or has ended), a minute at most.
  bool FramesUntilBound(const LayoutPlayer* player) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LayoutPlayerListed(registry_, player) && player->GetPackage() == nullptr &&
           std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return LayoutPlayerListed(registry_, player) && player->GetPackage() != nullptr;
  }
  static int CurrentFrame(const LayoutPlayer* player) {
    return player->GetPackage()->GetCurrentFrame(kPlayerLayout);
  }
  static int EndFrame(const LayoutPlayer* player) {
    return player->GetPackage()->FindLayout(kPlayerLayout)->GetEndFrame();
  }
};

// At the animation's end: a player asked to end ends (hiding its layout
// and putting it back on frame 0); one with a loop frame plays on from it;
// one with neither stays on the last frame until its owner ends it.
TEST_F(LayoutPlayerTest, AtTheEndThePlayerEndsLoopsOrHoldsTheLastFrame) {
  struct Case {
    const char* what;
    bool endWhenFinished;
    int32_t loopFrame;
    bool alive;
    bool playing;
  };
  for (const Case& c : {Case{"ends", true, -1, false, false}, Case{"loops", true, 30, true, true},
                        Case{"holds", false, -1, true, false}}) {
    SCOPED_TRACE(c.what);
    LayoutPlayerReadyCount ready;
    auto* player = new LayoutPlayer(kPlayerLayout, false, false, c.endWhenFinished, nullptr);
    player->SetListener(&ready);
    player->SetLoopFrame(c.loopFrame);
    registry_.AddTask(player, 10);
    ASSERT_TRUE(FramesUntilBound(player));
    EXPECT_EQ(ready.calls, 1);
    EXPECT_TRUE(ready.rootWhenTold);
    EXPECT_TRUE(player->IsPlaying());
    LayoutAnime::LayAniPackage* package = player->GetPackage();
    const int end = EndFrame(player);
    ASSERT_GT(end, 30);
    // Half a second a frame: the animation runs out within a few frames.
    for (int frame = 0; frame < 8 && player->GetState() != Task::kEnded; ++frame) Frame(0.5f);
    EXPECT_EQ(player->GetState() != Task::kEnded, c.alive);
    if (c.alive) {
      EXPECT_EQ(player->IsPlaying(), c.playing);
      const int at = CurrentFrame(player);
      if (c.loopFrame >= 0) {
        EXPECT_GE(at, c.loopFrame);
        EXPECT_LT(at, end);
      } else {
        EXPECT_EQ(at, end) << "stays on its last frame";
        EXPECT_TRUE(package->FindLayout(kPlayerLayout)->IsVisible());
      }
      player->Finish();
    } else {
      // Ended on this frame; reaped on the next.
      EXPECT_EQ(package->GetCurrentFrame(kPlayerLayout), 0);
      EXPECT_FALSE(package->FindLayout(kPlayerLayout)->IsVisible());
    }
    Frame();
    EXPECT_FALSE(LayoutPlayerListed(registry_, player));
    EXPECT_EQ(ready.calls, 1);
  }
}

// Skipping to the end ends a plain player at once and restarts a looping
// one from its loop frame; stopping holds the frame and starting again
// begins at frame 0, not where it stopped.
TEST_F(LayoutPlayerTest, SkipStopAndRestartTakeTheirFrames) {
  auto* looping = new LayoutPlayer(kPlayerLayout, false, false, true, nullptr);
  looping->SetLoopFrame(40);
  registry_.AddTask(looping, 10);
  ASSERT_TRUE(FramesUntilBound(looping));
  Frame(0.2f);
  looping->SkipToEnd();
  Frame(0.0f);
  EXPECT_TRUE(LayoutPlayerListed(registry_, looping));
  EXPECT_EQ(CurrentFrame(looping), 40);
  EXPECT_TRUE(looping->IsPlaying());

  looping->SetStopped(true);
  EXPECT_FALSE(looping->IsPlaying());
  Frame(0.2f);
  const int stoppedAt = CurrentFrame(looping);
  Frame(0.2f);
  EXPECT_EQ(CurrentFrame(looping), stoppedAt) << "a stopped layout holds its frame";
  looping->Play(2.0f, 10);
  Frame(0.0f);
  EXPECT_EQ(CurrentFrame(looping), 10);
  looping->SetStopped(false);
  Frame(0.0f);
  EXPECT_EQ(CurrentFrame(looping), 0) << "starts again from frame 0";
  EXPECT_FLOAT_EQ(looping->GetSpeed(), 2.0f) << "at the kept speed";
  EXPECT_FLOAT_EQ(looping->GetPackage()->FindLayout(kPlayerLayout)->GetSpeed(), 2.0f);
  looping->Finish();
  Frame();

  auto* once = new LayoutPlayer(kPlayerLayout, false, false, true, nullptr);
  registry_.AddTask(once, 10);
  ASSERT_TRUE(FramesUntilBound(once));
  once->SkipToEnd();
  Frame(0.0f);
  EXPECT_EQ(once->GetState(), Task::kEnded);
  Frame();
  EXPECT_FALSE(LayoutPlayerListed(registry_, once));
}

TEST_F(LayoutPlayerTest, ColourGoesToTheRootNode) {
  auto* player = new LayoutPlayer(kPlayerLayout, false, false, false, nullptr);
  registry_.AddTask(player, 10);
  ASSERT_TRUE(FramesUntilBound(player));
  ASSERT_NE(player->GetRootNode(), nullptr);
  player->SetColour({1.0f, 0.5f, 0.25f, 0.75f});
  const LayoutAnime::Color4 colour = player->GetRootNode()->GetColor();
  EXPECT_FLOAT_EQ(colour.g, 0.5f);
  EXPECT_FLOAT_EQ(colour.b, 0.25f);
  EXPECT_FLOAT_EQ(colour.a, 0.75f);
  player->Finish();
  Frame();
}

// A layout its package does not hold, or a package the map cannot give:
// one diagnostic each, and the player ends.
TEST_F(LayoutPlayerTest, AMissingLayoutOrPackageGivesOneDiagnosticAndEndsThePlayer) {
  struct Case {
    const char* what;
    bool withSource;
    const char* line;
  };
  for (const Case& c :
       {Case{"layout missing from its package", true,
             "[TMap::LayoutPlayer] レイアウトがありません。(noSuchLayout)\n"},
        Case{"no package", false,
             "[TMap::LayoutTask] レイアウトパッケージを読み込めません。(noSuchLayout)\n"}}) {
    SCOPED_TRACE(c.what);
    if (!c.withSource) registry_.EndTask(TaskType::kResourceManager);
    Frame();
    native::testing::LogCapture log;
    auto* player = new LayoutPlayer("noSuchLayout", false, false, false, nullptr);
    registry_.AddTask(player, 10);
    for (int frame = 0; frame < 200 && LayoutPlayerListed(registry_, player); ++frame) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(LayoutPlayerListed(registry_, player));
    for (int frame = 0; frame < 3; ++frame) Frame();
    const std::string text = log.Text();
    const size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(c.line, at + 1), std::string::npos) << "once";
    EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage("noSuchLayout"), nullptr);
  }
}

// Pinned to a unit, the layout's root node stands at the screen position
// of the centre of the unit's cell through the real 3-D camera, and
// follows the unit when it moves.
class LayoutPlayerScreenTest : public dav::testing::DrawManagerWindowTest {
 protected:
  LayoutPlayerScreenTest() : DrawManagerWindowTest(480, 270, "layout player") {}
};

TEST_F(LayoutPlayerScreenTest, APinnedLayoutFollowsItsUnitsCell) {
  ScriptTest::DataFolder folder;
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder));
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  camera->SetPosition({0.0f, 60.0f, 100.0f});
  camera->LookAt({0.0f, 0.0f, 0.0f});

  TaskRegistry registry;
  SetRoot(&registry);
  registry.AddTask(new LayoutPlayerSource, 100);
  MapObject unit;
  unit.kind = MapObject::kUnit;
  unit.SetCell({1, 2});
  auto* player = new LayoutPlayer(kPlayerLayout, false, false, false, &unit);
  registry.AddTask(player, 10);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (player->GetRootNode() == nullptr && std::chrono::steady_clock::now() < until) {
    RunLayoutPlayerFrame(&registry, 1.0f / 60.0f);
  }
  ASSERT_NE(player->GetRootNode(), nullptr);
  for (const CellPos cell : {CellPos{1, 2}, CellPos{-2, 0}, CellPos{3, -1}}) {
    unit.SetCell(cell);
    RunLayoutPlayerFrame(&registry, 1.0f / 60.0f);
    const dav::math::Vector2 expected = cell.ToScreen(true);
    const LayoutAnime::Vec2 at = player->GetRootNode()->GetPosition();
    EXPECT_NEAR(at.x, expected.x, 0.01f) << cell.x << "," << cell.y;
    EXPECT_NEAR(at.y, expected.y, 0.01f) << cell.x << "," << cell.y;
    EXPECT_GT(at.y, 1.0f) << "projected, not the camera-less fallback";
  }
  // Drawn through the real renderer while pinned.
  dav::DrawManager::Update(1.0f / 60.0f);
  registry.DrawTasks(0);
  dav::DrawManager::DrawAndEndFrame();
  player->Finish();
  RunLayoutPlayerFrame(&registry, 1.0f / 60.0f);
  EXPECT_FALSE(LayoutPlayerListed(registry, player));
  registry.DestroyTasks();
  SetRoot(nullptr);
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  ResetMapConstants();
}

}  // namespace
}  // namespace TMap
