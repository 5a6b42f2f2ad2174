#include "middleware/mware/aura/auraex/mwauraex.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "middleware/mware/aura/auraex/mwauraex_3d.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/auraex/mwauraex_scb.h"
#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/auraex/mwauraex_swb.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura_delegate.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/aura/sound/mwauraex_beatsync.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_cue.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"
#include "middleware/mware/aura/sound/mwauraex_sequencer.h"
#include "middleware/mware/aura/sound/mwaurasound_fader.h"
#include "middleware/mware/aura/sound/mwaurasound_pan_sources.h"
#include "middleware/mware/aura/sound/mwaurasound_player.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_timer.h"

const char* const MW_AURAEX_VERSION_LINE =
    "\nMW AuraEx/PCx86 Ver.2.14.27 Build:Feb 26 2019 16:49:10\n";

namespace {

constexpr int32_t kServerSlot = 3;
constexpr int32_t kRounds = 4;
constexpr int32_t kMaxRacks = 127;

// ---- Built-in random generator (xorshift128+) ----------------------------------

struct BuiltinRng {
  uint64_t state[2];
  uint64_t seed;
};
static_assert(sizeof(BuiltinRng) == 24);

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void BuiltinSeed(MwAuraExRngHn rng, uint32_t seed) {
  if (rng == nullptr) return;
  auto* r = reinterpret_cast<BuiltinRng*>(rng);
  uint64_t x = seed;
  r->seed = seed;
  r->state[0] = SplitMix(x);
  r->state[1] = SplitMix(x) | 1;
}

int32_t BuiltinWorkSize() { return static_cast<int32_t>(sizeof(BuiltinRng)); }

MwAuraExRngHn BuiltinCreate(void* work, int32_t size) {
  if (work == nullptr || size < BuiltinWorkSize()) return nullptr;
  auto* rng = reinterpret_cast<MwAuraExRngHn>(mwAlignPtr(work, 8));
  if (reinterpret_cast<uint8_t*>(rng) + sizeof(BuiltinRng) > static_cast<uint8_t*>(work) + size)
    return nullptr;
  BuiltinSeed(rng, 0);
  return rng;
}

void BuiltinDestroy(MwAuraExRngHn rng) {
  if (rng != nullptr) memset(static_cast<void*>(rng), 0, sizeof(BuiltinRng));
}

int32_t BuiltinRange(MwAuraExRngHn rng, int32_t low, int32_t high) {
  if (rng == nullptr) return low;
  auto* r = reinterpret_cast<BuiltinRng*>(rng);
  uint64_t s1 = r->state[0];
  const uint64_t s0 = r->state[1];
  r->state[0] = s0;
  s1 ^= s1 << 23;
  r->state[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  const uint64_t value = (r->state[1] + s0) >> 32;
  // The span of 0 .. 2147483647 is 2^31, which 32-bit arithmetic overflows.
  const int64_t span = static_cast<int64_t>(std::max(low, high)) - low + 1;
  return static_cast<int32_t>(low + static_cast<int64_t>(value % static_cast<uint64_t>(span)));
}

const MwAuraExRandomSource kBuiltinRandom{BuiltinWorkSize, BuiltinCreate, BuiltinDestroy,
                                          BuiltinRange, BuiltinSeed};

// The random source's work size, or -1 with the report of a missing entry.
int32_t RandomWorkSize(const MwAuraExRandomSource* source) {
  if (source->calculate_work_size == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020400:Function not implemented.");
    return -1;
  }
  return source->calculate_work_size();
}

// ---- Layer state -------------------------------------------------------------

struct Clock {
  int64_t time_us = 0;
  uint64_t last_counter = 0;
  uint64_t frequency = 1;
  int64_t largest_step = 33333;
  MwAuraExCounterFunc counter = nullptr;
  void* counter_user = nullptr;
  uint64_t counter_frequency = 0;
  MwAuraExUserClockFunc user_clock = nullptr;
  void* user_clock_user = nullptr;
};

struct Core {
  std::atomic<int32_t> initialized{0};
  MwAuraExConfig config{};
  void* work = nullptr;
  bool owns_work = false;
  MwCs* lock = nullptr;
  std::atomic<int32_t> lock_count{0};
  const MwAuraExRandomSource* random = &kBuiltinRandom;
  MwAuraExRngHn rng[2]{};
  uint32_t seed = 0;
  std::atomic<int32_t> aisacs{8};
  std::atomic<int32_t> categories_per_playback{4};
  std::atomic<int32_t> max_categories{16};
  std::atomic<float> frequency{60.0f};
  std::atomic<int32_t> interval{1};
  std::atomic<int32_t> handedness{0};
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> full_steps{0};
  bool first_step = true;
  int64_t first_ms = 0;
  Clock clock;
  bool owns_engine = false;
  bool owns_voices = false;
  bool default_replaced = false;
  const MwAuraVoiceOutputInterface* previous_default = nullptr;
  bool svm = false;
  std::atomic<int32_t> server_registered{0};
  bool modules_made[MW_AURAEX_MODULE_COUNT]{};
};

Core& C() {
  static Core core;
  return core;
}

std::atomic<const MwAuraExModuleOperations*> g_modules[MW_AURAEX_MODULE_COUNT]{};
std::atomic<MwAuraExStageFunc> g_stages[MW_AURAEX_STAGE_COUNT]{};

void RunStage(int32_t stage, const MwAuraExStageArgs& args) {
  const MwAuraExStageFunc f = g_stages[stage].load();
  if (f != nullptr) f(&args);
}

// ---- Configuration helpers ---------------------------------------------------

int32_t Aisacs(const MwAuraExConfig& c) { return static_cast<int32_t>(c.max_aisacs & 0xFF); }

// The engine record of mwaura.h that the low-level library is brought up
// from: the thread model, the frequency, one player per virtual voice and
// the version words (pointers are not carried in 32-bit words).
MwAuraConfig EngineConfig(const MwAuraExConfig& c) {
  MwAuraConfig e{};
  e.words[MW_AURA_CONFIG_THREAD_MODEL] = static_cast<uint32_t>(c.thread_model);
  e.words[MW_AURA_CONFIG_SERVER_FREQUENCY] = mwAura_FloatWord(std::max(c.server_frequency, 1.0f));
  e.words[2] = static_cast<uint32_t>(c.parameter_update_interval);
  e.words[3] = static_cast<uint32_t>(c.output_kind);
  e.words[MW_AURA_CONFIG_VIRTUAL_VOICES] = static_cast<uint32_t>(c.max_virtual_voices);
  e.words[MW_AURA_CONFIG_VERSION_1] = c.aura_version;
  e.words[MW_AURA_CONFIG_VERSION_2] = c.auraex_version;
  return e;
}

MwAuraVoiceLibraryConfig VoiceLayerConfig(const MwAuraExConfig& c) {
  return MwAuraVoiceLibraryConfig{static_cast<int32_t>(std::max(c.server_frequency, 1.0f)),
                                  c.max_virtual_voices, 0};
}

// Output kind 1 plays to no device; otherwise the default output installed
// by the application, or the pseudo output when none is.
void SelectOutput(const MwAuraExConfig& c) {
  Core& k = C();
  const MwAuraVoiceOutputInterface* current = mwAuraVoiceOutput_GetDefault();
  if (c.output_kind == 1 || current == nullptr) {
    if (!k.default_replaced) {
      k.previous_default = current;
      k.default_replaced = true;
    }
    mwAuraVoiceOutput_SetDefault(mwAuraPseudoOutput_GetInterface());
  }
}

void RestoreOutput() {
  Core& k = C();
  if (!k.default_replaced) return;
  mwAuraVoiceOutput_SetDefault(k.previous_default);
  k.previous_default = nullptr;
  k.default_replaced = false;
}

constexpr int64_t Piece(int64_t size) { return static_cast<int64_t>(mwAlignUp(size, 16)); }

// The core's pieces, in carving order.
struct CoreLayout {
  int64_t lock;
  int64_t rng;  // one generator
  int64_t engine;
  int64_t voices;
  int64_t modules[MW_AURAEX_MODULE_COUNT];
  int64_t total;
};

bool Layout(const MwAuraExConfig& c, CoreLayout* l) {
  const MwAuraExRandomSource* random = c.random_source ? c.random_source : &kBuiltinRandom;
  const int32_t rng = RandomWorkSize(random);
  if (rng < 0) return false;
  const MwAuraConfig engine = EngineConfig(c);
  const int32_t engine_size = mwAura_CalculateWorkSize(&engine);
  if (engine_size < 0) return false;
  const MwAuraVoiceLibraryConfig voice = VoiceLayerConfig(c);
  const int32_t voice_size = mwAuraVoice_CalculateLibraryWorkSize(&voice);
  if (voice_size < 0) return false;
  l->lock = Piece(MW_CS_WORK_SIZE);
  l->rng = Piece(rng);
  l->engine = Piece(engine_size);
  l->voices = Piece(voice_size);
  int64_t total = 15 + l->lock + 2 * l->rng + l->engine + l->voices;
  for (int32_t m = 0; m < MW_AURAEX_MODULE_COUNT; ++m) {
    const MwAuraExModuleOperations* ops = g_modules[m].load();
    int64_t size = 0;
    if (ops != nullptr && ops->calculate_work_size != nullptr) size = ops->calculate_work_size(&c);
    if (size < 0) return false;
    l->modules[m] = Piece(size);
    total += l->modules[m];
  }
  l->total = total;
  return total <= 0x7FFFFFFF;
}

// ---- Clock -------------------------------------------------------------------

uint64_t ReadCounter(const Clock& clock) {
  return clock.counter != nullptr ? clock.counter(clock.counter_user) : mwTimer_GetCounter();
}

void StartClock() {
  Core& k = C();
  Clock& clock = k.clock;
  // From the values in force (at least 1 call and 1 Hz): the configuration's
  // raw words may be 0, which would stop the clock or divide by zero.
  const float step = static_cast<float>(k.interval.load()) * 1000000.0f / k.frequency.load() * 2.0f;
  clock.largest_step = static_cast<int64_t>(step);
  const uint64_t frequency =
      clock.counter != nullptr ? clock.counter_frequency : mwTimer_GetFrequency();
  clock.frequency = frequency != 0 ? frequency : 1;
  clock.time_us = 0;
  clock.last_counter = ReadCounter(clock);
}

// ---- Delegate ------------------------------------------------------------------

struct DelegateHolder {
  std::mutex mutex;
  int32_t users = 0;
  MwAuraDelegate* delegate = nullptr;
  alignas(16) uint8_t work[MW_AURA_DELEGATE_WORK_SIZE];
};

DelegateHolder& Delegate() {
  static DelegateHolder holder;
  return holder;
}

MwAuraDelegate* AcquireDelegate() {
  DelegateHolder& d = Delegate();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (d.users == 0) {
    const MwThreadSettings settings{mwSvm_GetAffinitySetting(), mwSvm_GetPrioritySetting()};
    d.delegate = mwAuraDelegate_Create(d.work, sizeof d.work, "MW Aura Delegate", &settings);
    if (d.delegate == nullptr) return nullptr;
  }
  ++d.users;
  return d.delegate;
}

void ReleaseDelegate() {
  DelegateHolder& d = Delegate();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (d.users == 0) return;
  if (--d.users == 0) {
    mwAuraDelegate_Destroy(d.delegate);
    d.delegate = nullptr;
  }
}

MwAuraDelegate* CurrentDelegate() {
  DelegateHolder& d = Delegate();
  std::lock_guard<std::mutex> guard(d.mutex);
  return d.delegate;
}

// ---- Core bring-up and take-down ------------------------------------------------

void RegisterServer() {
  Core& k = C();
  if (k.server_registered.load() != 0) return;
  if (mwSvm_RegisterServerFunction(mwAuraEx_ServerEntry, kServerSlot) == MW_RESULT_OK)
    k.server_registered.store(1);
}

// Unregistering returns once the server has stopped calling the entry.
void UnregisterServer() {
  Core& k = C();
  if (k.server_registered.exchange(0) != 0) mwSvm_RegisterServerFunction(nullptr, kServerSlot);
}

void TearDownCore() {
  Core& k = C();
  UnregisterServer();
  // Before the modules go: unregistering stops the players and clears the
  // voice limit groups.
  mwAuraExScf_ShutDown();
  k.initialized.store(0);
  if (k.svm) mwSvm_Finalize();
  k.svm = false;
  for (int32_t m = MW_AURAEX_MODULE_COUNT - 1; m >= 0; --m) {
    if (!k.modules_made[m]) continue;
    const MwAuraExModuleOperations* ops = g_modules[m].load();
    if (ops != nullptr && ops->finalize != nullptr) ops->finalize();
    k.modules_made[m] = false;
  }
  if (k.owns_voices) mwAuraVoice_Finalize();
  k.owns_voices = false;
  if (k.owns_engine) mwAura_Finalize();
  k.owns_engine = false;
  RestoreOutput();
  for (MwAuraExRngHn& rng : k.rng) {
    if (rng != nullptr && k.random->destroy != nullptr) k.random->destroy(rng);
    rng = nullptr;
  }
  if (k.lock != nullptr) mwCs_Destroy(k.lock);
  k.lock = nullptr;
  k.lock_count.store(0);
  if (k.owns_work) mwAura_Free(k.work);
  k.work = nullptr;
  k.owns_work = false;
  k.random = &kBuiltinRandom;
}

int32_t InitializeCore(const MwAuraExConfig* config, void* work, int32_t size,
                       bool register_server) {
  Core& k = C();
  if (k.initialized.load() != 0 || k.lock != nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012042041:The library has been already initialized.");
    return 0;
  }
  if (config != nullptr && Aisacs(*config) > MW_AURAEX_MAX_AISACS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2018061401:The maximum number of AISACs which you specified is too "
                       "large. You can specify %d or less.",
                       MW_AURAEX_MAX_AISACS);
    return 0;
  }
  MwAuraExConfig c{};
  const int32_t need = mwAuraEx_NormalizeConfig(config, &c);
  if (need < 0) return 0;
  if (c.auraex_version != MW_AURAEX_VERSION) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2013031302:Mismatch between MW Aura Ex header version and linked library "
                        "version. (Library version is 0x%08X, but the specified version is "
                        "0x%08X.)",
                        MW_AURAEX_VERSION, c.auraex_version);
    return 0;
  }
  bool owns = false;
  if (work == nullptr && size == 0) {
    work = mwAura_Allocate(need);
    owns = work != nullptr;
  }
  if (work == nullptr || (size < need && !owns)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021570", MW_RESULT_NO_MEMORY);
    return 0;
  }
  SelectOutput(c);
  CoreLayout l{};
  if (!Layout(c, &l)) {
    RestoreOutput();
    if (owns) mwAura_Free(work);
    return 0;
  }
  k.config = c;
  k.work = work;
  k.owns_work = owns;
  k.random = c.random_source != nullptr ? c.random_source : &kBuiltinRandom;
  memset(work, 0, static_cast<size_t>(need));
  auto* cursor = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  const auto take = [&cursor](int64_t bytes) {
    uint8_t* piece = cursor;
    cursor += bytes;
    return piece;
  };
  const auto fail = [] {
    TearDownCore();
    return 0;
  };

  k.lock = mwCs_Create(take(l.lock), static_cast<size_t>(l.lock));
  if (k.lock == nullptr) return fail();
  uint8_t* rng_work[2] = {take(l.rng), take(l.rng)};
  // The low-level library with its voice layer (the sound layer's ground).
  uint8_t* engine_work = take(l.engine);
  if (mwAura_IsInitialized() != 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010062701:Aura library has already been initialized.");
  } else {
    const MwAuraConfig engine = EngineConfig(c);
    if (mwAura_Initialize(&engine, engine_work, static_cast<int32_t>(l.engine)) != MW_RESULT_OK)
      return fail();
    k.owns_engine = true;
  }
  uint8_t* voice_work = take(l.voices);
  if (mwAuraVoice_IsInitialized() == 0) {
    const MwAuraVoiceLibraryConfig voice = VoiceLayerConfig(c);
    if (mwAuraVoice_Initialize(&voice, voice_work, static_cast<int32_t>(l.voices)) != MW_RESULT_OK)
      return fail();
    k.owns_voices = true;
  }
  for (int32_t m = 0; m < MW_AURAEX_MODULE_COUNT; ++m) {
    uint8_t* piece = take(l.modules[m]);
    if (m == MW_AURAEX_MODULE_FADERS + 1) {
      // Kept before the sequencer and the pools below, which read it.
      int32_t per_playback = c.categories_per_playback;
      if (per_playback > MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK) {
        mwErr_NotifyFormat2(
            MW_ERR_LEVEL_ERROR,
            "E2015051801:Specified MwAuraExConfig::categories_per_playback (%d) is greater than "
            "its maximum value. Please set categories_per_playback less than or equal to %d.",
            static_cast<uintptr_t>(per_playback), MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK);
        per_playback = MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK;
      }
      k.categories_per_playback.store(per_playback);
    }
    const MwAuraExModuleOperations* ops = g_modules[m].load();
    if (ops == nullptr || ops->initialize == nullptr) continue;
    if (ops->initialize(&c, piece, l.modules[m]) != 1) return fail();
    k.modules_made[m] = true;
  }
  k.aisacs.store(config != nullptr ? Aisacs(c) : 8);
  k.frequency.store(std::max(c.server_frequency, 1.0f));
  k.interval.store(std::max(c.parameter_update_interval, 1));
  k.first_step = true;
  k.calls.store(0);
  k.full_steps.store(0);

  const int32_t mode = c.thread_model == 0 || c.thread_model == 3 ? 0 : 2;
  const int32_t drive = c.thread_model == 3 ? MW_SVM_DRIVE_EVENT : MW_SVM_DRIVE_TIMER;
  if (mwSvm_Initialize(mode, drive) != MW_RESULT_OK) return fail();
  k.svm = true;
  if (mwSvm_IsFrequencySet() == 0) mwSvm_SetServerFrequency(k.frequency.load());

  StartClock();
  if (c.coordinate_handedness != 0 && c.coordinate_handedness != 1) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010111200", MW_RESULT_INVALID_PARAMETER);
    k.handedness.store(0);
  } else {
    k.handedness.store(c.coordinate_handedness);
  }

  k.initialized.store(1);
  static const char* const kRngErrors[2] = {"E2011021000:Failed to create MwAuraExRngHn",
                                            "E2011051606:Failed to create MwAuraExRngHn"};
  for (int32_t i = 0; i < 2; ++i) {
    if (k.random->create == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020413:Function not implemented.");
      return fail();
    }
    k.rng[i] = k.random->create(rng_work[i], static_cast<int32_t>(l.rng));
    if (k.rng[i] == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, kRngErrors[i]);
      return fail();
    }
  }
  mwAuraEx_SetSeed(k.seed);
  k.max_categories.store(c.max_categories);
  if (c.scf_info != nullptr && mwAuraExScf_StartUp() != 1) return fail();
  if (register_server) RegisterServer();
  return 1;
}

