#include "middleware/mware/aura/auraex/mwauraex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura_hqamx_voice.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

std::atomic<int32_t> g_allocations{0};
std::atomic<int32_t> g_fail_allocations{0};

void* Allocate(void*, size_t size) {
  if (g_fail_allocations.load() != 0) return nullptr;
  g_allocations.fetch_add(1);
  return std::malloc(size);
}
void Release(void*, void* block) {
  if (block == nullptr) return;
  g_allocations.fetch_sub(1);
  std::free(block);
}

// The user allocator for the layer's own allocations, and a check that the
// test leaves the layer, the low-level library, the voice slots and the
// server manager as it found them.
class AuraExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mwAura_SetUserAllocator(Allocate, Release, nullptr);
    g_allocations.store(0);
  }
  void TearDown() override {
    if (mwAuraEx_GetInitializationMode() != 0) mwAuraEx_Finalize();
    for (int32_t m = 0; m < MW_AURAEX_MODULE_COUNT; ++m) mwAuraEx_SetModule(m, nullptr);
    for (int32_t s = 0; s < MW_AURAEX_STAGE_COUNT; ++s) mwAuraEx_SetServerStage(s, nullptr);
    mwAuraExClock_SetCounter(nullptr, nullptr, 0);
    EXPECT_EQ(mwAuraEx_IsInitialized(), 0);
    EXPECT_EQ(mwAura_IsInitialized(), 0);
    EXPECT_EQ(mwAuraVoice_IsInitialized(), 0);
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), nullptr);
    EXPECT_EQ(mwAuraVoiceOutput_GetDefault(), nullptr);
    EXPECT_EQ(mwSvm_IsInitialized(), 0);
    EXPECT_EQ(g_allocations.load(), 0);
    g_fail_allocations.store(0);
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  }
  // The application's configuration, with the server driven by the test
  // (thread model 1: no server thread).
  static MwAuraExPlatformConfig Config() {
    MwAuraExPlatformConfig c{};
    mwAuraEx_SetDefaultPlatformConfig(&c);
    c.aura_ex.thread_model = 1;
    c.aura_ex.max_virtual_voices = 38;
    c.hqa_mx = MwAuraHqaMxConfig{60.0f, 1, 16, 1, 24000, 6, 24000, 2};
    return c;
  }
  static MwAuraExConfig CoreConfig() {
    MwAuraExConfig c{};
    mwAuraEx_SetDefaultConfig(&c);
    c.thread_model = 1;
    return c;
  }
};

// Where and how often a module registration point was entered.
struct ModuleProbe {
  static inline std::atomic<uint32_t> init_thread{0};
  static inline std::atomic<uint32_t> final_thread{0};
  static inline std::atomic<int32_t> result{1};
  static inline std::atomic<int64_t> given{0};
  static int64_t Size(const MwAuraExConfig* c) { return 64 + c->max_virtual_voices; }
  static int32_t Init(const MwAuraExConfig*, void* work, int64_t size) {
    init_thread.store(mwThread_GetCurrentThreadId());
    given.store(work != nullptr ? size : -1);
    return result.load();
  }
  static void Final() { final_thread.store(mwThread_GetCurrentThreadId()); }
};
const MwAuraExModuleOperations kProbe{ModuleProbe::Size, ModuleProbe::Init, ModuleProbe::Final};

// The AuraEx-level HQA-MX calls: nothing before the core is up; with it,
// the mixers come and go as the platform start-up brings them.
TEST_F(AuraExTest, HqaMxStartsOnlyWithTheAuraExCore) {
  mwtest::ErrorCapture errors;
  MwAuraExHqaMxConfig hqa{60.0f, 2, 4, 1, 24000, 2, 24000, 2};
  const int32_t size = hqaMxEx_CalculateWorkSize(&hqa);
  ASSERT_GT(size, 0) << errors.Dump();
  MwAuraExHqaMxConfig defaults{};
  mwAuraHqaMx_SetDefaultConfig(&defaults);
  EXPECT_EQ(hqaMxEx_CalculateWorkSize(nullptr), hqaMxEx_CalculateWorkSize(&defaults));
  std::vector<uint8_t> work(static_cast<size_t>(size));
  EXPECT_EQ(hqaMxEx_Initialize(&hqa, work.data(), size), 0);
  EXPECT_EQ(errors.Messages(),
            std::vector<std::string>{
                "E2010061021:Initialize AuraEx library before initializing HQA-MX."});
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX), nullptr);

  const MwAuraExPlatformConfig c = Config();
  ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 1);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX),
            mwAuraHqaMx_GetVoiceOutputInterface());
  // Taken down and brought up again by the caller, now with two mixers on
  // the core's racks; the platform's finalisation takes them down.
  hqaMxEx_Finalize();
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX), nullptr);
  errors.Clear();
  EXPECT_EQ(hqaMxEx_Initialize(&hqa, work.data(), size), 1) << errors.Dump();
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 2);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  mwAuraEx_Finalize();
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX), nullptr);
}

