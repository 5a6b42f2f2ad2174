// Scene files loaded from a real data folder through the file layer, on
// real "btl_scene_loader" threads, into scene players that the main thread
// then plays.

#include "common/source/module/battle/scene/sceneplayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/thread/thread.h"
#include "native/testsupport/logcapture.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::MakeRoot;

// Runs the job on a new loader thread as the battle core makes them
// (normal priority, 1 MiB of stack) and waits for it to end.
void OnLoaderThread(const std::function<void()>& job) {
  Platform::ThreadDesc desc;
  desc.name = "btl_scene_loader";
  desc.priorityClass = 2;
  desc.stackSize = 1024 * 1024;
  dav::Thread* thread = Platform::Thread::Create(desc, job);
  EXPECT_TRUE(Platform::Thread::Join(thread));
  Platform::Thread::Destroy(thread);
}

std::string SceneBytes(int duration, int children = 1) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, duration);
  for (int i = 0; i < children; ++i) AddNode(root, 3, "n" + std::to_string(i));
  return scene.SerializeAsString();
}

SceneRecord Record() {
  SceneRecord record;
  record.terrainFlags = 1;  // the first motion kind, which the nodes show
  record.currentFile = 2;
  return record;
}

std::vector<std::string> Diagnostics(const native::testing::LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& m : log.Messages()) {
    if (m.rfind("## ", 0) == 0) lines.push_back(m);
  }
  return lines;
}

TEST(SceneLoaderTest, ScenesLoadFromFilesOnALoaderThreadAndBadFilesGiveNullWithOneLine) {
  ScriptTest::DataFolder folder;
  const std::string good = SceneBytes(40);
  folder.Write("data/battle/scene/good.asp", good);
  folder.Write("data/battle/scene/truncated.asp", good.substr(0, good.size() - 3));
  SceneEditorPb::SceneManager noRoot;
  noRoot.set_scene_name("no root");
  folder.Write("data/battle/scene/noroot.asp", noRoot.SerializeAsString());
  folder.Write("data/battle/scene/junk.asp", std::string("\xFF\xFF\xFF", 3));
  struct Case {
    const char* path;
    bool loads;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"data/battle/scene/good.asp", true, nullptr},
      {"data/battle/scene/missing.asp", false, "cannot be read"},
      {"data/battle/scene/truncated.asp", false, "damaged"},
      {"data/battle/scene/noroot.asp", false, "damaged"},
      {"data/battle/scene/junk.asp", false, "damaged"},
      {"../outside.asp", false, "cannot be read"},
  };
  for (const Case& c : cases) {
    native::testing::LogCapture log;
    std::unique_ptr<SceneManager> manager;
    OnLoaderThread([&] { manager = SceneLoader().Load(c.path); });
    EXPECT_EQ(manager != nullptr, c.loads) << c.path;
    const std::vector<std::string> lines = Diagnostics(log);
    if (c.loads) {
      EXPECT_EQ(manager->GetParentManager(), nullptr);
      EXPECT_EQ(manager->GetRoot()->GetEndFrame(), 40);
      EXPECT_TRUE(lines.empty()) << log.Text();
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.path << "\n" << log.Text();
      EXPECT_NE(lines[0].find(c.diagnostic), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.path), std::string::npos) << lines[0];
    }
  }
}

TEST(SceneLoaderTest, MirroredSubScenesReadTheMirroredVariantWhenItExists) {
  ScriptTest::DataFolder folder;
  const std::string plain = "data/battle/action_scene/target/ms/100/motion/a.asp";
  const std::string lonely = "data/battle/action_scene/target/ms/100/motion/b.asp";
  folder.Write(plain, SceneBytes(10));
  folder.Write(lonely, SceneBytes(12));
  folder.Write("data/battle/action_scene/target/ms/100_r/motion/a.asp", SceneBytes(30));
  std::unique_ptr<SceneManager> parent = SceneLoader().Load(plain.c_str());
  ASSERT_NE(parent, nullptr);
  struct Case {
    const std::string& path;
    bool mirrored;
    int64_t endFrame;
  };
  for (const Case& c : {Case{plain, false, 10}, Case{plain, true, 30}, Case{lonely, true, 12}}) {
    std::unique_ptr<SceneManager> sub;
    OnLoaderThread(
        [&] { sub = SceneLoader().LoadSubScene(c.path.c_str(), parent.get(), c.mirrored); });
    ASSERT_NE(sub, nullptr) << c.path << " " << c.mirrored;
    EXPECT_EQ(sub->GetParentManager(), parent.get());
    EXPECT_EQ(sub->GetRoot()->GetEndFrame(), c.endFrame) << c.path << " " << c.mirrored;
  }
}

