#include "common/source/module/battle/mapwipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "native/testsupport/logcapture.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"

namespace Btl {
namespace {

constexpr float kStep = 1.0f / 30.0f;
constexpr const char* kSampleWipe = "01_space";

// The sample data's wipe packages in a fresh data folder, with a damaged
// package and one that lacks its end effect.
class BtlMapWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const EffectWriter::WipePackage& p : EffectWriter::BuildWipePackages()) {
      folder_.Write(p.path, p.package);
    }
    folder_.Write("data/battle/bg/wipe/map/broken.zip", "not a zip");
    LayoutSample::ZipWriter zip;
    zip.Add("s.fgv", "x");
    zip.Add("l.fgv", "x");
    folder_.Write("data/battle/bg/wipe/map/noend.zip", zip.Finish());
    SetMapWipeCovered(false);
    SetMapWipeLoadState(0);
  }
  void TearDown() override {
    host_.KillAllChildren();
    GetWipeCache().Reset();
    SetMapWipeCovered(false);
    SetMapWipeLoadState(0);
  }
  // Steps the loader to its end; false when it never ends.
  static bool RunLoader(MapWipeLoader* loader) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loader->Step()) {
      if (std::chrono::steady_clock::now() >= until) return false;
    }
    return true;
  }
  // The map wipe task of that name, as the battle loader adds it.
  void AddWipe(const char* name) {
    ASSERT_TRUE(host_.AddChild(
        TaskCreateInfo(new MapWipe, Loader::kMapWipeName, reinterpret_cast<intptr_t>(name)), 9));
  }
  void Frame() { host_.Update(TaskUpdateParam{nullptr, nullptr, kStep}); }
  // Frames while the wipe's package loads (the file thread reads it);
  // false after 20 s.
  bool FramesWhileLoading() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetMapWipeLoadState() == 1 && WipeAlive()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The loader's own lines naming a package it could not load.
  static int FailureLines(const native::testing::LogCapture& log) {
    int lines = 0;
    for (const std::string& m : log.Messages()) {
      if (m.rfind("@0> ", 0) == 0 && m.find("data/battle/bg/wipe/map/") != std::string::npos) {
        ++lines;
      }
    }
    return lines;
  }
  // The wipe task has not asked to end.
  bool WipeAlive() const {
    for (auto* t = host_.GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
      if (t->GetEndState() == 0) return true;
    }
    return false;
  }

  ScriptTest::DataFolder folder_;
  TaskTest::HostTask host_;
};

// A sample package loads its three effects a step per call; a missing,
// damaged or incomplete package, or a name that leaves the wipe folder,
// ends the loader unloaded with one line naming the package.
TEST_F(BtlMapWipeTest, TheLoaderBuildsTheThreeEffectsOrFailsWithOneLine) {
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{kSampleWipe, true},
               {"absent", false},
               {"broken", false},
               {"noend", false},
               {"../map/01_space", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    MapWipeLoader loader(c.name);
    ASSERT_TRUE(RunLoader(&loader));
    EXPECT_TRUE(loader.IsFinished());
    EXPECT_EQ(loader.IsLoaded(), c.loads);
    std::unique_ptr<WipeSet> set = loader.TakeSet();
    if (c.loads) {
      ASSERT_NE(set, nullptr);
      for (const WipeEffect& effect : set->effects) {
        EXPECT_TRUE(effect.Exists());
        EXPECT_FALSE(effect.IsShown()) << "created hidden";
      }
      EXPECT_EQ(set->effects[0].GetFrameCount(), 12);
      EXPECT_EQ(FailureLines(log), 0) << log.Text();
    } else {
      EXPECT_EQ(set, nullptr);
      EXPECT_EQ(FailureLines(log), 1) << log.Text();
    }
  }
}

// Three sets at most: a fourth drops the one used longest ago, a find
// refreshes its set; an empty name finds nothing; the reset empties the
// cache.
TEST_F(BtlMapWipeTest, TheWipeCacheKeepsTheThreeMostRecentlyUsed) {
  WipeCache& cache = GetWipeCache();
  for (const char* name : {"a", "b", "c"}) cache.Add(name, std::make_unique<WipeSet>());
  cache.Add("null", nullptr);
  ASSERT_EQ(cache.GetCount(), 3u);
  WipeSet* a = cache.Find("a");
  ASSERT_NE(a, nullptr);
  cache.Add("d", std::make_unique<WipeSet>());
  EXPECT_EQ(cache.Find("b"), nullptr) << "the least recently used went";
  EXPECT_EQ(cache.Find("a"), a);
  EXPECT_NE(cache.Find("c"), nullptr);
  EXPECT_NE(cache.Find("d"), nullptr);
  cache.Add("", std::make_unique<WipeSet>());
  EXPECT_EQ(cache.Find(""), nullptr) << "an empty name names no wipe";
  cache.Reset();
  EXPECT_EQ(cache.GetCount(), 0u);
}

