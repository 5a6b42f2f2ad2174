#pragma once
// Parameter commands: the small command lists that cue sheets attach to
// cues, tracks, waveforms and categories. A list sets the parameters of a
// playback (volume, pitch, pan, filters, envelope, bus sends, delay),
// registers it in categories and cue limits, gives it beat-sync settings,
// decides probability and re-trigger intervals and configures selectors and
// tracks. This module is their interpreter, and it holds the two pools the
// interpreter and the sequencer work with:
// - the cue parameter pool, which lends parameter sets to the sequencer and
//   to category lookups;
// - the pool of play configs (MwAuraCuePlayConfig), the scratch record in
//   which a sequence track (or the cue resolution of a player) describes one
//   start request. A freed play config is not reused before the next server
//   step (MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS recycles it), so a pointer
//   kept during a step never sees a new owner.
//
// List format: each command is a code (uint16), a payload length (uint8)
// and the payload; multi-byte values are big-endian and read byte by byte.
// A list ends at code 0 or at the end of its range. A command whose payload
// runs past the range, or is shorter than the command needs, ends the list
// with "E2026121501:Parameter command %d is truncated." (the start goes on
// with what was applied before it).
//
// Threads: the interpreter and the cue parameter pool run under the AuraEx
// lock (callers hold it); the play config pool has its own lock, because the
// API threads (cue starts) and the server step both use it.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

struct MwAuraExSequenceItem;       // sequencer records (opaque here)
struct MwAuraExSequenceTrackItem;  //
struct MwAuraExSequence;           //

// ---- Cue sheet view ---------------------------------------------------------------

// One row of a cue sheet's beat-sync table (command 113).
struct MwAuraExBeatSyncRow {
  float tempo;  // beats per minute
  uint8_t beats_per_bar;
  uint8_t second;
  uint32_t sync_mask;  // bit n: beat n of a bar is a sync point
  uint32_t start;      // samples, inclusive
  uint32_t end;        // samples, inclusive
  uint32_t sampling_rate;
};

// What the interpreter (and the sequence command streams) read of the cue
// sheet that holds a list. The cue-sheet reader fills it; a null view (or a
// null operation) answers "not found".
struct MwAuraExCueSheetView {
  const void* sheet;
  uint32_t format_version;
  // The string at a byte index of the sheet's string table; null outside.
  const char* (*string_at)(const void* sheet, uint32_t index);
  // 1 and row `index` of the beat-sync table; 0 outside the table.
  int32_t (*beat_sync_row)(const void* sheet, int32_t index, MwAuraExBeatSyncRow* out);
};
// Format versions that change how lists are read.
inline constexpr uint32_t MW_AURAEX_CUE_SHEET_CATEGORY_VERSION = 0x00700000;
inline constexpr uint32_t MW_AURAEX_CUE_SHEET_PAN_TYPE_VERSION = 0x011FFFFF;

// ---- Cue parameter pool -------------------------------------------------------------

struct MwAuraCueParameter;  // one lent parameter set

struct MwAuraCueParameterPoolConfig {
  int32_t num_entries;     // first entry count (64)
  int32_t num_extra;       // second entry count (16)
  int32_t size_value;      // category groups per set (4)
  int32_t num_parameters;  // AISAC controls per set (8)
};
void mwAuraCueParameterPool_SetDefaultConfig(MwAuraCueParameterPoolConfig* config);
// Work bytes (null: the defaults); -1 for a negative count.
int64_t mwAuraCueParameterPool_CalculateWorkSize(const MwAuraCueParameterPoolConfig* config);
// 1 on success. Work null with size 0: allocated through the user
// allocator. A second initialise counts one more reference and reports
// "E2010022403:..."; a work area smaller than the work size is "E2010022400"
// (-2) and 0.
int32_t mwAuraCueParameterPool_Initialize(const MwAuraCueParameterPoolConfig* config, void* work,
                                          int64_t size);
// Reference counted. Before initialising: "E2010022404:..."; the last
// finalise with entries still lent warns "W2012010601:..." and lets go of
// the memory anyway.
void mwAuraCueParameterPool_Finalize();
// An entry with a fresh parameter set (kind: the playback kind), or null
// with "W2010042801:MwAuraCueParameterPool's config parameter
// 'num_parameters' is not enough.".
MwAuraCueParameter* mwAuraCueParameterPool_Allocate();
void mwAuraCueParameterPool_Free(MwAuraCueParameter* entry);
MwAuraExParameterSetHn mwAuraCueParameter_GetSet(MwAuraCueParameter* entry);
int32_t mwAuraCueParameterPool_GetNumFree();
// The core module (MW_AURAEX_MODULE_CUE_PARAMETERS): the default pool with
// the configuration's AISAC count and categories per playback.
const MwAuraExModuleOperations* mwAuraCueParameterPool_GetModuleOperations();

