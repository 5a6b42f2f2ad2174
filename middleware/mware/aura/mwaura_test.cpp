#include "middleware/mware/aura/mwaura.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

int g_live = 0;
void* CountingAlloc(void*, size_t size) {
  ++g_live;
  return std::malloc(size);
}
void CountingFree(void*, void* block) {
  --g_live;
  std::free(block);
}

MwAuraConfig GameConfig() {
  MwAuraConfig c{};
  c.words[MW_AURA_CONFIG_SERVER_FREQUENCY] = mwAura_FloatWord(60.0f);
  c.words[MW_AURA_CONFIG_VIRTUAL_VOICES] = 34;
  c.words[MW_AURA_CONFIG_VERSION_1] = MW_AURA_VERSION_1;
  c.words[MW_AURA_CONFIG_VERSION_2] = MW_AURA_VERSION_2;
  return c;
}

TEST(AuraTest, BitRateRule) {
  struct Case {
    int32_t channels, rate, quality, expected;
  } cases[] = {
      {2, 48000, 4, 384000},  // the game's streaming maximum
      {2, 48000, 0, 128000}, {1, 48000, 0, 85333}, {3, 24000, 2, 96000 + 54857},
      {6, 48000, 3, 768000}, {0, 48000, 0, -1},    {2, 0, 0, -1},
      {2, 48000, 5, -1},     {2, 48000, -1, -1},
  };
  mwtest::ErrorCapture errors;
  for (const Case& c : cases)
    EXPECT_EQ(mwAura_CalculateBitRate(c.channels, c.rate, c.quality), c.expected)
        << c.channels << "ch " << c.rate << " q" << c.quality;
  EXPECT_EQ(errors.Count("E2010092930"), 4);
}

TEST(AuraTest, InitialiseWithOwnWorkThenStreamingManagersAndFinaliseFreesAll) {
  ASSERT_EQ(mwAura_SetUserAllocator(CountingAlloc, CountingFree, nullptr), MW_RESULT_OK);
  MwAuraConfig config = GameConfig();
  ASSERT_GT(mwAura_CalculateWorkSize(&config), 0);
  ASSERT_EQ(mwAura_Initialize(&config, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(g_live, 1);

  MwAuraSbufConfig sbuf{0, 8, mwAura_CalculateBitRate(2, 48000, 4), 0, 0, 4};
  EXPECT_GE(mwAuraSbuf_CalculateWorkSize(&sbuf), 4 * 384000 / 8);
  int32_t id = mwAuraSbuf_Create(&sbuf, nullptr, 0);
  ASSERT_GE(id, 0);
  int32_t second = mwAuraSbuf_Create(&sbuf, nullptr, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(id, second);
  EXPECT_EQ(mwAuraSbuf_Destroy(id), MW_RESULT_OK);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraSbuf_Destroy(id), MW_RESULT_INVALID_PARAMETER);
    EXPECT_TRUE(errors.Has("E2024121208"));
  }
  // Finalising destroys the manager still held and the engine's work.
  EXPECT_EQ(mwAura_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(mwAuraSbuf_GetCount(), 0);
  EXPECT_EQ(mwAura_Finalize(), MW_RESULT_NOT_INITIALIZED);
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
}

TEST(AuraTest, RefusesBadConfigurations) {
  mwtest::ErrorCapture errors;
  MwAuraConfig wrongVersion = GameConfig();
  wrongVersion.words[MW_AURA_CONFIG_VERSION_2] = 0x02140000;
  uint8_t work[4096];
  EXPECT_EQ(mwAura_Initialize(&wrongVersion, work, sizeof(work)), MW_RESULT_INVALID_PARAMETER);
  EXPECT_TRUE(errors.Has("E2024121203"));

  MwAuraConfig noVoices = GameConfig();
  noVoices.words[MW_AURA_CONFIG_VIRTUAL_VOICES] = 0;
  EXPECT_EQ(mwAura_CalculateWorkSize(&noVoices), MW_RESULT_NG);
  EXPECT_EQ(mwAura_CalculateWorkSize(nullptr), MW_RESULT_NG);

  MwAuraConfig good = GameConfig();
  EXPECT_EQ(mwAura_Initialize(&good, work, 8), MW_RESULT_INVALID_PARAMETER);
  EXPECT_TRUE(errors.Has("E2024121204"));
  // No allocator and no work buffer: no engine.
  EXPECT_EQ(mwAura_Initialize(&good, nullptr, 0), MW_RESULT_NO_MEMORY);
  EXPECT_EQ(mwAura_IsInitialized(), 0);
  MwAuraSbufConfig sbuf{0, 8, 384000, 0, 0, 4};
  EXPECT_EQ(mwAuraSbuf_Create(&sbuf, nullptr, 0), MW_RESULT_NG);
}

}  // namespace
