#include "middleware/mware/aura/sound/mwaurasound_pan_sources.h"

#include <mutex>
#include <new>

#include "middleware/mware/base/mw_error.h"

struct MwAuraExExtSource {
  MwAuraExExtSource* all_prev;  // registry
  MwAuraExExtSource* all_next;
  MwAuraExExtSourceList* list;  // the list it is in, or null
  MwAuraExExtSource* ring_prev;
  MwAuraExExtSource* ring_next;
  int32_t player_uses;
  uint8_t updated;
};

struct MwAuraExExtSourceList {
  MwAuraExExtSourceList* all_prev;
  MwAuraExExtSourceList* all_next;
  MwAuraExExtSource* first;  // ring head, null when empty
  int32_t count;
  uint8_t updated;
};

namespace {

struct SourceRegistry {
  std::recursive_mutex lock;
  int32_t references = 0;
  MwAuraExExtSource* sources = nullptr;
  MwAuraExExtSourceList* lists = nullptr;
  int32_t num_sources = 0;
  int32_t num_lists = 0;
};
SourceRegistry& Registry() {
  static SourceRegistry r;
  return r;
}

uintptr_t SourceId(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

template <typename T>
T* SourceCarve(void* work, int32_t size) {
  if (work == nullptr) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7};
  if (at + sizeof(T) > reinterpret_cast<uintptr_t>(work) + static_cast<uintptr_t>(size) ||
      size < 0) {
    return nullptr;
  }
  return new (reinterpret_cast<void*>(at)) T{};
}

template <typename T>
void SourceLinkAll(T*& head, T* item) {
  item->all_prev = nullptr;
  item->all_next = head;
  if (head != nullptr) head->all_prev = item;
  head = item;
}
template <typename T>
void SourceUnlinkAll(T*& head, T* item) {
  if (item->all_prev != nullptr) item->all_prev->all_next = item->all_next;
  if (item->all_next != nullptr) item->all_next->all_prev = item->all_prev;
  if (head == item) head = item->all_next;
  item->all_prev = item->all_next = nullptr;
}

// Takes a source out of its list's ring (the caller checked it is in one).
void SourceUnring(MwAuraExExtSource* s) {
  MwAuraExExtSourceList* list = s->list;
  if (list->count <= 1) {
    list->first = nullptr;
    list->count = 0;
  } else {
    s->ring_prev->ring_next = s->ring_next;
    s->ring_next->ring_prev = s->ring_prev;
    if (list->first == s) list->first = s->ring_next;
    --list->count;
  }
  list->updated = 1;
  s->list = nullptr;
  s->ring_prev = s->ring_next = s;
}

void SourceDestroyAll(SourceRegistry& r) {
  while (r.lists != nullptr) {
    MwAuraExExtSourceList* l = r.lists;
    while (l->first != nullptr) SourceUnring(l->first);
    SourceUnlinkAll(r.lists, l);
  }
  while (r.sources != nullptr) SourceUnlinkAll(r.sources, r.sources);
  r.num_lists = r.num_sources = 0;
}

int64_t SourceModuleWorkSize(const MwAuraExConfig*) { return 0; }
int32_t SourceModuleInitialize(const MwAuraExConfig*, void*, int64_t) {
  mwAuraEx3dSource_InitializeModule();
  return 1;
}
constexpr MwAuraExModuleOperations kSourceModule = {SourceModuleWorkSize, SourceModuleInitialize,
                                                    mwAuraEx3dSource_FinalizeModule};

}  // namespace

void mwAuraEx3dSource_InitializeModule() {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  ++r.references;
}

void mwAuraEx3dSource_FinalizeModule() {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (r.references <= 0) return;
  if (--r.references == 0) SourceDestroyAll(r);
}

const MwAuraExModuleOperations* mwAuraEx3dSource_GetModuleOperations() { return &kSourceModule; }

int32_t mwAuraEx3dSource_CalculateWorkSize() {
  return static_cast<int32_t>(sizeof(MwAuraExExtSource)) + 8;
}
int32_t mwAuraEx3dSourceList_CalculateWorkSize() {
  return static_cast<int32_t>(sizeof(MwAuraExExtSourceList)) + 8;
}

