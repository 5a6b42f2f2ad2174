#pragma once
// The SCF table reader. The registered SCF (an "@UTF" table named "Scf",
// see mwauraex_scf.h for the columns registration reads) carries further
// nested tables that the rest of the engine looks things up in by id, index
// or name. Attaching checks the format version, opens the tables that the
// version provides (a table the version does not provide, or that is
// missing, counts as empty) and keeps them open until detaching; lookups
// never allocate.
//
// Version gates of the tables:
//   all            CategoryTable, CategoryGroupTable, AisacControlNameTable,
//                  VoiceLimitGroupList, VoiceLimitGroupNameTable,
//                  DspBusSettingTable, DspBusTable and DspFxTable (the DSP tables only
//                  when the target is 0 or 6)
//   0x00060000     CategoryActionTable
//   0x00070000     the cue-limit columns of CategoryTable
//   0x00840000     GameVariableTable
//   0x01050000     SelectorTable, SelectorLabelTable
//   0x00800000     GlobalAisacTable2
//   0x01090001     DspBusNameTable (older images: "BUS0".."BUS7", "MasterOut")
//   all            GlobalAisacTable, AisacGraphTable
//
// The global AISAC tables and their graph table are read by column
// position (sound/mwauraex_table.h): AISAC rows as a cue sheet's, with the
// name in column 0; graph rows as a cue sheet's graphs. A table of more
// columns than the reader takes makes the image unreadable.
//
// Columns (per row; a missing column reads as its default):
//   CategoryTable: Name, GroupIndex (sint16, -1 none), Volume (float, 1.0),
//     Id (uint32, the row index), CueLimit (sint32, -1 none), CueLimitType
//     (uint8), RetriggerInterval (uint16 ms), FadeInTime, FadeOutTime (uint16
//     ms), LastTrigger (uint64 microseconds; copied, the copy is written),
//     ParameterCommands, ParameterCommands2 (data: command lists), Aisacs
//     (data: 16-bit AISAC ids)
//   CategoryActionTable: Category, Target (uint16), Parameter (uint16,
//     0xFFFF: a key action), Value (float), StartTime, EndTime (sint32 ms),
//     StartCurve, EndCurve (uint8), KeyOnStart, KeyOnEnd (uint16, 0xFFFF
//     none), Mode (uint8), CountSelector (uint8, 1 playing), HoldTime (sint32)
//   GameVariableTable: Name, Id (uint32, the row index), Value (float)
//   SelectorTable: Name, LabelCount, FirstLabel (uint16), DefaultLabel
//     (uint16, optional: the label the selector starts at);
//     SelectorLabelTable: Name
//   VoiceLimitGroupNameTable: Name (row = group index)
//   DspBusSettingTable: Name, NumBuses, FirstBus (uint16: the setting's buses
//     are rows FirstBus.. of DspBusTable)
//   DspBusTable: Name (the SCF bus name), Volume (float, 1.0), Pan (data:
//     three big-endian floats; absent: 0, 1, 1), Sends (data: 8 bytes per
//     send: destination bus of the setting (uint16), send type (uint16),
//     level (float)), Effects (data: uint16 rows of DspFxTable)
//   DspSnapshotTable (from 0x00850000): Name, Setting (the setting's name),
//     Effects (data: 8 bytes per effect: bus of the setting, effect slot of
//     the bus, row of DspFxTable holding the snapshot's values (uint16
//     each), 2 unused), Volumes (data: 8 bytes per bus: bus (uint16), 2
//     unused, volume (float))
//   DspFxTable: Name, Type (uint8, old ids), Renderer (uint8), Extra (uint8),
//     Settings, Parameters (data: big-endian 32-bit floats), Record (data:
//     the packed record of old types)
//
// Threads: attach and detach run inside SCF registration (under the AuraEx
// lock); lookups read tables that do not change while attached.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/sound/mwauraex_table.h"

inline constexpr uint32_t MW_AURAEX_SCF_ACTIONS_VERSION = 0x00060000;
inline constexpr uint32_t MW_AURAEX_SCF_CUE_LIMIT_VERSION = 0x00070000;
inline constexpr uint32_t MW_AURAEX_SCF_GAME_VARIABLE_VERSION = 0x00840000;
inline constexpr uint32_t MW_AURAEX_SCF_SELECTOR_VERSION = 0x01050000;
inline constexpr uint16_t MW_AURAEX_SCF_NOT_FOUND = 0xFFFF;
inline constexpr uint32_t MW_AURAEX_SCF_GLOBAL_AISAC2_VERSION = 0x00800000;
inline constexpr uint32_t MW_AURAEX_SCF_SNAPSHOT_VERSION = 0x00850000;

