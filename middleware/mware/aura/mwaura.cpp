#include "middleware/mware/aura/mwaura.h"

#include <array>
#include <atomic>
#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"
#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/base/mw_error.h"

namespace {

struct AuraState {
  MwAllocator allocator{};
  bool initialized = false;
  MwAuraConfig config{};
  void* work = nullptr;
  bool ownsWork = false;
};

AuraState& A() {
  static AuraState state;
  return state;
}

// Per-voice bookkeeping the engine keeps in its work
// buffer.
struct VoiceRecord {
  uint32_t state;
  uint32_t flags;
  void* source;
  float volume;
  float pitch;
};

bool ValidConfig(const MwAuraConfig* config) {
  if (config == nullptr) return false;
  const int32_t voices = static_cast<int32_t>(config->words[MW_AURA_CONFIG_VIRTUAL_VOICES]);
  const float frequency = mwAura_WordFloat(config->words[MW_AURA_CONFIG_SERVER_FREQUENCY]);
  return voices > 0 && voices <= MW_AURA_MAX_VIRTUAL_VOICES && frequency > 0.0f &&
         frequency <= 1000.0f;
}

// The low-level library's configuration: the record's thread model, server
// frequency and version word, and one player per virtual voice.
MwAuraLibConfig LibConfigFor(const MwAuraConfig& config) {
  MwAuraLibConfig lib{};
  mwAuraLib_SetDefaultConfig(&lib);
  lib.thread_model = static_cast<int32_t>(config.words[MW_AURA_CONFIG_THREAD_MODEL]);
  lib.server_frequency = mwAura_WordFloat(config.words[MW_AURA_CONFIG_SERVER_FREQUENCY]);
  lib.version = config.words[MW_AURA_CONFIG_VERSION_1];
  lib.max_players = static_cast<int32_t>(config.words[MW_AURA_CONFIG_VIRTUAL_VOICES]);
  return lib;
}

// The engine's own records, ahead of the low-level library's work.
int32_t EngineWorkSize(const MwAuraConfig& config) {
  const int32_t voices = static_cast<int32_t>(config.words[MW_AURA_CONFIG_VIRTUAL_VOICES]);
  return static_cast<int32_t>(
      mwAlignUp(sizeof(MwAuraConfig) + static_cast<size_t>(voices) * sizeof(VoiceRecord), 8));
}

}  // namespace

uint32_t mwAura_FloatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

float mwAura_WordFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

int32_t mwAura_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  AuraState& a = A();
  if (mwAllocator_SetAllocate(&a.allocator, allocate, user) != MW_RESULT_OK) return MW_RESULT_NG;
  return mwAllocator_SetFree(&a.allocator, free, user);
}

int32_t mwAura_CalculateWorkSize(const MwAuraConfig* config) {
  if (!ValidConfig(config)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121201:Invalid audio engine configuration.");
    return MW_RESULT_NG;
  }
  const MwAuraLibConfig lib = LibConfigFor(*config);
  const int32_t lib_size = mwAuraLib_CalculateWorkSize(&lib);
  if (lib_size < 0) return MW_RESULT_NG;
  return EngineWorkSize(*config) + lib_size;
}