MwAuraExExtSourceHn mwAuraEx3dSource_Create(void* work, int32_t size) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (r.references == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022101", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  MwAuraExExtSource* s = SourceCarve<MwAuraExExtSource>(work, size);
  if (s == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022102", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  s->ring_prev = s->ring_next = s;
  s->updated = 1;
  SourceLinkAll(r.sources, s);
  ++r.num_sources;
  return s;
}

MwAuraExExtSourceListHn mwAuraEx3dSourceList_Create(void* work, int32_t size) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (r.references == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022103", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  MwAuraExExtSourceList* l = SourceCarve<MwAuraExExtSourceList>(work, size);
  if (l == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022104", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  l->updated = 1;
  SourceLinkAll(r.lists, l);
  ++r.num_lists;
  return l;
}

int32_t mwAuraEx3dSourceList_Add(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn source) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (list == nullptr || source == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022105", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (source->list == list) return 1;
  if (source->list != nullptr) SourceUnring(source);
  if (list->first == nullptr) {
    list->first = source;
    source->ring_prev = source->ring_next = source;
  } else {
    MwAuraExExtSource* last = list->first->ring_prev;
    source->ring_prev = last;
    source->ring_next = list->first;
    last->ring_next = source;
    list->first->ring_prev = source;
  }
  source->list = list;
  ++list->count;
  list->updated = 1;
  return 1;
}

int32_t mwAuraEx3dSourceList_Remove(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn source) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (list == nullptr || source == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017022200", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (list->first == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017022321:This ex_3d_source_list (0x%08x) is empty.",
                       SourceId(list));
    return 0;
  }
  if (source->list == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2017022700:This ex_3d_source (0x%08x) does not exist in any lists.",
                       SourceId(source));
    return 0;
  }
  if (source->list != list) {
    mwErr_NotifyFormat2(
        MW_ERR_LEVEL_ERROR,
        "E2017022322:This ex_3d_source (0x%08x) does not exist in ex_3d_source_list (0x%08x).",
        SourceId(source), SourceId(list));
    return 0;
  }
  SourceUnring(source);
  return 1;
}

int32_t mwAuraEx3dSource_Destroy(MwAuraExExtSourceHn source) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (source == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010112500", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (source->player_uses > 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2017031600:Cannot destroy this ex_3d_source (0x%08x) because it's setted "
                       "to some MwAuraExPlayerHn now.",
                       SourceId(source));
    return 0;
  }
  if (source->list != nullptr) SourceUnring(source);
  SourceUnlinkAll(r.sources, source);
  --r.num_sources;
  source->~MwAuraExExtSource();
  return 1;
}

int32_t mwAuraEx3dSourceList_Destroy(MwAuraExExtSourceListHn list) {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (list == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010112512", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  while (list->first != nullptr) SourceUnring(list->first);
  SourceUnlinkAll(r.lists, list);
  --r.num_lists;
  list->~MwAuraExExtSourceList();
  return 1;
}

void mwAuraEx3dSource_AddPlayerUse(MwAuraExExtSourceHn source, int32_t delta) {
  if (source == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  source->player_uses += delta;
  if (source->player_uses < 0) source->player_uses = 0;
}

int32_t mwAuraEx3dSourceList_GetSources(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn* out,
                                        int32_t max) {
  if (list == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  int32_t n = 0;
  MwAuraExExtSource* s = list->first;
  for (int32_t i = 0; i < list->count && s != nullptr; ++i, s = s->ring_next) {
    if (out != nullptr && n < max) out[n] = s;
    ++n;
  }
  return n;
}

void mwAuraEx3dSource_MarkUpdated(MwAuraExExtSourceHn source) {
  if (source == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  source->updated = 1;
  if (source->list != nullptr) source->list->updated = 1;
}

int32_t mwAuraEx3dSource_IsUpdated(MwAuraExExtSourceHn source) {
  if (source == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  return source->updated;
}

int32_t mwAuraEx3dSourceList_IsUpdated(MwAuraExExtSourceListHn list) {
  if (list == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  return list->updated;
}

void mwAuraEx3dSource_ResetUpdateFlags() {
  SourceRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (MwAuraExExtSource* s = r.sources; s != nullptr; s = s->all_next) s->updated = 0;
  for (MwAuraExExtSourceList* l = r.lists; l != nullptr; l = l->all_next) l->updated = 0;
}

void mwAuraEx3dSource_ClearMarksStage(const MwAuraExStageArgs*) {
  mwAuraEx3dSource_ResetUpdateFlags();
}

int32_t mwAuraEx3dSource_GetCount() {
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  return Registry().num_sources;
}
int32_t mwAuraEx3dSourceList_GetCount() {
  std::lock_guard<std::recursive_mutex> guard(Registry().lock);
  return Registry().num_lists;
}
