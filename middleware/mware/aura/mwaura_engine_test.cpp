#include "middleware/mware/aura/mwaura_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/mware/aura/testsupport/fakeaura.h"

namespace {

// A voice-pool kind that records what the engine asks of it.
std::vector<std::string> g_calls;
float g_frequency = 0.0f;
int32_t g_init_result = MW_RESULT_OK;

int32_t KindWorkSize(float, const void*) { return 64; }
int32_t KindInitialize(float frequency, const void* config, void*, int32_t size) {
  g_frequency = frequency;
  g_calls.push_back("init " + std::to_string(*static_cast<const int32_t*>(config)) + " " +
                    std::to_string(size));
  return g_init_result;
}
int32_t KindFinalize() {
  g_calls.push_back("fini");
  return MW_RESULT_OK;
}
void KindServer() { g_calls.push_back("step"); }
const MwAuraVoicePoolOperations kKind = {KindWorkSize, KindInitialize, KindFinalize, KindServer,
                                         nullptr,      nullptr,        nullptr};

void Callback(void* user) { g_calls.push_back("callback " + *static_cast<std::string*>(user)); }

TEST(AuraEngineTest, ServerPassRunsInitialisedKindsThenTheCallbackAndFinaliseEndsBoth) {
  g_calls.clear();
  g_init_result = MW_RESULT_OK;
  std::string user = "u";
  {
    mwtest::FakeAuraEngine engine(50.0f);
    ASSERT_TRUE(engine.ok());
    EXPECT_EQ(mwAura_GetServerFrequency(), 50.0f);
    ASSERT_EQ(mwAuraVoicePool_SetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX, &kKind), 0);
    EXPECT_EQ(mwAuraVoicePool_CalculateKindWorkSize(MW_AURA_VOICE_POOL_KIND_HQA_MX, nullptr), 64);
    mwAura_SetServerCallback(Callback, &user);
    ASSERT_TRUE(engine.RunServerPasses(1));  // the kind is registered, not initialised
    const int32_t config = 7;
    uint8_t work[64];
    ASSERT_EQ(mwAuraVoicePool_InitializeKind(3, &config, work, sizeof(work)), MW_RESULT_OK);
    EXPECT_EQ(g_frequency, 50.0f);
    ASSERT_TRUE(engine.RunServerPasses(2));
    EXPECT_EQ(mwAura_GetServerPassCount(), 3);
    // A kind cannot change under its running voices.
    EXPECT_EQ(mwAuraVoicePool_SetKindOperations(3, nullptr), MW_RESULT_BUSY);
    EXPECT_EQ(mwAuraVoicePool_InitializeKind(3, &config, work, sizeof(work)), MW_RESULT_BUSY);
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"callback u", "init 7 64", "step", "callback u",
                                               "step", "callback u", "fini"}));
  // The fake put everything back: no engine, no kind, no callback.
  EXPECT_EQ(mwAura_ExecuteMain(), MW_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(mwAuraVoicePool_GetKindOperations(3), nullptr);
  EXPECT_EQ(mwAura_GetServerFrequency(), 0.0f);
}

TEST(AuraEngineTest, VoicePoolKindRefusals) {
  g_calls.clear();
  const int32_t config = 1;
  // No engine yet.
  ASSERT_EQ(mwAuraVoicePool_SetKindOperations(2, &kKind), MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoicePool_InitializeKind(2, &config, nullptr, 0), MW_RESULT_NOT_INITIALIZED);
  ASSERT_EQ(mwAuraVoicePool_SetKindOperations(2, nullptr), MW_RESULT_OK);

  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  struct Case {
    int32_t kind;
    int32_t expected;
  } cases[] = {{-1, MW_RESULT_INVALID_PARAMETER},
               {MW_AURA_VOICE_POOL_KINDS, MW_RESULT_INVALID_PARAMETER},
               {4, MW_RESULT_INVALID_PARAMETER}};  // unregistered
  for (const Case& c : cases) {
    EXPECT_EQ(mwAuraVoicePool_InitializeKind(c.kind, &config, nullptr, 0), c.expected) << c.kind;
    EXPECT_EQ(mwAuraVoicePool_CalculateKindWorkSize(c.kind, &config), MW_RESULT_NG) << c.kind;
    EXPECT_EQ(mwAuraVoicePool_FinalizeKind(c.kind),
              c.kind == 4 ? MW_RESULT_NOT_INITIALIZED : MW_RESULT_INVALID_PARAMETER);
  }
  // A failing initialise leaves the kind out of the server pass.
  g_init_result = MW_RESULT_NO_MEMORY;
  ASSERT_EQ(mwAuraVoicePool_SetKindOperations(4, &kKind), MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoicePool_InitializeKind(4, &config, nullptr, 0), MW_RESULT_NO_MEMORY);
  EXPECT_EQ(mwAuraVoicePool_IsKindInitialized(4), 0);
  ASSERT_TRUE(engine.RunServerPasses(1));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"init 1 0"}));
  g_init_result = MW_RESULT_OK;
}

