#pragma once
// The parameter-set record, for the modules that keep lists inside a set
// (AISAC controls, bus sends, categories, tweens). Everything else uses the
// operations of mwauraex_param.h.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"

inline constexpr int32_t MW_AURAEX_PARAMETER_BLOCK_WORDS = 13;  // the largest group layout
inline constexpr int32_t MW_AURAEX_PARAMETER_GROUPS = 11;
inline constexpr int32_t MW_AURAEX_PARAMETER_MATRIX_BLOCKS = 8;
inline constexpr int32_t MW_AURAEX_PARAMETER_IN_SET_WORDS = 4;
inline constexpr int32_t MW_AURAEX_MAX_BUS_SENDS = 8;
inline constexpr int32_t MW_AURAEX_MAX_TWEENS = 8;
inline constexpr int32_t MW_AURAEX_CATEGORY_SLOTS = 8;
inline constexpr uint32_t MW_AURAEX_CATEGORY_FREE = 0xFFFFFFFFu;

struct MwAuraExParameterBlock {
  MwAuraExParameterBlock* link;
  uint32_t values[MW_AURAEX_PARAMETER_BLOCK_WORDS];
  uint8_t changed[MW_AURAEX_PARAMETER_BLOCK_WORDS];
};

struct MwAuraExBusSendRecord {
  int16_t bus;
  uint8_t flags;    // what is set
  uint8_t changed;  // what changed since the change flags were cleared
  float level;
  float offset;
};

struct MwAuraExTweenRecord;

struct MwAuraExParameterSet {
  MwAuraExParameterSet* prev;
  MwAuraExParameterSet* next;
  int32_t kind;
  uint8_t changed;           // values changed
  uint8_t changed_controls;  // controls or categories changed
  MwAuraExParameterSet* chain_next;
  MwAuraExParameterSet* upper;
  MwAuraExParameterSet* owner;
  MwAuraExParameterSet* tweens[MW_AURAEX_MAX_TWEENS];  // attached tween sets
  int32_t tween_count;
  MwAuraExTweenRecord* tween_records;  // running tweens of this set's values
  MwAuraEx3dSource* source;
  MwAuraEx3dListener* listener;
  MwAuraExParameterBlock* blocks[MW_AURAEX_PARAMETER_GROUPS];
  MwAuraExParameterBlock* matrix[MW_AURAEX_PARAMETER_MATRIX_BLOCKS];
  uint8_t matrix_used;
  uint32_t words[MW_AURAEX_PARAMETER_IN_SET_WORDS];
  uint8_t word_changed[MW_AURAEX_PARAMETER_IN_SET_WORDS];
  float scale;
  float volume_factor;
  uint32_t categories[MW_AURAEX_CATEGORY_SLOTS];
  MwAuraExBusSendRecord bus_sends[MW_AURAEX_MAX_BUS_SENDS];  // sorted by bus
  int32_t bus_send_count;
  // Arrays after the record: C AISAC controls (id, value, change byte),
  // C attached AISACs (table, index), G category-group entries.
  int32_t num_controls;
  int32_t num_category_groups;
  int32_t control_count;
  int32_t attached_count;
  int32_t category_group_count;
  const void** aisac_tables;
  float* control_values;
  uint32_t* category_groups;  // (index << 16) | group
  uint16_t* control_ids;
  uint16_t* attached_indexes;
  uint8_t* control_changed;
};

// The first set of the circular list of all sets (null: none).
MwAuraExParameterSet* mwAuraExParameterSet_GetFirst();