int32_t mwAura_Initialize(const MwAuraConfig* config, void* work, int32_t work_size) {
  AuraState& a = A();
  if (a.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121202:The audio engine is already initialized.");
    return MW_RESULT_NG;
  }
  const int32_t need = mwAura_CalculateWorkSize(config);
  if (need < 0) return MW_RESULT_INVALID_PARAMETER;
  if (config->words[MW_AURA_CONFIG_VERSION_1] != MW_AURA_VERSION_1 ||
      config->words[MW_AURA_CONFIG_VERSION_2] != MW_AURA_VERSION_2) {
    mwErr_NotifyFormat2(
        MW_ERR_LEVEL_ERROR, "E2024121203:Audio engine version mismatch (0x%08X, 0x%08X).",
        config->words[MW_AURA_CONFIG_VERSION_1], config->words[MW_AURA_CONFIG_VERSION_2]);
    return MW_RESULT_INVALID_PARAMETER;
  }
  bool owns = false;
  if (work == nullptr) {
    work = mwAllocator_Allocate(&a.allocator, need);
    if (work == nullptr) return MW_RESULT_NO_MEMORY;
    owns = true;
  } else if (work_size < need) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2024121204:Work size is too small (%d < %d).",
                        static_cast<uintptr_t>(work_size), static_cast<uintptr_t>(need));
    return MW_RESULT_INVALID_PARAMETER;
  }
  std::memset(work, 0, static_cast<size_t>(need));
  // The low-level library comes up first, in the rest of the work; the
  // engine drives its passes (no server function of its own).
  const MwAuraLibConfig lib = LibConfigFor(*config);
  const int32_t own = EngineWorkSize(*config);
  const int32_t result =
      mwAuraLib_Initialize(&lib, 0, static_cast<uint8_t*>(work) + own, need - own);
  if (result != MW_RESULT_OK) {
    if (owns) mwAllocator_Free(&a.allocator, work);
    return result;
  }
  a.config = *config;
  a.work = work;
  a.ownsWork = owns;
  a.initialized = true;
  mwAura_StartServices();
  return MW_RESULT_OK;
}

int32_t mwAura_Finalize() {
  AuraState& a = A();
  if (!a.initialized) return MW_RESULT_NOT_INITIALIZED;
  mwAura_StopServices();
  mwAuraLib_Finalize();
  // After the players: their streams have left the managers.
  mwAuraSbuf_DestroyAll();
  if (a.ownsWork) mwAllocator_Free(&a.allocator, a.work);
  a.work = nullptr;
  a.ownsWork = false;
  a.initialized = false;
  return MW_RESULT_OK;
}

MwAllocator* mwAura_UserAllocator() { return &A().allocator; }

int32_t mwAura_IsInitialized() { return A().initialized ? 1 : 0; }

const MwAuraConfig* mwAura_GetConfig() { return A().initialized ? &A().config : nullptr; }

int32_t mwAura_CalculateBitRate(int32_t channels, int32_t sampling_rate, int32_t quality) {
  static const int64_t kQ1[5] = {12, 10, 8, 6, 4};
  static const int64_t kQ2[5] = {9, 8, 7, 6, 4};
  if (channels <= 0 || sampling_rate <= 0 || quality < 0 || quality > 4) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092930:Invalid parameter.");
    return MW_RESULT_NG;
  }
  const int64_t rate = sampling_rate;
  const int64_t bits =
      (channels / 2) * rate * 32 / kQ1[quality] + (channels % 2) * rate * 16 / kQ2[quality];
  if (bits > 0x7FFFFFFF) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092930:Invalid parameter.");
    return MW_RESULT_NG;
  }
  return static_cast<int32_t>(bits);
}

namespace {
// Stored byte i deciphers to i * 97 mod 255: a permutation of 1..254 that
// keeps 0 and 255 (and so the block sync).
constexpr std::array<uint8_t, 256> BuiltinCipherTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 255; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 97 % 255);
  t[255] = 255;
  return t;
}
constexpr std::array<uint8_t, 256> kBuiltinCipherTable = BuiltinCipherTable();
std::atomic<const uint8_t*> g_cipher_table{nullptr};
}  // namespace

const uint8_t* const MW_AURA_BUILTIN_HQA_CIPHER_TABLE = kBuiltinCipherTable.data();

int32_t mwAura_SetDefaultHqaCipherTable(const uint8_t* table, int32_t size) {
  if (table != nullptr && (size != 256 || table[0] != 0 || table[255] != 255))
    return MW_RESULT_INVALID_PARAMETER;
  g_cipher_table.store(table);
  return MW_RESULT_OK;
}

void mwAura_DefaultHqaCipherTable(const uint8_t** table, int32_t* size) {
  const uint8_t* current = g_cipher_table.load();
  if (table != nullptr) *table = current != nullptr ? current : MW_AURA_BUILTIN_HQA_CIPHER_TABLE;
  if (size != nullptr) *size = 256;
}