// ---- Platform state -----------------------------------------------------------

struct Platform {
  std::atomic<int32_t> mode{0};
  void* block = nullptr;
  bool owns_block = false;
  bool mxr = false;
  bool hqa_mx = false;
  bool core = false;
  void* mxr_work = nullptr;
  bool owns_mxr_work = false;
  MwAuraExMxrConfig mxr_config{};
};

Platform& P() {
  static Platform platform;
  return platform;
}

MxrRendererConfig RendererConfig(const MwAuraExMxrConfig& m) {
  MxrRendererConfig r{};
  r.num_racks = m.max_racks + (m.ambisonics != 0 ? 2 : 1);
  r.reserved = 0;
  r.ambisonic = m.ambisonics;
  r.rack0 =
      MxrRackConfig{m.server_frequency,    m.num_buses, m.output_channels, m.output_sampling_rate,
                    m.sound_renderer_type, 0,           m.rack_word};
  return r;
}

// The racks' master voice is made in the output slot the renderer type
// names. Before the core is up that slot is still empty, so the size is
// asked with the output the core will put there (the larger of the default
// and its pseudo fallback).
int32_t RendererWorkSize(const MxrRendererConfig& r) {
  const int32_t slot = r.rack0.type_word & 3;
  if (mwAuraVoiceOutput_Get(slot) != nullptr) return mwAuraMxr_CalculateWorkSize(&r);
  if (slot != MW_AURA_VOICE_OUTPUT_DEFAULT) return -1;
  int32_t size = -1;
  const MwAuraVoiceOutputInterface* candidates[2] = {mwAuraVoiceOutput_GetDefault(),
                                                     mwAuraPseudoOutput_GetInterface()};
  for (const MwAuraVoiceOutputInterface* output : candidates) {
    if (output == nullptr) continue;
    mwAuraVoiceOutput_Register(slot, output);
    size = std::max(size, mwAuraMxr_CalculateWorkSize(&r));
    mwAuraVoiceOutput_Register(slot, nullptr);
  }
  return size;
}

