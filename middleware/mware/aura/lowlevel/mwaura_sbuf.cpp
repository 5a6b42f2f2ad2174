#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"

namespace {

enum SbufList : int32_t { kSbufNone = 0, kSbufSurplus = 1, kSbufDeficit = 2, kSbufBalanced = 3 };

// The derived parameters of a configuration.
struct SbufParams {
  int32_t streams;       // max_streams - movie streams
  int32_t max_streams;   // stream records
  int32_t securement;    // at least MW_AURA_SBUF_MIN_SECUREMENT
  float buffering_time;  // seconds
  int64_t per_stream;    // sectors
  int64_t total;         // sectors
};

}  // namespace

struct MwAuraSbufStream {
  struct MwAuraSbufManager* manager;
  const MwAuraSbufStreamOps* ops;
  void* user;
  float rate;
  int32_t held;
  int32_t wanted;
  int32_t list;  // SbufList
  int32_t used;
  int32_t max_sectors;
};

struct MwAuraSbufManager {
  int32_t id;
  SbufParams params;
  MwCs* cs;
  uint8_t cs_work[MW_CS_WORK_SIZE];
  uint8_t** free_sectors;  // a stack of free sector buffers
  int32_t free_count;
  MwAuraSbufStream* records;      // params.max_streams stream records
  MwAuraSbufStream** registered;  // registered streams in registration order
  int32_t count;
  double average;  // mean bit rate of the registered streams
  void* work;
  int32_t owns_work;
};

namespace {

struct SbufSlots {
  std::mutex lock;
  MwAuraSbufManager* managers[MW_AURA_MAX_SBUF_MANAGERS] = {};
};

SbufSlots& SbufTable() {
  static SbufSlots slots;
  return slots;
}

uintptr_t SbufValue(int64_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

// The configuration's checks; false after the report.
bool SbufCheck(const MwAuraSbufConfig& c) {
  if (c.max_streams < 1 || c.max_bit_rate < 1) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014072301", MW_RESULT_INVALID_PARAMETER);
    return false;
  }
  if (c.max_movie_streams < 0 || c.max_movie_bit_rate < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014073101", MW_RESULT_INVALID_PARAMETER);
    return false;
  }
  if (c.max_movie_bit_rate > 0 && c.max_movie_streams == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014073102", MW_RESULT_INVALID_PARAMETER);
    return false;
  }
  if (c.max_movie_streams > 0 && c.max_movie_bit_rate == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014073103", MW_RESULT_INVALID_PARAMETER);
    return false;
  }
  if (c.max_movie_streams >= c.max_streams && c.max_movie_streams > 0) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2014073104:Max streams(%d) more than max reel streams(%d).",
                        SbufValue(c.max_streams), SbufValue(c.max_movie_streams));
    return false;
  }
  if (c.max_movie_bit_rate >= c.max_bit_rate && c.max_movie_bit_rate > 0) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E2014073105:Max bps(%d) more than max reel bps(%d).",
                        SbufValue(c.max_bit_rate), SbufValue(c.max_movie_bit_rate));
    return false;
  }
  return true;
}

MwAuraSbufConfig SbufDefaultConfig() {
  return MwAuraSbufConfig{0, 8, mwAura_CalculateApxBitrate(2, 48000) * 8, 0, 0, 4};
}

SbufParams SbufDerive(const MwAuraSbufConfig& c, bool warn) {
  SbufParams p{};
  p.max_streams = c.max_streams;
  p.streams = c.max_streams - c.max_movie_streams;
  p.securement = c.num_securement_buffers;
  if (p.securement < MW_AURA_SBUF_MIN_SECUREMENT) {
    if (warn)
      mwErr_NotifyFormat2(
          MW_ERR_LEVEL_WARNING,
          "W2015091503:Num securement buffers greater than or equal to %d.(Specified=%d)",
          SbufValue(MW_AURA_SBUF_MIN_SECUREMENT), SbufValue(c.num_securement_buffers));
    p.securement = MW_AURA_SBUF_MIN_SECUREMENT;
  }
  p.buffering_time =
      mwSbuf_CalculateBufferingTime(static_cast<float>(c.max_bit_rate), c.max_streams);
  const double bytes = static_cast<double>(c.max_bit_rate - c.max_movie_bit_rate) *
                       p.buffering_time / p.streams / 8.0;
  const int64_t sectors = static_cast<int64_t>(std::ceil(bytes / MW_AURA_SBUF_SECTOR_SIZE));
  p.per_stream = sectors > p.securement ? sectors : p.securement;
  p.total = static_cast<int64_t>(p.streams) * p.per_stream;
  return p;
}

