#include "middleware/mware/aura/sound/mwauraex_category.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/base/mw_error.h"

namespace {

// AISAC control capacity of a category's (and an action's) parameter set.
constexpr int32_t kCatControls = 8;
constexpr int32_t kCatUngrouped = 0x8000;

struct CatKey {
  CatKey* next;
  int16_t key;  // -1 while free
  int8_t state;
};

struct CatCategory;

struct CatAction {
  CatAction* next;
  float value;
  MwAuraExParameterSet* set;  // made on first use in `set_work`
  void* set_work;
  uint16_t source;
  uint16_t target;
  uint16_t parameter;  // 0xFFFF: a key action
  uint16_t key_on_start;
  uint16_t key_on_end;
  uint8_t start_curve;
  uint8_t end_curve;
  uint8_t mode;
  uint8_t count_selector;
  int32_t start_ms;
  int32_t end_ms;
  int32_t hold_ms;
  int32_t remaining;  // -1 when idle
  uint8_t state;      // 0 idle, 1 applied, 2 holding, 3 releasing
};

struct CatGroup {
  CatCategory* head;
  CatCategory* tail;
  int32_t count;
  uint32_t value;
  float level;
};

struct CatCategory {
  MwAuraExParameterSet* set;
  void* set_work;
  uint32_t id;
  int32_t group;
  // The SCF's last start time, copied: the copy is written, never the image.
  uint64_t trigger_us;
  int16_t linked;
  int16_t playing;
  int16_t active;
  uint16_t retrigger_ms;
  int32_t cue_limit;  // -1: none
  uint8_t cue_limit_type;
  int32_t cue_registered;
  CatAction* actions;
  int32_t action_count;
  CatKey* key_head;
  CatKey* key_tail;
  int32_t key_count;
  uint8_t fade_state;
  uint16_t fade_in_ms;
  uint16_t fade_out_ms;
  CatCategory* group_next;
  CatGroup* group_node;
};

struct CatModule {
  bool initialized = false;
  int32_t category_capacity = 0;
  int32_t group_capacity = 0;
  int32_t per_playback = 0;
  CatCategory* categories = nullptr;
  CatGroup* groups = nullptr;
  CatAction* actions = nullptr;
  CatKey* keys = nullptr;
  CatKey* free_keys = nullptr;
  uint8_t* set_area = nullptr;
  int64_t set_bytes = 0;
  int32_t count = 0;
  int32_t group_count = 0;
  int32_t action_count = 0;
  int64_t time_ms = -1;  // the clock at the last server stage; -1 before the first
  int32_t frame_ms = 0;
  uint32_t cue_order = 0;
};
CatModule g_cat;

// Attaches a category's AISACs (big-endian 16-bit ids) to its set: an id
// with bit 15 names a row of the SCF's first global AISAC table, any other
// a row of the second. Each then sets its default control value and starts
// its auto-modulation on the set, which runs while the SCF stays
// registered.
void CatAttachAisacs(MwAuraExParameterSet* set, const uint8_t* ids, int32_t bytes) {
  for (int32_t i = 0; set != nullptr && ids != nullptr && i + 1 < bytes; i += 2) {
    uint16_t handle = static_cast<uint16_t>((ids[i] << 8) | ids[i + 1]);
    if ((handle & 0x8000) == 0) handle |= 0x4000;
    const MwAuraExAisacTables* tables = mwAuraExScf_GetAisacTables(handle);
    if (tables == nullptr) continue;
    if (mwAuraExAisac_Attach(set, mwAuraExScf_AisacRow(handle), tables) != 1) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2011092808:This sound uses AISAC more than %d.",
                         static_cast<uintptr_t>(kCatControls));
      return;
    }
    mwAuraExAisac_StartRow(set, tables, mwAuraExScf_AisacRow(handle));
  }
}