// The task loads its package, closes over the map (covered when the start
// effect reaches its last frame), holds the loop until the first scene
// plays, opens and ends; the set stays cached, hidden at frame 0, and the
// next battle's wipe starts closing on its first update without a load.
TEST_F(BtlMapWipeTest, TheTaskClosesHoldsUntilUncoveredOpensAndLeavesItsSetCached) {
  AddWipe(kSampleWipe);
  Frame();
  EXPECT_EQ(GetMapWipeLoadState(), 1);
  ASSERT_TRUE(FramesWhileLoading());
  ASSERT_EQ(GetMapWipeLoadState(), 2);
  EXPECT_NE(GetWipeCache().Find(kSampleWipe), nullptr);
  // The update that finished the load has started closing.
  int frames = 1;
  while (!IsMapWipeCovered() && frames < 50) {
    EXPECT_TRUE(GetMapWipeEffect(0)->IsShown());
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 11) << "a 12-frame start effect";
  EXPECT_EQ(GetMapWipeEffectIndex(), 1);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(GetMapWipeEffectIndex(), 1) << "held until the first scene plays";
  EXPECT_TRUE(GetMapWipeEffect(1)->IsShown());

  RequestMapUncover();
  Frame();
  EXPECT_EQ(GetMapWipeEffectIndex(), 2);
  // The loop stays on screen in the end effect's place while the end
  // effect runs its first frames, which show nothing yet; a few updates.
  EXPECT_TRUE(GetMapWipeEffect(1)->IsShown());
  frames = 0;
  while (WipeAlive() && frames < 50) {
    Frame();
    ++frames;
    if (frames == 5) {
      EXPECT_FALSE(GetMapWipeEffect(1)->IsShown());
    }
  }
  EXPECT_EQ(frames, 13) << "the 12-frame end effect, then the task ends";
  Frame();  // the host reaps it: its End runs
  EXPECT_TRUE(host_.GetFirstChild() == nullptr);
  WipeSet* cached = GetWipeCache().Find(kSampleWipe);
  ASSERT_NE(cached, nullptr);
  for (const WipeEffect& effect : cached->effects) EXPECT_FALSE(effect.IsShown());

  // Next battle: no file is read (the package is gone), and an uncover
  // request while it still closes shows the loop and the end at once.
  std::filesystem::remove(folder_.Absolute("data/battle/bg/wipe/map/01_space.zip"));
  SetMapWipeCovered(false);
  AddWipe(kSampleWipe);
  Frame();
  EXPECT_EQ(GetMapWipeLoadState(), 2);
  EXPECT_EQ(GetMapWipeEffectIndex(), 0);
  EXPECT_TRUE(GetMapWipeEffect(0)->IsShown());
  RequestMapUncover();
  Frame();
  EXPECT_TRUE(IsMapWipeCovered());
  EXPECT_EQ(GetMapWipeEffectIndex(), 2);
  EXPECT_TRUE(GetMapWipeEffect(2)->IsShown());
}

// A package that does not load reports the map covered and ends the task
// with one line, so the hand-over goes on; a battle that is aborted
// clears the ready set, and the wipe ends at its next update.
TEST_F(BtlMapWipeTest, AFailedLoadOrAnAbortEndsTheTaskWithTheMapCovered) {
  native::testing::LogCapture log;
  AddWipe("absent");
  Frame();
  ASSERT_TRUE(FramesWhileLoading());
  EXPECT_FALSE(WipeAlive());
  EXPECT_TRUE(IsMapWipeCovered());
  EXPECT_EQ(GetMapWipeLoadState(), 3) << "failed: the battle task goes on";
  EXPECT_EQ(FailureLines(log), 1) << log.Text();
  Frame();  // the host reaps it

  SetMapWipeCovered(false);
  AddWipe(kSampleWipe);
  Frame();
  ASSERT_TRUE(FramesWhileLoading());
  ASSERT_EQ(GetMapWipeLoadState(), 2);
  ClearMapWipeReady();
  Frame();
  EXPECT_FALSE(WipeAlive());
  Frame();  // its End reports the map covered
  EXPECT_TRUE(IsMapWipeCovered());
}

}  // namespace
}  // namespace Btl
