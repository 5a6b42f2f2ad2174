#include "common/source/system/mwcore/mwcore.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/memory/memory.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/reel/mwreel.h"
#include "native/testsupport/logcapture.h"

namespace {

TEST(MwCoreTest, StartsEveryLibraryInOrderStepsAndFinalisesAgain) {
  Memory::Manager::Initialize();
  native::testing::LogCapture logged;
  ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
  std::string out = logged.Text();

  size_t aura = out.find(">> aura_ex work size=");
  size_t sbuf = out.find(">> sbuf work size=");
  size_t mvstream = out.find(">> mvstream work size=");
  ASSERT_NE(aura, std::string::npos) << out;
  ASSERT_NE(sbuf, std::string::npos) << out;
  ASSERT_NE(mvstream, std::string::npos) << out;
  EXPECT_LT(aura, sbuf);
  EXPECT_LT(sbuf, mvstream);

  EXPECT_NE(MwCore::Fs::GetBinder(), nullptr);
  EXPECT_EQ(MwCore::Fs::GetRootPath(), "./");
  EXPECT_TRUE(mwFs_IsInitialized());
  EXPECT_TRUE(mwAura_IsInitialized());
  EXPECT_TRUE(mwReel_IsInitialized());
  EXPECT_GE(MwCore::Aura::GetStreamingManagerId(), 0);

  // A middleware error during play is printed and play goes on.
  logged.Clear();
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024000000:something failed");
  MwCore::ExecuteServer();
  out = logged.Text();
  EXPECT_EQ(out.rfind("## MWCORE error: ", 0), 0u) << out;
  EXPECT_NE(out.find("something failed"), std::string::npos) << out;

  MwCore::Finalize();
  EXPECT_EQ(MwCore::Fs::GetBinder(), nullptr);
  EXPECT_FALSE(mwFs_IsInitialized());
  EXPECT_FALSE(mwAura_IsInitialized());
  EXPECT_FALSE(mwReel_IsInitialized());
  EXPECT_EQ(MwCore::Aura::GetStreamingManagerId(), -1);
  // Shutdown after a failed or absent start-up does nothing harmful.
  MwCore::Finalize();
  MwCore::ExecuteServer();
  Memory::Manager::Finalize();
}

}  // namespace