// Runs a category's parameter-command list on its set. The interpreter
// writes timestamps back into its list, so it works on a copy: the SCF
// image stays untouched (it may be read-only).
void CatApplyCommands(MwAuraExParameterSet* set, const uint8_t* list, int32_t size) {
  if (set == nullptr || list == nullptr || size <= 0) return;
  std::vector<uint8_t> copy(list, list + size);
  MwAuraExParameterCommandArgs args{};
  args.set = set;
  args.begin = copy.data();
  args.end = copy.data() + copy.size();
  args.kind = MW_AURAEX_COMMANDS_CATEGORY;
  mwAuraExSequencer_ApplyParameterCommands(&args);
}

constexpr int64_t CatAlign(int64_t v) { return (v + 15) / 16 * 16; }

int64_t CatSetBytes() { return CatAlign(mwAuraExParameterSet_CalculateWorkSize(kCatControls, 0)); }

CatCategory* CatGet(int32_t index) {
  if (!g_cat.initialized || index < 0 || index >= g_cat.count) return nullptr;
  return &g_cat.categories[index];
}

CatCategory* CatGetReported(int32_t index) {
  CatCategory* c = CatGet(index);
  if (c == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2019013022:Specified category index '%d' is out of range.",
                       static_cast<uintptr_t>(static_cast<uint32_t>(index)));
  }
  return c;
}

// ---- Keys ------------------------------------------------------------------------------

void CatAppendKey(CatCategory* c, CatKey* k) {
  k->next = nullptr;
  if (c->key_tail != nullptr)
    c->key_tail->next = k;
  else
    c->key_head = k;
  c->key_tail = k;
  ++c->key_count;
}

bool CatRaiseKey(CatCategory* target, uint16_t key, const char* leak_message) {
  CatKey* k = g_cat.free_keys;
  if (k == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, leak_message);
    return false;
  }
  g_cat.free_keys = k->next;
  k->key = static_cast<int16_t>(key);
  k->state = 2;
  CatAppendKey(target, k);
  return true;
}

// Each key node once: lowered by one; back to the pool at 0.
void CatAgeKeys(CatCategory* c) {
  const int32_t n = c->key_count;
  for (int32_t i = 0; i < n && c->key_head != nullptr; ++i) {
    CatKey* k = c->key_head;
    c->key_head = k->next;
    if (c->key_head == nullptr) c->key_tail = nullptr;
    --c->key_count;
    if (--k->state <= 0) {
      k->key = -1;
      k->next = g_cat.free_keys;
      g_cat.free_keys = k;
    } else {
      CatAppendKey(c, k);
    }
  }
}

// ---- Actions ---------------------------------------------------------------------------

MwAuraExParameterSet* CatActionSet(CatAction* a) {
  if (a->set == nullptr) {
    a->set = mwAuraExParameterSet_Create(kCatControls, 0, 0, a->set_work, g_cat.set_bytes);
  }
  return a->set;
}

void CatTween(MwAuraExParameterSet* set, int32_t id, float target, int32_t ms, int32_t curve,
              float strength) {
  // A tween starts from the current value: an unset level counts as full.
  if (mwAuraExParameter_GetStoredBits(set, id) == MW_AURAEX_PARAMETER_UNSET)
    mwAuraExParameter_Set(set, id, 1.0f);
  const MwAuraExTweenCurve c{curve, strength, 0, 0};
  mwAuraExTween_StartByTime(set, id, target, ms, &c);
}

void CatStartAction(CatAction* a) {
  CatCategory* target = CatGet(a->target);
  if (target == nullptr) return;
  if (a->parameter != 0xFFFF) {
    a->state = 1;
    MwAuraExParameterSet* set = CatActionSet(a);
    if (set == nullptr) return;
    mwAuraExParameter_Set(set, a->parameter, 1.0f);
    mwAuraExTween_Attach(target->set, set);
    CatTween(set, a->parameter, a->value, a->start_ms, a->start_curve, 1.0f);
    return;
  }
  a->state = 2;
  a->remaining = a->hold_ms;
  if (a->key_on_start != 0xFFFF) {
    CatRaiseKey(target, a->key_on_start,
                "E2015091624:Resource leak of category key list has occurred.");
  }
}

int32_t CatWatched(const CatCategory* c, const CatAction* a) {
  return a->count_selector == 1 ? c->playing : c->active;
}

