#include "middleware/mware/aura/auraex/mwauraex_aisac.h"

#include <cstdio>
#include <cstring>

#include "middleware/mware/aura/auraex/mwauraex_param_internal.h"
#include "middleware/mware/base/mw_error.h"

namespace {

const MwAuraExAisacTableOperations* g_aisac_tables = nullptr;

// How deep a control value may be derived from controls driving it through
// AISAC graphs (a ring of AISACs driving each other ends here).
constexpr int32_t kAisacMaxHops = 8;
constexpr uint32_t kAisacUnsetWord = MW_AURAEX_PARAMETER_UNSET;

int32_t AisacFindControl(const MwAuraExParameterSet* s, int32_t id) {
  for (int32_t i = 0; i < s->control_count; ++i) {
    if (s->control_ids[i] == static_cast<uint16_t>(id)) return i;
  }
  return -1;
}

bool AisacHolds(const MwAuraExParameterSet* s, int32_t id, float* value) {
  const int32_t i = AisacFindControl(s, id);
  if (i < 0) return false;
  uint32_t bits = 0;
  std::memcpy(&bits, &s->control_values[i], 4);
  if (bits == kAisacUnsetWord) return false;
  *value = s->control_values[i];
  return true;
}

bool AisacGetValue(MwAuraExParameterSet* s, int32_t id, float* value, int32_t hops);

// Control id 1000..1015 supplied by a graph (type 20..35) of an AISAC
// attached to s.
bool AisacFromGraph(MwAuraExParameterSet* s, int32_t id, float* value, int32_t hops) {
  if (id < 1000 || id > 1015 || g_aisac_tables == nullptr || hops >= kAisacMaxHops) return false;
  const int32_t type = 20 + (id - 1000);
  for (int32_t a = 0; a < s->attached_count; ++a) {
    const void* table = s->aisac_tables[a];
    const int32_t index = s->attached_indexes[a];
    const int32_t graphs = g_aisac_tables->num_graphs(table, index);
    for (int32_t g = 0; g < graphs; ++g) {
      if (g_aisac_tables->graph_type(table, index, g) != type) continue;
      const int32_t control = g_aisac_tables->control_id(table, index);
      float x = 0.0f;
      if (control == id || !AisacGetValue(s, control, &x, hops + 1)) continue;
      if (g_aisac_tables->evaluate(table, index, g, x, value) == 0) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010730:Invalid aisac control id.");
        *value = 0.0f;
      }
      return true;
    }
  }
  return false;
}

bool AisacGetValue(MwAuraExParameterSet* s, int32_t id, float* value, int32_t hops) {
  // The chain is at most MW_AURAEX_PARAMETER_CHAIN_MAX long and ends; later
  // sets win, so walk to the end first and come back.
  MwAuraExParameterSet* chain[MW_AURAEX_PARAMETER_CHAIN_MAX];
  int32_t n = 0;
  for (MwAuraExParameterSet* c = s; c != nullptr && n < MW_AURAEX_PARAMETER_CHAIN_MAX;
       c = c->chain_next) {
    chain[n++] = c;
  }
  for (int32_t i = n; i-- > 0;) {
    if (AisacHolds(chain[i], id, value)) return true;
    if (AisacFromGraph(chain[i], id, value, hops)) return true;
  }
  return false;
}

// Applies one graph output to the target by the kind of its parameter.
void AisacApplyGraph(MwAuraExParameterSet* target, int32_t type, float out) {
  const int32_t id = mwAuraExAisac_GraphTypeToParameter(type);
  if (id == MW_AURAEX_PARAMETER_NONE) return;
  if (type >= 7 && type <= 14) {
    mwAuraExBusSend_Set(target, type - 7, 1, 1, out, 0, 0.0f);
  } else if (id >= MW_AURAEX_PARAMETER_AISAC_FIRST) {
    mwAuraExAisacControl_Set(target, id, out, 1);
  } else {
    mwAuraExParameter_Add(target, id, out);
  }
}

