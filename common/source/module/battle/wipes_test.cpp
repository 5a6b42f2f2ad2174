#include "common/source/module/battle/wipes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "tools/effectwriter/sampleeffects.h"

namespace Btl {
namespace {

int g_ends = 0;
void CountEnd() { ++g_ends; }

// The sample data's wipe packages in a fresh data folder; a background
// change package is a copy of a counter one (same three effects).
class BtlWipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ends = 0;
    for (const EffectWriter::WipePackage& p : EffectWriter::BuildWipePackages()) {
      folder_.Write(p.path, p.package);
      if (p.path.find("01_blue") != std::string::npos) {
        folder_.Write("data/battle/bg/wipe/bgchage/space.zip", p.package);
      }
    }
    folder_.Write("data/battle/bg/wipe/bgchage/broken.zip", "not a zip");
  }
  void TearDown() override { ResetResources(); }

  ScriptTest::DataFolder folder_;
};

constexpr float kStep = 1.0f / 30.0f;

TEST_F(BtlWipesTest, TheCounterWipeClosesCoversUntilReleasedFadesAndOpensOnce) {
  CounterWipePlayer wipe(0, 3, &CountEnd);
  wipe.Start(false);
  EXPECT_EQ(wipe.GetState(), -1) << "not before it has loaded";
  for (int i = 0; i < 3; ++i) wipe.Update(kStep, false);
  ASSERT_TRUE(wipe.IsLoaded()) << "01_blue for army 0, 03_red for army 3";
  EXPECT_FALSE(wipe.IsPlaying());

  wipe.Start(true);
  ASSERT_EQ(wipe.GetState(), 0);
  EXPECT_TRUE(wipe.Effect(3).IsMirrored());
  EXPECT_TRUE(wipe.IsPlaying());
  int updates = 0;
  while (!wipe.IsCovered() && updates < 100) {
    wipe.Update(kStep, false);
    ++updates;
  }
  // The 12-frame start effect: frames 0..10 forced, the 12th update covers.
  EXPECT_EQ(updates, 11);
  EXPECT_EQ(g_ends, 1) << "the end callback fires on cover";
  EXPECT_FALSE(wipe.Effect(0).Exists()) << "the closing instance is released";

  for (int i = 0; i < 40; ++i) wipe.Update(kStep, true);
  EXPECT_TRUE(wipe.IsCovered()) << "held";
  // The second loop instance fades in over 0.666666627 s (20 updates at
  // 30 per second), and the next update opens the wipe.
  updates = 0;
  while (wipe.IsCovered() && updates < 100) {
    wipe.Update(kStep, false);
    ++updates;
  }
  EXPECT_EQ(updates, 21);
  EXPECT_EQ(wipe.GetState(), 2);
  EXPECT_TRUE(wipe.IsPlaying());
  for (int i = 0; i < 12; ++i) wipe.Update(kStep, false);
  EXPECT_FALSE(wipe.IsPlaying()) << "the 12-frame end effect has played out";
  wipe.Start(false);
  EXPECT_EQ(wipe.GetState(), 2) << "once per battle";
  EXPECT_EQ(g_ends, 1);
}

TEST_F(BtlWipesTest, ACounterWithoutItsColourOrPackageNeverPlays) {
  const struct {
    const char* what;
    int32_t army0, army1;
    const char* removed;
    size_t errorLines;
  } cases[] = {
      {"army code without a colour", 0, 7, nullptr, 0},
      {"missing package", 5, 2, "data/battle/bg/wipe/counter/02_green.zip", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.removed != nullptr) std::remove((folder_.Root() + "/" + c.removed).c_str());
    native::testing::LogCapture log;
    CounterWipePlayer wipe(c.army0, c.army1, &CountEnd);
    for (int i = 0; i < 4; ++i) wipe.Update(kStep, false);
    wipe.Start(false);
    for (int i = 0; i < 30; ++i) wipe.Update(kStep, false);
    EXPECT_EQ(wipe.GetState(), -1);
    EXPECT_FALSE(wipe.IsPlaying());
    EXPECT_EQ(g_ends, 0);
    size_t errors = 0;
    for (const std::string& line : log.Messages())
      errors += line.find("エラー") != std::string::npos;
    EXPECT_EQ(errors, c.errorLines);
  }
}

TEST_F(BtlWipesTest, TheBackgroundChangeWipePlaysItsNamedPackageAgainAndAgain) {
  native::testing::LogCapture log;
  BgChangeWipePlayer wipe({"broken", "missing", "space"}, &CountEnd);
  for (int i = 0; i < 5; ++i) wipe.Update(kStep, false);
  ASSERT_TRUE(wipe.IsLoaded());
  EXPECT_EQ(wipe.LoadedNames(), std::vector<std::string>{"space"});
  wipe.Start("broken", false);
  EXPECT_EQ(wipe.GetState(), -1) << "a name whose package failed does nothing";
  wipe.Start(nullptr, false);
  EXPECT_EQ(wipe.GetState(), -1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    wipe.Start("space", round == 1);
    ASSERT_EQ(wipe.GetState(), 0);
    int updates = 0;
    while (!wipe.IsCovered() && updates < 100) {
      wipe.Update(kStep, false);
      ++updates;
    }
    // Covered in the update in which the start effect reaches its last
    // frame (11 of 0..11), with the end callback in that same update.
    EXPECT_EQ(updates, 11);
    EXPECT_EQ(g_ends, round + 1);
    wipe.Start("space", false);
    EXPECT_EQ(wipe.GetState(), 1) << "no restart while playing";
    wipe.Update(kStep, true);
    EXPECT_TRUE(wipe.IsCovered()) << "held";
    wipe.Update(kStep, false);
    EXPECT_EQ(wipe.GetState(), 2);
    for (int i = 0; i < 12; ++i) wipe.Update(kStep, false);
    EXPECT_FALSE(wipe.IsPlaying());
  }
}

}  // namespace
}  // namespace Btl