// The carve of a manager's work, in 64 bits: header, sector stack, stream
// records and their order list, then the sector buffers from a 512-byte
// boundary (512 bytes of slack for that).
struct SbufLayout {
  int64_t header, stack, records, order, buffers, total;
};

SbufLayout SbufCarve(const SbufParams& p) {
  SbufLayout l{};
  l.header = static_cast<int64_t>(mwAlignUp(sizeof(MwAuraSbufManager), 8)) + 8;
  l.stack = static_cast<int64_t>(sizeof(uint8_t*)) * p.total;
  l.records = static_cast<int64_t>(mwAlignUp(sizeof(MwAuraSbufStream), 8)) * p.max_streams;
  l.order = static_cast<int64_t>(sizeof(MwAuraSbufStream*)) * p.max_streams;
  l.buffers = static_cast<int64_t>(MW_AURA_SBUF_SECTOR_ALIGN) *
              (p.total * (MW_AURA_SBUF_SECTOR_SIZE / MW_AURA_SBUF_SECTOR_ALIGN) + 1);
  l.total = l.header + l.stack + l.records + l.order + l.buffers;
  return l;
}

constexpr int64_t kSbufMaxWork = 0x7FFFFFFF;

// Work size of a checked configuration, -1 above 2 GB or above the device's
// bandwidth (reported).
int64_t SbufWorkSize(const MwAuraSbufConfig& c, bool warn) {
  const SbufParams p = SbufDerive(c, warn);
  // A total rate the device cannot serve to that many streams (reported by
  // the bandwidth manager's formula).
  if (p.buffering_time < 0.0f) return -1;
  const SbufLayout l = SbufCarve(p);
  if (l.total > kSbufMaxWork) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010060104:S-BUF buffer size over 2GByte.(decrease max_streams or max_bps of "
                 "MwAuraSbufConfig.)");
    return -1;
  }
  return l.total;
}

void GiveSector(MwAuraSbufStream* s, uint8_t* sector) {
  s->ops->add_sector(s->user, sector);
  ++s->held;
}

// Wanted sectors by bit rate: every stream the securement, and the rest of
// the pool shared so that each holds the same playing time.
void Redistribute(MwAuraSbufManager* m) {
  const int32_t n = m->count;
  if (n == 0) return;
  const SbufParams& p = m->params;
  const int64_t spare = p.total - static_cast<int64_t>(n) * p.securement;
  // The playing time x beyond the securement that every stream gets is
  // spare x 32768 x 8 / average / n seconds, so a stream of rate r wants
  // x x r / 8 / 32768 = spare x r / (average x n) sectors more. Rounded
  // down, the wanted sectors never add up to more than the pool.
  for (int32_t i = 0; i < n; ++i) {
    MwAuraSbufStream* s = m->registered[i];
    int64_t extra = 0;
    if (m->average > 0.0 && spare > 0)
      extra = static_cast<int64_t>(
          std::floor(static_cast<double>(spare) * s->rate / (m->average * n) + 1e-9));
    else if (spare > 0)
      extra = spare / n;
    const int64_t wanted = p.securement + extra;
    s->wanted = static_cast<int32_t>(wanted < s->max_sectors ? wanted : s->max_sectors);
    s->list = s->held > s->wanted   ? kSbufSurplus
              : s->held < s->wanted ? kSbufDeficit
                                    : kSbufBalanced;
  }
}

