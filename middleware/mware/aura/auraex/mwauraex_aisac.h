#pragma once
// What a parameter set carries besides plain values: AISAC control values
// and the AISACs the cue data attaches, up to eight bus sends, eight
// category slots with a list of category groups.
//
// An AISAC maps one control value (0..1) through one or more graphs to
// parameter contributions. The graph data and its evaluation belong to the
// cue-sheet tables, which install their operations here.
//
// Threads: under the AuraEx lock, like every parameter-set operation.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_param.h"

// ---- AISAC controls -----------------------------------------------------------------

// Parameter id of the control a 16-bit cue-data reference names: bit 15
// set: low 14 bits + 35768; bit 14 set: (low 14 bits + 3000) with bit 14
// kept; otherwise value + 3000.
int32_t mwAuraExAisac_ControlReferenceToId(uint16_t reference);
// The parameter id a graph type drives (MW_AURAEX_PARAMETER_NONE for
// none), and the graph type that drives a parameter id (-1 for none).
int32_t mwAuraExAisac_GraphTypeToParameter(int32_t type);
int32_t mwAuraExAisac_ParameterToGraphType(int32_t id);

// Sets a control (id >= 1000, not 0xFFFF). A new control is added with the
// value and flagged; a present one takes a different value only with
// overwrite. The entry index, or -1 ("E2013091001:Failed to add AISAC
// control. The maximum size of AISAC controls is %d." for a full list).
int32_t mwAuraExAisacControl_Set(MwAuraExParameterSetHn set, int32_t id, float value,
                                 int32_t overwrite);
// The value of a control for a set: the last set of the set's chain that
// holds it wins; controls 1000..1015 not held anywhere may come from a
// graph of an AISAC attached to the set (types 20..35). 1 when *value is a
// value, 0 when the control has none.
int32_t mwAuraExAisacControl_GetValue(MwAuraExParameterSetHn set, int32_t id, float* value);

// The cue-sheet tables' view of an attached AISAC (table, AISAC index).
struct MwAuraExAisacTableOperations {
  // Parameter id of the AISAC's control.
  int32_t (*control_id)(const void* table, int32_t aisac);
  int32_t (*num_graphs)(const void* table, int32_t aisac);
  int32_t (*graph_type)(const void* table, int32_t aisac, int32_t graph);
  float (*random_range)(const void* table, int32_t aisac);
  // 1 and *out for graph `graph` at control value x; 0 on failure.
  int32_t (*evaluate)(const void* table, int32_t aisac, int32_t graph, float x, float* out);
};
void mwAuraExAisac_SetTableOperations(const MwAuraExAisacTableOperations* operations);

// Attaches AISAC `index` of `table` to the set: 1 (also when already
// attached), 0 when the list is full.
int32_t mwAuraExAisac_Attach(MwAuraExParameterSetHn set, int32_t index, const void* table);
// The attached AISAC index at a position (0xFFFF out of range).
int32_t mwAuraExAisac_GetAttachedIndex(MwAuraExParameterSetHn set, int32_t position);
// The table the AISAC at a position was attached from (null out of range).
const void* mwAuraExAisac_GetAttachedTable(MwAuraExParameterSetHn set, int32_t position);
// 1 when an AISAC attached to the set or any later set of its chain is
// driven by the control.
int32_t mwAuraExAisac_IsControlUsed(MwAuraExParameterSetHn set, int32_t id);
// Applies every AISAC attached to source onto target (during a merge):
// bus-send graphs multiply the level of that bus send, control graphs set
// the control, other graphs add a contribution by the id's rule.
void mwAuraExAisac_ApplyAll(MwAuraExParameterSetHn target, MwAuraExParameterSetHn source);
// For every set of the chain from head, every attached AISAC with a random
// range: its control value spread at random, then applied as above.
void mwAuraExAisac_ApplyRandomized(MwAuraExParameterSetHn target, MwAuraExParameterSetHn head,
                                   MwAuraExRngHn rng);

// ---- Bus sends ------------------------------------------------------------------------

// Bus-send flag bits.
enum : int32_t {
  MW_AURAEX_BUS_SEND_LEVEL_SET = 1,
  MW_AURAEX_BUS_SEND_OFFSET_SET = 2,
};
struct MwAuraExBusSend {
  int32_t bus;
  int32_t flags;  // MW_AURAEX_BUS_SEND_LEVEL_SET | MW_AURAEX_BUS_SEND_OFFSET_SET
  float level;
  float offset;
};
// Writes the level (multiplied into a set level with multiply) and/or the
// offset of a bus; the list stays sorted by bus. 1, or 0 with
// "E2014080131:Failed to add BusSend. The maximum size of BusSend is %d."
// when a ninth bus would be needed.
int32_t mwAuraExBusSend_Set(MwAuraExParameterSetHn set, int32_t bus, int32_t set_level,
                            int32_t multiply, float level, int32_t set_offset, float offset);
// Merges the parent's bus sends into the set's: per bus, the levels (and
// the offsets) multiply when both have one, else the one present is taken.
// 1, or 0 when more than eight buses result (reported; the merge stops).
int32_t mwAuraExBusSend_Merge(MwAuraExParameterSetHn set, MwAuraExParameterSetHn parent);
int32_t mwAuraExBusSend_GetCount(MwAuraExParameterSetHn set);
// The i-th bus send in bus order; 0 out of range.
int32_t mwAuraExBusSend_GetAt(MwAuraExParameterSetHn set, int32_t i, MwAuraExBusSend* out);
// The bus send of a bus; 0 when there is none.
int32_t mwAuraExBusSend_Find(MwAuraExParameterSetHn set, int32_t bus, MwAuraExBusSend* out);
// 1 when any bus send changed since the change flags were cleared.
int32_t mwAuraExBusSend_IsChanged(MwAuraExParameterSetHn set);

// ---- Categories -----------------------------------------------------------------------

// Category slot of a group: replaces the slot of the same group (index
// 0xFFFF clears it), else the first free slot takes it (none free: no
// change). 1 when a slot was written or cleared.
int32_t mwAuraExCategory_SetSlot(MwAuraExParameterSetHn set, int32_t group, int32_t index);
// Match of a category id ((group << 16) | index): 0xFFFFFFFF matches
// everything, otherwise a slot of the same group (exact: and index).
int32_t mwAuraExCategory_Matches(MwAuraExParameterSetHn set, uint32_t id, int32_t exact);
// Adds (index, group) to a category-group list of `capacity` entries
// ((index << 16) | group each). Same group and index: success. Same group
// with another index: mode 0 replaces it, mode 1 keeps the old and
// succeeds, mode 2 reports "E2013102177:The same category group with the
// different index is already set." and fails. A new group is appended
// unless the list is full (failure). 1 or 0.
int32_t mwAuraExCategory_SetGroup(uint32_t* list, int32_t capacity, int32_t* count, int32_t index,
                                  int32_t group, int32_t mode);
// The set's own category-group list (mode 2; the set is flagged when it grew).
int32_t mwAuraExCategory_AddGroup(MwAuraExParameterSetHn set, int32_t index, int32_t group);
int32_t mwAuraExCategory_GetGroupCount(MwAuraExParameterSetHn set);
