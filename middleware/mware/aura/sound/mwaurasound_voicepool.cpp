#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_types.h"

struct MwAuraSoundVoiceEntry {
  MwAuraSoundVoicePool* pool;
  MwAuraPlayer* voice;
  void* owner;  // null: free
  int32_t group;
  const void* group_table;
  int32_t priority;
  uint32_t serial;
  MwAuraSoundVoiceReleaseFunc release;
};

struct MwAuraSoundVoicePool {
  MwAuraSoundVoicePool* next;
  int32_t registered;
  int16_t num_voices;
  int16_t num_owned;
  int16_t num_added;
  int32_t identifier;
  int32_t format_mask;
  uint32_t capability;
  void* own_block;                   // work the pool allocated itself (raw-PCM pools)
  MwAuraSoundVoiceEntry entries[1];  // num_voices entries
};

namespace {

constexpr int32_t kPoolMaxVoices = 32767;

struct PoolRegistry {
  MwAuraSoundVoicePool* head = nullptr;
  MwAuraSoundVoicePool* tail = nullptr;
  int32_t count = 0;
  int32_t references = 0;
};
PoolRegistry g_pool_registry;

size_t PoolRecordSize(int32_t voices) {
  return offsetof(MwAuraSoundVoicePool, entries) +
         sizeof(MwAuraSoundVoiceEntry) * static_cast<size_t>(voices);
}

bool PoolStreams(const MwAuraSoundVoicePool* p) {
  return mwAuraSoundSpec_Streaming(p->capability) != 0;
}

// True when the new pool goes in front of p (the registry's sort order).
bool PoolGoesBefore(const MwAuraSoundVoicePool* n, const MwAuraSoundVoicePool* p) {
  if (PoolStreams(p) && !PoolStreams(n)) return true;
  if (PoolStreams(p) != PoolStreams(n)) return false;  // n streams, p does not
  const int32_t pc = mwAuraSoundSpec_Channels(p->capability);
  const int32_t nc = mwAuraSoundSpec_Channels(n->capability);
  if (pc != nc) return pc > nc;
  const int32_t pr = mwAuraSoundSpec_Rate(p->capability);
  const int32_t nr = mwAuraSoundSpec_Rate(n->capability);
  if (pr != nr) return pr > nr;
  const bool generic = (n->format_mask & MW_AURA_FORMAT_BIT_APX) != 0 &&
                       (n->format_mask & MW_AURA_FORMAT_BIT_HQA) != 0;
  return n->format_mask == p->format_mask || !generic;
}

void PoolAppend(MwAuraSoundVoicePool* pool) {
  pool->next = nullptr;
  if (g_pool_registry.tail != nullptr) {
    g_pool_registry.tail->next = pool;
  } else {
    g_pool_registry.head = pool;
  }
  g_pool_registry.tail = pool;
}

// Mismatch reason of a pool for a request, or -1 when it matches.
int32_t PoolMismatch(const MwAuraSoundVoicePool* p, int32_t identifier, int32_t format_bit,
                     uint32_t spec) {
  if (p->identifier != identifier) return 0;
  if ((p->format_mask & format_bit) == 0) return 1;
  if (mwAuraSoundSpec_Channels(spec) > mwAuraSoundSpec_Channels(p->capability)) return 2;
  if (mwAuraSoundSpec_Rate(spec) > mwAuraSoundSpec_Rate(p->capability)) return 3;
  if (mwAuraSoundSpec_Streaming(spec) != 0 && !PoolStreams(p)) return 4;
  const int32_t renderer = mwAuraSoundSpec_Renderer(spec);
  if (renderer != 0 && renderer != mwAuraSoundSpec_Renderer(p->capability)) return 5;
  return -1;
}

// A free entry of a matching pool, or null with the warning when no pool
// matched at all.
MwAuraSoundVoiceEntry* PoolFindFree(int32_t identifier, int32_t format_bit, uint32_t spec) {
  if (g_pool_registry.head == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010072217:No voice pool was found.");
    return nullptr;
  }
  bool matched = false;
  int32_t worst = -1;
  const MwAuraSoundVoicePool* worst_pool = nullptr;
  for (MwAuraSoundVoicePool* p = g_pool_registry.head; p != nullptr; p = p->next) {
    const int32_t why = PoolMismatch(p, identifier, format_bit, spec);
    if (why >= 0) {
      if (why > worst) {
        worst = why;
        worst_pool = p;
      }
      continue;
    }
    matched = true;
    if (p->num_owned >= p->num_voices) continue;
    MwAuraSoundVoiceEntry* busy = nullptr;
    for (int32_t i = 0; i < p->num_voices; ++i) {
      MwAuraSoundVoiceEntry& e = p->entries[i];
      if (e.owner != nullptr || e.voice == nullptr) continue;
      const int32_t status = mwAuraPlayer_GetStateStatus(e.voice);
      if (status == MW_AURA_PLAYER_STATUS_STOP || status == MW_AURA_PLAYER_STATUS_PLAYEND)
        return &e;
      busy = &e;
    }
    if (busy != nullptr) return busy;
  }
  if (matched) return nullptr;
  // The pool that gave the reason travels as the report's extra pointer.
  void* extra = const_cast<MwAuraSoundVoicePool*>(worst_pool);
  const auto empty = reinterpret_cast<uintptr_t>("");
  switch (worst) {
    case 0:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2010072211:No voice pool matches the specified identifier.(Specified "
                       "identifier is 0x%08X, Pool address is stored in the last parameter.) %s",
                       static_cast<uint32_t>(identifier), empty, extra);
      break;
    case 1:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2010072212:No voice pool can play specified format. (Specified format is "
                       "'%s', Pool address is stored in the last parameter.) %s",
                       reinterpret_cast<uintptr_t>(mwAuraSoundVoicePool_FormatName(format_bit)),
                       empty, extra);
      break;
    case 2:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2010072213:No voice pool can play specified channels. Increase "
                       "max_channels of the player pool config. (Specified number of channels is "
                       "'%d', Pool address is stored in the last parameter.) %s",
                       static_cast<uintptr_t>(mwAuraSoundSpec_Channels(spec)), empty, extra);
      break;
    case 3:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2010072214:No voice pool can play specified sampling rate. Increase "
                       "max_sampling_rate of the player pool config. (Specified sampling rate is "
                       "'%d', Pool address is stored in the last parameter.) %s",
                       static_cast<uintptr_t>(mwAuraSoundSpec_Rate(spec)), empty, extra);
      break;
    case 4:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2010072215:No voice pool has streamer. (Enable streaming_flag of the "
                       "player pool config.)",
                       0, 0, extra);
      break;
    case 5:
      mwErr_NotifyCore(MW_ERR_LEVEL_WARNING,
                       "W2012120601:No voice pool uses specified sound renderer. (Specified sound "
                       "renderer is '%d', Pool address is stored in the last parameter.) %s",
                       static_cast<uintptr_t>(mwAuraSoundSpec_Renderer(spec)), empty, extra);
      break;
    default:
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010072216:No voice pool was found.");
      break;
  }
  return nullptr;
}