TEST(SceneLoaderTest, MemoryAndTableBytesThatDoNotParseGiveNull) {
  SceneLoader loader;
  const std::string scene = SceneBytes(20);
  EXPECT_NE(loader.LoadFromMemory(scene.data(), static_cast<int>(scene.size()), nullptr), nullptr);
  // Every cut of the file is refused (the arena of each attempt is freed:
  // the leak checker sees it otherwise).
  for (size_t cut = 1; cut < scene.size(); cut += 7) {
    EXPECT_EQ(loader.LoadFromMemory(scene.data(), static_cast<int>(cut), nullptr), nullptr) << cut;
  }
  EXPECT_EQ(loader.LoadFromMemory(scene.data(), -1, nullptr), nullptr);
  EXPECT_EQ(loader.LoadFromMemory(nullptr, 4, nullptr), nullptr);
  const std::string junk("\x0A\x7F", 2);  // a length past the end
  EXPECT_EQ(loader.LoadBombData(junk.data(), 2), nullptr);
  EXPECT_EQ(loader.LoadCockpitBgData(junk.data(), 2), nullptr);
  EXPECT_EQ(loader.LoadFilterData(junk.data(), 2), nullptr);
  EXPECT_NE(loader.LoadBombData("", 0), nullptr);  // an empty table
  EXPECT_EQ(loader.LoadFilterData(junk.data(), -2), nullptr);
}

TEST(ScenePlayerTest, APlayerWhoseLoadFailedAnswersAsAnEndedScene) {
  ScriptTest::DataFolder folder;
  folder.Write("data/battle/scene/damaged.asp", SceneBytes(20).substr(0, 9));
  for (const char* path : {"data/battle/scene/none.asp", "data/battle/scene/damaged.asp"}) {
    ScenePlayer player(Record());
    bool loaded = true;
    OnLoaderThread([&] { loaded = player.SyncLoad(path); });
    EXPECT_FALSE(loaded) << path;
    EXPECT_FALSE(player.AbortLoad());
    player.Start();
    player.Update(1.0f);
    player.Draw();
    EXPECT_EQ(player.GetCurrentFrame(), -1);
    EXPECT_EQ(player.GetEndFrame(), -1);
    EXPECT_TRUE(player.IsFinished());
    EXPECT_TRUE(player.IsNearEnd());
    EXPECT_FALSE(player.IsLoaded());
    EXPECT_FALSE(player.IsCutinPlaying());
    EXPECT_EQ(player.GetUnitHitCount(0), -1);
    std::vector<SceneManager*> managers;
    player.CollectManagers(managers);
    EXPECT_TRUE(managers.empty());
    player.StopSoundEffects();
  }
}