// ---- Attaching ---------------------------------------------------------------------

// 1, or 0 with the reason reported ("E2015042302" for null data or size,
// "E2010012602:SCF File is already set.", "E2010031601:SCF file is made by
// older format.", "E2012112101:..." when the library is up and the image's
// categories per playback exceed the configuration, "E2010012613:..." when
// the image is no SCF). A target other than 0 or 6 warns "W2010071401" and
// leaves the DSP tables empty.
int32_t mwAuraExScf_Attach(const void* data, int64_t size);
// Warns "W2010012605:This config binary is still used." while in use;
// closes every table either way.
void mwAuraExScf_Detach();
int32_t mwAuraExScf_IsAttached();
// Use count of the attached tables (delta +1 / -1).
void mwAuraExScf_ChangeUse(int32_t delta);
// The counts of the attached image (0 and cleared when none).
int32_t mwAuraExScf_GetInfo(MwAuraExScfInformation* out);
uint32_t mwAuraExScf_GetVersion();

// ---- Categories ----------------------------------------------------------------------

struct MwAuraExScfCategoryRow {
  uint32_t id;
  int32_t group;     // -1: none
  const char* name;  // "" when none
  float volume;
  int32_t cue_limit;  // -1: none
  uint8_t cue_limit_type;
  uint16_t retrigger_interval_ms;
  uint16_t fade_in_ms;
  uint16_t fade_out_ms;
  uint64_t last_trigger_us;
  // The two parameter-command lists (null and 0: none); they point into
  // the image, which the reader never writes.
  const uint8_t* commands[2];
  int32_t command_sizes[2];
  // The AISAC ids (big-endian 16-bit values; null and 0: none).
  const uint8_t* aisacs;
  int32_t aisac_bytes;
};
int32_t mwAuraExScf_GetNumCategories();
int32_t mwAuraExScf_GetNumCategoryGroups();
// Index, or -1 ("E2013013001:Specified category id '%d' is not found.").
int32_t mwAuraExScf_GetCategoryIndexById(uint32_t id);
// Index, or -1 (no report: callers decide).
int32_t mwAuraExScf_GetCategoryIndexByName(const char* name);
// 1 and the row, else 0.
int32_t mwAuraExScf_GetCategoryInfo(int32_t index, MwAuraExScfCategoryRow* out);
// The configured maximum of categories and of groups must hold the SCF's:
// 1 with both replaced by the SCF's counts, or 0 with "E2010051300" /
// "E2010051302".
int32_t mwAuraExScf_CheckCategoryLimits(int32_t* max_categories, int32_t* max_groups);

struct MwAuraExScfCategoryActionRow {
  uint16_t category;
  uint16_t target;
  uint16_t parameter;  // 0xFFFF: a key action
  float value;
  int32_t start_ms;
  int32_t end_ms;
  uint8_t start_curve;
  uint8_t end_curve;
  uint16_t key_on_start;  // 0xFFFF: none
  uint16_t key_on_end;
  uint8_t mode;            // 1: the release waits for the start tween
  uint8_t count_selector;  // 1: the playing count, 0: the active count
  int32_t hold_ms;
};
int32_t mwAuraExScf_GetNumCategoryActions();
int32_t mwAuraExScf_GetCategoryAction(int32_t index, MwAuraExScfCategoryActionRow* out);

// ---- Buses -----------------------------------------------------------------------------

// Bus index, or 0xFFFF when the name is unknown.
uint16_t mwAuraExScf_GetBusIndexByName(const char* name);
// 1, or 0 with "E2014080522:Specified bus '%s' is not found.".
int32_t mwAuraExScf_ExistsBus(const char* name);
// "MasterOut", else "BUS0".
uint16_t mwAuraExScf_GetMasterBusIndex();
// Buses with a name (8 for images without a bus table).
int32_t mwAuraExScf_GetNumBuses();

// ---- Game variables, selectors, voice limit groups, AISAC names ------------------------

int32_t mwAuraExScf_GetNumGameVariables();
// 1 with the value, or 0 with "E2012091300:Not exist game-variable 'ID:%d'".
int32_t mwAuraExScf_GetGameVariableById(uint32_t id, float* value);
// 1 with the value, or 0 with "E2012091301:Not exist game-variable 'Name:%s'".
int32_t mwAuraExScf_GetGameVariableByName(const char* name, float* value);

struct MwAuraExScfSelector {
  int32_t index;
  const char* name;
  int32_t label_count;  // bounded by the label table
  int32_t first_label;
};
// 1, or 0 with "E2013081350:Specified selector '%s' is not found.".
int32_t mwAuraExScf_GetSelectorByName(const char* name, MwAuraExScfSelector* out);
// 1 with the label's value (its index in the selector) and name, else 0.
int32_t mwAuraExScf_GetSelectorLabel(int32_t selector, int32_t label, int32_t* value,
                                     const char** name);