bool PoolQualifies(int32_t priority, int32_t limit_type, const MwAuraSoundVoiceEntry* victim) {
  return limit_type == 1 ? priority > victim->priority : priority >= victim->priority;
}

// True when e is a better victim than best: lower priority, or equal and
// strictly older (the serial distance to the requester is larger).
bool PoolBetterVictim(const MwAuraSoundVoiceEntry* e, const MwAuraSoundVoiceEntry* best,
                      uint32_t serial) {
  if (best == nullptr) return true;
  if (e->priority != best->priority) return e->priority < best->priority;
  return serial - e->serial > serial - best->serial;
}

MwAuraSoundVoiceEntry* PoolSteal(const MwAuraSoundVoiceRequest* r) {
  MwAuraSoundVoiceEntry* best = nullptr;
  for (MwAuraSoundVoicePool* p = g_pool_registry.head; p != nullptr; p = p->next) {
    if (PoolMismatch(p, r->identifier, r->format_bit, r->spec) >= 0) continue;
    for (int32_t i = 0; i < p->num_voices; ++i) {
      MwAuraSoundVoiceEntry* e = &p->entries[i];
      if (e->owner != nullptr && PoolBetterVictim(e, best, r->serial)) best = e;
    }
  }
  if (best == nullptr || !PoolQualifies(r->priority, r->limit_type, best)) return nullptr;
  return best;
}

MwAuraSoundVoiceEntry* PoolGroupVictim(const MwAuraSoundVoiceRequest* r) {
  MwAuraSoundVoiceEntry* best = nullptr;
  for (MwAuraSoundVoicePool* p = g_pool_registry.head; p != nullptr; p = p->next) {
    for (int32_t i = 0; i < p->num_voices; ++i) {
      MwAuraSoundVoiceEntry* e = &p->entries[i];
      if (e->owner == nullptr || e->group != r->group_index || e->group_table != r->group_table) {
        continue;
      }
      if (PoolBetterVictim(e, best, r->serial)) best = e;
    }
  }
  if (best == nullptr || !PoolQualifies(r->priority, r->limit_type, best)) return nullptr;
  return best;
}