void AisacApplyOne(MwAuraExParameterSet* target, const void* table, int32_t index, float x) {
  const int32_t graphs = g_aisac_tables->num_graphs(table, index);
  for (int32_t g = 0; g < graphs; ++g) {
    const int32_t type = g_aisac_tables->graph_type(table, index, g);
    if (mwAuraExAisac_GraphTypeToParameter(type) == MW_AURAEX_PARAMETER_NONE) continue;
    float out = 0.0f;
    if (g_aisac_tables->evaluate(table, index, g, x, &out) == 0) continue;
    AisacApplyGraph(target, type, out);
  }
}

}  // namespace

// ---- AISAC controls -------------------------------------------------------------------

int32_t mwAuraExAisac_ControlReferenceToId(uint16_t r) {
  if ((r & 0x8000u) != 0) return static_cast<int32_t>(r & 0x3FFFu) + 35768;
  if ((r & 0x4000u) != 0) return (static_cast<int32_t>(r & 0x3FFFu) + 3000) | 0x4000;
  return static_cast<int32_t>(r) + 3000;
}

int32_t mwAuraExAisac_GraphTypeToParameter(int32_t type) {
  static constexpr int16_t kMap[53] = {
      -1,   0,    3,    80,   79,   82,   83,   102,  103,  104,  105,  106,  107,  108,
      109,  5,    7,    6,    9,    10,   1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
      1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 143,  142,  84,   11,   12,   123,
      131,  158,  167,  168,  169,  170,  171,  172,  173,  174,  101};
  if (type < 0 || type > 52 || kMap[type] < 0) return MW_AURAEX_PARAMETER_NONE;
  return kMap[type];
}

int32_t mwAuraExAisac_ParameterToGraphType(int32_t id) {
  if (id == MW_AURAEX_PARAMETER_NONE) return -1;
  for (int32_t t = 1; t <= 52; ++t) {
    if (mwAuraExAisac_GraphTypeToParameter(t) == id) return t;
  }
  return -1;
}

int32_t mwAuraExAisacControl_Set(MwAuraExParameterSetHn s, int32_t id, float value,
                                 int32_t overwrite) {
  if (s == nullptr || id < MW_AURAEX_PARAMETER_AISAC_FIRST || id == 0xFFFF || id > 0xFFFF) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013091000", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  int32_t i = AisacFindControl(s, id);
  if (i < 0) {
    if (s->control_count >= s->num_controls) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2013091001:Failed to add AISAC control. The maximum size of AISAC "
                         "controls is %d.",
                         static_cast<uintptr_t>(s->num_controls));
      return -1;
    }
    i = s->control_count++;
    s->control_ids[i] = static_cast<uint16_t>(id);
    s->control_values[i] = value;
    s->control_changed[i] = 1;
    s->changed_controls = 1;
    return i;
  }
  if (overwrite != 0 && std::memcmp(&s->control_values[i], &value, 4) != 0) {
    s->control_values[i] = value;
    s->control_changed[i] = 1;
    s->changed_controls = 1;
  }
  return i;
}

int32_t mwAuraExAisacControl_GetValue(MwAuraExParameterSetHn s, int32_t id, float* value) {
  if (s == nullptr || value == nullptr) return 0;
  return AisacGetValue(s, id, value, 0) ? 1 : 0;
}

void mwAuraExAisac_SetTableOperations(const MwAuraExAisacTableOperations* operations) {
  g_aisac_tables = operations;
}

int32_t mwAuraExAisac_Attach(MwAuraExParameterSetHn s, int32_t index, const void* table) {
  if (s == nullptr || index < 0 || index >= 0xFFFF) return 0;
  for (int32_t a = 0; a < s->attached_count; ++a) {
    if (s->attached_indexes[a] == index && s->aisac_tables[a] == table) return 1;
  }
  if (s->attached_count >= s->num_controls) return 0;
  s->aisac_tables[s->attached_count] = table;
  s->attached_indexes[s->attached_count] = static_cast<uint16_t>(index);
  ++s->attached_count;
  s->changed_controls = 1;
  return 1;
}

int32_t mwAuraExAisac_GetAttachedIndex(MwAuraExParameterSetHn s, int32_t position) {
  if (s == nullptr || position < 0 || position >= s->attached_count) return 0xFFFF;
  return s->attached_indexes[position];
}