// The output the HQA-MX mixers play through, known before it is brought up
// so that their work is sized the same before and after.
const MwAuraVoiceOutputInterface* HqaMxOutput(const MwAuraExHqaMxConfig& config) {
  return config.sound_renderer_type == 1 ? mwAuraVoiceOutput_GetDefault()
                                         : mwAuraMxr_GetInterface();
}

int64_t PlatformWorkSize(const MwAuraExPlatformConfig& config, int32_t* core_size) {
  MwAuraExConfig normalized{};
  const int32_t core = mwAuraEx_NormalizeConfig(&config.aura_ex, &normalized);
  if (core < 0) return -1;
  const int32_t mxr = mwAuraExMxr_CalculateWorkSize(&config.mxr);
  if (mxr < 0) return -1;
  const int32_t hqa = hqaMxEx_CalculateWorkSize(&config.hqa_mx);
  if (hqa < 0) return -1;
  if (core_size != nullptr) *core_size = core;
  const int64_t total = Piece(core) + Piece(mxr) + Piece(hqa) + 16;
  return total <= 0x7FFFFFFF ? total : -1;
}

void TearDownPlatform() {
  Platform& p = P();
  // The server never runs on a layer being taken down.
  UnregisterServer();
  if (p.hqa_mx) hqaMxEx_Finalize();
  p.hqa_mx = false;
  if (p.mxr) mwAuraExMxr_Finalize();
  p.mxr = false;
  if (p.core) TearDownCore();
  p.core = false;
  if (p.owns_block) mwAura_Free(p.block);
  p.block = nullptr;
  p.owns_block = false;
}