MwAuraSoundVoiceEntry* PoolTake(MwAuraSoundVoiceEntry* e, const MwAuraSoundVoiceRequest* r) {
  e->group = r->group_index;
  e->group_table = r->group_table;
  e->priority = r->priority;
  e->serial = r->serial;
  e->release = r->release;
  e->owner = r->owner;
  ++e->pool->num_owned;
  return e;
}

void PoolResetVoice(MwAuraPlayer* voice) {
  if (voice == nullptr) return;
  mwAuraPlayer_SetStatusChangeCallback(voice, nullptr, nullptr);
  mwAuraPlayer_SetDataRequestCallback(voice, nullptr, nullptr);
  mwAuraPlayer_SetFilterCallback(voice, nullptr, nullptr);
  mwAuraPlayer_Stop(voice);
}

}  // namespace

uint32_t mwAuraSoundSpec_Pack(int32_t sampling_rate, int32_t renderer, int32_t channels,
                              int32_t streaming) {
  return (static_cast<uint32_t>(sampling_rate) & 0xFFFFFu) |
         ((static_cast<uint32_t>(renderer) & 0xFu) << 20) |
         ((static_cast<uint32_t>(channels) & 0x3Fu) << 24) | (streaming != 0 ? 1u << 30 : 0u);
}

const char* mwAuraSoundVoicePool_FormatName(int32_t format_bit) {
  switch (format_bit) {
    case MW_AURA_FORMAT_BIT_APX:
      return "APX";
    case MW_AURA_FORMAT_BIT_HQA:
      return "HQA";
    case MW_AURA_FORMAT_BIT_HQA_MX:
      return "HQA-MX";
    case MW_AURA_FORMAT_BIT_PCM:
      return "PCM";
    case MW_AURA_FORMAT_BIT_WAVE:
      return "Wave";
    case MW_AURA_FORMAT_BIT_RAW_PCM:
      return "Raw PCM";
    case MW_AURA_FORMAT_BIT_AIFF:
      return "AIFF";
    case MW_AURA_FORMAT_BIT_SOUND_GENERATOR:
      return "SoundGenerator";
    case MW_AURA_FORMAT_BIT_HW_CODEC1:
      return "H/W Codec1";
    case MW_AURA_FORMAT_BIT_HW_CODEC2:
      return "H/W Codec2";
    default:
      return "Unknown";
  }
}

// ---- Registry ---------------------------------------------------------------

void mwAuraSoundVoicePool_InitializeRegistry() {
  if (g_pool_registry.references++ == 0) {
    g_pool_registry.head = g_pool_registry.tail = nullptr;
    g_pool_registry.count = 0;
  }
}

void mwAuraSoundVoicePool_FinalizeRegistry() {
  if (g_pool_registry.references == 0) return;
  if (--g_pool_registry.references > 0) return;
  for (MwAuraSoundVoicePool* p = g_pool_registry.head; p != nullptr;) {
    MwAuraSoundVoicePool* next = p->next;
    p->next = nullptr;
    p->registered = 0;
    p = next;
  }
  g_pool_registry = PoolRegistry{};
}

int32_t mwAuraSoundVoicePool_IsRegistryInitialized() {
  return g_pool_registry.references > 0 ? 1 : 0;
}

// ---- Pools --------------------------------------------------------------------