// Moves sectors toward the wanted counts; false when a stream lacks sectors
// that neither the free list nor any surplus can give.
bool Serve(MwAuraSbufManager* m) {
  bool deficit = false, surplus = false;
  for (int32_t i = 0; i < m->count; ++i) {
    deficit = deficit || m->registered[i]->list == kSbufDeficit;
    surplus = surplus || m->registered[i]->list == kSbufSurplus;
  }
  if (!deficit) {
    for (int32_t i = 0; i < m->count; ++i)
      if (m->registered[i]->list == kSbufSurplus) m->registered[i]->list = kSbufBalanced;
    return true;
  }
  if (m->free_count == 0 && !surplus) return false;
  for (int32_t i = 0; i < m->count; ++i) {
    MwAuraSbufStream* d = m->registered[i];
    if (d->list != kSbufDeficit) continue;
    while (d->held < d->wanted && m->free_count > 0)
      GiveSector(d, m->free_sectors[--m->free_count]);
    for (int32_t j = 0; j < m->count && d->held < d->wanted; ++j) {
      MwAuraSbufStream* s = m->registered[j];
      if (s->list != kSbufSurplus) continue;
      while (s->held > s->wanted && d->held < d->wanted) {
        uint8_t* sector = s->ops->take_free_sector(s->user);
        if (sector == nullptr) break;  // in use: a later step takes it
        --s->held;
        GiveSector(d, sector);
      }
      if (s->held <= s->wanted) s->list = kSbufBalanced;
    }
    if (d->held >= d->wanted) d->list = kSbufBalanced;
  }
  return true;
}

void RemoveRegistered(MwAuraSbufManager* m, MwAuraSbufStream* s) {
  for (int32_t i = 0; i < m->count; ++i) {
    if (m->registered[i] != s) continue;
    for (int32_t j = i + 1; j < m->count; ++j) m->registered[j - 1] = m->registered[j];
    --m->count;
    return;
  }
}

// Takes every sector of the stream back to the free list.
void Reclaim(MwAuraSbufManager* m, MwAuraSbufStream* s) {
  while (uint8_t* sector = s->ops->take_free_sector(s->user)) {
    if (m->free_count < m->params.total) m->free_sectors[m->free_count++] = sector;
  }
  s->held = 0;
}

void Forget(MwAuraSbufManager* m, MwAuraSbufStream* s) {
  const int32_t n = m->count;
  RemoveRegistered(m, s);
  Reclaim(m, s);
  m->average = n < 2 ? 0.0 : (n * m->average - s->rate) / (n - 1);
  if (m->average < 0.0) m->average = 0.0;
  std::memset(s, 0, sizeof *s);
}

MwAuraSbufManager* SbufManagerOf(int32_t id) {
  if (id < 0 || id >= MW_AURA_MAX_SBUF_MANAGERS) return nullptr;
  return SbufTable().managers[id];
}

void SbufStage() { mwAuraSbuf_ExecuteServer(mwAuraSbuf_GetFirstId()); }

}  // namespace

int32_t mwAura_CalculateApxBitrate(int32_t channels, int32_t sampling_rate) {
  if (channels <= 0 || sampling_rate <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092922", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  const int64_t bits = static_cast<int64_t>(channels) * sampling_rate * 288 / 64;
  if (bits > 0x7FFFFFFF) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092922", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  return static_cast<int32_t>(bits);
}

int32_t mwAura_CalculateHqaBitrate(int32_t channels, int32_t sampling_rate, int32_t quality) {
  return mwAura_CalculateBitRate(channels, sampling_rate, quality);
}

int32_t mwAuraSbuf_CalculateWorkSize(const MwAuraSbufConfig* config) {
  const MwAuraSbufConfig c = config != nullptr ? *config : SbufDefaultConfig();
  if (!SbufCheck(c)) return MW_RESULT_NG;
  const int64_t size = SbufWorkSize(c, false);
  return size < 0 ? MW_RESULT_NG : static_cast<int32_t>(size);
}

int32_t mwAuraSbuf_Create(const MwAuraSbufConfig* config, void* work, int32_t work_size) {
  if (mwAura_IsInitialized() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121206:The audio engine is not initialized.");
    return MW_RESULT_NG;
  }
  const MwAuraSbufConfig c = config != nullptr ? *config : SbufDefaultConfig();
  if (!SbufCheck(c)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012011102", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  const int64_t need = SbufWorkSize(c, true);
  if (need < 0) return MW_RESULT_NG;
  bool owns = false;
  if (work == nullptr) {
    work = mwAllocator_Allocate(mwAura_UserAllocator(), static_cast<int32_t>(need));
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011122704", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NG;
    }
    owns = true;
  } else if (work_size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011122703", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  const SbufParams p = SbufDerive(c, false);
  const SbufLayout l = SbufCarve(p);
  uint8_t* base = static_cast<uint8_t*>(work);
  std::memset(base, 0, static_cast<size_t>(l.header + l.stack + l.records + l.order));
  MwAuraSbufManager* m = static_cast<MwAuraSbufManager*>(mwAlignPtr(base, 8));
  uint8_t* at = base + l.header;
  m->free_sectors = reinterpret_cast<uint8_t**>(at);
  at += l.stack;
  m->records = reinterpret_cast<MwAuraSbufStream*>(at);
  at += l.records;
  m->registered = reinterpret_cast<MwAuraSbufStream**>(at);
  at += l.order;
  uint8_t* sectors = static_cast<uint8_t*>(mwAlignPtr(at, MW_AURA_SBUF_SECTOR_ALIGN));
  for (int64_t i = p.total - 1; i >= 0; --i)
    m->free_sectors[m->free_count++] = sectors + i * MW_AURA_SBUF_SECTOR_SIZE;
  m->params = p;
  m->work = work;
  m->owns_work = owns ? 1 : 0;
  m->cs = mwCs_Create(m->cs_work, sizeof m->cs_work);
  if (m->cs == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E100502704:Failed in mwCs_Create().");
    if (owns) mwAllocator_Free(mwAura_UserAllocator(), work);
    return MW_RESULT_NG;
  }
  bool first = false;
  {
    MwAuraLockGuard library;
    SbufSlots& t = SbufTable();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int32_t i = 0; i < MW_AURA_MAX_SBUF_MANAGERS; ++i) {
      if (t.managers[i] != nullptr) continue;
      m->id = i;
      t.managers[i] = m;
      first = true;
      for (int32_t j = 0; j < MW_AURA_MAX_SBUF_MANAGERS; ++j)
        first = first && (j == i || t.managers[j] == nullptr);
      break;
    }
    if (t.managers[m->id] != m) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121207:No free streaming buffer manager.");
      mwCs_Destroy(m->cs);
      if (owns) mwAllocator_Free(mwAura_UserAllocator(), work);
      return MW_RESULT_NG;
    }
  }
  if (first) mwAura_SetServerStage(MW_AURA_STAGE_SBUF, SbufStage);
  return m->id;
}