bool PlatformBody(const MwAuraExPlatformConfig& config, void* work, int32_t size) {
  Platform& p = P();
  MwAuraExPlatformConfig c = config;
  int32_t core = 0;
  SelectOutput(c.aura_ex);
  const int64_t total = PlatformWorkSize(c, &core);
  RestoreOutput();
  if (total < 0) return false;
  if (work != nullptr && size < total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012051401", MW_RESULT_NO_MEMORY);
    return false;
  }
  if (work == nullptr) {
    work = mwAura_Allocate(total);
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021570", MW_RESULT_NO_MEMORY);
      return false;
    }
    p.owns_block = true;
  }
  p.block = work;
  auto* cursor = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  if (InitializeCore(&c.aura_ex, cursor, core, false) != 1) return false;
  p.core = true;
  cursor += Piece(core);
  const int32_t mxr = mwAuraExMxr_CalculateWorkSize(&c.mxr);
  if (mxr < 0 || mwAuraExMxr_Initialize(&c.mxr, cursor, mxr) != 1) return false;
  p.mxr = true;
  // An SCF registered with the core names the racks' default bus setting.
  mwMxrBusSetting_AttachDefault();
  cursor += Piece(mxr);
  const int32_t hqa = hqaMxEx_CalculateWorkSize(&c.hqa_mx);
  if (hqa < 0 || hqaMxEx_Initialize(&c.hqa_mx, cursor, hqa) != 1) return false;
  p.hqa_mx = true;
  // Last: from here on the server thread runs the whole layer.
  RegisterServer();
  return C().server_registered.load() != 0;
}