const void* mwAuraExAisac_GetAttachedTable(MwAuraExParameterSetHn s, int32_t position) {
  if (s == nullptr || position < 0 || position >= s->attached_count) return nullptr;
  return s->aisac_tables[position];
}

int32_t mwAuraExAisac_IsControlUsed(MwAuraExParameterSetHn s, int32_t id) {
  if (g_aisac_tables == nullptr) return 0;
  int32_t n = 0;
  for (MwAuraExParameterSet* c = s; c != nullptr && n < MW_AURAEX_PARAMETER_CHAIN_MAX;
       c = c->chain_next, ++n) {
    for (int32_t a = 0; a < c->attached_count; ++a) {
      if (g_aisac_tables->control_id(c->aisac_tables[a], c->attached_indexes[a]) == id) return 1;
    }
  }
  return 0;
}

void mwAuraExAisac_ApplyAll(MwAuraExParameterSetHn target, MwAuraExParameterSetHn source) {
  if (target == nullptr || source == nullptr || g_aisac_tables == nullptr) return;
  for (int32_t a = 0; a < source->attached_count; ++a) {
    const void* table = source->aisac_tables[a];
    const int32_t index = source->attached_indexes[a];
    const int32_t control = g_aisac_tables->control_id(table, index);
    // The control as the chain from the source sees it (later sets win),
    // else as the merged target holds it.
    float x = 0.0f;
    if (!AisacGetValue(source, control, &x, 0) && !AisacGetValue(target, control, &x, 0)) continue;
    AisacApplyOne(target, table, index, x);
  }
}

void mwAuraExAisac_ApplyRandomized(MwAuraExParameterSetHn target, MwAuraExParameterSetHn head,
                                   MwAuraExRngHn rng) {
  if (target == nullptr || g_aisac_tables == nullptr) return;
  int32_t n = 0;
  for (MwAuraExParameterSet* c = head; c != nullptr && n < MW_AURAEX_PARAMETER_CHAIN_MAX;
       c = c->chain_next, ++n) {
    for (int32_t a = 0; a < c->attached_count; ++a) {
      const void* table = c->aisac_tables[a];
      const int32_t index = c->attached_indexes[a];
      const float range = g_aisac_tables->random_range(table, index);
      if (range == 0.0f) continue;
      float x = 0.0f;
      if (!AisacGetValue(c, g_aisac_tables->control_id(table, index), &x, 0)) continue;
      AisacApplyOne(target, table, index,
                    mwAuraExParameter_RandomSpread(rng, x, range, 0.0f, 1.0f));
    }
  }
}

// ---- Bus sends -------------------------------------------------------------------------

namespace {

void BusSendWrite(MwAuraExBusSendRecord* b, int32_t set_level, int32_t multiply, float level,
                  int32_t set_offset, float offset) {
  if (set_level != 0) {
    // A multiply needs a level to multiply; without one the level is taken.
    b->level =
        multiply != 0 && (b->flags & MW_AURAEX_BUS_SEND_LEVEL_SET) != 0 ? b->level * level : level;
    b->flags |= MW_AURAEX_BUS_SEND_LEVEL_SET;
    b->changed |= MW_AURAEX_BUS_SEND_LEVEL_SET;
  }
  if (set_offset != 0) {
    b->offset = offset;
    b->flags |= MW_AURAEX_BUS_SEND_OFFSET_SET;
    b->changed |= MW_AURAEX_BUS_SEND_OFFSET_SET;
  }
}

void BusSendOut(const MwAuraExBusSendRecord& b, MwAuraExBusSend* out) {
  if (out == nullptr) return;
  out->bus = b.bus;
  out->flags = b.flags;
  out->level = b.level;
  out->offset = b.offset;
}

// One merged record of a bus present in both lists.
MwAuraExBusSendRecord BusSendCombine(const MwAuraExBusSendRecord& a,
                                     const MwAuraExBusSendRecord& b) {
  MwAuraExBusSendRecord r = a;
  r.flags = a.flags | b.flags;
  r.changed = a.changed | b.changed;
  const bool la = (a.flags & MW_AURAEX_BUS_SEND_LEVEL_SET) != 0;
  const bool lb = (b.flags & MW_AURAEX_BUS_SEND_LEVEL_SET) != 0;
  r.level = la && lb ? a.level * b.level : (la ? a.level : b.level);
  const bool oa = (a.flags & MW_AURAEX_BUS_SEND_OFFSET_SET) != 0;
  const bool ob = (b.flags & MW_AURAEX_BUS_SEND_OFFSET_SET) != 0;
  r.offset = oa && ob ? a.offset * b.offset : (oa ? a.offset : b.offset);
  return r;
}

}  // namespace