int32_t mwAuraSbuf_Destroy(int32_t id) {
  MwAuraSbufManager* m = nullptr;
  bool last = false;
  {
    MwAuraLockGuard library;
    SbufSlots& t = SbufTable();
    std::lock_guard<std::mutex> hold(t.lock);
    m = SbufManagerOf(id);
    if (m != nullptr) {
      int32_t streams = 0;
      {
        MwCsLock lock(m->cs);
        streams = m->count;
      }
      if (streams > 0) {
        // Their blocks are this manager's sectors: it goes when they leave
        // (the engine's finalisation destroys what is left after the players).
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2024121209:S-BUF is still used by %d streams.",
                           SbufValue(streams));
        return MW_RESULT_NG;
      }
      t.managers[id] = nullptr;
      last = true;
      for (MwAuraSbufManager* other : t.managers) last = last && other == nullptr;
    }
  }
  if (m == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2024121208:Invalid streaming buffer id (%d).",
                       SbufValue(id));
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (last) mwAura_SetServerStage(MW_AURA_STAGE_SBUF, nullptr);
  mwCs_Destroy(m->cs);
  if (m->owns_work != 0) mwAllocator_Free(mwAura_UserAllocator(), m->work);
  return MW_RESULT_OK;
}

void mwAuraSbuf_DestroyAll() {
  for (int32_t i = 0; i < MW_AURA_MAX_SBUF_MANAGERS; ++i)
    if (SbufManagerOf(i) != nullptr) mwAuraSbuf_Destroy(i);
}

int32_t mwAuraSbuf_GetCount() {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  int32_t n = 0;
  for (MwAuraSbufManager* m : t.managers) n += m != nullptr ? 1 : 0;
  return n;
}

int32_t mwAuraSbuf_GetFirstId() {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  for (int32_t i = 0; i < MW_AURA_MAX_SBUF_MANAGERS; ++i)
    if (t.managers[i] != nullptr) return i;
  return -1;
}