struct PlatformCall {
  const MwAuraExPlatformConfig* config;
  void* work;
  int32_t size;
  int32_t result;
};

void PlatformInitialize(void* argument) {
  auto* call = static_cast<PlatformCall*>(argument);
  Platform& p = P();
  call->result = 0;
  const int32_t mode = p.mode.load();
  if (mode == MW_AURAEX_MODE_PLATFORM) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012042041:The library has been already initialized.");
    return;
  }
  if (mode != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012042042:The library has been already initialized via other "
                 "initialization API.");
    return;
  }
  p.mode.store(MW_AURAEX_MODE_PLATFORM);
  if (!PlatformBody(*call->config, call->work, call->size)) {
    // Unlike a half-up layer, nothing is left for the caller to clean up.
    TearDownPlatform();
    p.mode.store(0);
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014070901:Failed to initialize MW Aura library.");
    return;
  }
  call->result = 1;
}

void PlatformFinalize(void* /*argument*/) {
  Platform& p = P();
  const int32_t mode = p.mode.load();
  if (mode == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012042043:The library has not been initialized.");
    return;
  }
  if (mode != MW_AURAEX_MODE_PLATFORM) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012042044:Finalization method does not match with initialization method.");
    return;
  }
  TearDownPlatform();
  p.mode.store(0);
}

}  // namespace

// ---- Configuration ---------------------------------------------------------------

const MwAuraExRandomSource* mwAuraEx_GetBuiltinRandomSource() { return &kBuiltinRandom; }

void mwAuraEx_SetDefaultConfig(MwAuraExConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraExConfig{0,
                           60.0f,
                           1,
                           0,
                           16,
                           1024,
                           16,
                           16,
                           8,
                           4,
                           16,
                           32,
                           32,
                           0,
                           2400.0f,
                           4,
                           0,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           MW_AURAEX_AURA_VERSION,
                           MW_AURAEX_VERSION};
}

void mwAuraEx_SetDefaultMxrConfig(MwAuraExMxrConfig* config) {
  if (config != nullptr) *config = MwAuraExMxrConfig{60.0f, 8, 6, 48000, 1, 0, 8, 0};
}

void mwAuraEx_SetDefaultPlatformConfig(MwAuraExPlatformConfig* config) {
  if (config == nullptr) return;
  mwAuraEx_SetDefaultConfig(&config->aura_ex);
  mwAuraEx_SetDefaultMxrConfig(&config->mxr);
  mwAuraHqaMx_SetDefaultConfig(&config->hqa_mx);
}

int32_t mwAuraEx_SetModule(int32_t module, const MwAuraExModuleOperations* operations) {
  if (module < 0 || module >= MW_AURAEX_MODULE_COUNT) return MW_RESULT_INVALID_PARAMETER;
  if (C().initialized.load() != 0) return MW_RESULT_BUSY;
  g_modules[module].store(operations);
  return MW_RESULT_OK;
}

int32_t mwAuraEx_SetServerStage(int32_t stage, MwAuraExStageFunc function) {
  if (stage < 0 || stage >= MW_AURAEX_STAGE_COUNT) return MW_RESULT_INVALID_PARAMETER;
  mwAuraEx_Lock();
  g_stages[stage].store(function);
  mwAuraEx_Unlock();
  return MW_RESULT_OK;
}

namespace {

// What mwAuraEx_InstallStandardModules put in, to take out exactly that.
struct StandardInstall {
  bool modules[MW_AURAEX_MODULE_COUNT]{};
  bool stages[MW_AURAEX_STAGE_COUNT]{};
  bool pools = false;
  bool hooks = false;
  bool wave_banks = false;
  MwAuraExPlaybackHooks table{};
  MwAuraExParameterCommandHooks commands{};
};
StandardInstall g_standard;

}  // namespace