// 1 when both are found; the selector index stays set when only the label
// is missing. Warnings "W2013080942" / "W2013080943"; -1 for what is not
// found.
int32_t mwAuraExScf_FindSelectorLabel(const char* selector, const char* label,
                                      int32_t* selector_index, int32_t* label_index);

// Index, or -1 ("E2013013002:Specified voice limit group name '%s' is not found.").
int32_t mwAuraExScf_GetVoiceLimitGroupIndex(const char* name);
// 1 with the count and the limits (decoded once into the reader's own copy),
// or 0 when the image has no list.
int32_t mwAuraExScf_GetVoiceLimitList(int32_t* count, const int32_t** limits);
// The selector's current global label: what the game set last
// (mwAuraExScf_SetSelectorState), else the SCF's "DefaultLabel" column
// (16-bit; 0xFFFF or a label the selector lacks: none); -1 for none and
// for a selector the SCF does not have. The note conditions of sequences
// and the selector synths fall back on it when neither the playback nor
// the player names a label.
int32_t mwAuraExScf_GetSelectorState(int32_t selector);
// Sets it until the SCF is registered again: 1, or 0 with "E2026121680:
// Selector %d has no such label."
// for a selector or label the SCF does not have.
int32_t mwAuraExScf_SetSelectorState(int32_t selector, int32_t label);
// AISAC control id of a control name, or -1.
int32_t mwAuraExScf_GetIndexByName(const char* name);

// ---- DSP -----------------------------------------------------------------------------

// DSP bus settings (0 when the target does not match).
int32_t mwAuraExScf_GetNumDspSettings();

inline constexpr int32_t MW_AURAEX_SCF_DSP_MAX_SENDS = 8;
inline constexpr int32_t MW_AURAEX_SCF_DSP_MAX_EFFECTS = 8;
struct MwAuraExScfDspSetting {
  int32_t index;
  const char* name;
  int32_t num_buses;  // 0 .. 0x7FFF
  int32_t first_bus;  // row of DspBusTable of the setting's bus 0
};
// 1 with the setting of that name, else 0: no SCF "E2017122220:SCF file is
// not registered.", a target that does not match "W2011111111:The target
// information of the SCF does not match.", no settings "W2012101211:The SCF
// file has no dsp setting.", no such name (no report: callers report).
int32_t mwAuraExScf_GetDspSettingInfo(const char* name, MwAuraExScfDspSetting* out);
struct MwAuraExScfDspSend {
  int32_t destination;  // bus of the setting
  int32_t type;
  float level;
};
struct MwAuraExScfDspBus {
  const char* name;
  float volume;
  float pan[3];
  int32_t num_sends;  // at most MW_AURAEX_SCF_DSP_MAX_SENDS (the rest dropped)
  MwAuraExScfDspSend sends[MW_AURAEX_SCF_DSP_MAX_SENDS];
  int32_t num_effects;  // at most MW_AURAEX_SCF_DSP_MAX_EFFECTS (the rest dropped)
  int32_t effects[MW_AURAEX_SCF_DSP_MAX_EFFECTS];  // rows of DspFxTable
};
// 1 with row `index` of the bus table; 0 for a row the table does not hold.
// A null output is "E2011120703" (-2), no bus table "E2011120704" (-2).
int32_t mwAuraExScf_GetDspBusInfo(int32_t index, MwAuraExScfDspBus* out);
// The name of an effect: its Name, or for an older effect stored by type
// the name of that type; null when there is neither.
const char* mwAuraExScf_GetDspFxName(int32_t index);
int32_t mwAuraExScf_GetNumDspFx();
// Effect type from its name ("MWARE/Reverb" 1 ... "MWARE/32BandsEQ" 18,
// other names 255).
int32_t mwAuraExScf_GetDspFxTypeByName(const char* name);
// The new id of an old effect id (1->5, 2->4, 3->2, 4->1, 5->9, 6->3, 7->6,
// 8->7, 9..18 -> +1, 255 stays); 0 with "E2013040301:Invalid DSP FX ID
// (id=%d)" for any other.
int32_t mwAuraExScf_RemapDspFxId(int32_t id);
// 1 with the effect's type (by name from 0x1160000, else its stored id)
// and whether that type came from the name; 0 when there is no such effect.
int32_t mwAuraExScf_GetDspFxType(int32_t index, int32_t* type, int32_t* by_name);
// The settings values and parameters of an effect. *settings_count and
// *parameter_count carry the capacities in and the counts written out.
// Returns the bytes of the effect's parameter words, or -1: no SCF
// ("E2017122218"), no such effect, a renderer other than 0 ("E2017021604"),
// a capacity below what the effect needs (the type's warning), or a record
// shorter than its type. An effect never writes beyond the capacities
// given: an effect whose lists are longer than the capacity is refused.
int32_t mwAuraExScf_GetDspFxParameters(int32_t index, float* settings, int32_t* settings_count,
                                       float* parameters, int32_t* parameter_count, uint8_t* extra);