void CatDropActionSet(CatAction* a) {
  if (a->set == nullptr) return;
  if (CatCategory* target = CatGet(a->target)) mwAuraExTween_Detach(target->set, a->set);
  mwAuraExTweenRecord_Clear(a->set);
  mwAuraExParameterSet_Destroy(a->set);
  a->set = nullptr;
}

// ---- Cue limits ------------------------------------------------------------------------

bool CatInCategory(const MwAuraExPlaybackInfo* info, int32_t index) {
  for (int32_t i = 0; i < g_cat.per_playback; ++i)
    if (info->categories[i] == static_cast<uint16_t>(index)) return true;
  return false;
}

struct CatCandidateSearch {
  int32_t category;
  const MwAuraExPlaybackInfo* newcomer;
  MwAuraExPlaybackInfo* best;
};

void CatFindCandidate(MwAuraExPlaybackInfo* info, void* user) {
  auto* s = static_cast<CatCandidateSearch*>(user);
  if (info == s->newcomer || info->cue_limit_state != 1 || !CatInCategory(info, s->category))
    return;
  if (s->best == nullptr || info->cue_priority < s->best->cue_priority ||
      (info->cue_priority == s->best->cue_priority &&
       info->cue_limit_order - s->best->cue_limit_order > 0x80000000u))
    s->best = info;
}

int32_t CatRegisterHook(MwAuraExPlaybackInfo* info) {
  return mwAuraExCategory_RegisterCueLimits(info);
}
void CatReleaseHook(MwAuraExPlaybackInfo* info) { mwAuraExCategory_ReleaseCueLimits(info); }

void CatAdjustHook(uint16_t category, int32_t linked, int32_t playing, int32_t active) {
  if (linked > 0) mwAuraExCategory_AddLink(category);
  if (linked < 0) mwAuraExCategory_RemoveLink(category);
  if (playing > 0 || active > 0) mwAuraExCategory_CountUp(category, active > 0, playing > 0);
  if (playing < 0 || active < 0) mwAuraExCategory_CountDown(category, active < 0, playing < 0);
}

MwAuraExParameterSetHn CatResolve(uint32_t entry) {
  CatCategory* c = CatGet(static_cast<int32_t>(entry & 0xFFFFu));
  return c != nullptr ? c->set : nullptr;
}

struct CatLock {
  CatLock() { mwAuraEx_Lock(); }
  ~CatLock() { mwAuraEx_Unlock(); }
  CatLock(const CatLock&) = delete;
  CatLock& operator=(const CatLock&) = delete;
};

}  // namespace

// ---- Module ------------------------------------------------------------------------------

int64_t mwAuraExCategory_CalculateWorkSize(int32_t categories, int32_t groups) {
  if (categories < 0 || groups < 0) return -1;
  const int64_t c = categories;
  return CatAlign(c * static_cast<int64_t>(sizeof(CatCategory))) +
         CatAlign(groups * static_cast<int64_t>(sizeof(CatGroup))) +
         CatAlign(c * static_cast<int64_t>(sizeof(CatAction))) +
         CatAlign(2 * c * static_cast<int64_t>(sizeof(CatKey))) + 2 * c * CatSetBytes() + 16;
}