void mwAuraEx_InstallStandardModules() {
  const std::pair<int32_t, const MwAuraExModuleOperations*> modules[] = {
      {MW_AURAEX_MODULE_PARAMETER_BLOCKS, mwAuraExParameter_GetModuleOperations()},
      {MW_AURAEX_MODULE_POSITIONING_3D, mwAuraEx3d_GetModuleOperations()},
      {MW_AURAEX_MODULE_SOUND_LAYER, mwAuraSound_GetModuleOperations()},
      {MW_AURAEX_MODULE_FADERS, mwAuraExFader_GetModuleOperations()},
      {MW_AURAEX_MODULE_SEQUENCER, mwAuraExSequencer_GetModuleOperations()},
      {MW_AURAEX_MODULE_CUE_PARAMETERS, mwAuraCueParameterPool_GetModuleOperations()},
      {MW_AURAEX_MODULE_CUE_PLAY_CONFIGS, mwAuraCuePlayConfig_GetModuleOperations()},
      {MW_AURAEX_MODULE_PLAYBACK_INFOS, mwAuraExPlaybackInfo_GetModule()},
      {MW_AURAEX_MODULE_BEAT_SYNC, mwAuraExBeatSync_GetModuleOperations()},
      {MW_AURAEX_MODULE_SOURCES_3D, mwAuraEx3dSource_GetModuleOperations()},
      {MW_AURAEX_MODULE_PLAYERS, mwAuraExPlayer_GetModuleOperations()},
      {MW_AURAEX_MODULE_CUE_SHEETS, mwAuraExScb_GetModuleOperations()},
  };
  for (const auto& [module, operations] : modules) {
    if (g_modules[module].load() != nullptr) continue;
    if (mwAuraEx_SetModule(module, operations) == MW_RESULT_OK) g_standard.modules[module] = true;
  }
  const std::pair<int32_t, MwAuraExStageFunc> stages[] = {
      {MW_AURAEX_STAGE_TWEENS, mwAuraExTween_ServerStage},
      {MW_AURAEX_STAGE_DSP_FADES, mwMxrBusSetting_ServerStage},
      {MW_AURAEX_STAGE_CATEGORIES, mwAuraExCategory_ServerStage},
      {MW_AURAEX_STAGE_SEQUENCER, mwAuraExSequencer_ServerStage},
      {MW_AURAEX_STAGE_FADERS, mwAuraFader_ServerStage},
      {MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS, mwAuraCuePlayConfig_ServerStage},
      {MW_AURAEX_STAGE_SOUND_PLAYER_LIST, mwAuraSoundPlayer_ServerStage},
      {MW_AURAEX_STAGE_CLEAR_3D_MARKS, mwAuraEx3dSource_ClearMarksStage},
      {MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS, mwAuraExParameter_ClearMarksStage},
      {MW_AURAEX_STAGE_PLAYER_STEP, mwAuraExPlayer_ServerStage},
      {MW_AURAEX_STAGE_CUE_SHEET_RELEASE, mwAuraExScb_ServerStage},
  };
  for (const auto& [stage, function] : stages) {
    if (g_stages[stage].load() != nullptr) continue;
    mwAuraEx_SetServerStage(stage, function);
    g_standard.stages[stage] = true;
  }
  if (!g_standard.pools) {
    mwAuraSound_SetPlayerPoolOperations(mwAuraSoundPlayer_GetPoolOperations());
    g_standard.pools = true;
  }
  if (!g_standard.hooks) {
    g_standard.table = MwAuraExPlaybackHooks{};
    mwAuraExPlayer_FillPlaybackHooks(&g_standard.table);
    mwAuraExFader_FillPlaybackHooks(&g_standard.table);
    mwAuraExCategory_FillPlaybackHooks(&g_standard.table);
    mwAuraExBeatSync_FillPlaybackHooks(&g_standard.table);
    mwAuraExSequencer_FillPlaybackHooks(&g_standard.table);
    mwAuraExCue_FillPlaybackHooks(&g_standard.table);
    mwAuraExPlaybackInfo_SetHooks(&g_standard.table);
    g_standard.commands = MwAuraExParameterCommandHooks{};
    mwAuraExBeatSync_FillCommandHooks(&g_standard.commands);
    mwAuraExSequencer_FillCommandHooks(&g_standard.commands);
    mwAuraExPlayer_FillCommandHooks(&g_standard.commands);
    mwAuraExCue_FillCommandHooks(&g_standard.commands);
    mwAuraExParameterCommand_SetHooks(&g_standard.commands);
    mwAuraExSequencer_SetHooks(mwAuraExCue_GetSequencerHooks());
    g_standard.hooks = true;
  }
  if (!g_standard.wave_banks) {
    mwAuraSound_SetSwbOperations(mwAuraSwb_GetSoundOperations());
    g_standard.wave_banks = true;
  }
}

void mwAuraEx_RemoveStandardModules() {
  for (int32_t m = 0; m < MW_AURAEX_MODULE_COUNT; ++m) {
    if (g_standard.modules[m] && mwAuraEx_SetModule(m, nullptr) == MW_RESULT_OK)
      g_standard.modules[m] = false;
  }
  for (int32_t s = 0; s < MW_AURAEX_STAGE_COUNT; ++s) {
    if (!g_standard.stages[s]) continue;
    mwAuraEx_SetServerStage(s, nullptr);
    g_standard.stages[s] = false;
  }
  if (g_standard.pools) {
    mwAuraSound_SetPlayerPoolOperations(nullptr);
    g_standard.pools = false;
  }
  if (g_standard.hooks) {
    mwAuraExPlaybackInfo_SetHooks(nullptr);
    mwAuraExParameterCommand_SetHooks(nullptr);
    mwAuraExSequencer_SetHooks(nullptr);
    g_standard.hooks = false;
  }
  if (g_standard.wave_banks) {
    mwAuraSound_SetSwbOperations(nullptr);
    g_standard.wave_banks = false;
  }
}

int32_t mwAuraEx_NormalizeConfig(const MwAuraExConfig* config, MwAuraExConfig* normalized) {
  MwAuraExConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraEx_SetDefaultConfig(&c);
  if (c.server_frequency < 0.0f || c.max_virtual_voices < 0 ||
      c.max_virtual_voices > MW_AURAEX_MAX_VIRTUAL_VOICES) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021519", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  // The SCF's requirements raise the configuration before anything is sized.
  if (c.scf_info != nullptr &&
      mwAuraExScf_PrepareForConfig(static_cast<const MwAuraExScfInfo*>(c.scf_info), &c) != 1)
    return -1;
  CoreLayout l{};
  if (!Layout(c, &l)) return -1;
  if (normalized != nullptr) *normalized = c;
  return static_cast<int32_t>(l.total);
}

int32_t mwAuraEx_InitializeCore(const MwAuraExConfig* config, void* work, int32_t size) {
  return InitializeCore(config, work, size, true);
}

void mwAuraEx_FinalizeCore() { TearDownCore(); }

// ---- Platform ---------------------------------------------------------------------