// ---- Play configs -------------------------------------------------------------------------

inline constexpr int32_t MW_AURA_CUE_PLAY_CONFIG_SLOTS = 8;
inline constexpr int32_t MW_AURA_CUE_PLAY_CONFIG_RELEASES = 8;

// One start request (or the cue start context of a player's own start).
// The fields the interpreter writes are named after their commands.
struct MwAuraCuePlayConfig {
  // Set up by the caller.
  int16_t sound_number;  // -1: none
  int16_t value_a;       // -1
  int16_t value_b;       // -1
  const uint8_t* command_data;
  int32_t seek_lateness_ms;
  int32_t start_offset_ms;
  int32_t item_elapsed_ms;
  MwAuraExSequenceItem* item;
  MwAuraExSequenceTrackItem* track;  // the track that issues the start
  MwAuraExSequenceItem* switch_item;
  MwAuraExSequenceTrackItem* issuing_track;
  MwAuraCueParameter* cue_parameter;  // lent set of this start (null: none yet)
  // Cue parameters the commands queued; released after the frame.
  MwAuraCueParameter* releases[MW_AURA_CUE_PLAY_CONFIG_RELEASES];
  int32_t num_releases;
  const MwAuraExCueSheetView* sheet;
  MwAuraExSequence* sequence;
  MwAuraExPlaybackInfo* info;
  uint16_t categories[MW_AURAEX_MAX_CATEGORIES_PER_PLAYBACK];  // 0xFFFF: none
  uint8_t slots[MW_AURA_CUE_PLAY_CONFIG_SLOTS];                // 0xFF: empty (command 109)
  uint8_t slot_lock;                                           // 1: command 109 adds nothing
  uint8_t start_byte;                                          // command 34, first byte
  uint8_t probability_checked;
  uint8_t byte_103;
  uint8_t byte_110;
  uint8_t byte_116;
  uint8_t byte_123;
  uint8_t byte_124;
  uint8_t note_byte;     // commands 8004 / 8006 of the sequence streams
  float game_variable;   // commands 91, 92
  uint32_t stamp_value;  // command 94
  uint16_t stamp_id;
  uint64_t stamp_time_us;  // the timestamp the data held before the command
  int32_t track_index;
  int32_t duration_ms;
  int32_t start_kind;  // 1, or 4 for playlist sequences
  uint16_t values_101[2];
  uint16_t values_102[2];
  uint16_t value_126;
  float tempo;
  // Selector of command 99 (a string index, 0xFFFFFFFF none) and the
  // selector label of commands 100 / 125 (-1 none).
  uint32_t selector_name_index;
  int32_t selector;
  int32_t selector_label;
};

// Clears a record to its start state (ids -1, slots and categories empty).
void mwAuraCuePlayConfig_Clear(MwAuraCuePlayConfig* config);

// Pool of count records (the caller's work, mwAuraCuePlayConfig_CalculateWorkSize
// bytes; null work: allocated). 1 on success.
int64_t mwAuraCuePlayConfig_CalculateWorkSize(int32_t count);
int32_t mwAuraCuePlayConfig_Initialize(int32_t count, void* work, int64_t size);
void mwAuraCuePlayConfig_Finalize();
// A cleared record from the free list, else a recycled one; null with
// "E2018110504:Failed to allocate MwAuraCuePlayConfig. (Increase
// max_sequences of MwAuraExConfig.)".
MwAuraCuePlayConfig* mwAuraCuePlayConfig_Allocate();
// Moves the record to the recycle list (not cleared, not reused this step).
void mwAuraCuePlayConfig_Free(MwAuraCuePlayConfig* config);
// Clears up to count recycled records and puts them on the free list
// (count < 0: all of them).
void mwAuraCuePlayConfig_Recycle(int32_t count);
int32_t mwAuraCuePlayConfig_GetRecycleCount();
int32_t mwAuraCuePlayConfig_GetNumFree();
// The core module (MW_AURAEX_MODULE_CUE_PLAY_CONFIGS, max_sequences records)
// and the server stage (MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS) that recycles
// what the previous step freed.
const MwAuraExModuleOperations* mwAuraCuePlayConfig_GetModuleOperations();
void mwAuraCuePlayConfig_ServerStage(const MwAuraExStageArgs* args);