TEST_F(AuraExTest, InitialisesAndFinalisesOnTheDelegateThreadWithRacksAndMixers) {
  mwtest::ErrorCapture errors;
  ASSERT_EQ(mwAuraEx_SetModule(MW_AURAEX_MODULE_PLAYERS, &kProbe), MW_RESULT_OK);
  const MwAuraExPlatformConfig c = Config();
  const int32_t size = mwAuraEx_CalculateWorkSize(&c);
  ASSERT_GT(size, 0) << errors.Dump();
  ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
  EXPECT_EQ(mwAuraEx_GetInitializationMode(), MW_AURAEX_MODE_PLATFORM);
  EXPECT_EQ(mwAuraEx_IsInitialized(), 1);
  // The module came up on the delegate, with its own piece of the work.
  EXPECT_NE(ModuleProbe::init_thread.load(), mwThread_GetCurrentThreadId());
  EXPECT_GE(ModuleProbe::given.load(), 64 + 38);
  EXPECT_EQ(mwAuraEx_SetModule(MW_AURAEX_MODULE_PLAYERS, nullptr), MW_RESULT_BUSY);
  // The low-level library with one player per virtual voice, the racks in
  // slot 2 playing into slot 1, the HQA-MX mixers, the server entry.
  EXPECT_EQ(mwAura_IsInitialized(), 1);
  EXPECT_EQ(mwAura_GetMaxPlayers(), 38);
  EXPECT_NE(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT), nullptr);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), mwAuraMxr_GetInterface());
  EXPECT_NE(mxrRack_GetOutputVoice(0), nullptr);
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 1);
  EXPECT_EQ(mwSvm_IsServerFunctionRegistered(3), 1);
  EXPECT_NE(mwAuraEx_GetRng(), nullptr);
  // A second start is refused and changes nothing.
  EXPECT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 0);
  EXPECT_TRUE(errors.Has("E2012042041:The library has been already initialized."));
  EXPECT_EQ(mwAuraEx_IsInitialized(), 1);

  mwAuraEx_Finalize();
  EXPECT_NE(ModuleProbe::final_thread.load(), mwThread_GetCurrentThreadId());
  EXPECT_EQ(ModuleProbe::final_thread.load(), ModuleProbe::init_thread.load());
  EXPECT_EQ(mwAuraEx_GetInitializationMode(), 0);
  EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
  EXPECT_EQ(mwAuraEx_GetRng(), nullptr);
  errors.Clear();
  mwAuraEx_Finalize();
  EXPECT_EQ(errors.Messages(),
            std::vector<std::string>{"E2012042043:The library has not been initialized."});
}

