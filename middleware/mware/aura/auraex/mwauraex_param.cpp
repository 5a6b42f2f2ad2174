#include "middleware/mware/aura/auraex/mwauraex_param.h"

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param_internal.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_types.h"

namespace {

// ---- Storage map ------------------------------------------------------------

// Value groups kept in pool blocks. The send matrix has eight blocks of its
// own, kept apart from these.
enum ParamGroup : int32_t {
  kPgBasic = 0,
  kPgPlayback,
  kPgFilter,
  kPg3d,
  kPgExtended,
  kPgEffect,
  kPgG,
  kPgH,
  kPgI,
  kPgJ,
  kPgK,
  kPgCount,
};
constexpr int32_t kParamMatrixBlocks = 8;
constexpr int32_t kParamBlockValues = 13;  // the largest layout (3-D)
constexpr int32_t kParamGroupValues[kPgCount] = {9, 12, 6, 13, 9, 11, 8, 8, 8, 8, 4};
constexpr int32_t kParamInSetWords = 4;  // ids 143, 93, 94, 95
constexpr int32_t kParamInSetIds[kParamInSetWords] = {143, 93, 94, 95};
constexpr int32_t kParamTweens = MW_AURAEX_MAX_TWEENS;
constexpr int32_t kParamCategories = MW_AURAEX_CATEGORY_SLOTS;
constexpr uint32_t kParamFreeCategory = MW_AURAEX_CATEGORY_FREE;
static_assert(kParamBlockValues == MW_AURAEX_PARAMETER_BLOCK_WORDS);
static_assert(kPgCount == MW_AURAEX_PARAMETER_GROUPS);
static_assert(kParamMatrixBlocks == MW_AURAEX_PARAMETER_MATRIX_BLOCKS);
static_assert(kParamInSetWords == MW_AURAEX_PARAMETER_IN_SET_WORDS);
constexpr int32_t kParamMaxId = 180;

// The ids of each group in slot order (-1: a slot no id writes).
constexpr int16_t kParamSlotIds[kPgCount][kParamBlockValues] = {
    {0, 3, 4, 145, 146, 150, 98, 1, 2, -1, -1, -1, -1},
    {5, 6, 7, 9, 10, 11, 12, 13, 14, 99, 100, 101, -1},
    {79, 80, 81, 82, 83, 84, -1, -1, -1, -1, -1, -1, -1},
    {96, 85, 86, 87, 88, 89, 90, 91, 92, 97, -1, -1, -1},
    {142, 158, 144, 176, 175, 118, 119, 120, 121, -1, -1, -1, -1},
    {123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, -1, -1},
    {134, 135, 136, 137, 138, 139, 140, 141, -1, -1, -1, -1, -1},
    {151, 152, 153, 154, 155, 156, 157, -1, -1, -1, -1, -1, -1},
    {159, 160, 161, 162, 163, 164, 165, 166, -1, -1, -1, -1, -1},
    {167, 168, 169, 170, 171, 172, 173, 174, -1, -1, -1, -1, -1},
    {177, 178, 179, 180, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// Where an id lives.
enum ParamPlace : uint8_t {
  kPlaceNone = 0,  // not supported
  kPlaceGroup,     // a group block
  kPlaceMatrix,    // a send-matrix block
  kPlaceInSet,     // a word of the set record
  kPlaceBusSend,   // 102..117
  kPlaceIgnored,   // accepted, not stored (147..149)
};
struct ParamLocation {
  ParamPlace place;
  int8_t group;  // group, matrix block or in-set word
  int8_t slot;
};

struct ParamMap {
  ParamLocation at[kParamMaxId + 1]{};
  constexpr ParamMap() {
    for (int32_t g = 0; g < kPgCount; ++g) {
      for (int32_t s = 0; s < kParamBlockValues; ++s) {
        const int32_t id = kParamSlotIds[g][s];
        if (id >= 0) at[id] = {kPlaceGroup, static_cast<int8_t>(g), static_cast<int8_t>(s)};
      }
    }
    for (int32_t id = 15; id <= 78; ++id) {
      at[id] = {kPlaceMatrix, static_cast<int8_t>((id - 15) / 8),
                static_cast<int8_t>((id - 15) % 8)};
    }
    for (int32_t w = 0; w < kParamInSetWords; ++w) {
      at[kParamInSetIds[w]] = {kPlaceInSet, static_cast<int8_t>(w), 0};
    }
    for (int32_t id = 102; id <= 117; ++id) {
      at[id] = {kPlaceBusSend, static_cast<int8_t>((id - 102) % 8),
                static_cast<int8_t>((id - 102) / 8)};
    }
    for (int32_t id = 147; id <= 149; ++id) at[id] = {kPlaceIgnored, 0, 0};
  }
};
constexpr ParamMap kParamMap;

bool ParamIsAisac(int32_t id) { return id >= MW_AURAEX_PARAMETER_AISAC_FIRST && id != 0xFFFF; }

// How a value is kept when it is stored from a float.
enum ParamKind { kKindFloat, kKindInt, kKindRoundedFloat };
ParamKind ParamKindOf(int32_t id) {
  switch (id) {
    case 81:
    case 93:
    case 94:
    case 95:
    case 98:
    case 99:
    case 100:
    case 118:
    case 119:
    case 120:
    case 121:
    case 145:
    case 146:
    case 147:
    case 148:
    case 149:
    case 150:
    case 175:
    case 179:
      return kKindInt;
    case 143:
    case 177:
    case 178:
    case 180:
      return kKindRoundedFloat;
    default:
      return kKindFloat;
  }
}

float ParamRoundHalfAway(float x) { return std::round(x); }

int32_t ParamToInt(float x) {
  const float r = std::round(x);
  if (!(r > -2147483648.0f)) return INT32_MIN;
  if (r >= 2147483647.0f) return INT32_MAX - 1;  // never the unset word
  return static_cast<int32_t>(r);
}

// Float x as the stored word of id.
uint32_t ParamEncode(int32_t id, float x) {
  switch (ParamKindOf(id)) {
    case kKindInt:
      return static_cast<uint32_t>(ParamToInt(x));
    case kKindRoundedFloat:
      return std::bit_cast<uint32_t>(ParamRoundHalfAway(x));
    default:
      return std::bit_cast<uint32_t>(x);
  }
}
// The stored word of id as a float (the caller has checked it is set).
float ParamDecode(int32_t id, uint32_t word) {
  if (ParamKindOf(id) == kKindInt) return static_cast<float>(static_cast<int32_t>(word));
  return std::bit_cast<float>(word);
}

// ---- Pool ------------------------------------------------------------------------

struct ParamPool {
  MwAuraExParameterBlock* free_list = nullptr;
  int32_t blocks = 0;
  int32_t used = 0;
};
ParamPool g_param_pool;

}  // namespace

namespace {

// The circular list of all sets (head null: empty).
MwAuraExParameterSet* g_param_sets = nullptr;
MwAuraExCategoryResolver g_param_category_resolver = nullptr;

uintptr_t ParamAlignUp(uintptr_t v) { return (v + 7) & ~uintptr_t{7}; }

void ParamLink(MwAuraExParameterSet* s) {
  if (g_param_sets == nullptr) {
    s->prev = s->next = s;
  } else {
    s->next = g_param_sets;
    s->prev = g_param_sets->prev;
    g_param_sets->prev->next = s;
    g_param_sets->prev = s;
  }
  g_param_sets = s;
}
void ParamUnlink(MwAuraExParameterSet* s) {
  if (s->next == nullptr) return;
  if (s->next == s) {
    g_param_sets = nullptr;
  } else {
    s->prev->next = s->next;
    s->next->prev = s->prev;
    if (g_param_sets == s) g_param_sets = s->next;
  }
  s->prev = s->next = nullptr;
}

MwAuraExParameterBlock* ParamNewBlock(int32_t values) {
  MwAuraExParameterBlock* b = mwAuraExParameter_AllocateBlock();
  if (b == nullptr) return nullptr;
  for (int32_t i = 0; i < values; ++i) b->values[i] = MW_AURAEX_PARAMETER_UNSET;
  return b;
}

// The storage of an id: the word and its change byte. With allocate the
// group's block is taken on first use.
struct ParamCell {
  uint32_t* word = nullptr;
  uint8_t* changed = nullptr;
};
ParamCell ParamLocateCell(MwAuraExParameterSet* s, int32_t id, bool allocate) {
  ParamCell c;
  if (id < 0 || id > kParamMaxId) return c;
  const ParamLocation& at = kParamMap.at[id];
  switch (at.place) {
    case kPlaceGroup: {
      MwAuraExParameterBlock*& b = s->blocks[at.group];
      if (b == nullptr) {
        if (!allocate) return c;
        b = ParamNewBlock(kParamGroupValues[at.group]);
        if (b == nullptr) return c;
      }
      c.word = &b->values[at.slot];
      c.changed = &b->changed[at.slot];
      return c;
    }
    case kPlaceMatrix: {
      MwAuraExParameterBlock*& b = s->matrix[at.group];
      if (b == nullptr) {
        if (!allocate) return c;
        b = ParamNewBlock(8);
        if (b == nullptr) return c;
        s->matrix_used = 1;
      }
      c.word = &b->values[at.slot];
      c.changed = &b->changed[at.slot];
      return c;
    }
    case kPlaceInSet:
      c.word = &s->words[at.group];
      c.changed = &s->word_changed[at.group];
      return c;
    default:
      return c;
  }
}

int32_t ParamFindControl(const MwAuraExParameterSet* s, int32_t id) {
  for (int32_t i = 0; i < s->control_count; ++i) {
    if (s->control_ids[i] == static_cast<uint16_t>(id)) return i;
  }
  return -1;
}

void ParamFreeBlocks(MwAuraExParameterSet* s) {
  for (MwAuraExParameterBlock*& b : s->blocks) {
    if (b != nullptr) mwAuraExParameter_FreeBlock(b);
    b = nullptr;
  }
  for (MwAuraExParameterBlock*& b : s->matrix) {
    if (b != nullptr) mwAuraExParameter_FreeBlock(b);
    b = nullptr;
  }
  s->matrix_used = 0;
}

// Stores word into a cell; marks the change when it differs.
void ParamWrite(MwAuraExParameterSet* s, const ParamCell& c, uint32_t word) {
  if (*c.word == word) return;
  *c.word = word;
  *c.changed = 1;
  s->changed = 1;
}

// The value of id as stored, decoded; false when unset.
bool ParamPeek(MwAuraExParameterSet* s, int32_t id, float* value, uint8_t* changed) {
  if (s == nullptr) return false;
  if (id >= 102 && id <= 117) {
    MwAuraExBusSend b{};
    if (mwAuraExBusSend_Find(s, (id - 102) % 8, &b) == 0) return false;
    const int32_t flag = id < 110 ? MW_AURAEX_BUS_SEND_LEVEL_SET : MW_AURAEX_BUS_SEND_OFFSET_SET;
    if ((b.flags & flag) == 0) return false;
    *value = id < 110 ? b.level : b.offset;
    if (changed != nullptr) {
      for (int32_t i = 0; i < s->bus_send_count; ++i) {
        if (s->bus_sends[i].bus == b.bus) *changed |= (s->bus_sends[i].changed & flag) != 0;
      }
    }
    return true;
  }
  if (ParamIsAisac(id)) {
    const int32_t i = ParamFindControl(s, id);
    if (i < 0) return false;
    *value = s->control_values[i];
    if (changed != nullptr) *changed |= s->control_changed[i];
    return true;
  }
  const ParamCell c = ParamLocateCell(s, id, false);
  if (c.word == nullptr || *c.word == MW_AURAEX_PARAMETER_UNSET) return false;
  *value = ParamDecode(id, *c.word);
  if (changed != nullptr) *changed |= *c.changed;
  return true;
}

// Combines two set integer words by the rule of id. Every integer id either
// takes the contribution or keeps the first value (118..121), so the words
// are combined as they are: a float would lose the low bits of identifiers
// above 2^24 (voice-pool identifiers 0x10000000, 0x10000001, ...).
uint32_t ParamCombineIntWord(int32_t id, uint32_t mine, uint32_t theirs) {
  return id >= 118 && id <= 121 ? mine : theirs;
}

// Combines one group value of the parent into the set's (the merge rules).
uint32_t ParamMergeWord(int32_t id, int32_t group, uint32_t mine, uint32_t theirs,
                        int32_t parent_kind) {
  if (theirs == MW_AURAEX_PARAMETER_UNSET) return mine;
  if (mine == MW_AURAEX_PARAMETER_UNSET) return theirs;
  if (id == 146 || id == 175) return static_cast<int32_t>(theirs) == 1 ? 1u : mine;
  if (ParamKindOf(id) == kKindInt) return ParamCombineIntWord(id, mine, theirs);
  if (group == kPgEffect)
    return parent_kind == MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK ? theirs : mine;
  const float r = mwAuraExParameter_Combine(id, ParamDecode(id, mine), ParamDecode(id, theirs));
  return ParamEncode(id, r);
}

void ParamMergeBlock(MwAuraExParameterBlock*& mine, const MwAuraExParameterBlock* theirs,
                     const int16_t* ids, int32_t count, int32_t group, int32_t parent_kind) {
  if (theirs == nullptr) return;
  if (mine == nullptr) {
    mine = mwAuraExParameter_AllocateBlock();
    if (mine == nullptr) return;
    std::memcpy(mine->values, theirs->values, sizeof(mine->values));
    std::memcpy(mine->changed, theirs->changed, sizeof(mine->changed));
    if (group == kPgFilter && static_cast<int32_t>(mine->values[2]) == 0) {
      for (int32_t i = 3; i < 6; ++i) mine->values[i] = MW_AURAEX_PARAMETER_UNSET;
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[i];
    if (id < 0) continue;
    mine->values[i] = ParamMergeWord(id, group, mine->values[i], theirs->values[i], parent_kind);
    mine->changed[i] |= theirs->changed[i];
  }
}

}  // namespace

// ---- Pool ------------------------------------------------------------------------

int64_t mwAuraExParameter_CalculatePoolWorkSize(int32_t max_blocks) {
  if (max_blocks < 0) return -1;
  return static_cast<int64_t>(max_blocks) * static_cast<int64_t>(sizeof(MwAuraExParameterBlock)) +
         8;
}

void mwAuraExParameter_InitializePool(void* area, int64_t size) {
  g_param_pool = ParamPool{};
  if (area == nullptr || size <= 0) return;
  const uintptr_t start = ParamAlignUp(reinterpret_cast<uintptr_t>(area));
  const uintptr_t end = reinterpret_cast<uintptr_t>(area) + static_cast<uintptr_t>(size);
  if (start >= end) return;
  const int64_t n = static_cast<int64_t>((end - start) / sizeof(MwAuraExParameterBlock));
  auto* blocks = reinterpret_cast<MwAuraExParameterBlock*>(start);
  for (int64_t i = n; i-- > 0;) {
    blocks[i].link = g_param_pool.free_list;
    g_param_pool.free_list = &blocks[i];
  }
  g_param_pool.blocks = static_cast<int32_t>(n);
}

void mwAuraExParameter_FinalizePool() { g_param_pool = ParamPool{}; }

MwAuraExParameterBlock* mwAuraExParameter_AllocateBlock() {
  MwAuraExParameterBlock* b = g_param_pool.free_list;
  if (b == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2013102377:Number of parameter blocks is not enough.(To avoid this error, "
                 "increase max_parameter_blocks of MwAuraExConfig.)");
    return nullptr;
  }
  g_param_pool.free_list = b->link;
  std::memset(b, 0, sizeof(*b));
  ++g_param_pool.used;
  return b;
}

void mwAuraExParameter_FreeBlock(MwAuraExParameterBlock* block) {
  if (block == nullptr) return;
  block->link = g_param_pool.free_list;
  g_param_pool.free_list = block;
  --g_param_pool.used;
}

int32_t mwAuraExParameter_GetNumBlocks() { return g_param_pool.blocks; }
int32_t mwAuraExParameter_GetNumUsedBlocks() { return g_param_pool.used; }

namespace {
int64_t ParamModuleWorkSize(const MwAuraExConfig* config) {
  return mwAuraExParameter_CalculatePoolWorkSize(config->max_parameter_blocks);
}
int32_t ParamModuleInitialize(const MwAuraExConfig*, void* work, int64_t size) {
  mwAuraExParameter_InitializePool(work, size);
  return 1;
}
void ParamModuleFinalize() { mwAuraExParameter_FinalizePool(); }
constexpr MwAuraExModuleOperations kParamModule = {ParamModuleWorkSize, ParamModuleInitialize,
                                                   ParamModuleFinalize};
}  // namespace

const MwAuraExModuleOperations* mwAuraExParameter_GetModuleOperations() { return &kParamModule; }

void mwAuraExParameter_ClearMarksStage(const MwAuraExStageArgs*) {
  mwAuraExParameterSet_ClearAllChangeFlags();
}

// ---- Rules ------------------------------------------------------------------------

uint32_t mwAuraExParameter_GetDefaultBits(int32_t id) {
  return ParamIsAisac(id) ? std::bit_cast<uint32_t>(0.0f)
                          : ParamEncode(id, mwAuraExParameter_GetDefault(id));
}

float mwAuraExParameter_GetDefault(int32_t id) {
  constexpr float kUnset = std::bit_cast<float>(MW_AURAEX_PARAMETER_UNSET);
  switch (id) {
    case 0:
    case 6:
    case 7:
    case 80:
    case 82:
    case 83:
    case 84:
    case 101:
    case 102:
    case 125:
    case 129:
    case 130:
    case 133:
    case 144:
    case 151:
    case 158:
    case 176:
      return 1.0f;
    case 96:
      return 1.0f;  // 3-D volume
    case 85:
    case 86:
      return 3.14159265358979f;  // cone half-angles
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
      return 0.0f;
    case 97:
      return 2.0f;  // attenuation curve kind
    case 93:
    case 94:
    case 95:
      return 65535.0f;
    case 99:
      return 0.0f;  // the pan module's default speaker type
    case 150:
      return -1.0f;
    case 8:
      return kUnset;
    default:
      if (ParamIsAisac(id)) return 0.0f;
      if (id > kParamMaxId || id < 0) return kUnset;
      return 0.0f;
  }
}

int32_t mwAuraExParameter_IsUnset(float value) {
  return std::bit_cast<uint32_t>(value) == MW_AURAEX_PARAMETER_UNSET ? 1 : 0;
}

float mwAuraExParameter_Combine(int32_t id, float a, float x) {
  if (id == 0 || id == 6 || id == 7 || (id >= 9 && id <= 12) || (id >= 15 && id <= 78) ||
      id == 80 || id == 84 || id == 87 || id == 92 || id == 96 || (id >= 101 && id <= 109) ||
      id == 144 || (id >= 151 && id <= 166) || id == 176) {
    return a * x;
  }
  if (id == 3 || id == 5 || id == 13 || id == 14 || id == 82 || id == 83 || id == 85 || id == 86 ||
      (id >= 110 && id <= 117) || id == 142 || (id >= 167 && id <= 174)) {
    return a + x;
  }
  if (id == 79) return 1.0f - (1.0f - x) * (1.0f - a);
  if (id >= 118 && id <= 121) return mwAuraExParameter_IsUnset(a) ? x : a;
  if (id == 143) return ParamRoundHalfAway(a + x);
  return x;
}

int32_t mwAuraExParameter_FromCueParameter(int32_t number) {
  static constexpr int16_t kMap[41] = {0,   3,   5,   6,   7,   98,  99,  1,  2,  102, 103,
                                       104, 105, 106, 107, 108, 109, 79,  80, 81, 82,  83,
                                       84,  123, 126, 127, 131, 130, 118, -1, -1, 143, 145,
                                       134, 135, 136, 137, 138, 139, 140, 141};
  if (number < 0 || number > 40 || kMap[number] < 0) return MW_AURAEX_PARAMETER_NONE;
  return kMap[number];
}

float mwAuraExParameter_NormalizedToCutoff(float x) {
  if (!(x > 1.0f / 65536.0f)) return 24.0f;
  if (x >= 0.99998474f) return 24000.0f;
  const float hz = std::exp2((x * 2.1735804f + 1.0f) * 4.5849624f);
  return hz < 24.0f ? 24.0f : (hz > 24000.0f ? 24000.0f : hz);
}

float mwAuraExParameter_RandomSpread(MwAuraExRngHn rng, float v, float range, float low,
                                     float high) {
  if (range != 0.0f) {
    const int32_t n = mwAuraEx_RandomRange(rng, 0, 0x7FFFFFFF);
    const float lo = v - range > low ? v - range : low;
    const float hi = v + range < high ? v + range : high;
    v = static_cast<float>(lo + static_cast<double>(n) * (hi - lo) / 2147483648.0);
  }
  return v < low ? low : (v > high ? high : v);
}

// ---- Sets --------------------------------------------------------------------------

namespace {
int64_t ParamArraysSize(int32_t c, int32_t g) {
  return static_cast<int64_t>(c) * (sizeof(void*) + 4 + 2 + 2 + 1) + static_cast<int64_t>(g) * 4;
}
}  // namespace

int64_t mwAuraExParameterSet_CalculateWorkSize(int32_t num_controls, int32_t num_category_groups) {
  if (num_controls < 0 || num_category_groups < 0 || num_controls > 0xFFFF ||
      num_category_groups > 0xFFFF) {
    return -1;
  }
  return 8 + static_cast<int64_t>(ParamAlignUp(sizeof(MwAuraExParameterSet))) +
         ParamArraysSize(num_controls, num_category_groups);
}

MwAuraExParameterSetHn mwAuraExParameterSet_Create(int32_t num_controls,
                                                   int32_t num_category_groups, int32_t kind,
                                                   void* work, int64_t size) {
  const int64_t need = mwAuraExParameterSet_CalculateWorkSize(num_controls, num_category_groups);
  if (work == nullptr || need < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102301", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (size < need) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102302", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  auto* p = reinterpret_cast<uint8_t*>(ParamAlignUp(reinterpret_cast<uintptr_t>(work)));
  auto* s = new (p) MwAuraExParameterSet{};
  p += ParamAlignUp(sizeof(MwAuraExParameterSet));
  s->kind = kind;
  s->num_controls = num_controls;
  s->num_category_groups = num_category_groups;
  s->aisac_tables = reinterpret_cast<const void**>(p);
  p += sizeof(void*) * static_cast<size_t>(num_controls);
  s->control_values = reinterpret_cast<float*>(p);
  p += 4 * static_cast<size_t>(num_controls);
  s->category_groups = reinterpret_cast<uint32_t*>(p);
  p += 4 * static_cast<size_t>(num_category_groups);
  s->control_ids = reinterpret_cast<uint16_t*>(p);
  p += 2 * static_cast<size_t>(num_controls);
  s->attached_indexes = reinterpret_cast<uint16_t*>(p);
  p += 2 * static_cast<size_t>(num_controls);
  s->control_changed = p;
  mwAuraExParameterSet_Reset(s);
  ParamLink(s);
  return s;
}

void mwAuraExParameterSet_Destroy(MwAuraExParameterSetHn set) {
  if (set == nullptr) return;
  mwAuraExParameterSet_Reset(set);
  ParamUnlink(set);
}

void mwAuraExParameterSet_Reset(MwAuraExParameterSetHn s) {
  if (s == nullptr) return;
  mwAuraExTweenRecord_Clear(s);
  ParamFreeBlocks(s);
  s->changed = s->changed_controls = 0;
  s->chain_next = nullptr;
  s->tween_count = 0;
  for (auto*& t : s->tweens) t = nullptr;
  s->source = nullptr;
  s->listener = nullptr;
  for (int32_t w = 0; w < kParamInSetWords; ++w) {
    s->words[w] = MW_AURAEX_PARAMETER_UNSET;
    s->word_changed[w] = 0;
  }
  s->scale = 1.0f;
  s->volume_factor = 1.0f;
  for (uint32_t& c : s->categories) c = kParamFreeCategory;
  for (MwAuraExBusSendRecord& b : s->bus_sends) b = MwAuraExBusSendRecord{-1, 0, 0, 0.0f, 0.0f};
  s->bus_send_count = 0;
  s->control_count = 0;
  s->attached_count = 0;
  s->category_group_count = 0;
  for (int32_t i = 0; i < s->num_controls; ++i) {
    s->aisac_tables[i] = nullptr;
    s->control_values[i] = 0.0f;
    s->control_ids[i] = 0xFFFF;
    s->attached_indexes[i] = 0xFFFF;
    s->control_changed[i] = 0;
  }
  for (int32_t i = 0; i < s->num_category_groups; ++i) s->category_groups[i] = kParamFreeCategory;
}

int32_t mwAuraExParameterSet_GetKind(MwAuraExParameterSetHn set) {
  return set != nullptr ? set->kind : -1;
}

int32_t mwAuraExParameterSet_GetNumBlocks(MwAuraExParameterSetHn s) {
  if (s == nullptr) return 0;
  int32_t n = 0;
  for (auto* b : s->blocks) n += b != nullptr;
  for (auto* b : s->matrix) n += b != nullptr;
  return n;
}

int32_t mwAuraExParameterSet_Copy(MwAuraExParameterSetHn d, MwAuraExParameterSetHn src) {
  if (d == nullptr || src == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102303", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (d == src) return 1;
  int32_t ok = 1;
  auto copy_block = [&ok](MwAuraExParameterBlock*& to, const MwAuraExParameterBlock* from) {
    if (from == nullptr) {
      if (to != nullptr) mwAuraExParameter_FreeBlock(to);
      to = nullptr;
      return;
    }
    if (to == nullptr) to = mwAuraExParameter_AllocateBlock();
    if (to == nullptr) {
      ok = 0;
      return;
    }
    std::memcpy(to->values, from->values, sizeof(to->values));
    std::memcpy(to->changed, from->changed, sizeof(to->changed));
  };
  for (int32_t g = 0; g < kPgCount; ++g) copy_block(d->blocks[g], src->blocks[g]);
  for (int32_t m = 0; m < kParamMatrixBlocks; ++m) copy_block(d->matrix[m], src->matrix[m]);
  d->matrix_used = src->matrix_used;
  std::memcpy(d->words, src->words, sizeof(d->words));
  std::memcpy(d->word_changed, src->word_changed, sizeof(d->word_changed));
  d->changed = src->changed;
  d->changed_controls = src->changed_controls;
  d->scale = src->scale;
  d->volume_factor = src->volume_factor;
  d->source = src->source;
  d->listener = src->listener;
  std::memcpy(d->categories, src->categories, sizeof(d->categories));
  std::memcpy(d->bus_sends, src->bus_sends, sizeof(d->bus_sends));
  d->bus_send_count = src->bus_send_count;
  const int32_t c = d->num_controls < src->control_count ? d->num_controls : src->control_count;
  d->control_count = c;
  for (int32_t i = 0; i < c; ++i) {
    d->control_values[i] = src->control_values[i];
    d->control_ids[i] = src->control_ids[i];
    d->control_changed[i] = src->control_changed[i];
  }
  const int32_t a = d->num_controls < src->attached_count ? d->num_controls : src->attached_count;
  d->attached_count = a;
  for (int32_t i = 0; i < a; ++i) {
    d->aisac_tables[i] = src->aisac_tables[i];
    d->attached_indexes[i] = src->attached_indexes[i];
  }
  const int32_t g = d->num_category_groups < src->category_group_count ? d->num_category_groups
                                                                       : src->category_group_count;
  d->category_group_count = g;
  for (int32_t i = 0; i < g; ++i) d->category_groups[i] = src->category_groups[i];
  return ok;
}

// ---- Values -------------------------------------------------------------------------

int32_t mwAuraExParameter_Locate(MwAuraExParameterSetHn s, int32_t id, uint32_t** word,
                                 uint8_t** changed) {
  const ParamCell c = s != nullptr ? ParamLocateCell(s, id, true) : ParamCell{};
  if (word != nullptr) *word = c.word;
  if (changed != nullptr) *changed = c.changed;
  return c.word != nullptr ? 1 : 0;
}

int32_t mwAuraExParameter_Set(MwAuraExParameterSetHn s, int32_t id, float value) {
  if (s == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102304", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (ParamIsAisac(id)) return mwAuraExAisacControl_Set(s, id, value, 1) >= 0 ? 1 : 0;
  if (id < 0 || id > kParamMaxId) return 0;
  const ParamLocation& at = kParamMap.at[id];
  if (at.place == kPlaceIgnored) return 1;
  if (at.place == kPlaceBusSend) {
    MwAuraExBusSend b{};
    const bool level = at.slot == 0;
    const int32_t flag = level ? MW_AURAEX_BUS_SEND_LEVEL_SET : MW_AURAEX_BUS_SEND_OFFSET_SET;
    if (mwAuraExBusSend_Find(s, at.group, &b) != 0 && (b.flags & flag) != 0 &&
        std::bit_cast<uint32_t>(level ? b.level : b.offset) == std::bit_cast<uint32_t>(value)) {
      return 1;
    }
    return mwAuraExBusSend_Set(s, at.group, level ? 1 : 0, 0, value, level ? 0 : 1, value);
  }
  const ParamCell c = ParamLocateCell(s, id, true);
  if (c.word == nullptr) return 0;
  ParamWrite(s, c, ParamEncode(id, value));
  return 1;
}

int32_t mwAuraExParameter_Get(MwAuraExParameterSetHn s, int32_t id, float* value) {
  if (s == nullptr || value == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102305", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (ParamPeek(s, id, value, nullptr)) return 1;
  if (ParamIsAisac(id)) {
    // A control read before it was set is added with the default 0.
    *value = 0.0f;
    const int32_t i = mwAuraExAisacControl_Set(s, id, 0.0f, 1);
    return i >= 0 ? 1 : 0;
  }
  if (id >= 102 && id <= 117) {
    *value = mwAuraExParameter_GetDefault(id);
    return 1;
  }
  const ParamCell c = ParamLocateCell(s, id, true);
  if (c.word == nullptr) return 0;
  const uint32_t d = mwAuraExParameter_GetDefaultBits(id);
  if (d == MW_AURAEX_PARAMETER_UNSET) return 0;
  *c.word = d;
  *value = ParamDecode(id, d);
  return 1;
}

uint32_t mwAuraExParameter_GetStoredBits(MwAuraExParameterSetHn s, int32_t id) {
  if (s == nullptr) return MW_AURAEX_PARAMETER_UNSET;
  const ParamCell c = ParamLocateCell(s, id, false);
  return c.word != nullptr ? *c.word : MW_AURAEX_PARAMETER_UNSET;
}

int32_t mwAuraExParameter_SetInt(MwAuraExParameterSetHn s, int32_t id, int32_t value) {
  if (s == nullptr || static_cast<uint32_t>(value) == MW_AURAEX_PARAMETER_UNSET) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121561", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (ParamKindOf(id) != kKindInt) return mwAuraExParameter_Set(s, id, static_cast<float>(value));
  const ParamCell c = ParamLocateCell(s, id, true);
  if (c.word == nullptr) return 0;
  ParamWrite(s, c, static_cast<uint32_t>(value));
  return 1;
}

int32_t mwAuraExParameter_GetInt(MwAuraExParameterSetHn s, int32_t id, int32_t fallback) {
  if (s != nullptr && ParamKindOf(id) == kKindInt) {
    const ParamCell c = ParamLocateCell(s, id, false);
    if (c.word == nullptr || *c.word == MW_AURAEX_PARAMETER_UNSET) return fallback;
    return static_cast<int32_t>(*c.word);
  }
  float v = 0.0f;
  if (!ParamPeek(s, id, &v, nullptr)) return fallback;
  return ParamToInt(v);
}

void mwAuraExParameter_Add(MwAuraExParameterSetHn s, int32_t id, float x) {
  if (s == nullptr) return;
  if (ParamIsAisac(id) || (id >= 102 && id <= 117)) {
    float a = 0.0f;
    if (ParamPeek(s, id, &a, nullptr)) x = mwAuraExParameter_Combine(id, a, x);
    mwAuraExParameter_Set(s, id, x);
    return;
  }
  const ParamCell c = ParamLocateCell(s, id, true);
  if (c.word == nullptr) return;
  if (*c.word == MW_AURAEX_PARAMETER_UNSET) {
    if (id >= 9 && id <= 12) return;
    *c.word = ParamEncode(id, x);
  } else if (ParamKindOf(id) == kKindInt) {
    *c.word = ParamCombineIntWord(id, *c.word, ParamEncode(id, x));
  } else {
    *c.word = ParamEncode(id, mwAuraExParameter_Combine(id, ParamDecode(id, *c.word), x));
  }
  *c.changed = 1;
  s->changed = 1;
}

int32_t mwAuraExParameterSet_HasGroup(MwAuraExParameterSetHn s, int32_t id) {
  if (s == nullptr || id < 0 || id > kParamMaxId) return 0;
  const ParamLocation& at = kParamMap.at[id];
  if (at.place == kPlaceGroup) return s->blocks[at.group] != nullptr ? 1 : 0;
  if (at.place == kPlaceMatrix) return s->matrix[at.group] != nullptr ? 1 : 0;
  return 0;
}

int32_t mwAuraExParameterSet_GetMatrixRow(MwAuraExParameterSetHn s, int32_t row, float values[8]) {
  if (s == nullptr || row < 0 || row >= kParamMatrixBlocks || s->matrix[row] == nullptr) return 0;
  for (int32_t i = 0; i < 8; ++i) values[i] = std::bit_cast<float>(s->matrix[row]->values[i]);
  return 1;
}

MwAuraExParameterSet* mwAuraExParameterSet_GetFirst() { return g_param_sets; }

int32_t mwAuraExParameter_IsChanged(MwAuraExParameterSetHn s, int32_t id) {
  float v = 0.0f;
  uint8_t changed = 0;
  if (!ParamPeek(s, id, &v, &changed)) {
    const ParamCell c = s != nullptr ? ParamLocateCell(s, id, false) : ParamCell{};
    return c.changed != nullptr ? *c.changed : 0;
  }
  return changed;
}

int32_t mwAuraExParameterSet_GetChangeFlags(MwAuraExParameterSetHn s) {
  return s == nullptr ? 0 : (s->changed ? 1 : 0) | (s->changed_controls ? 2 : 0);
}

void mwAuraExParameterSet_ClearChangeFlags(MwAuraExParameterSetHn s) {
  if (s == nullptr) return;
  s->changed = s->changed_controls = 0;
  for (auto* b : s->blocks) {
    if (b != nullptr) std::memset(b->changed, 0, sizeof(b->changed));
  }
  for (auto* b : s->matrix) {
    if (b != nullptr) std::memset(b->changed, 0, sizeof(b->changed));
  }
  std::memset(s->word_changed, 0, sizeof(s->word_changed));
  for (MwAuraExBusSendRecord& b : s->bus_sends) b.changed = 0;
  for (int32_t i = 0; i < s->control_count; ++i) s->control_changed[i] = 0;
}

void mwAuraExParameterSet_ClearAllChangeFlags() {
  MwAuraExParameterSet* s = g_param_sets;
  if (s == nullptr) return;
  do {
    mwAuraExParameterSet_ClearChangeFlags(s);
    s = s->next;
  } while (s != g_param_sets);
}

// ---- Typed reads -------------------------------------------------------------------

float mwAuraExParameter_GetFloat(MwAuraExParameterSetHn s, int32_t id, float neutral,
                                 uint8_t* changed) {
  float v = 0.0f;
  return ParamPeek(s, id, &v, changed) ? v : neutral;
}

float mwAuraExParameter_GetVolume(MwAuraExParameterSetHn s, uint8_t* changed) {
  if (s == nullptr) return 1.0f;
  return mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_VOLUME, 1.0f, changed) * s->scale;
}

float mwAuraExParameter_GetFrequencyFactor(MwAuraExParameterSetHn s, float base, uint8_t* changed) {
  const float cents = mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_PITCH, 0.0f, changed);
  const float f = std::exp2(cents / 1200.0f);
  return base > 0.0f ? f * base : f;
}

int32_t mwAuraExParameter_GetBandPass(MwAuraExParameterSetHn s, float* low_hz, float* high_hz,
                                      uint8_t* changed) {
  float v = 0.0f;
  const float low = ParamPeek(s, MW_AURAEX_PARAM_BANDPASS_LOW, &v, changed)
                        ? mwAuraExParameter_NormalizedToCutoff(v)
                        : 24.0f;
  const float high = ParamPeek(s, MW_AURAEX_PARAM_BANDPASS_HIGH, &v, changed)
                         ? mwAuraExParameter_NormalizedToCutoff(v)
                         : 24000.0f;
  if (low_hz != nullptr) *low_hz = low;
  if (high_hz != nullptr) *high_hz = high;
  return (low != 24.0f || high != 24000.0f) ? 1 : 0;
}

int32_t mwAuraExParameter_GetBiquad(MwAuraExParameterSetHn s, int32_t force, int32_t* type,
                                    float* frequency_hz, float* value1, float* value2) {
  float v = 0.0f;
  uint8_t changed = 0;
  bool any = false;
  int32_t t = 0;
  float f = 24000.0f;
  float a = 1.0f;
  float b = 1.0f;
  if (ParamPeek(s, MW_AURAEX_PARAM_BIQUAD_TYPE, &v, &changed)) {
    t = ParamToInt(v);
    any = true;
  }
  if (ParamPeek(s, MW_AURAEX_PARAM_BIQUAD_FREQUENCY, &v, &changed)) {
    f = mwAuraExParameter_NormalizedToCutoff(v);
    any = true;
  }
  if (ParamPeek(s, MW_AURAEX_PARAM_BIQUAD_VALUE1, &v, &changed)) {
    a = v;
    any = true;
  }
  if (ParamPeek(s, MW_AURAEX_PARAM_BIQUAD_VALUE2, &v, &changed)) {
    b = v;
    any = true;
  }
  if (type != nullptr) *type = t;
  if (frequency_hz != nullptr) *frequency_hz = f;
  if (value1 != nullptr) *value1 = a;
  if (value2 != nullptr) *value2 = b;
  return (force != 0 || (any && changed != 0)) ? 1 : 0;
}

// ---- Links and 3-D -------------------------------------------------------------------

void mwAuraExParameterSet_SetUpper(MwAuraExParameterSetHn s, MwAuraExParameterSetHn upper) {
  if (s != nullptr && upper != s) s->upper = upper;
}
void mwAuraExParameterSet_SetOwner(MwAuraExParameterSetHn s, MwAuraExParameterSetHn owner) {
  if (s != nullptr) s->owner = owner;
}
void mwAuraExParameterSet_Set3d(MwAuraExParameterSetHn s, MwAuraEx3dSource* source,
                                MwAuraEx3dListener* listener) {
  if (s == nullptr) return;
  s->source = source;
  s->listener = listener;
}
MwAuraEx3dSource* mwAuraExParameterSet_Get3dSource(MwAuraExParameterSetHn s) {
  return s != nullptr ? s->source : nullptr;
}
MwAuraEx3dListener* mwAuraExParameterSet_Get3dListener(MwAuraExParameterSetHn s) {
  return s != nullptr ? s->listener : nullptr;
}
void mwAuraExParameterSet_SetScale(MwAuraExParameterSetHn s, float scale) {
  if (s != nullptr) s->scale = scale;
}
float mwAuraExParameterSet_GetScale(MwAuraExParameterSetHn s) {
  return s != nullptr ? s->scale : 1.0f;
}
int32_t mwAuraExParameterSet_SetCategory(MwAuraExParameterSetHn s, int32_t slot, uint32_t entry) {
  if (s == nullptr || slot < 0 || slot >= kParamCategories) return 0;
  if (s->categories[slot] != entry) {
    s->categories[slot] = entry;
    s->changed_controls = 1;
  }
  return 1;
}
uint32_t mwAuraExParameterSet_GetCategory(MwAuraExParameterSetHn s, int32_t slot) {
  if (s == nullptr || slot < 0 || slot >= kParamCategories) return kParamFreeCategory;
  return s->categories[slot];
}
void mwAuraExParameterSet_SetCategoryResolver(MwAuraExCategoryResolver resolver) {
  g_param_category_resolver = resolver;
}

// ---- Chains ------------------------------------------------------------------------------

namespace {
bool ParamChainHas(const MwAuraExParameterChain* c, const MwAuraExParameterSet* s) {
  for (int32_t i = 0; i < c->count; ++i) {
    if (c->sets[i] == s) return true;
  }
  return false;
}
// Appends s (once); false when the chain is full.
bool ParamChainAppend(MwAuraExParameterChain* c, MwAuraExParameterSet* s, bool* cut) {
  if (s == nullptr || ParamChainHas(c, s)) return true;
  if (c->count >= MW_AURAEX_PARAMETER_CHAIN_MAX) {
    if (!*cut) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2026121501:Parameter set chain is too long. The sets past the limit are not "
                   "applied.");
    }
    *cut = true;
    return false;
  }
  if (c->count > 0) c->sets[c->count - 1]->chain_next = s;
  s->chain_next = nullptr;
  c->sets[c->count++] = s;
  return true;
}
}  // namespace

void mwAuraExParameterSet_BuildChain(MwAuraExParameterSetHn set, MwAuraExParameterChain* chain) {
  if (chain == nullptr) return;
  *chain = MwAuraExParameterChain{};
  if (set == nullptr) return;
  bool cut = false;
  // Upper sets, topmost first. A loop in the upper links ends the walk.
  MwAuraExParameterSet* ups[MW_AURAEX_PARAMETER_CHAIN_MAX];
  int32_t n = 0;
  for (MwAuraExParameterSet* s = set; s != nullptr && n < MW_AURAEX_PARAMETER_CHAIN_MAX;
       s = s->upper) {
    bool seen = false;
    for (int32_t i = 0; i < n; ++i) seen = seen || ups[i] == s;
    if (seen) break;
    ups[n++] = s;
  }
  uint32_t categories[MW_AURAEX_PARAMETER_CHAIN_MAX];
  int32_t num_categories = 0;
  for (int32_t i = n; i-- > 0;) {
    MwAuraExParameterSet* s = ups[i];
    chain->change_flags |= mwAuraExParameterSet_GetChangeFlags(s);
    for (uint32_t e : s->categories) {
      if (e == kParamFreeCategory) continue;
      bool seen = false;
      for (int32_t k = 0; k < num_categories; ++k) seen = seen || categories[k] == e;
      if (!seen && num_categories < MW_AURAEX_PARAMETER_CHAIN_MAX) categories[num_categories++] = e;
    }
    ParamChainAppend(chain, s, &cut);
  }
  MwAuraExParameterSet* own = set->kind == MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK ? set : set->owner;
  if (own != nullptr) {
    ParamChainAppend(chain, own, &cut);
    chain->source = own->source;
    chain->listener = own->listener;
    for (int32_t t = 0; t < own->tween_count; ++t) ParamChainAppend(chain, own->tweens[t], &cut);
  }
  if (g_param_category_resolver == nullptr) return;
  for (int32_t k = 0; k < num_categories; ++k) {
    int32_t depth = 0;
    for (MwAuraExParameterSet* c = g_param_category_resolver(categories[k]);
         c != nullptr && depth < MW_AURAEX_PARAMETER_CHAIN_MAX; c = c->upper, ++depth) {
      chain->change_flags |= mwAuraExParameterSet_GetChangeFlags(c);
      if (!ParamChainAppend(chain, c, &cut)) break;
    }
  }
}

namespace {

float ParamStoredFloat(MwAuraExParameterSetHn s, int32_t id, float neutral) {
  const uint32_t bits = mwAuraExParameter_GetStoredBits(s, id);
  if (bits == MW_AURAEX_PARAMETER_UNSET) return neutral;
  float v;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}

float ParamOwnCategoryLevel(MwAuraExParameterSetHn s) {
  float level = ParamStoredFloat(s, MW_AURAEX_PARAM_VOLUME, 1.0f) * s->scale *
                ParamStoredFloat(s, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f);
  const uint32_t fade = mwAuraExParameter_GetStoredBits(s, MW_AURAEX_PARAM_CATEGORY_FADE);
  if (fade != MW_AURAEX_PARAMETER_UNSET && static_cast<int32_t>(fade) == 1) level = 0.0f;
  return level;
}

}  // namespace

float mwAuraExParameterSet_GetCategoryLevel(MwAuraExParameterSetHn set) {
  if (set == nullptr || g_param_category_resolver == nullptr) return 1.0f;
  float level = 1.0f;
  uint32_t seen[MW_AURAEX_PARAMETER_CHAIN_MAX];
  int32_t num_seen = 0;
  int32_t depth = 0;
  for (MwAuraExParameterSet* s = set; s != nullptr && depth < MW_AURAEX_PARAMETER_CHAIN_MAX;
       s = s->upper, ++depth) {
    for (uint32_t e : s->categories) {
      if (e == kParamFreeCategory) continue;
      bool done = false;
      for (int32_t k = 0; k < num_seen; ++k) done = done || seen[k] == e;
      if (done || num_seen >= MW_AURAEX_PARAMETER_CHAIN_MAX) continue;
      seen[num_seen++] = e;
      int32_t up = 0;
      for (MwAuraExParameterSet* c = g_param_category_resolver(e);
           c != nullptr && up < MW_AURAEX_PARAMETER_CHAIN_MAX; c = c->upper, ++up) {
        level *= ParamOwnCategoryLevel(c);
        for (int32_t t = 0; t < c->tween_count; ++t) level *= ParamOwnCategoryLevel(c->tweens[t]);
      }
    }
  }
  return level;
}

void mwAuraExParameter_Merge(MwAuraExParameterSetHn s, MwAuraExParameterSetHn parent) {
  if (s == nullptr || parent == nullptr || s == parent) return;
  for (int32_t g = 0; g < kPgCount; ++g) {
    ParamMergeBlock(s->blocks[g], parent->blocks[g], kParamSlotIds[g], kParamGroupValues[g], g,
                    parent->kind);
  }
  for (int32_t m = 0; m < kParamMatrixBlocks; ++m) {
    if (parent->matrix[m] == nullptr) continue;
    int16_t ids[8];
    for (int32_t i = 0; i < 8; ++i) ids[i] = static_cast<int16_t>(15 + m * 8 + i);
    ParamMergeBlock(s->matrix[m], parent->matrix[m], ids, 8, -1, parent->kind);
    s->matrix_used = 1;
  }
  for (int32_t w = 0; w < kParamInSetWords; ++w) {
    s->words[w] =
        ParamMergeWord(kParamInSetIds[w], -1, s->words[w], parent->words[w], parent->kind);
    s->word_changed[w] |= parent->word_changed[w];
  }
  s->scale *= parent->scale;
  s->changed |= parent->changed;
  s->changed_controls |= parent->changed_controls;
  // AISAC control values: a later set of the chain overrides.
  for (int32_t i = 0; i < parent->control_count; ++i) {
    mwAuraExAisacControl_Set(s, parent->control_ids[i], parent->control_values[i], 1);
  }
  mwAuraExBusSend_Merge(s, parent);
  mwAuraExAisac_ApplyAll(s, parent);
}

int32_t mwAuraExParameterSet_MergeChain(MwAuraExParameterSetHn destination,
                                        const MwAuraExParameterChain* chain,
                                        MwAuraExParameterSetHn playback_set) {
  if (destination == nullptr || chain == nullptr) return 0;
  mwAuraExParameterSet_Reset(destination);
  int32_t expected = 0;
  MwAuraExParameterBlock* own_filter = nullptr;
  for (int32_t i = 0; i < chain->count; ++i) {
    MwAuraExParameterSet* s = chain->sets[i];
    if (s == destination) continue;
    // The playback set's own filter values are combined after the chain.
    MwAuraExParameterBlock* filter = nullptr;
    if (s == playback_set) {
      filter = s->blocks[kPgFilter];
      s->blocks[kPgFilter] = nullptr;
      own_filter = filter;
    }
    mwAuraExParameter_Merge(destination, s);
    if (s == playback_set) s->blocks[kPgFilter] = filter;
    for (int32_t g = 0; g < kPgCount; ++g) {
      if (s->blocks[g] != nullptr && (s != playback_set || g != kPgFilter)) expected |= 1 << g;
    }
    for (int32_t m = 0; m < kParamMatrixBlocks; ++m) {
      if (s->matrix[m] != nullptr) expected |= 1 << (kPgCount + m);
    }
  }
  if (own_filter != nullptr) {
    ParamMergeBlock(destination->blocks[kPgFilter], own_filter, kParamSlotIds[kPgFilter],
                    kParamGroupValues[kPgFilter], kPgFilter, playback_set->kind);
    expected |= 1 << kPgFilter;
  }
  // Every group some set of the chain has must have reached the destination.
  for (int32_t g = 0; g < kPgCount; ++g) {
    if ((expected & (1 << g)) != 0 && destination->blocks[g] == nullptr) return 0;
  }
  for (int32_t m = 0; m < kParamMatrixBlocks; ++m) {
    if ((expected & (1 << (kPgCount + m))) != 0 && destination->matrix[m] == nullptr) return 0;
  }
  return 1;
}