int32_t mwAuraExCategory_Initialize(int32_t groups, int32_t categories, int32_t per_playback,
                                    void* work, int64_t size) {
  const int64_t need = mwAuraExCategory_CalculateWorkSize(categories, groups);
  if (need < 0 || per_playback < 0 || (work == nullptr && need > 16) || size < need) return 0;
  g_cat = CatModule{};
  uint8_t* at = static_cast<uint8_t*>(work);
  at += (16 - reinterpret_cast<uintptr_t>(at) % 16) % 16;
  std::memset(at, 0, static_cast<size_t>(need - 16));
  auto take = [&at](int64_t bytes) {
    uint8_t* piece = at;
    at += CatAlign(bytes);
    return piece;
  };
  g_cat.categories =
      reinterpret_cast<CatCategory*>(take(categories * int64_t{sizeof(CatCategory)}));
  g_cat.groups = reinterpret_cast<CatGroup*>(take(groups * int64_t{sizeof(CatGroup)}));
  g_cat.actions = reinterpret_cast<CatAction*>(take(categories * int64_t{sizeof(CatAction)}));
  g_cat.keys = reinterpret_cast<CatKey*>(take(2 * categories * int64_t{sizeof(CatKey)}));
  g_cat.set_bytes = CatSetBytes();
  g_cat.set_area = at;
  for (int32_t i = 0; i < 2 * categories; ++i) {
    g_cat.keys[i].key = -1;
    g_cat.keys[i].next = i + 1 < 2 * categories ? &g_cat.keys[i + 1] : nullptr;
  }
  g_cat.free_keys = categories > 0 ? &g_cat.keys[0] : nullptr;
  g_cat.category_capacity = categories;
  g_cat.group_capacity = groups;
  g_cat.per_playback = per_playback;
  g_cat.initialized = true;
  mwAuraExParameterSet_SetCategoryResolver(CatResolve);
  return 1;
}

void mwAuraExCategory_Finalize() {
  if (!g_cat.initialized) return;
  mwAuraExCategory_ReleaseTable();
  mwAuraExParameterSet_SetCategoryResolver(nullptr);
  g_cat = CatModule{};
}

int32_t mwAuraExCategory_IsInitialized() { return g_cat.initialized ? 1 : 0; }

int32_t mwAuraExCategory_BuildTable() {
  if (!g_cat.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011112851:Initialize the library before executing this function.");
    return 0;
  }
  mwAuraExCategory_ReleaseTable();
  int32_t max_categories = g_cat.category_capacity;
  int32_t max_groups = g_cat.group_capacity;
  if (mwAuraExScf_CheckCategoryLimits(&max_categories, &max_groups) != 1) return 0;
  const int32_t actions = mwAuraExScf_GetNumCategoryActions();
  if (actions > g_cat.category_capacity) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010110100:AuraExCategory's initialize parameter 'max_categories' is not "
                 "enough.");
    return 0;
  }
  g_cat.group_count = max_groups;
  for (int32_t g = 0; g < g_cat.group_count; ++g)
    g_cat.groups[g] = CatGroup{nullptr, nullptr, 0, 0, 1.525e-5f};
  g_cat.count = max_categories;
  for (int32_t i = 0; i < g_cat.count; ++i) {
    CatCategory& c = g_cat.categories[i];
    MwAuraExScfCategoryRow row{};
    mwAuraExScf_GetCategoryInfo(i, &row);
    c = CatCategory{};
    c.id = row.id;
    c.group = row.group;
    if (c.group >= 0) {
      CatGroup& node = g_cat.groups[c.group];
      c.group_node = &node;
      if (node.tail != nullptr)
        node.tail->group_next = &c;
      else
        node.head = &c;
      node.tail = &c;
      ++node.count;
    }
    c.set_work = g_cat.set_area + static_cast<int64_t>(i) * g_cat.set_bytes;
    c.set = mwAuraExParameterSet_Create(kCatControls, 0, 0, c.set_work, g_cat.set_bytes);
    if (c.set != nullptr) {
      mwAuraExParameter_Set(c.set, MW_AURAEX_PARAM_VOLUME, row.volume);
      mwAuraExParameter_Set(c.set, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f);
      // The category's own parameter commands come after the SCF's volume,
      // so that a list that sets the volume keeps it; the fade flag starts
      // clear unless a list set it.
      for (int32_t list = 0; list < 2; ++list)
        CatApplyCommands(c.set, row.commands[list], row.command_sizes[list]);
      if (mwAuraExParameter_GetStoredBits(c.set, MW_AURAEX_PARAM_CATEGORY_FADE) ==
          MW_AURAEX_PARAMETER_UNSET)
        mwAuraExParameter_SetInt(c.set, MW_AURAEX_PARAM_CATEGORY_FADE, 0);
      CatAttachAisacs(c.set, row.aisacs, row.aisac_bytes);
    }
    c.trigger_us = row.last_trigger_us;
    c.retrigger_ms = row.retrigger_interval_ms;
    c.cue_limit = row.cue_limit;
    c.cue_limit_type = row.cue_limit_type;
    c.fade_in_ms = row.fade_in_ms;
    c.fade_out_ms = row.fade_out_ms;
    c.fade_state = MW_AURAEX_CATEGORY_IDLE;
  }
  // The actions, each attached to its source category.
  uint8_t* action_sets =
      g_cat.set_area + static_cast<int64_t>(g_cat.category_capacity) * g_cat.set_bytes;
  for (int32_t i = 0; i < actions; ++i) {
    MwAuraExScfCategoryActionRow row{};
    if (mwAuraExScf_GetCategoryAction(i, &row) != 1) continue;
    CatCategory* source = CatGet(row.category);
    if (source == nullptr || CatGet(row.target) == nullptr) continue;  // names no category
    CatAction& a = g_cat.actions[g_cat.action_count++];
    a = CatAction{};
    a.set_work = action_sets + static_cast<int64_t>(i) * g_cat.set_bytes;
    a.value = row.value;
    a.source = row.category;
    a.target = row.target;
    a.parameter = row.parameter;
    a.key_on_start = row.key_on_start;
    a.key_on_end = row.key_on_end;
    a.start_curve = row.start_curve;
    a.end_curve = row.end_curve;
    a.mode = row.mode;
    a.count_selector = row.count_selector;
    a.start_ms = row.start_ms;
    a.end_ms = row.end_ms;
    a.hold_ms = row.hold_ms;
    a.remaining = -1;
    a.next = source->actions;
    source->actions = &a;
    ++source->action_count;
  }
  return 1;
}