int32_t mwAuraSoundVoicePool_CalculateWorkSize(const MwAuraSoundVoicePoolConfig* config) {
  if (config == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011020201", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  if (config->num_voices <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010072201", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  const int32_t n = config->num_voices < kPoolMaxVoices ? config->num_voices : kPoolMaxVoices;
  return static_cast<int32_t>(PoolRecordSize(n) + 8);
}

MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_Create(const MwAuraSoundVoicePoolConfig* config,
                                                   void* work, int32_t size) {
  if (g_pool_registry.references == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020811", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  if (config == nullptr || config->num_voices <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012111401", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const int32_t need = mwAuraSoundVoicePool_CalculateWorkSize(config);
  if (work == nullptr || size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011020202", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  const int32_t n = config->num_voices < kPoolMaxVoices ? config->num_voices : kPoolMaxVoices;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7};
  std::memset(reinterpret_cast<void*>(at), 0, PoolRecordSize(n));
  auto* pool = reinterpret_cast<MwAuraSoundVoicePool*>(at);
  pool->num_voices = static_cast<int16_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    MwAuraSoundVoiceEntry* e = new (&pool->entries[i]) MwAuraSoundVoiceEntry{};
    e->pool = pool;
    e->group = -1;
  }
  return pool;
}

int32_t mwAuraSoundVoicePool_AddVoice(MwAuraSoundVoicePoolHn pool, MwAuraPlayer* voice) {
  if (pool == nullptr || voice == nullptr || pool->num_added >= pool->num_voices) return 0;
  pool->entries[pool->num_added++].voice = voice;
  return 1;
}

void mwAuraSoundVoicePool_SetIdentity(MwAuraSoundVoicePoolHn pool, int32_t identifier,
                                      int32_t format_mask, uint32_t capability) {
  if (pool == nullptr) return;
  pool->identifier = identifier;
  pool->format_mask = format_mask;
  pool->capability = capability;
}

void mwAuraSoundVoicePool_Register(MwAuraSoundVoicePoolHn pool) {
  if (pool == nullptr) return;
  mwAuraEx_Lock();
  if (pool->registered == 0) {
    MwAuraSoundVoicePool* before = nullptr;  // insert after this one (null: at the head)
    MwAuraSoundVoicePool* p = g_pool_registry.head;
    int32_t walked = 0;
    bool placed = false;
    for (; p != nullptr; before = p, p = p->next) {
      if (++walked > g_pool_registry.count || (p->next == nullptr && p != g_pool_registry.tail)) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR,
                     "E2011011403:Some nodes are not available. Pool list might be broken.");
        break;
      }
      if (PoolGoesBefore(pool, p)) {
        pool->next = p;
        if (before == nullptr) {
          g_pool_registry.head = pool;
        } else {
          before->next = pool;
        }
        placed = true;
        break;
      }
    }
    if (!placed) PoolAppend(pool);
    pool->registered = 1;
    ++g_pool_registry.count;
  }
  mwAuraEx_Unlock();
}

void mwAuraSoundVoicePool_Unregister(MwAuraSoundVoicePoolHn pool) {
  if (pool == nullptr || pool->registered == 0) return;
  mwAuraEx_Lock();
  MwAuraSoundVoicePool* before = nullptr;
  for (MwAuraSoundVoicePool* p = g_pool_registry.head; p != nullptr; before = p, p = p->next) {
    if (p != pool) continue;
    if (before == nullptr) {
      g_pool_registry.head = p->next;
    } else {
      before->next = p->next;
    }
    if (g_pool_registry.tail == p) g_pool_registry.tail = before;
    --g_pool_registry.count;
    break;
  }
  pool->next = nullptr;
  pool->registered = 0;
  mwAuraEx_Unlock();
}

void mwAuraSoundVoicePool_FreeVoices(MwAuraSoundVoicePoolHn pool) {
  if (g_pool_registry.references == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020812", MW_RESULT_NOT_INITIALIZED);
    return;
  }
  if (pool == nullptr) return;
  for (int32_t i = 0; i < pool->num_added; ++i) {
    MwAuraSoundVoiceEntry& e = pool->entries[i];
    if (e.owner != nullptr) mwAuraSoundVoicePool_Release(&e, 12);
    if (e.voice != nullptr) mwAuraPlayer_Destroy(e.voice);
    e.voice = nullptr;
  }
  pool->num_added = 0;
}

void mwAuraSoundVoicePool_StopAll(MwAuraSoundVoicePoolHn pool) {
  if (g_pool_registry.references == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016010601", MW_RESULT_NOT_INITIALIZED);
    return;
  }
  if (pool == nullptr) return;
  for (int32_t i = 0; i < pool->num_voices; ++i) {
    if (pool->entries[i].owner != nullptr) mwAuraSoundVoicePool_Release(&pool->entries[i], 12);
  }
  for (int32_t i = 0; i < pool->num_voices; ++i) PoolResetVoice(pool->entries[i].voice);
}

int32_t mwAuraSoundVoicePool_IsIdle(MwAuraSoundVoicePoolHn pool) {
  if (pool == nullptr) return 1;
  for (int32_t i = 0; i < pool->num_voices; ++i) {
    const MwAuraPlayer* v = pool->entries[i].voice;
    if (v != nullptr && mwAuraPlayer_GetStateStatus(v) != MW_AURA_PLAYER_STATUS_STOP) return 0;
  }
  return 1;
}

MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_GetFirst() { return g_pool_registry.head; }
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_GetNext(MwAuraSoundVoicePoolHn pool) {
  return pool != nullptr ? pool->next : nullptr;
}
MwAuraPlayer* mwAuraSoundVoicePool_GetVoice(MwAuraSoundVoicePoolHn pool, int32_t i) {
  if (pool == nullptr || i < 0 || i >= pool->num_voices) return nullptr;
  return pool->entries[i].voice;
}
int32_t mwAuraSoundVoicePool_GetNumVoices(MwAuraSoundVoicePoolHn pool) {
  return pool != nullptr ? pool->num_voices : 0;
}
int32_t mwAuraSoundVoicePool_GetNumOwned(MwAuraSoundVoicePoolHn pool) {
  return pool != nullptr ? pool->num_owned : 0;
}

// ---- Acquiring and releasing ------------------------------------------------------

MwAuraSoundVoiceEntry* mwAuraSoundVoicePool_Acquire(const MwAuraSoundVoiceRequest* r) {
  if (r == nullptr) return nullptr;
  MwAuraSoundVoiceEntry* victim = nullptr;
  if (r->group_full != 0) {
    victim = PoolGroupVictim(r);
    if (victim == nullptr) return nullptr;
  }
  if (MwAuraSoundVoiceEntry* e = PoolFindFree(r->identifier, r->format_bit, r->spec)) {
    if (victim != nullptr) mwAuraSoundVoicePool_Release(victim, 14);
    return PoolTake(e, r);
  }
  if (victim != nullptr && PoolMismatch(victim->pool, r->identifier, r->format_bit, r->spec) < 0) {
    mwAuraSoundVoicePool_Release(victim, 13);
    return PoolTake(victim, r);
  }
  MwAuraSoundVoiceEntry* stolen = PoolSteal(r);
  if (stolen == nullptr) return nullptr;
  if (victim != nullptr && victim != stolen) mwAuraSoundVoicePool_Release(victim, 15);
  mwAuraSoundVoicePool_Release(stolen, 16);
  return PoolTake(stolen, r);
}

void mwAuraSoundVoicePool_Release(MwAuraSoundVoiceEntry* e, int32_t reason) {
  (void)reason;  // the low-level player's stop carries no reason
  if (e == nullptr || e->owner == nullptr) return;
  if (e->voice != nullptr) mwAuraPlayer_Stop(e->voice);
  // The owner learns first, while the entry still names it.
  if (e->release != nullptr) e->release(e->owner, e);
  e->owner = nullptr;
  e->group = -1;
  e->group_table = nullptr;
  e->priority = 0;
  e->serial = 0;
  e->release = nullptr;
  --e->pool->num_owned;
  PoolResetVoice(e->voice);
}

MwAuraPlayer* mwAuraSoundVoiceEntry_GetVoice(const MwAuraSoundVoiceEntry* e) {
  return e != nullptr ? e->voice : nullptr;
}
MwAuraSoundVoicePoolHn mwAuraSoundVoiceEntry_GetPool(const MwAuraSoundVoiceEntry* e) {
  return e != nullptr ? e->pool : nullptr;
}
void* mwAuraSoundVoiceEntry_GetOwner(const MwAuraSoundVoiceEntry* e) {
  return e != nullptr ? e->owner : nullptr;
}
int32_t mwAuraSoundVoiceEntry_GetPriority(const MwAuraSoundVoiceEntry* e) {
  return e != nullptr ? e->priority : 0;
}
void mwAuraSoundVoiceEntry_SetPriority(MwAuraSoundVoiceEntry* e, int32_t priority) {
  if (e != nullptr) e->priority = priority;
}

// ---- Raw-PCM pools ------------------------------------------------------------------

namespace {
int64_t PoolAlign8(int64_t v) { return (v + 7) & ~int64_t{7}; }

MwAuraSoundRawPcmPoolConfig PoolDefaultRawConfig() {
  return MwAuraSoundRawPcmPoolConfig{0, 8, MwAuraRawPcmPlayerConfig{0, 2, 48000, 2, 0}};
}
}  // namespace

void mwAuraSoundVoicePool_SetDefaultRawPcmConfig(MwAuraSoundRawPcmPoolConfig* config) {
  if (config != nullptr) *config = PoolDefaultRawConfig();
}