// ---- The interpreter --------------------------------------------------------------------

// Cue limit of a start (commands 73, 79).
struct MwAuraExCueLimitRecord {
  uint32_t count_word;  // count in the low half; 0xFFFF0000: ignored (old sheet)
  uint16_t type;
  uint8_t third;  // command 79
  uint8_t set;    // 1 when a command wrote the record
};

enum : int32_t {
  MW_AURAEX_COMMANDS_CUE = 1,       // 11 and 12 become 0 when the list left them unset
  MW_AURAEX_COMMANDS_WAVEFORM = 2,  // 98 becomes 0 when unset (sheets up to 0x11FFFFF)
  MW_AURAEX_COMMANDS_TRACK = 3,     // 120 only records its data
  MW_AURAEX_COMMANDS_CATEGORY = 4,  // a category's parameter list
};

// The player block's side of the commands. A null entry: that part is
// absent (its commands apply what they can and never cancel).
struct MwAuraExParameterCommandHooks {
  // Cue limit of commands 73 / 79: 1 registered, 0 refused (cancels).
  int32_t (*register_cue_limit)(MwAuraExPlaybackInfo* info, const MwAuraExCueLimitRecord* limit);
  // Called when command 43 cancels a start: (kind 2, player, playback id).
  void (*cancel)(int32_t kind, MwAuraExPlayer* player, MwAuraExPlaybackId id);
  // Applies category `index`'s parameters to the set (command 65): 1 on
  // success. Null: the category's slot entry is entered into the set.
  int32_t (*apply_category)(MwAuraExParameterSetHn set, int32_t index);
  // Two cone angles in degrees into the set (command 67). Null: p85 and
  // p86 take the angles.
  void (*set_cone)(MwAuraExParameterSetHn set, float inside_degrees, float outside_degrees);
  // Gives the info a beat-sync state with the settings (commands 98, 113):
  // 1 on success, 0 when none is free (cancels).
  int32_t (*create_beat_sync)(MwAuraExPlaybackInfo* info, const MwAuraExBeatSyncRow* rows,
                              int32_t count);
  // Command 115 and 119 reach the current track through these.
  void (*track_beat_sync)(MwAuraExSequenceTrackItem* track, uint32_t tempo, uint32_t rate,
                          uint32_t end);
  void (*track_label_bitmap)(MwAuraExSequenceTrackItem* track, const uint8_t* bitmap,
                             int32_t length);
  // Commands 93, 4051, 4052 on the play config's track / issuing item.
  void (*track_replace)(MwAuraExSequenceTrackItem* track, uint8_t flag);
  void (*track_mode)(MwAuraExSequenceTrackItem* track, MwAuraExSequenceItem* item, uint8_t mode);
};
// Installs the hooks (null: none). The table must outlive its use.
void mwAuraExParameterCommand_SetHooks(const MwAuraExParameterCommandHooks* hooks);

struct MwAuraExParameterCommandArgs {
  MwAuraExParameterSetHn set;  // written by the commands
  uint8_t* begin;              // the list (timestamps are written back)
  uint8_t* end;
  MwAuraCuePlayConfig* config;        // null: the commands that need one are skipped
  MwAuraExCueLimitRecord* cue_limit;  // null: cue limit commands are skipped
  MwAuraExRngHn rng;                  // null: mwAuraEx_GetRng()
  int32_t kind;                       // MW_AURAEX_COMMANDS_*
  const MwAuraExCueSheetView* sheet;  // null: no sheet
};
// Interprets one list. 1 when the start may go on, 0 when a command
// cancelled it; -2 for a null set or a range whose end lies before its
// start ("E2026121500").
int32_t mwAuraExSequencer_ApplyParameterCommands(const MwAuraExParameterCommandArgs* args);
// The commands a looping sequence applies again at its restart: 91, 92 and
// 99 into the play config.
void mwAuraExSequencer_ApplyInitialCommands(uint8_t* begin, uint8_t* end,
                                            MwAuraCuePlayConfig* config);

// Stores value at the index of the named bus in a per-bus array of count
// values, when an SCF is attached and knows the bus; 1 when stored.
int32_t mwAuraExScf_SetBusValue(float* values, int32_t count, const char* name, float value);

// A bus index from a bus name for the send commands: the SCF's bus table
// when one is attached, else "BUS0".."BUS7" (0-7) and "MasterOut" (0);
// 0xFFFF when unknown.
uint16_t mwAuraExParameterCommand_BusIndex(const char* name);