void mwAuraExCategory_ReleaseTable() {
  if (!g_cat.initialized) return;
  for (int32_t i = 0; i < g_cat.action_count; ++i) CatDropActionSet(&g_cat.actions[i]);
  for (int32_t i = 0; i < g_cat.count; ++i) {
    CatCategory& c = g_cat.categories[i];
    if (c.set != nullptr) {
      mwAuraExTweenRecord_Clear(c.set);
      mwAuraExParameterSet_Destroy(c.set);
    }
    while (c.key_head != nullptr) {
      CatKey* k = c.key_head;
      c.key_head = k->next;
      k->key = -1;
      k->next = g_cat.free_keys;
      g_cat.free_keys = k;
    }
    c = CatCategory{};
  }
  for (int32_t g = 0; g < g_cat.group_count; ++g) g_cat.groups[g] = CatGroup{};
  g_cat.count = 0;
  g_cat.group_count = 0;
  g_cat.action_count = 0;
}

int32_t mwAuraExCategory_GetNumCategories() { return g_cat.initialized ? g_cat.count : 0; }

int32_t mwAuraExCategory_GetGroup(int32_t index) {
  const CatCategory* c = CatGet(index);
  return c != nullptr ? c->group : -1;
}

MwAuraExParameterSetHn mwAuraExCategory_GetParameterSet(int32_t index) {
  if (!g_cat.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017122158:SCF is not registered.");
    return nullptr;
  }
  if ((index & 0x8000) != 0) return nullptr;
  const CatCategory* c = CatGet(index);
  return c != nullptr ? c->set : nullptr;
}

uint32_t mwAuraExCategory_GetSlotEntry(int32_t index) {
  const CatCategory* c = CatGet(index);
  if (c == nullptr) return 0xFFFFFFFFu;
  const uint32_t group = c->group >= 0 ? static_cast<uint32_t>(c->group)
                                       : static_cast<uint32_t>(kCatUngrouped + (index & 0x7FFF));
  return (group << 16) | static_cast<uint32_t>(index);
}

// ---- Counts -------------------------------------------------------------------------------

void mwAuraExCategory_AddLink(int32_t index) {
  if (CatCategory* c = CatGetReported(index)) ++c->linked;
}

void mwAuraExCategory_RemoveLink(int32_t index) {
  CatCategory* c = CatGetReported(index);
  if (c == nullptr) return;
  if (--c->linked == -1) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2015090400:The playing count of Category became the negative value. "
                       "'Category index:%d'",
                       static_cast<uintptr_t>(index));
  }
  if (c->linked < -1) c->linked = -1;
}