TEST_F(AuraExTest, BadConfigurationsAreRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    void (*change)(MwAuraExPlatformConfig*);
    const char* message;  // the first report
  };
  // An SCF image that is no SCF.
  static const uint8_t kNoScf[16] = {'S', 'C', 'F'};
  static MwAuraExScfInfo scf{3, reinterpret_cast<uintptr_t>(kNoScf), sizeof(kNoScf)};
  const Case cases[] = {
      {"56 AISACs", [](MwAuraExPlatformConfig* c) { c->aura_ex.max_aisacs = 56; },
       "E2018061401:The maximum number of AISACs which you specified is too large. You can "
       "specify 55 or less."},
      {"version", [](MwAuraExPlatformConfig* c) { c->aura_ex.auraex_version = 0x02142600; },
       "E2013031302:Mismatch between MW Aura Ex header version and linked library version. "
       "(Library version is 0x02142700, but the specified version is 0x02142600.)"},
      {"negative frequency", [](MwAuraExPlatformConfig* c) { c->aura_ex.server_frequency = -1; },
       "E2010021519:Invalid parameter."},
      {"too many voices", [](MwAuraExPlatformConfig* c) { c->aura_ex.max_virtual_voices = 0x8000; },
       "E2010021519:Invalid parameter."},
      {"SCF", [](MwAuraExPlatformConfig* c) { c->aura_ex.scf_info = &scf; },
       "E2018011005:Failed to get scf info."},
      {"MXR frequency", [](MwAuraExPlatformConfig* c) { c->mxr.server_frequency = 30.0f; },
       "E2010061030:Invalid MXR server frequency. Set same frequency as AuraEx library's."},
      {"racks with ambisonics",
       [](MwAuraExPlatformConfig* c) {
         c->mxr.max_racks = 127;
         c->mxr.ambisonics = 1;
       },
       "E2015091030:The max_racks of MwAuraExMxrConfig must be 126 or less."},
      {"any renderer", [](MwAuraExPlatformConfig* c) { c->mxr.sound_renderer_type = 0; },
       "E2014033101:MWAURA_SOUND_RENDERER_ANY is not available."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    mwtest::ErrorCapture errors;
    MwAuraExPlatformConfig c = Config();
    k.change(&c);
    EXPECT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 0);
    ASSERT_FALSE(errors.Messages().empty());
    EXPECT_EQ(errors.Messages().front(), k.message) << errors.Dump();
    EXPECT_TRUE(errors.Has("E2014070901:Failed to initialize MW Aura library."));
    EXPECT_EQ(mwAuraEx_GetInitializationMode(), 0);
    EXPECT_EQ(mwAura_IsInitialized(), 0);
    EXPECT_EQ(g_allocations.load(), 0);
  }
  {
    mwtest::ErrorCapture errors;
    MwAuraExPlatformConfig c = Config();
    c.aura_ex.scf_info = &scf;
    EXPECT_EQ(mwAuraEx_CalculateWorkSize(&c), -1);
    EXPECT_TRUE(
        errors.Has("E2016112519:If aura_ex.scf_info member is enabled, this function "
                   "can not be used."));
  }
  {
    // A work area one byte short.
    mwtest::ErrorCapture errors;
    const MwAuraExPlatformConfig c = Config();
    std::vector<uint8_t> work(static_cast<size_t>(mwAuraEx_CalculateWorkSize(&c)));
    EXPECT_EQ(mwAuraEx_Initialize(&c, work.data(), static_cast<int32_t>(work.size()) - 1), 0);
    EXPECT_TRUE(errors.Has("E2012051401")) << errors.Dump();
    // The full size in a caller's area works, and nothing is allocated.
    EXPECT_EQ(mwAuraEx_Initialize(&c, work.data(), static_cast<int32_t>(work.size())), 1)
        << errors.Dump();
    EXPECT_EQ(g_allocations.load(), 0);
    mwAuraEx_Finalize();
  }
  {
    // An allocator that returns nothing.
    mwtest::ErrorCapture errors;
    const MwAuraExPlatformConfig c = Config();
    g_fail_allocations.store(1);
    EXPECT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 0);
    EXPECT_TRUE(errors.Has("E2010021570:Failed to allocate memory.")) << errors.Dump();
    g_fail_allocations.store(0);
  }
}

TEST_F(AuraExTest, OutOfRangeSettingsAreReportedAndTheLimitIsUsed) {
  mwtest::ErrorCapture errors;
  MwAuraExPlatformConfig c = Config();
  c.aura_ex.max_aisacs = 0x1237;  // only the low byte counts: 55
  c.aura_ex.categories_per_playback = 17;
  c.aura_ex.coordinate_handedness = 2;
  c.mxr.max_racks = 127;
  ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1) << errors.Dump();
  EXPECT_EQ(mwAuraEx_GetNumAisacs(), 55);
  EXPECT_EQ(mwAuraEx_GetCategoriesPerPlayback(), 16);
  EXPECT_EQ(mwAuraEx_GetCoordinateHandedness(), 0);
  EXPECT_EQ(errors.Messages(),
            (std::vector<std::string>{
                "E2015051801:Specified MwAuraExConfig::categories_per_playback (17) is greater "
                "than its maximum value. Please set categories_per_playback less than or equal "
                "to 16.",
                "E2010111200:Invalid parameter."}));
  mwAuraEx_Finalize();
}