int32_t mwAuraEx_CalculateWorkSize(const MwAuraExPlatformConfig* config) {
  MwAuraExPlatformConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraEx_SetDefaultPlatformConfig(&c);
  if (c.aura_ex.scf_info != nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2016112519:If aura_ex.scf_info member is enabled, this function can not be "
                 "used.");
    return -1;
  }
  const bool up = C().initialized.load() != 0;
  if (!up) SelectOutput(c.aura_ex);
  const int64_t total = PlatformWorkSize(c, nullptr);
  if (!up) RestoreOutput();
  return static_cast<int32_t>(total);
}

int32_t mwAuraEx_Initialize(const MwAuraExPlatformConfig* config, void* work, int32_t size) {
  MwAuraExPlatformConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraEx_SetDefaultPlatformConfig(&c);
  MwAuraDelegate* delegate = AcquireDelegate();
  if (delegate == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014070901:Failed to initialize MW Aura library.");
    return 0;
  }
  PlatformCall call{&c, work, size, 0};
  mwAuraDelegate_Run(delegate, PlatformInitialize, &call);
  if (call.result != 1) ReleaseDelegate();
  return call.result;
}

void mwAuraEx_Finalize() {
  MwAuraDelegate* delegate = CurrentDelegate();
  const bool up = P().mode.load() == MW_AURAEX_MODE_PLATFORM;
  mwAuraDelegate_Run(delegate, PlatformFinalize, nullptr);
  if (up) ReleaseDelegate();
}

int32_t mwAuraEx_IsInitialized() { return C().initialized.load(); }
int32_t mwAuraEx_GetInitializationMode() { return P().mode.load(); }

int32_t hqaMxEx_CalculateWorkSize(const MwAuraExHqaMxConfig* config) {
  MwAuraExHqaMxConfig c{};
  if (config != nullptr)
    c = *config;
  else
    mwAuraHqaMx_SetDefaultConfig(&c);
  return mwAuraHqaMx_CalculateWorkSizeForOutput(&c, HqaMxOutput(c));
}

int32_t hqaMxEx_Initialize(const MwAuraExHqaMxConfig* config, void* work, int32_t size) {
  if (mwAuraEx_IsInitialized() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010061021:Initialize AuraEx library before initializing HQA-MX.");
    return 0;
  }
  return mwAuraHqaMx_Initialize(config, work, size) == MW_RESULT_OK ? 1 : 0;
}

void hqaMxEx_Finalize() { mwAuraHqaMx_Finalize(); }

int32_t mwAuraExMxr_CalculateWorkSize(const MwAuraExMxrConfig* config) {
  MwAuraExMxrConfig m{};
  if (config != nullptr)
    m = *config;
  else
    mwAuraEx_SetDefaultMxrConfig(&m);
  if (m.sound_renderer_type == MWAURA_SOUND_RENDERER_ANY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014033101:MWAURA_SOUND_RENDERER_ANY is not available.");
    return -1;
  }
  const int32_t limit = m.ambisonics != 0 ? kMaxRacks - 1 : kMaxRacks;
  if (m.max_racks > limit) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2015091030:The max_racks of MwAuraExMxrConfig must be %d or less.",
                       static_cast<uintptr_t>(limit));
    return -1;
  }
  return RendererWorkSize(RendererConfig(m));
}

int32_t mwAuraExMxr_Initialize(const MwAuraExMxrConfig* config, void* work, int32_t size) {
  Platform& p = P();
  MwAuraExMxrConfig m{};
  if (config != nullptr)
    m = *config;
  else
    mwAuraEx_SetDefaultMxrConfig(&m);
  if (mwAura_IsInitialized() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011081001:Initialize Aura library before initializing MXR.");
    return 0;
  }
  if (static_cast<int32_t>(m.server_frequency) !=
      static_cast<int32_t>(mwAuraEx_GetServerFrequency())) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010061030:Invalid MXR server frequency. Set same frequency as AuraEx "
                 "library's.");
    return 0;
  }
  const int32_t need = mwAuraExMxr_CalculateWorkSize(&m);
  if (need < 0) return 0;
  MwAuraLockGuard guard;
  bool owns = false;
  if (work == nullptr) {
    if (size != 0) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011061640", MW_RESULT_NO_MEMORY);
      return 0;
    }
    work = mwAura_Allocate(need);
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011061640", MW_RESULT_NO_MEMORY);
      return 0;
    }
    owns = true;
    size = need;
  }
  const MxrRendererConfig r = RendererConfig(m);
  if (mwAuraMxr_Initialize(&r, work, size) != 1) {
    if (owns) mwAura_Free(work);
    return 0;
  }
  p.mxr_work = owns ? work : nullptr;
  p.owns_mxr_work = owns;
  p.mxr_config = m;
  return 1;
}

void mwAuraExMxr_Finalize() {
  Platform& p = P();
  mwMxrBusSetting_DetachAll();  // takes the locks itself
  MwAuraLockGuard guard;
  mwAuraMxr_Finalize();
  if (p.owns_mxr_work) mwAura_Free(p.mxr_work);
  p.mxr_work = nullptr;
  p.owns_mxr_work = false;
}

int32_t mwAuraExMxr_IsInitialized() { return P().mxr ? 1 : 0; }

// ---- Lock, server, clock ---------------------------------------------------------

void mwAuraEx_Lock() {
  Core& k = C();
  if (k.lock == nullptr) return;
  mwCs_Enter(k.lock);
  k.lock_count.fetch_add(1);
}

void mwAuraEx_Unlock() {
  Core& k = C();
  if (k.lock == nullptr) return;
  k.lock_count.fetch_sub(1);
  mwCs_Leave(k.lock);
}

int32_t mwAuraEx_GetLockCount() { return C().lock_count.load(); }