void mwAuraExCategory_CountUp(int32_t index, int32_t active, int32_t playing) {
  CatCategory* c = CatGetReported(index);
  if (c == nullptr) return;
  if (playing != 0) c->playing = static_cast<int16_t>(std::min(c->playing + 1, 0x7FFF));
  if (active != 0) c->active = static_cast<int16_t>(std::min(c->active + 1, 0x7FFF));
  if (c->playing < c->active) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2018060101:The playing count of Category became illegal value. "
                       "'Category index:%d'",
                       static_cast<uintptr_t>(index));
  }
  for (CatAction* a = c->actions; a != nullptr; a = a->next) {
    const bool counted = a->count_selector == 1 ? playing != 0 : active != 0;
    if (counted && CatWatched(c, a) == 1) CatStartAction(a);
  }
}

void mwAuraExCategory_CountDown(int32_t index, int32_t active, int32_t playing) {
  CatCategory* c = CatGetReported(index);
  if (c == nullptr) return;
  if (playing != 0 && --c->playing < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2012092800:The playing count of Category became the negative value. "
                       "'Category index:%d'",
                       static_cast<uintptr_t>(index));
    c->playing = 0;
  }
  if (active != 0 && --c->active < 0) c->active = 0;
  if (c->playing < c->active) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2018060100:The playing count of Category became illegal value. "
                       "'Category index:%d'",
                       static_cast<uintptr_t>(index));
  }
  for (CatAction* a = c->actions; a != nullptr; a = a->next) {
    const bool counted = a->count_selector == 1 ? playing != 0 : active != 0;
    if (counted && a->mode == 0 && CatWatched(c, a) == 0 && a->state != 0) {
      a->state = 2;
      a->remaining = a->hold_ms;
    }
  }
}

int32_t mwAuraExCategory_GetCounts(int32_t index, MwAuraExCategoryCounts* out) {
  if (out == nullptr) return 0;
  *out = MwAuraExCategoryCounts{};
  const CatCategory* c = CatGetReported(index);
  if (c == nullptr) return 0;
  *out = MwAuraExCategoryCounts{c->linked, c->playing, c->active, c->cue_registered};
  return 1;
}

// ---- Cue limits, re-trigger, keys ----------------------------------------------------------

int32_t mwAuraExCategory_RegisterCueLimits(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || !g_cat.initialized) return 1;
  // First decide for every category; only then replace and register, so
  // that a refusal in one category leaves the others untouched.
  MwAuraExPlaybackInfo* replaced[MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK] = {};
  const int32_t n = std::min(g_cat.per_playback, MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK);
  for (int32_t i = 0; i < n; ++i) {
    CatCategory* c = CatGet(info->categories[i]);
    if (c == nullptr || c->cue_limit < 0 || c->cue_registered < c->cue_limit) continue;
    CatCandidateSearch search{info->categories[i], info, nullptr};
    mwAuraExPlaybackInfo_ForEachInUse(CatFindCandidate, &search);
    MwAuraExPlaybackInfo* candidate = search.best;
    if (candidate == nullptr || candidate->cue_priority > info->cue_priority ||
        (candidate->cue_priority == info->cue_priority && c->cue_limit_type != 0)) {
      mwAuraExPlayer_NotifyCancel(MW_AURAEX_CANCEL_CUE_LIMIT, info->player,
                                  mwAuraExPlaybackInfo_GetId(info));
      return 0;
    }
    replaced[i] = candidate;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (replaced[i] != nullptr && replaced[i]->cue_limit_state == 1)
      mwAuraExPlaybackInfo_Stop(replaced[i], 0, MW_AURAEX_CATEGORY_REASON_CUE_LIMIT);
  }
  for (int32_t i = 0; i < n; ++i) {
    CatCategory* c = CatGet(info->categories[i]);
    if (c != nullptr && c->cue_limit >= 0) ++c->cue_registered;
  }
  info->cue_limit_order = g_cat.cue_order++;
  return 1;
}

