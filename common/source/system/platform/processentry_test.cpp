#include "common/source/system/platform/processentry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "native/instance.h"
#include "native/testsupport/childprocess.h"
#include "native/testsupport/logcapture.h"

namespace Platform {
namespace {

// Where the second start finds the first instance's guard folder.
constexpr const char* kFolderVariable = "TAVIS_TEST_GUARD_FOLDER";
// Time a second start may take before it counts as hung.
constexpr int kChildLimitMs = 30000;

class ProcessEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "entry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    settings_.folder = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(settings_.folder); }
  InstanceGuardSettings settings_;
};

// The second start, in a program of its own (spawned, never forked: a
// fork of the first instance, whose listener thread runs, could stop in
// the child on a lock that thread held). Its game must not run (exit 42),
// nor may it get a raise request itself (exit 43).
TEST(ProcessEntryChildTest, DISABLED_SecondStart) {
  const char* folder = std::getenv(kFolderVariable);
  ASSERT_NE(folder, nullptr);
  InstanceGuardSettings settings;
  settings.folder = folder;
  _exit(RunProcess([] { _exit(42); }, [] { _exit(43); }, settings));
}

TEST_F(ProcessEntryTest, SecondStartRaisesTheFirstAndExitsWithoutTheGame) {
  std::atomic<int> raises{0};
  int gameRuns = 0;
  native::testing::ChildTest::Result second;
  std::string secondOutput;
  auto firstGame = [&] {
    ++gameRuns;
    native::testing::ChildTest child("ProcessEntryChildTest.DISABLED_SecondStart",
                                     {std::string(kFolderVariable) + "=" + settings_.folder});
    second = child.Wait(kChildLimitMs);
    secondOutput = child.Output();
  };
  EXPECT_EQ(RunProcess(
                firstGame, [&] { raises.fetch_add(1); }, settings_),
            0);
  EXPECT_EQ(gameRuns, 1);
  ASSERT_TRUE(second.ended) << "the second start did not end\n" << secondOutput;
  EXPECT_TRUE(second.Exited(0)) << second.status << "\n" << secondOutput;
  // The second start returns only after the first has handled its request.
  EXPECT_EQ(raises.load(), 1);

  // After the first instance ends, the guard is free and its socket gone.
  EXPECT_FALSE(std::filesystem::exists(settings_.folder + settings_.name + ".sock"));
  native::SingleInstanceGuard after(settings_.name, settings_.folder);
  EXPECT_EQ(after.Acquire(), native::SingleInstanceGuard::State::kOwned);
}

TEST_F(ProcessEntryTest, GameRunsWithoutAGuardWhenItCannotBeMade) {
  settings_.folder += "missing/";
  int gameRuns = 0;
  native::testing::LogCapture logged;
  const int rc = RunProcess([&] { ++gameRuns; }, [] {}, settings_);
  const std::string out = logged.Text();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(gameRuns, 1);
  EXPECT_EQ(out, "## Platform::RunProcess - single-instance guard unavailable [" +
                     settings_.folder + settings_.name + ".lock]\n");
}

}  // namespace
}  // namespace Platform