// The effect's parameters into buffer (cleared for length bytes first), at
// most length bytes of them: the GetDspFxParameters result, or 0 without an
// SCF ("E2017122217").
int32_t mwAuraExScf_CopyDspFxParameters(int32_t index, void* buffer, int32_t length,
                                        uint8_t* extra);

// ---- Global AISACs ---------------------------------------------------------------------
// A handle names a row (its low 14 bits) of the first table when bit 15 is
// set, else of the second (GlobalAisacTable2).
inline constexpr int32_t mwAuraExScf_AisacRow(uint16_t handle) { return handle & 0x3FFF; }

// The AISAC table set of a handle's table (attach its AISACs with
// mwAuraExAisac_Attach(set, mwAuraExScf_AisacRow(handle), tables) under
// the operations of mwAuraExTable_GetAisacOperations); null when that table
// is empty or no SCF is attached ("E2017122222").
const MwAuraExAisacTables* mwAuraExScf_GetAisacTables(uint16_t handle);
// 1 when tables is one of the two global AISAC table sets of the attached
// SCF (what GetAisacTables hands out), else 0; quiet without an SCF.
int32_t mwAuraExScf_IsGlobalAisacTables(const void* tables);
// 1 with the handle's AISAC row, else 0 ("E2017122223" without an SCF).
int32_t mwAuraExScf_GetAisac(uint16_t handle, MwAuraExAisacRow* out);
// The handle's AISAC name (column 0), "" when none.
const char* mwAuraExScf_GetAisacName(uint16_t handle);
// Evaluates row `graph` of the graph table (mwAuraExAisacGraph_Evaluate).
int32_t mwAuraExScf_EvaluateAisacGraph(int32_t graph, int32_t control_type, float x, float* out);

// ---- DSP snapshots ---------------------------------------------------------------------

struct MwAuraExScfDspSnapshot {
  int32_t index;
  const char* name;
  const char* setting;
  const uint8_t* effects;  // 8 bytes per effect (see DspSnapshotTable)
  int32_t num_effects;
  const uint8_t* volumes;  // 8 bytes per bus
  int32_t num_volumes;
};
int32_t mwAuraExScf_GetNumDspSnapshots();
// 1 with snapshot `index`; 0 with "W2012110804:The target information of
// the SCF does not match.", "E2012110805:The SCF file has no dsp setting
// snapshot." or "E2012110806:The specified index is beyond the number of
// dsp setting snapshots.".
int32_t mwAuraExScf_GetDspSnapshotByIndex(int32_t index, MwAuraExScfDspSnapshot* out);
// 1 with the setting's snapshot of that name; 0 with "W2012101213:..." (target),
// "W2012101212:The SCF file has no dsp setting snapshot.", "W2012102612:The
// dsp setting (%s) has no snapshot." or "W2013103112:Could not find
// specified snapshot(%s).".
int32_t mwAuraExScf_GetDspSnapshotByName(const char* setting, const char* name,
                                         MwAuraExScfDspSnapshot* out);
// Entry i of a snapshot: 1 with the bus, effect slot and effect row (or the
// bus and volume), else 0.
int32_t mwAuraExScf_GetDspSnapshotEffect(const MwAuraExScfDspSnapshot* snapshot, int32_t i,
                                         int32_t* bus, int32_t* slot, int32_t* fx);
int32_t mwAuraExScf_GetDspSnapshotVolume(const MwAuraExScfDspSnapshot* snapshot, int32_t i,
                                         int32_t* bus, float* volume);
// The parameters of effect `base` moved toward those of effect `snapshot`
// by factor (0: base, 1: snapshot): out[i] = (snapshot[i] - base[i]) x
// factor + base[i], at most length / 4 values; the parameters that are
// switches or counts take the snapshot's value (Flanger the first, Surrounder
// the second, MultiTapDelay every fourth of the first sixteen, Limiter the
// sixth, Reverb and PitchShifter the third, Biquad and Chorus the first,
// Compressor the seventh (the first before 0x1130000), the equalisers the
// first of every band). Bytes written, or -1 when either effect cannot be
// read or is not for renderer 0.
int32_t mwAuraExScf_InterpolateDspFx(int32_t base, int32_t snapshot, float factor, float* out,
                                     int32_t length);