void mwAuraEx_ExecuteServer() {
  Core& k = C();
  if (k.initialized.load() == 0) return;
  MwAuraExStageArgs args{};
  mwAuraEx_Lock();
  RunStage(MW_AURAEX_STAGE_PLAYER_PRE_UPDATE, args);
  mwAuraExClock_Update();
  args.now_ms = k.clock.time_us / 1000;
  if (k.first_step) {
    k.first_ms = args.now_ms;
  } else {
    args.since_first_ms = args.now_ms - k.first_ms;
    RunStage(MW_AURAEX_STAGE_TWEENS, args);
  }
  for (int32_t stage :
       {MW_AURAEX_STAGE_DSP_FADES, MW_AURAEX_STAGE_CATEGORIES, MW_AURAEX_STAGE_SEQUENCER,
        MW_AURAEX_STAGE_PLAYER_PARAMETERS, MW_AURAEX_STAGE_FADERS})
    RunStage(stage, args);
  mwAuraEx_Unlock();
  for (int32_t round = 0; round < kRounds; ++round) {
    args.round = round;
    args.rounds_left = kRounds - round;
    RunStage(MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS, args);
    mwAuraEx_Lock();
    RunStage(MW_AURAEX_STAGE_SOUND_PLAYER_LIST, args);
    mwAuraEx_Unlock();
  }
  args.rounds_left = 0;
  mwAuraEx_Lock();
  RunStage(MW_AURAEX_STAGE_CLEAR_3D_MARKS, args);
  RunStage(MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS, args);
  mwAuraEx_Unlock();
  mwAura_ExecuteServerFirstHalf();
  mwAuraEx_Lock();
  for (int32_t round = 0; round < kRounds; ++round) {
    args.round = round;
    RunStage(MW_AURAEX_STAGE_SOUND_PLAYER_LIST, args);
  }
  RunStage(MW_AURAEX_STAGE_PLAYER_STEP, args);
  mwAuraEx_Unlock();
  mwAura_ExecuteServerSecondHalf();
  RunStage(MW_AURAEX_STAGE_CUE_SHEET_RELEASE, args);
  // Steps run directly (not through the server entry) count too: the
  // tweens start on the next one.
  k.first_step = false;
}

void mwAuraEx_ServerEntry() {
  Core& k = C();
  if (k.initialized.load() == 0) return;
  const int64_t call = k.calls.fetch_add(1) + 1;
  if (call % k.interval.load() == 0) {
    mwAuraEx_ExecuteServer();
    k.full_steps.fetch_add(1);
    k.first_step = false;
  } else {
    mwAura_ExecuteMain();
  }
}

int64_t mwAuraEx_GetServerCallCount() { return C().calls.load(); }
int64_t mwAuraEx_GetFullStepCount() { return C().full_steps.load(); }

int64_t mwAuraExClock_GetTime() { return C().clock.time_us; }
int64_t mwAuraExClock_GetLargestStep() { return C().clock.largest_step; }

int64_t mwAuraExClock_GetTimeSinceUpdate() {
  const Clock& clock = C().clock;
  if (clock.frequency == 0) return 0;
  const uint64_t delta = ReadCounter(clock) - clock.last_counter;
  if (delta > (uint64_t{1} << 62) / 1000000u) return INT64_MAX / 2;
  return static_cast<int64_t>(delta * 1000000u / clock.frequency);
}

void mwAuraExClock_Update() {
  Clock& clock = C().clock;
  const uint64_t now = ReadCounter(clock);
  const uint64_t delta = now - clock.last_counter;
  clock.last_counter = now;
  // delta x 1,000,000 / frequency without overflowing 64 bits.
  const uint64_t whole = delta / clock.frequency;
  const uint64_t part = delta % clock.frequency;
  uint64_t elapsed = whole * 1000000u + part * 1000000u / clock.frequency;
  if (whole > 0x7FFFFFFFFFFull) elapsed = UINT64_MAX;
  const int64_t step = static_cast<int64_t>(
      std::min<uint64_t>(elapsed, static_cast<uint64_t>(std::max<int64_t>(clock.largest_step, 0))));
  if (clock.user_clock != nullptr)
    clock.time_us = clock.user_clock(clock.user_clock_user);
  else
    clock.time_us += step;
}

void mwAuraExClock_SetCounter(MwAuraExCounterFunc counter, void* user, uint64_t frequency) {
  Clock& clock = C().clock;
  clock.counter = counter;
  clock.counter_user = user;
  clock.counter_frequency = frequency;
}

void mwAuraExClock_SetUserClock(MwAuraExUserClockFunc clock, void* user) {
  C().clock.user_clock = clock;
  C().clock.user_clock_user = user;
}

// ---- Accessors ----------------------------------------------------------------------

int32_t mwAuraEx_GetCategoriesPerPlayback() { return C().categories_per_playback.load(); }
int32_t mwAuraEx_GetNumAisacs() { return C().aisacs.load(); }
float mwAuraEx_GetServerFrequency() { return C().frequency.load(); }
int32_t mwAuraEx_GetMaxCategories() { return C().max_categories.load(); }
int32_t mwAuraEx_GetCoordinateHandedness() { return C().handedness.load(); }

MwAuraExRngHn mwAuraEx_GetRng() {
  Core& k = C();
  if (k.initialized.load() == 0) return nullptr;
  const MwServer* server = mwSvm_GetServerThread();
  const bool on_server =
      server != nullptr && mwThread_GetCurrentThreadId() == mwServer_GetThreadId(server);
  return k.rng[on_server ? 1 : 0];
}

int32_t mwAuraEx_RandomRange(MwAuraExRngHn rng, int32_t low, int32_t high) {
  const MwAuraExRandomSource* random = C().random;
  if (random->random_range == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020403:Function not implemented.");
    return low;
  }
  return random->random_range(rng, low, high);
}

void mwAuraEx_SetSeed(uint32_t seed) {
  Core& k = C();
  k.seed = seed;
  if (k.initialized.load() == 0) return;
  if (k.random->set_seed == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011020404:Function not implemented.");
    return;
  }
  for (MwAuraExRngHn rng : k.rng)
    if (rng != nullptr) k.random->set_seed(rng, seed);
}