void mwAuraExCategory_ReleaseCueLimits(MwAuraExPlaybackInfo* info) {
  if (info == nullptr || !g_cat.initialized) return;
  for (int32_t i = 0; i < g_cat.per_playback; ++i) {
    CatCategory* c = CatGet(info->categories[i]);
    if (c != nullptr && c->cue_limit >= 0 && c->cue_registered > 0) --c->cue_registered;
  }
}

int32_t mwAuraExCategory_CheckRetrigger(const uint16_t* categories, int32_t count) {
  if (!g_cat.initialized || mwAuraExScf_IsAttached() == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017122171:SCF is not registered.");
    return 0;
  }
  // The clock of the last server step plus what passed since; never 0,
  // which marks a category that never started.
  const uint64_t now = static_cast<uint64_t>(
      std::max<int64_t>(mwAuraExClock_GetTime() + mwAuraExClock_GetTimeSinceUpdate(), 1));
  for (int32_t i = 0; categories != nullptr && i < count; ++i) {
    const CatCategory* c = CatGet(categories[i]);
    if (c == nullptr || c->retrigger_ms == 0 || c->trigger_us == 0) continue;
    if (now >= c->trigger_us && now - c->trigger_us < uint64_t{c->retrigger_ms} * 1000) return 1;
  }
  for (int32_t i = 0; categories != nullptr && i < count; ++i) {
    CatCategory* c = CatGet(categories[i]);
    if (c != nullptr && c->retrigger_ms != 0) c->trigger_us = now;
  }
  return 0;
}

int32_t mwAuraExCategory_HasKey(int32_t index, int32_t key) {
  if (!g_cat.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017122169:SCF is not registered.");
    return 0;
  }
  if ((index & 0x8000) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012051005:Specified category is not found");
    return 0;
  }
  const CatCategory* c = CatGet(index);
  if (c == nullptr) return 0;
  for (const CatKey* k = c->key_head; k != nullptr; k = k->next)
    if (k->key == static_cast<int16_t>(key)) return 1;
  return 0;
}

void mwAuraExCategory_UpdateActions(int32_t index, int32_t frame_ms) {
  CatCategory* c = CatGet(index);
  if (c == nullptr) return;
  for (CatAction* a = c->actions; a != nullptr; a = a->next) {
    if (a->mode == 1 && a->state == 1 && a->set != nullptr &&
        mwAuraExTweenRecord_GetState(a->set, a->parameter) == MW_AURAEX_TWEEN_NONE) {
      a->state = 2;
      a->remaining = a->hold_ms;
    }
    if (a->state == 2 && a->remaining >= 0) {
      a->remaining -= frame_ms;
      if (a->remaining <= 0) {
        a->remaining = -1;
        if (a->parameter == 0xFFFF) {
          a->state = 0;
          CatCategory* target = CatGet(a->target);
          if (a->key_on_end != 0xFFFF && target != nullptr) {
            CatRaiseKey(target, a->key_on_end,
                        "E2015091625:Resource leak of category key list has occurred.");
          }
        } else {
          a->state = 3;
          if (MwAuraExParameterSet* set = CatActionSet(a))
            CatTween(set, a->parameter, 1.0f, a->end_ms, a->end_curve, 1.0f);
        }
      }
    }
    if (a->state == 0 && a->set != nullptr) CatDropActionSet(a);
    if (a->state == 3 && (a->set == nullptr || mwAuraExTweenRecord_GetState(a->set, a->parameter) ==
                                                   MW_AURAEX_TWEEN_NONE))
      a->state = 0;
  }
}

int32_t mwAuraExCategory_GetActionState(int32_t action) {
  if (!g_cat.initialized || action < 0 || action >= g_cat.action_count) return -1;
  return g_cat.actions[action].state;
}

// ---- Volume, mute and fades -----------------------------------------------------------------

void mwAuraExCategory_SetVolume(int32_t index, float volume) {
  CatLock lock;
  CatCategory* c = CatGetReported(index);
  if (c != nullptr && c->set != nullptr)
    mwAuraExParameter_Set(c->set, MW_AURAEX_PARAM_VOLUME, volume);
}