TEST_F(AuraExTest, TheLockIsCountedAndRecursive) {
  const MwAuraExConfig c = CoreConfig();
  ASSERT_EQ(mwAuraEx_InitializeCore(&c, nullptr, 0), 1);
  EXPECT_EQ(mwAuraEx_GetLockCount(), 0);
  mwAuraEx_Lock();
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraEx_GetLockCount(), 2);
  std::atomic<int32_t> seen{-1};
  // Another thread waits for the lock.
  struct Arg {
    std::atomic<int32_t>* seen;
  } arg{&seen};
  MwThread record{};
  MwThread* other = mwThread_Create(
      &record, sizeof record,
      [](void* a) {
        mwAuraEx_Lock();
        static_cast<Arg*>(a)->seen->store(mwAuraEx_GetLockCount());
        mwAuraEx_Unlock();
      },
      &arg, "lock test", nullptr);
  ASSERT_NE(other, nullptr);
  mwThread_Sleep(20);
  EXPECT_EQ(seen.load(), -1);
  mwAuraEx_Unlock();
  EXPECT_EQ(seen.load(), -1);
  mwAuraEx_Unlock();
  mwThread_Destroy(other);
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(mwAuraEx_GetLockCount(), 0);
  mwAuraEx_FinalizeCore();
}

// The server stages and a low-level stage, in the order they ran, with the
// AuraEx lock depth each saw.
std::vector<std::string> g_trace;
void Trace(const char* what) {
  g_trace.push_back(std::string(what) + ":" + std::to_string(mwAuraEx_GetLockCount()));
}

TEST_F(AuraExTest, TheFullStepRunsOnEveryNthServerCallWithTheLowLevelPassUnlocked) {
  struct Case {
    int32_t interval;
    int64_t full_steps_in_six;
  };
  for (const Case k : {Case{0, 6}, Case{1, 6}, Case{3, 2}}) {
    SCOPED_TRACE(k.interval);
    MwAuraExPlatformConfig c = Config();
    c.aura_ex.parameter_update_interval = k.interval;
    ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1);
    const int64_t passes = mwAura_GetServerPassCount();
    for (int i = 0; i < 6; ++i) mwSvm_ExecuteServer();
    EXPECT_EQ(mwAuraEx_GetServerCallCount(), 6);
    EXPECT_EQ(mwAuraEx_GetFullStepCount(), k.full_steps_in_six);
    // Every call runs exactly one low-level pass, split or whole.
    EXPECT_EQ(mwAura_GetServerPassCount() - passes, 6);
    mwAuraEx_Finalize();
  }
  MwAuraExPlatformConfig c = Config();
  ASSERT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 1);
  g_trace.clear();
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_PLAYER_PRE_UPDATE,
                          [](const MwAuraExStageArgs*) { Trace("pre"); });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_TWEENS, [](const MwAuraExStageArgs*) { Trace("tween"); });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_FADERS, [](const MwAuraExStageArgs*) { Trace("fader"); });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS, [](const MwAuraExStageArgs* a) {
    Trace(("recycle" + std::to_string(a->rounds_left)).c_str());
  });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_SOUND_PLAYER_LIST, [](const MwAuraExStageArgs* a) {
    Trace(("list" + std::to_string(a->round)).c_str());
  });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_PLAYER_STEP,
                          [](const MwAuraExStageArgs*) { Trace("step"); });
  mwAuraEx_SetServerStage(MW_AURAEX_STAGE_CUE_SHEET_RELEASE,
                          [](const MwAuraExStageArgs*) { Trace("release"); });
  mwAura_SetServerStage(MW_AURA_STAGE_SBUF, [] { Trace("lowlevel"); });
  mwSvm_ExecuteServer();
  const std::vector<std::string> first = g_trace;
  EXPECT_EQ(first, (std::vector<std::string>{
                       "pre:1", "fader:1", "recycle4:0", "list0:1", "recycle3:0", "list1:1",
                       "recycle2:0", "list2:1", "recycle1:0", "list3:1", "lowlevel:0", "list0:1",
                       "list1:1", "list2:1", "list3:1", "step:1", "release:0"}));
  // Tweens run from the second step on.
  g_trace.clear();
  mwSvm_ExecuteServer();
  ASSERT_GE(g_trace.size(), 2u);
  EXPECT_EQ(g_trace[1], "tween:1");
  mwAura_SetServerStage(MW_AURA_STAGE_SBUF, nullptr);
  mwAuraEx_Finalize();
}

