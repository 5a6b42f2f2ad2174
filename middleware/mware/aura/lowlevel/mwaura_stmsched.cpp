#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_workarea.h"

struct MwSbufManager {
  MwSbufDeviceProfile profile;
  MwCs* cs;
  MwSbufStreamEntry* current;
  MwSbufStreamEntry* head;
  MwSbufStreamEntry* tail;
  int32_t entries;  // kept equal to streams
  int32_t streams;  // the n of the formulas
  float t_multi;
  float t_single;
  float total_bps;
  float device_bps;
  float required_time;
  int32_t enabled;
};

namespace {

constexpr MwSbufDeviceProfile kBwProfiles[MW_SBUF_NUM_PROFILES] = {
    {1048576, 0.555f, 0.11f, 0.25f, 80000000.0f, 0.0f},
    {1048576, 0.055f, 0.011f, 0.025f, 160000000.0f, 0.0f},
    {1048576, 0.0f, 0.0f, 0.0f, 16000000.0f, 0.0f},
};

constexpr double kBwTwo31 = 2147483648.0;

struct BwManagerTable {
  int32_t references = 0;
  MwSbufManager* managers[MW_SBUF_NUM_MANAGERS] = {};
};

BwManagerTable& BwManagers() {
  static BwManagerTable table;
  return table;
}

MwSbufManager* BwManagerAt(int32_t index) {
  if (index < 0 || index >= MW_SBUF_NUM_MANAGERS) return nullptr;
  return BwManagers().managers[index];
}

uintptr_t BwU32(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<uintptr_t>(v >= 4294967295.0 ? 4294967295.0 : std::trunc(v));
}

// Float products become request sizes truncated toward zero (and held to the
// range of a size).
int32_t BwTrunc(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
}

double BwAccessTime(const MwSbufDeviceProfile& p, float overhead) {
  return static_cast<double>(p.seek_time) + overhead + p.margin_time + 32768.0 / p.device_bps;
}

double BwLimit(const MwSbufDeviceProfile& p, int32_t n, double t) {
  const double r = p.device_bps;
  const double unit_time = static_cast<double>(static_cast<uint32_t>(8u * p.read_unit)) / r;
  return r * kBwTwo31 / ((unit_time + t) * n * r + kBwTwo31);
}

// The buffering time for total rate b, or -1 (reported) above the limit.
double BwBufferingTime(const MwSbufDeviceProfile& p, double b, int32_t n, double t) {
  const double limit = BwLimit(p, n, t);
  if (b > limit) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2010052705:too high bit-rate. (Decrease max_bps of MwAuraSbufConfig "
                       "under %u.)",
                       BwU32(limit));
    return -1.0;
  }
  const double r = p.device_bps;
  const double unit_time = static_cast<double>(static_cast<uint32_t>(8u * p.read_unit)) / r;
  return (n + 1) * t * r / (r - b) + unit_time + 0.001;
}

// The least time a read cycle over every active stream takes.
double BwMinimumTime(const MwSbufManager& m, int32_t n, double t) {
  uint32_t sum = 0;
  for (const MwSbufStreamEntry* e = m.head; e != nullptr; e = e->next)
    if (e->ops->is_active(e->handle) != 0)
      sum += static_cast<uint32_t>(e->ops->min_read_bytes(e->handle));
  return (n + 1) * t + 8.0 * static_cast<double>(sum) / m.device_bps;
}

int32_t BwRequestSize(const MwSbufStreamEntry* e, double t) {
  const double rate = e->ops->bit_rate(e->handle);
  return std::max({MW_SBUF_MIN_READ, BwTrunc(rate * t * 0.125), e->ops->min_read_bytes(e->handle)});
}

// Seconds of playback the stream holds (no rate: never short of data).
double BwBufferedTime(const MwSbufStreamEntry* e) {
  const double rate = e->ops->bit_rate(e->handle);
  if (!(rate > 0.0)) return HUGE_VAL;
  return static_cast<double>(e->ops->buffered_bytes(e->handle)) * 8.0 / rate;
}

// Streams short of the required time that are playing get a read sized for
// a seek plus the required time; true when some stream's time changed.
bool BwServeStarving(MwSbufManager& m, double t) {
  bool changed = false;
  const float tf = static_cast<float>(t);
  for (MwSbufStreamEntry* e = m.head; e != nullptr; e = e->next) {
    if (e->ops->is_reading(e->handle) != 0 || e->ops->is_active(e->handle) == 0) continue;
    if (t > BwBufferedTime(e)) {
      if (e->ops->is_playing(e->handle) == 0) continue;
      if (e->required_time != tf) changed = true;
      e->required_time = tf;
      const double rate = e->ops->bit_rate(e->handle);
      const int32_t seek_bytes =
          BwTrunc(std::trunc(static_cast<double>(m.profile.seek_time) * m.device_bps)) / 8;
      const int64_t wanted = int64_t{seek_bytes} + BwTrunc(rate * t / 8.0);
      const int64_t size =
          std::max({int64_t{MW_SBUF_MIN_READ}, wanted, int64_t{e->ops->min_read_bytes(e->handle)}});
      e->ops->set_read_request(e->handle,
                               static_cast<int32_t>(std::min<int64_t>(size, 2147483647)));
      m.current = e;
    } else {
      e->required_time = tf;
      if (e->ops->is_at_data_end(e->handle) != 0 && m.profile.margin_time == 0.0f)
        e->ops->set_read_request(e->handle, 0);
    }
  }
  return changed;
}