int32_t mwAuraSoundVoicePool_CalculateRawPcmWorkSize(const MwAuraSoundRawPcmPoolConfig* config) {
  const MwAuraSoundRawPcmPoolConfig defaults = PoolDefaultRawConfig();
  if (config == nullptr) config = &defaults;
  const MwAuraSoundVoicePoolConfig pool{config->num_voices};
  const int32_t pool_size = mwAuraSoundVoicePool_CalculateWorkSize(&pool);
  if (pool_size < 0) return -1;
  const int32_t voice = mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(&config->player);
  if (voice < 0) return -1;
  const int32_t n = config->num_voices < kPoolMaxVoices ? config->num_voices : kPoolMaxVoices;
  const int64_t total = PoolAlign8(pool_size) + static_cast<int64_t>(n) * PoolAlign8(voice);
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_CreateRawPcm(const MwAuraSoundRawPcmPoolConfig* config,
                                                         void* work, int32_t size) {
  const MwAuraSoundRawPcmPoolConfig defaults = PoolDefaultRawConfig();
  if (config == nullptr) config = &defaults;
  const int32_t need = mwAuraSoundVoicePool_CalculateRawPcmWorkSize(config);
  if (need < 0) return nullptr;
  if (work == nullptr || size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010031222", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  const MwAuraSoundVoicePoolConfig pool_config{config->num_voices};
  const int32_t pool_size = mwAuraSoundVoicePool_CalculateWorkSize(&pool_config);
  MwAuraSoundVoicePoolHn pool = mwAuraSoundVoicePool_Create(&pool_config, work, pool_size);
  if (pool == nullptr) return nullptr;
  const int32_t voice_size = mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(&config->player);
  auto* p = static_cast<uint8_t*>(work) + PoolAlign8(pool_size);
  for (int32_t i = 0; i < pool->num_voices; ++i, p += PoolAlign8(voice_size)) {
    MwAuraPlayer* voice = mwAuraPlayer_CreateRawPcmPlayer(&config->player, p, voice_size);
    if (voice == nullptr) {
      mwAuraSoundVoicePool_FreeVoices(pool);
      return nullptr;
    }
    mwAuraSoundVoicePool_AddVoice(pool, voice);
  }
  const MwAuraRawPcmPlayerConfig& player = config->player;
  mwAuraSoundVoicePool_SetIdentity(
      pool, config->identifier, MW_AURA_FORMAT_BIT_RAW_PCM,
      mwAuraSoundSpec_Pack(player.sampling_rate, player.sound_renderer_type, player.channels, 0));
  return pool;
}

MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_AllocateRawPcm(
    const MwAuraSoundRawPcmPoolConfig* config, void* work, int32_t size) {
  const MwAuraSoundRawPcmPoolConfig defaults = PoolDefaultRawConfig();
  if (config == nullptr) config = &defaults;
  const int32_t need = mwAuraSoundVoicePool_CalculateRawPcmWorkSize(config);
  if (need < 0) return nullptr;
  void* block = nullptr;
  if (work == nullptr && size == 0) {
    block = mwAura_Allocate(need);
    work = block;
    size = block != nullptr ? need : 0;
  }
  if (work == nullptr || size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013062840", MW_RESULT_NO_MEMORY);
    mwAura_Free(block);
    return nullptr;
  }
  MwAuraSoundVoicePoolHn pool = mwAuraSoundVoicePool_CreateRawPcm(config, work, size);
  if (pool == nullptr) {
    mwAura_Free(block);
    return nullptr;
  }
  pool->own_block = block;
  mwAuraSoundVoicePool_Register(pool);
  return pool;
}

void mwAuraSoundVoicePool_DestroyRawPcm(MwAuraSoundVoicePoolHn pool) {
  if (pool == nullptr) return;
  mwAuraSoundVoicePool_Unregister(pool);
  mwAuraEx_Lock();
  for (int32_t i = 0; i < pool->num_voices; ++i) {
    if (pool->entries[i].owner != nullptr) mwAuraSoundVoicePool_Release(&pool->entries[i], 12);
  }
  mwAuraEx_Unlock();
  // Destroying a player waits for its stop through server passes, which the
  // AuraEx lock must not block.
  mwAuraSoundVoicePool_FreeVoices(pool);
  // The pool lives in that block: nothing of it is read afterwards.
  void* block = pool->own_block;
  pool->own_block = nullptr;
  mwAura_Free(block);
}