void mwAuraExCategory_Mute(int32_t index, int32_t on) {
  mwAuraExCategory_Fade(index, 0, 0, 1.0f, on);
}

void mwAuraExCategory_Fade(int32_t index, int32_t time_ms, int32_t curve_type, float strength,
                           int32_t fade_out) {
  CatLock lock;
  CatCategory* c = CatGetReported(index);
  if (c == nullptr || c->set == nullptr) return;
  const int32_t ms = std::clamp(time_ms, 0, 0xFFFF);
  if (fade_out != 0) {
    if (ms == 0) mwAuraExParameter_SetInt(c->set, MW_AURAEX_PARAM_CATEGORY_FADE, 1);
    CatTween(c->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f, ms, curve_type, strength);
    c->fade_state = ms == 0 ? MW_AURAEX_CATEGORY_IDLE : MW_AURAEX_CATEGORY_FADING;
    return;
  }
  mwAuraExParameter_SetInt(c->set, MW_AURAEX_PARAM_CATEGORY_FADE, 0);
  CatTween(c->set, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f, ms, curve_type, strength);
  c->fade_state = MW_AURAEX_CATEGORY_IDLE;
}

void mwAuraExCategory_FadeByScf(int32_t index, int32_t on) {
  const CatCategory* c = CatGetReported(index);
  if (c == nullptr) return;
  mwAuraExCategory_Fade(index, on != 0 ? c->fade_out_ms : c->fade_in_ms, 0, 1.0f, on);
}

void mwAuraExCategory_FadeOutAndStop(int32_t index, int32_t time_ms, int32_t curve_type,
                                     float strength) {
  CatLock lock;
  CatCategory* c = CatGetReported(index);
  if (c == nullptr || c->set == nullptr) return;
  CatTween(c->set, MW_AURAEX_PARAM_FADE_VOLUME, 0.0f, std::clamp(time_ms, 0, 0xFFFF), curve_type,
           strength);
  c->fade_state = MW_AURAEX_CATEGORY_FADING_TO_STOP;
}

int32_t mwAuraExCategory_GetFadeState(int32_t index) {
  const CatCategory* c = CatGet(index);
  return c != nullptr ? c->fade_state : -1;
}

// ---- Engine hooks ------------------------------------------------------------------------

void mwAuraExCategory_ServerStage(const MwAuraExStageArgs* args) {
  // The layer clock reads 0 during its first millisecond: that step ages
  // keys and runs actions like any other.
  if (!g_cat.initialized || args == nullptr) return;
  const int64_t elapsed = g_cat.time_ms >= 0 ? args->now_ms - g_cat.time_ms : 0;
  g_cat.time_ms = args->now_ms;
  g_cat.frame_ms = static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, 0x7FFFFFFF));
  for (int32_t i = 0; i < g_cat.count; ++i) {
    CatCategory& c = g_cat.categories[i];
    const bool ended =
        c.set != nullptr &&
        mwAuraExTweenRecord_GetState(c.set, MW_AURAEX_PARAM_FADE_VOLUME) == MW_AURAEX_TWEEN_NONE;
    if (c.fade_state == MW_AURAEX_CATEGORY_FADING && ended) {
      c.fade_state = MW_AURAEX_CATEGORY_IDLE;
      mwAuraExParameter_SetInt(c.set, MW_AURAEX_PARAM_CATEGORY_FADE, 1);
    } else if (c.fade_state == MW_AURAEX_CATEGORY_FADING_TO_STOP && ended) {
      c.fade_state = MW_AURAEX_CATEGORY_IDLE;
      mwAuraExPlayer_StopCategory(i, MW_AURAEX_CATEGORY_REASON_FADE_STOP);
    }
    mwAuraExCategory_UpdateActions(i, g_cat.frame_ms);
    CatAgeKeys(&c);
  }
}

void mwAuraExCategory_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks == nullptr) return;
  hooks->adjust_category = CatAdjustHook;
  hooks->register_cue_limits = CatRegisterHook;
  hooks->release_cue_limits = CatReleaseHook;
}