int32_t mwAuraExBusSend_Set(MwAuraExParameterSetHn s, int32_t bus, int32_t set_level,
                            int32_t multiply, float level, int32_t set_offset, float offset) {
  if (s == nullptr || bus < 0 || bus > 0x7FFF) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014080130", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  int32_t at = 0;
  while (at < s->bus_send_count && s->bus_sends[at].bus < bus) ++at;
  if (at < s->bus_send_count && s->bus_sends[at].bus == bus) {
    BusSendWrite(&s->bus_sends[at], set_level, multiply, level, set_offset, offset);
    s->changed = 1;
    return 1;
  }
  if (s->bus_send_count >= MW_AURAEX_MAX_BUS_SENDS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2014080131:Failed to add BusSend. The maximum size of BusSend is %d.",
                       static_cast<uintptr_t>(MW_AURAEX_MAX_BUS_SENDS));
    return 0;
  }
  for (int32_t i = s->bus_send_count; i > at; --i) s->bus_sends[i] = s->bus_sends[i - 1];
  ++s->bus_send_count;
  s->bus_sends[at] = MwAuraExBusSendRecord{static_cast<int16_t>(bus), 0, 0, 0.0f, 0.0f};
  BusSendWrite(&s->bus_sends[at], set_level, multiply, level, set_offset, offset);
  s->changed = 1;
  return 1;
}

int32_t mwAuraExBusSend_Merge(MwAuraExParameterSetHn s, MwAuraExParameterSetHn parent) {
  if (s == nullptr || parent == nullptr || s == parent) return 0;
  if (s->bus_send_count == 0) {
    std::memcpy(s->bus_sends, parent->bus_sends, sizeof(s->bus_sends));
    s->bus_send_count = parent->bus_send_count;
    return 1;
  }
  MwAuraExBusSendRecord out[MW_AURAEX_MAX_BUS_SENDS];
  int32_t n = 0;
  int32_t i = 0;
  int32_t j = 0;
  const char* overflow = nullptr;
  while (overflow == nullptr && (i < s->bus_send_count || j < parent->bus_send_count)) {
    const bool mine = i < s->bus_send_count;
    const bool theirs = j < parent->bus_send_count;
    const char* step = mine && theirs ? "E2014080431" : mine ? "E2014080432" : "E2014080433";
    if (n >= MW_AURAEX_MAX_BUS_SENDS) {
      overflow = step;
      break;
    }
    if (mine && theirs && s->bus_sends[i].bus == parent->bus_sends[j].bus) {
      out[n++] = BusSendCombine(s->bus_sends[i++], parent->bus_sends[j++]);
    } else if (mine && (!theirs || s->bus_sends[i].bus < parent->bus_sends[j].bus)) {
      out[n++] = s->bus_sends[i++];
    } else {
      out[n++] = parent->bus_sends[j++];
    }
  }
  std::memcpy(s->bus_sends, out, sizeof(MwAuraExBusSendRecord) * static_cast<size_t>(n));
  s->bus_send_count = n;
  if (overflow != nullptr) {
    char text[96];
    std::snprintf(text, sizeof(text),
                  "%s:Failed to add BusSend. The maximum size of BusSend is %d.", overflow,
                  MW_AURAEX_MAX_BUS_SENDS);
    mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
    return 0;
  }
  return 1;
}

int32_t mwAuraExBusSend_GetCount(MwAuraExParameterSetHn s) {
  return s != nullptr ? s->bus_send_count : 0;
}