// Streams that have not started playing yet fill up to the required time.
bool BwServeWaiting(MwSbufManager& m, double t) {
  bool served = false;
  for (MwSbufStreamEntry* e = m.head; e != nullptr; e = e->next) {
    if (e->ops->is_active(e->handle) == 0 || e->ops->is_reading(e->handle) != 0) continue;
    if (e->ops->is_at_data_end(e->handle) != 0) {
      e->ops->set_read_request(e->handle, 0);
      continue;
    }
    if (e->ops->is_playing(e->handle) != 0) continue;
    e->required_time = static_cast<float>(t);
    e->ops->set_read_request(e->handle, BwRequestSize(e, t));
    m.current = e;
    served = true;
  }
  return served;
}

// Streams with room take more.
bool BwServeFillable(MwSbufManager& m, double t) {
  bool served = false;
  for (MwSbufStreamEntry* e = m.head; e != nullptr; e = e->next) {
    if (e->ops->is_active(e->handle) == 0 || e->ops->is_reading(e->handle) != 0 ||
        e->ops->has_room(e->handle) == 0)
      continue;
    e->required_time = static_cast<float>(t);
    e->ops->set_read_request(e->handle, BwRequestSize(e, t));
    m.current = e;
    served = true;
  }
  return served;
}

// The current stream goes on reading while its request fits its free room.
void BwServeCurrent(MwSbufManager& m, double t) {
  MwSbufStreamEntry* e = m.current;
  if (e == nullptr) return;
  if (e->ops->is_reading(e->handle) != 0) return;
  if (e->ops->is_active(e->handle) == 0 || m.enabled == 0) {
    m.current = nullptr;
    return;
  }
  const int32_t size = BwRequestSize(e, t);
  e->ops->set_read_request(e->handle, size);
  const int64_t room = int64_t{e->ops->buffer_bytes(e->handle)} - e->ops->buffered_bytes(e->handle);
  if (size >= room) m.current = nullptr;
}

void BwExecute(MwSbufManager& m) {
  MwCsLock hold(m.cs);
  const int32_t n = m.streams;
  if (n == 0) {
    m.required_time = 0.0f;
    return;
  }
  const double t_access = n == 1 ? m.t_single : m.t_multi;
  const double t =
      std::max(BwBufferingTime(m.profile, m.total_bps, n, t_access), BwMinimumTime(m, n, t_access));
  m.required_time = static_cast<float>(t);
  if (BwServeStarving(m, t)) return;
  if (BwServeWaiting(m, t)) return;
  if (BwServeFillable(m, t)) return;
  BwServeCurrent(m, t);
}

}  // namespace

const MwSbufDeviceProfile* mwSbuf_GetDeviceProfile(int32_t row) {
  return row >= 0 && row < MW_SBUF_NUM_PROFILES ? &kBwProfiles[row] : nullptr;
}

static_assert(mwWorkArea_CalculateBlockSize(sizeof(MwSbufManager), 8) + MW_CS_WORK_SIZE <=
              MW_SBUF_WORK_SIZE / MW_SBUF_NUM_MANAGERS);

int32_t mwSbuf_CalculateManagerWorkSize() {
  return static_cast<int32_t>(mwWorkArea_CalculateBlockSize(sizeof(MwSbufManager), 8) +
                              MW_CS_WORK_SIZE);
}

int32_t mwSbuf_CalculateWorkSize() {
  return mwSbuf_CalculateManagerWorkSize() * MW_SBUF_NUM_MANAGERS;
}

MwSbufManager* mwSbuf_CreateManager(const MwSbufDeviceProfile* profile, void* work, int32_t size) {
  if (profile == nullptr || work == nullptr || size < mwSbuf_CalculateManagerWorkSize())
    return nullptr;
  MwWorkArea area{};
  mwWorkArea_Init(work, static_cast<size_t>(size), &area);
  auto* m = static_cast<MwSbufManager*>(mwWorkArea_Alloc(&area, sizeof(MwSbufManager), 8));
  void* lock = mwWorkArea_Alloc(&area, MW_CS_WORK_SIZE, 1);
  if (m == nullptr || lock == nullptr) return nullptr;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->profile = *profile;
  m->t_multi = static_cast<float>(BwAccessTime(*profile, profile->multi_stream_overhead));
  m->t_single = static_cast<float>(BwAccessTime(*profile, profile->single_stream_overhead));
  m->device_bps = profile->device_bps;
  m->enabled = 1;
  m->cs = mwCs_Create(lock, MW_CS_WORK_SIZE);
  if (m->cs == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09030326B:Failed in mwCs_Create().");
    return nullptr;
  }
  return m;
}