TEST(AuraEngineTest, MemoryGoesThroughTheInstalledAllocator) {
  EXPECT_EQ(mwAura_Allocate(16), nullptr);  // no allocator outside an engine
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  const int32_t base = engine.LiveAllocations();  // the engine's own work
  void* block = mwAura_Allocate(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(engine.LiveAllocations(), base + 1);
  EXPECT_EQ(mwAura_Allocate(0), nullptr);
  engine.FailAllocationsAfter(0);
  EXPECT_EQ(mwAura_Allocate(16), nullptr);
  mwAura_Free(block);
  mwAura_Free(nullptr);
  EXPECT_EQ(engine.LiveAllocations(), base);
}

TEST(AuraEngineTest, ApxKeysAreSettingsWithBuiltInDefaults) {
  MwAuraApxKey a{}, b{};
  mwAura_DefaultApxKeys(&a, &b);
  EXPECT_EQ(a.start, MW_AURA_BUILTIN_APX_KEY_A.start);
  EXPECT_EQ(b.increment, MW_AURA_BUILTIN_APX_KEY_B.increment);
  const MwAuraApxKey mine = {1, 2, 3};
  mwAura_SetDefaultApxKeys(&mine, nullptr);
  mwAura_DefaultApxKeys(&a, &b);
  EXPECT_EQ(a.multiplier, 2);
  EXPECT_EQ(b.multiplier, MW_AURA_BUILTIN_APX_KEY_B.multiplier);
  mwAura_SetDefaultApxKeys(nullptr, nullptr);
  mwAura_DefaultApxKeys(&a, nullptr);
  EXPECT_EQ(a.multiplier, MW_AURA_BUILTIN_APX_KEY_A.multiplier);
}

TEST(AuraEngineTest, RendererBlockHelpers) {
  // Vector forms touch whole groups of 16; 17 samples reach 32, never 33.
  std::vector<float> dst(48, 1.0f), src(48, 2.0f);
  mwMxr_VectorAdd(dst.data(), src.data(), 17);
  EXPECT_EQ(dst[31], 3.0f);
  EXPECT_EQ(dst[32], 1.0f);
  mwMxr_VectorMulAdd(dst.data(), src.data(), 1, 0.5f);
  EXPECT_EQ(dst[15], 4.0f);
  EXPECT_EQ(dst[16], 3.0f);

  // Ramps: g0 + (g1 - g0) * i / n; the plain form stops at n exactly.
  std::vector<float> out(32, 0.0f), one(32, 1.0f);
  mwMxr_RampMulAdd(out.data(), one.data(), 4, 0.0f, 1.0f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[3], 0.75f);
  EXPECT_EQ(out[4], 0.0f);
  std::fill(out.begin(), out.end(), 0.0f);
  mwMxr_VectorRampMulAdd(out.data(), one.data(), 8, 0.0f, 1.0f);
  EXPECT_EQ(out[4], 0.5f);
  EXPECT_EQ(out[15], 15.0f / 8.0f);
  EXPECT_EQ(out[16], 0.0f);

  const float block[4] = {0.5f, -2.0f, 1.0f, 0.0f};
  EXPECT_EQ(mwMxr_BlockPeak(4, block), 2.0f);
  EXPECT_EQ(mwMxr_BlockSumSquares(4, block), 5.25f);
  EXPECT_EQ(mwMxr_BlockPeak(0, block), 0.0f);
}

}  // namespace