TEST(ScenePlayerTest, ALoadedSceneStandsUntilStartedThenPlaysToItsEndAndStays) {
  ScriptTest::DataFolder folder;
  folder.Write("data/battle/scene/s.asp", SceneBytes(20));
  native::testing::LogCapture log;
  ScenePlayer player(Record());
  EXPECT_TRUE(log.Contains("********** scene index 2 **********\n"));
  EXPECT_EQ(player.GetSceneResource().GetSceneRecord().currentFile, 2u);
  bool loaded = false;
  OnLoaderThread([&] { loaded = player.SyncLoad("data/battle/scene/s.asp"); });
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(log.Contains("ScenePlayer SyncLoad data/battle/scene/s.asp\n"));
  EXPECT_TRUE(player.IsLoaded());
  std::vector<SceneManager*> managers;
  player.CollectManagers(managers);
  ASSERT_EQ(managers.size(), 1u);
  SceneManager* manager = managers[0];
  EXPECT_TRUE(manager->IsSetUp());
  EXPECT_EQ(manager->GetSceneResource(), &player.GetSceneResource());
  EXPECT_EQ(manager->GetFileName(), "data/battle/scene/s.asp");
  EXPECT_EQ(manager->GetDirectory(), "data/battle/scene/");
  EXPECT_EQ(player.GetEndFrame(), 20);
  EXPECT_EQ(player.GetUnitHitCount(0), 0);
  EXPECT_EQ(player.GetUnitHitCount(10), -1);
  EXPECT_FALSE(player.AbortLoad());  // no load runs

  // Before Start time stands still.
  for (int i = 0; i < 3; ++i) player.Update(1.0f / 30);
  EXPECT_EQ(player.GetCurrentFrame(), 0);
  EXPECT_FALSE(player.IsNearEnd());
  player.Start();
  // End frame 20: near the end once the clock stands on frame 6 (20 - 15 <
  // 6), that is after the update that ran at frame 5.
  struct Step {
    int frame;
    bool nearEnd;
  };
  std::vector<Step> seen;
  while (!player.IsFinished() && seen.size() < 100) {
    player.Update(1.0f / 30);
    seen.push_back({player.GetCurrentFrame(), player.IsNearEnd()});
  }
  ASSERT_TRUE(player.IsFinished());
  for (const Step& step : seen) EXPECT_EQ(step.nearEnd, step.frame >= 5) << step.frame;
  // Never restarted: it keeps its end frame.
  for (int i = 0; i < 3; ++i) player.Update(1.0f / 30);
  EXPECT_EQ(player.GetCurrentFrame(), 20);
  EXPECT_TRUE(player.IsFinished());

  // A second load drops the first scene and plays the new one from 0.
  folder.Write("data/battle/scene/t.asp", SceneBytes(50));
  OnLoaderThread([&] { loaded = player.SyncLoad("data/battle/scene/t.asp"); });
  ASSERT_TRUE(loaded);
  EXPECT_EQ(player.GetEndFrame(), 50);
  EXPECT_FALSE(player.IsFinished());
  player.Update(1.0f / 30);
  EXPECT_EQ(player.GetCurrentFrame(), 0);
}

TEST(ScenePlayerTest, AnAbortFromTheMainThreadCutsTheSetUpShortAndTheLoadStillEnds) {
  ScriptTest::DataFolder folder;
  // Large enough that the set-up outlasts the main thread's first tries.
  folder.Write("data/battle/scene/big.asp", SceneBytes(60, 2000));
  // An abort is taken while the load runs; one taken after the set-up's
  // last look at the flag (a thread preempted in that narrow gap on a
  // loaded machine) leaves a set-up that completed, which the caller
  // discards as aborted all the same. So a load whose abort was taken and
  // whose set-up still completed is tried again, a few times: an abort the
  // set-up never heeds fails every try.
  constexpr int kTries = 5;
  bool cutShort = false;
  for (int attempt = 0; attempt < kTries && !cutShort; ++attempt) {
    ScenePlayer player(Record());
    std::atomic<bool> done{false};
    bool loaded = false;
    bool aborted = false;
    Platform::ThreadDesc desc;
    desc.name = "btl_scene_loader";
    desc.stackSize = 1024 * 1024;
    dav::Thread* thread = Platform::Thread::Create(desc, [&] {
      loaded = player.SyncLoad("data/battle/scene/big.asp");
      done = true;
    });
    // The abort lands whenever the manager is published and its set-up has
    // not ended; before the parse and after the load it is refused.
    while (!done && !aborted) {
      aborted = player.AbortLoad();
      if (!aborted) std::this_thread::yield();
    }
    ASSERT_TRUE(Platform::Thread::Join(thread));
    Platform::Thread::Destroy(thread);
    EXPECT_TRUE(loaded);  // a manager exists either way
    std::vector<SceneManager*> managers;
    player.CollectManagers(managers);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->IsAbortRequested(), aborted);
    EXPECT_FALSE(player.AbortLoad());
    // A set-up no abort reached completed.
    if (!aborted) {
      EXPECT_TRUE(managers[0]->IsSetUp());
      cutShort = true;  // nothing to try again: the abort was refused
    } else {
      cutShort = !managers[0]->IsSetUp();
    }
  }
  EXPECT_TRUE(cutShort) << "in " << kTries
                        << " loads an abort taken during the set-up never cut it short";
}

}  // namespace
}  // namespace Scene