int32_t mwAuraExBusSend_GetAt(MwAuraExParameterSetHn s, int32_t i, MwAuraExBusSend* out) {
  if (s == nullptr || i < 0 || i >= s->bus_send_count) return 0;
  BusSendOut(s->bus_sends[i], out);
  return 1;
}

int32_t mwAuraExBusSend_Find(MwAuraExParameterSetHn s, int32_t bus, MwAuraExBusSend* out) {
  if (s == nullptr) return 0;
  for (int32_t i = 0; i < s->bus_send_count; ++i) {
    if (s->bus_sends[i].bus != bus) continue;
    BusSendOut(s->bus_sends[i], out);
    return 1;
  }
  return 0;
}

int32_t mwAuraExBusSend_IsChanged(MwAuraExParameterSetHn s) {
  if (s == nullptr) return 0;
  for (int32_t i = 0; i < s->bus_send_count; ++i) {
    if (s->bus_sends[i].changed != 0) return 1;
  }
  return 0;
}

// ---- Categories -------------------------------------------------------------------------

int32_t mwAuraExCategory_SetSlot(MwAuraExParameterSetHn s, int32_t group, int32_t index) {
  if (s == nullptr || group < 0 || group > 0xFFFF) return 0;
  const uint32_t entry =
      (static_cast<uint32_t>(group) << 16) | (static_cast<uint32_t>(index) & 0xFFFFu);
  for (uint32_t& slot : s->categories) {
    if (slot == MW_AURAEX_CATEGORY_FREE || (slot >> 16) != static_cast<uint32_t>(group)) continue;
    const uint32_t now = (index & 0xFFFF) == 0xFFFF ? MW_AURAEX_CATEGORY_FREE : entry;
    if (slot != now) s->changed_controls = 1;
    slot = now;
    return 1;
  }
  if ((index & 0xFFFF) == 0xFFFF) return 0;
  for (uint32_t& slot : s->categories) {
    if (slot != MW_AURAEX_CATEGORY_FREE) continue;
    slot = entry;
    s->changed_controls = 1;
    return 1;
  }
  return 0;
}

int32_t mwAuraExCategory_Matches(MwAuraExParameterSetHn s, uint32_t id, int32_t exact) {
  if (id == 0xFFFFFFFFu) return 1;
  if (s == nullptr) return 0;
  for (uint32_t slot : s->categories) {
    if (slot == MW_AURAEX_CATEGORY_FREE || (slot >> 16) != (id >> 16)) continue;
    if (exact == 0 || (slot & 0xFFFFu) == (id & 0xFFFFu)) return 1;
  }
  return 0;
}

int32_t mwAuraExCategory_SetGroup(uint32_t* list, int32_t capacity, int32_t* count, int32_t index,
                                  int32_t group, int32_t mode) {
  if (list == nullptr || count == nullptr || *count < 0 || *count > capacity) return 0;
  const uint32_t entry =
      (static_cast<uint32_t>(index & 0xFFFF) << 16) | static_cast<uint32_t>(group & 0xFFFF);
  for (int32_t i = 0; i < *count; ++i) {
    if ((list[i] & 0xFFFFu) != (entry & 0xFFFFu)) continue;
    if (list[i] == entry) return 1;
    if (mode == 0) {
      list[i] = entry;
      return 1;
    }
    if (mode == 2) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2013102177:The same category group with the different index is already set.");
      return 0;
    }
    return 1;
  }
  if (*count >= capacity) return 0;
  list[(*count)++] = entry;
  return 1;
}

int32_t mwAuraExCategory_AddGroup(MwAuraExParameterSetHn s, int32_t index, int32_t group) {
  if (s == nullptr) return 0;
  const int32_t before = s->category_group_count;
  const int32_t ok = mwAuraExCategory_SetGroup(s->category_groups, s->num_category_groups,
                                               &s->category_group_count, index, group, 2);
  if (s->category_group_count > before) s->changed_controls = 1;
  return ok;
}

int32_t mwAuraExCategory_GetGroupCount(MwAuraExParameterSetHn s) {
  return s != nullptr ? s->category_group_count : 0;
}
