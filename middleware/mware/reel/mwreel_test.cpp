#include "middleware/mware/reel/mwreel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <atomic>
#include <chrono>
#include <thread>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/reel/mwmvply.h"
#include "middleware/mware/reel/mwreel_decode.h"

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

// The library brings up what players stand on: the core player library
// with the MPV codec registered and, in thread model 0 only, the decode
// thread, which then steps every player in the decode list; finalising
// takes it all down again.
TEST(ReelTest, InitializeStartsTheDecodeThreadAndTheCorePlayer) {
  mwReel_SetUserAllocator(Alloc, Free, nullptr);
  for (const int32_t model : {0, 1}) {
    SCOPED_TRACE(model);
    const MwReelConfig config{2, model, MW_REEL_VERSION, 0, 0, -1};
    ASSERT_EQ(mwReel_Initialize(&config, nullptr, 0), MW_RESULT_OK);
    EXPECT_EQ(mwMvPly_IsInitialized(), 1);
    EXPECT_NE(mwMvPly_FindCodec(1), nullptr);
    EXPECT_EQ(mwReel_HasDecodeThread(), model == 0 ? 1 : 0);
    EXPECT_EQ(mwfstest::CountThreads("MwReelDecodeThr"), model == 0 ? 1 : 0);
    {
      mwtest::ErrorCapture errors;
      EXPECT_EQ(mwReel_Initialize(&config, nullptr, 0), MW_RESULT_NG);
      EXPECT_TRUE(errors.Has("E2024121221"));
    }
    std::atomic<int32_t> steps{0};
    MwReelDecodeEntry entry{};
    entry.decode = [](void* user) { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); };
    entry.user = &steps;
    mwReelDecode_Register(&entry);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (model == 0) {
      while (steps.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_GE(steps.load(), 3);
    } else {
      // Without the thread the caller runs the passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(steps.load(), 0);
      EXPECT_EQ(mwReel_DecodeThreadPass(), 1);
      EXPECT_EQ(steps.load(), 1);
    }
    EXPECT_EQ(mwReelDecode_Unregister(&entry), MW_RESULT_OK);
    EXPECT_EQ(mwReel_Finalize(), MW_RESULT_OK);
    EXPECT_EQ(mwMvPly_IsInitialized(), 0);
    EXPECT_EQ(mwfstest::CountThreads("MwReelDecodeThr"), 0);
  }
  mwReel_SetUserAllocator(nullptr, nullptr, nullptr);
}

}  // namespace