void mwSbuf_DestroyManager(MwSbufManager* manager) {
  if (manager == nullptr) return;
  mwCs_Destroy(manager->cs);
  manager->cs = nullptr;
}

int32_t mwSbuf_Initialize(void* work) {
  BwManagerTable& s = BwManagers();
  if (s.references > 0) {
    ++s.references;
    return 1;
  }
  if (work == nullptr) return 0;
  const int32_t piece = mwSbuf_CalculateManagerWorkSize();
  for (int32_t i = 0; i < MW_SBUF_NUM_MANAGERS; ++i) {
    s.managers[i] =
        mwSbuf_CreateManager(&kBwProfiles[0], static_cast<uint8_t*>(work) + piece * i, piece);
    if (s.managers[i] == nullptr) {
      for (int32_t j = 0; j < i; ++j) mwSbuf_DestroyManager(s.managers[j]);
      std::fill(std::begin(s.managers), std::end(s.managers), nullptr);
      return 0;
    }
  }
  s.references = 1;
  return 1;
}

void mwSbuf_Finalize() {
  BwManagerTable& s = BwManagers();
  if (s.references <= 0) return;
  if (--s.references > 0) return;
  for (MwSbufManager*& m : s.managers) {
    mwSbuf_DestroyManager(m);
    m = nullptr;
  }
}

int32_t mwSbuf_IsInitialized() { return BwManagers().references > 0 ? 1 : 0; }

float mwSbuf_CalculateLimit(const MwSbufDeviceProfile* profile, int32_t num_streams,
                            float access_time) {
  if (profile == nullptr) return 0.0f;
  return static_cast<float>(BwLimit(*profile, std::max(num_streams, 1), access_time));
}

float mwSbuf_CalculateBufferingTime(float max_bps, int32_t num_streams) {
  const MwSbufDeviceProfile& p = kBwProfiles[0];
  return static_cast<float>(BwBufferingTime(p, max_bps, std::max(num_streams, 1),
                                            BwAccessTime(p, p.multi_stream_overhead)));
}

int32_t mwSbuf_RegisterStream(MwSbufStreamEntry* entry, int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr || entry == nullptr || entry->ops == nullptr) return 0;
  MwCsLock hold(m->cs);
  entry->next = nullptr;
  if (m->tail != nullptr)
    m->tail->next = entry;
  else
    m->head = entry;
  m->tail = entry;
  ++m->entries;
  ++m->streams;
  const float rate = entry->ops->bit_rate(entry->handle);
  m->total_bps += rate;
  const double limit = BwLimit(m->profile, m->streams, m->t_multi);
  if (m->total_bps > limit) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2014080102:Too high streaming bit-rate. (Limit total BPS is %u)",
                       BwU32(limit));
    mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                        "W2014080103:Start streaming BPS is %u. Total BPS before playback begins "
                        "is %u.",
                        BwU32(rate), BwU32(m->total_bps));
  }
  return 1;
}

void mwSbuf_UnregisterStream(MwSbufStreamEntry* entry, int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr || entry == nullptr) return;
  MwCsLock hold(m->cs);
  MwSbufStreamEntry* before = nullptr;
  MwSbufStreamEntry* e = m->head;
  while (e != nullptr && e != entry) {
    before = e;
    e = e->next;
  }
  if (e == nullptr) return;  // not registered here: nothing to take back
  if (m->current == entry) m->current = nullptr;
  --m->streams;
  m->total_bps -= entry->ops->bit_rate(entry->handle);
  if (m->streams == 0) m->total_bps = 0.0f;  // no rounding left behind
  if (before != nullptr)
    before->next = entry->next;
  else
    m->head = entry->next;
  if (m->tail == entry) m->tail = before;
  entry->next = nullptr;
  --m->entries;
}

int32_t mwSbuf_CheckStartStreaming(int32_t manager, float old_bps, float new_bps) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr) return 0;
  MwCsLock hold(m->cs);
  const float previous = m->total_bps;
  m->total_bps = m->total_bps - old_bps + new_bps;
  const double limit = BwLimit(m->profile, m->streams, m->t_multi);
  if (m->total_bps > limit) {
    m->total_bps = previous;
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E10092103B:too high streaming bit-rate. (limit total bps is %u. cannot "
                       "start streaming)",
                       BwU32(limit));
    return 0;
  }
  return 1;
}

void mwSbuf_Execute(int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m != nullptr) BwExecute(*m);
}

void mwSbuf_ExecuteAll() {
  for (int32_t i = 0; i < MW_SBUF_NUM_MANAGERS; ++i) mwSbuf_Execute(i);
}

float mwSbuf_GetRequiredTime(int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr) return 0.0f;
  MwCsLock hold(m->cs);
  return m->required_time;
}

int32_t mwSbuf_GetNumStreams(int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr) return 0;
  MwCsLock hold(m->cs);
  return m->streams;
}

float mwSbuf_GetTotalBitRate(int32_t manager) {
  MwSbufManager* m = BwManagerAt(manager);
  if (m == nullptr) return 0.0f;
  MwCsLock hold(m->cs);
  return m->total_bps;
}