MwAuraSbufStream* mwAuraSbuf_RegisterStream(int32_t id, const MwAuraSbufStreamOps* ops, void* user,
                                            float bit_rate, int32_t max_sectors) {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  MwAuraSbufManager* m = SbufManagerOf(id);
  if (m == nullptr || ops == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009062502:have to create S-BUF for streaming player.");
    return nullptr;
  }
  MwCsLock lock(m->cs);
  if (m->count >= m->params.max_streams) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09022032B:Increase max_streams of MwAuraSbufConfig.");
    return nullptr;
  }
  MwAuraSbufStream* s = nullptr;
  for (int32_t i = 0; i < m->params.max_streams && s == nullptr; ++i)
    if (m->records[i].used == 0) s = &m->records[i];
  if (s == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09022033B:No free stream record.");
    return nullptr;
  }
  const int32_t n = m->count;
  *s = MwAuraSbufStream{m, ops,          user, bit_rate > 0.0f ? bit_rate : 0.0f, 0,
                        0, kSbufDeficit, 1,    max_sectors > 0 ? max_sectors : 0};
  m->average = (n * m->average + s->rate) / (n + 1);
  m->registered[m->count++] = s;
  if (n == 0) {
    if (m->free_count < m->params.securement || s->max_sectors < m->params.securement) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09022350B:Not enough S-BUF sectors.");
      Forget(m, s);
      return nullptr;
    }
    while (m->free_count > 0 && s->held < s->max_sectors)
      GiveSector(s, m->free_sectors[--m->free_count]);
    s->list = kSbufBalanced;
  }
  Redistribute(m);
  if (!Serve(m)) {
    Forget(m, s);
    Redistribute(m);
    Serve(m);
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010053108:Drain bit-rate over S-BUF Capacity. (Increase max_bps of "
                 "MwAuraSbufConfig.)");
    return nullptr;
  }
  return s;
}

void mwAuraSbuf_UnregisterStream(MwAuraSbufStream* stream) {
  if (stream == nullptr || stream->manager == nullptr) return;
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  MwAuraSbufManager* m = stream->manager;
  MwCsLock lock(m->cs);
  Forget(m, stream);
  Redistribute(m);
  Serve(m);
}

void mwAuraSbuf_UpdateBitRate(MwAuraSbufStream* stream, float bit_rate) {
  if (stream == nullptr || stream->manager == nullptr) return;
  MwAuraSbufManager* m = stream->manager;
  MwCsLock lock(m->cs);
  const float rate = bit_rate > 0.0f ? bit_rate : 0.0f;
  const int32_t n = m->count;
  if (n > 0) m->average = (m->average * n - stream->rate + rate) / n;
  if (m->average < 0.0) m->average = 0.0;
  stream->rate = rate;
}

int32_t mwAuraSbuf_GetHeldSectors(const MwAuraSbufStream* stream) {
  if (stream == nullptr || stream->manager == nullptr) return 0;
  MwCsLock lock(stream->manager->cs);
  return stream->held;
}

int32_t mwAuraSbuf_GetWantedSectors(const MwAuraSbufStream* stream) {
  if (stream == nullptr || stream->manager == nullptr) return 0;
  MwCsLock lock(stream->manager->cs);
  return stream->wanted;
}

int32_t mwAuraSbuf_GetSecurement(const MwAuraSbufStream* stream) {
  return stream != nullptr && stream->manager != nullptr ? stream->manager->params.securement
                                                         : MW_AURA_SBUF_MIN_SECUREMENT;
}

int32_t mwAuraSbuf_GetTotalSectors(int32_t id) {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  const MwAuraSbufManager* m = SbufManagerOf(id);
  return m != nullptr ? static_cast<int32_t>(m->params.total) : 0;
}

int32_t mwAuraSbuf_GetFreeSectors(int32_t id) {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  MwAuraSbufManager* m = SbufManagerOf(id);
  if (m == nullptr) return 0;
  MwCsLock lock(m->cs);
  return m->free_count;
}

int32_t mwAuraSbuf_GetStreamCount(int32_t id) {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  MwAuraSbufManager* m = SbufManagerOf(id);
  if (m == nullptr) return 0;
  MwCsLock lock(m->cs);
  return m->count;
}

void mwAuraSbuf_ExecuteServer(int32_t id) {
  SbufSlots& t = SbufTable();
  std::lock_guard<std::mutex> hold(t.lock);
  MwAuraSbufManager* m = SbufManagerOf(id);
  if (m == nullptr) return;
  MwCsLock lock(m->cs);
  Redistribute(m);
  Serve(m);
  for (int32_t i = 0; i < m->count; ++i) {
    MwAuraSbufStream* s = m->registered[i];
    const int64_t budget = static_cast<int64_t>(s->held) * MW_AURA_SBUF_SECTOR_SIZE;
    s->ops->grant(s->user, static_cast<int32_t>(budget < 0x7FFFFFFF ? budget : 0x7FFFFFFF));
  }
}
