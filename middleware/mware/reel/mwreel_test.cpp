#include "middleware/mware/reel/mwreel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* block) { std::free(block); }

std::string g_steps;
void Sync(void* p) { g_steps += "s" + std::string(static_cast<const char*>(p)); }
void Execute(void* p) { g_steps += "e" + std::string(static_cast<const char*>(p)); }

TEST(ReelTest, SyncAllThenExecuteAllStepEveryRegisteredPlayer) {
  mwReel_SetUserAllocator(Alloc, Free, nullptr);
  MwReelConfig config{2, 0, MW_REEL_VERSION, 0, 0, -1};
  ASSERT_EQ(mwReel_Initialize(&config, nullptr, 0), MW_RESULT_OK);
  MwReelPlayerHooks a{Sync, Execute, const_cast<char*>("A")};
  MwReelPlayerHooks b{Sync, Execute, const_cast<char*>("B")};
  int32_t slotA = mwReelPlayer_Register(&a);
  int32_t slotB = mwReelPlayer_Register(&b);
  ASSERT_GE(slotA, 0);
  ASSERT_GE(slotB, 0);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwReelPlayer_Register(&a), MW_RESULT_NG);  // two decoder handles only
    EXPECT_TRUE(errors.Has("E2024121224"));
  }
  g_steps.clear();
  mwReelPlayer_SyncAll();
  mwReelPlayer_ExecuteAll();
  EXPECT_EQ(g_steps, "sAsBeAeB");
  EXPECT_EQ(mwReelPlayer_Unregister(slotA), MW_RESULT_OK);
  g_steps.clear();
  mwReelPlayer_SyncAll();
  EXPECT_EQ(g_steps, "sB");
  EXPECT_EQ(mwReel_Finalize(), MW_RESULT_OK);
  g_steps.clear();
  mwReelPlayer_SyncAll();  // nothing once finalised
  EXPECT_EQ(g_steps, "");
  mwReel_SetUserAllocator(nullptr, nullptr, nullptr);
}

TEST(ReelTest, RefusesWrongVersionAndBadHandleCounts) {
  mwtest::ErrorCapture errors;
  MwReelConfig wrong{16, 0, 0x02170000, 0, 0, -1};
  EXPECT_EQ(mwReel_Initialize(&wrong, nullptr, 0), MW_RESULT_INVALID_PARAMETER);
  EXPECT_TRUE(errors.Has("E2024121222"));
  MwReelConfig none{0, 0, MW_REEL_VERSION, 0, 0, -1};
  EXPECT_EQ(mwReel_CalculateLibWorkSize(&none), MW_RESULT_NG);
  EXPECT_EQ(mwReel_IsInitialized(), 0);
}

}  // namespace