TEST_F(AuraExTest, TheClockTakesAtMostTheLargestStepFromTheValuesInForce) {
  static std::atomic<uint64_t> counter{1000};
  mwAuraExClock_SetCounter([](void*) { return counter.load(); }, nullptr, 1000000);
  struct Case {
    int32_t interval;
    float frequency;
    int64_t largest;
  };
  // An interval word of 0 counts as one call (a raw 0 would stop the clock).
  for (const Case k : {Case{1, 60.0f, 33333}, Case{3, 60.0f, 100000}, Case{0, 60.0f, 33333},
                       Case{0, 15.0f, 133333}}) {
    SCOPED_TRACE(k.interval);
    MwAuraExConfig c = CoreConfig();
    c.parameter_update_interval = k.interval;
    c.server_frequency = k.frequency;
    ASSERT_EQ(mwAuraEx_InitializeCore(&c, nullptr, 0), 1);
    EXPECT_EQ(mwAuraExClock_GetLargestStep(), k.largest);
    EXPECT_EQ(mwAuraExClock_GetTime(), 0);
    counter += 10;
    mwAuraExClock_Update();
    EXPECT_EQ(mwAuraExClock_GetTime(), 10);
    counter += 5000000;  // a five-second stall
    mwAuraExClock_Update();
    EXPECT_EQ(mwAuraExClock_GetTime(), 10 + k.largest);
    mwAuraEx_FinalizeCore();
  }
}

TEST_F(AuraExTest, TheBuiltInRandomRangeCoversZeroTo2147483647) {
  const MwAuraExConfig c = CoreConfig();
  ASSERT_EQ(mwAuraEx_InitializeCore(&c, nullptr, 0), 1);
  MwAuraExRngHn rng = mwAuraEx_GetRng();
  ASSERT_NE(rng, nullptr);
  int32_t high_half = 0;
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = mwAuraEx_RandomRange(rng, 0, 2147483647);
    ASSERT_GE(r, 0);
    high_half += r >= 0x40000000 ? 1 : 0;
  }
  EXPECT_GT(high_half, 400);
  EXPECT_LT(high_half, 600);
  bool seen[3] = {};
  for (int i = 0; i < 200; ++i) {
    const int32_t r = mwAuraEx_RandomRange(rng, -1, 1);
    ASSERT_GE(r, -1);
    ASSERT_LE(r, 1);
    seen[r + 1] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  EXPECT_EQ(mwAuraEx_RandomRange(rng, 7, 3), 7);  // high below low: low
  // The same seed gives the same sequence.
  mwAuraEx_SetSeed(42);
  const int32_t a = mwAuraEx_RandomRange(rng, 0, 1000000);
  mwAuraEx_SetSeed(42);
  EXPECT_EQ(mwAuraEx_RandomRange(rng, 0, 1000000), a);
  mwAuraEx_SetSeed(0);
  mwAuraEx_FinalizeCore();
}

TEST_F(AuraExTest, AFailureInsideThePlatformTakesDownWhatItMade) {
  struct Case {
    const char* what;
    void (*change)(MwAuraExPlatformConfig*);
  };
  const Case cases[] = {
      // The core and the racks are up when the mixers refuse.
      {"mixers", [](MwAuraExPlatformConfig* c) { c->hqa_mx.server_frequency = 30.0f; }},
      // A module of the core refuses after the low-level library is up.
      {"module", [](MwAuraExPlatformConfig*) { ModuleProbe::result.store(0); }},
  };
  ASSERT_EQ(mwAuraEx_SetModule(MW_AURAEX_MODULE_SEQUENCER, &kProbe), MW_RESULT_OK);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    mwtest::ErrorCapture errors;
    MwAuraExPlatformConfig c = Config();
    k.change(&c);
    EXPECT_EQ(mwAuraEx_Initialize(&c, nullptr, 0), 0);
    EXPECT_TRUE(errors.Has("E2014070901:Failed to initialize MW Aura library.")) << errors.Dump();
    EXPECT_EQ(mwAuraEx_GetInitializationMode(), 0);
    EXPECT_EQ(mwAura_IsInitialized(), 0);
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), nullptr);
    EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 0);
    EXPECT_EQ(mwSvm_IsInitialized(), 0);
    EXPECT_EQ(g_allocations.load(), 0);
    ModuleProbe::result.store(1);
    // And it comes up cleanly afterwards.
    const MwAuraExPlatformConfig good = Config();
    ASSERT_EQ(mwAuraEx_Initialize(&good, nullptr, 0), 1) << errors.Dump();
    mwAuraEx_Finalize();
  }
}

}  // namespace
