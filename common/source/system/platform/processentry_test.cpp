#include "common/source/system/platform/processentry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "native/instance.h"
#include "native/testsupport/logcapture.h"

namespace Platform {
namespace {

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

TEST_F(ProcessEntryTest, SecondStartRaisesTheFirstAndExitsWithoutTheGame) {
  std::atomic<int> raises{0};
  int gameRuns = 0;
  int secondStatus = -1;
  auto firstGame = [&] {
    ++gameRuns;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      // The second start: its game must not run (exit 42), nor may it get
      // a raise request itself (exit 43).
      const int rc = RunProcess([] { _exit(42); }, [] { _exit(43); }, settings_);
      _exit(rc);
    }
    waitpid(pid, &secondStatus, 0);
  };
  EXPECT_EQ(RunProcess(
                firstGame, [&] { raises.fetch_add(1); }, settings_),
            0);
  EXPECT_EQ(gameRuns, 1);
  ASSERT_TRUE(WIFEXITED(secondStatus)) << secondStatus;
  EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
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
