#pragma once
// Cue lookup and cue resolution. A cue of a cue sheet is a tree: the cue
// refers to a waveform, a synth, a sequence, a block sequence, a
// sound-generator waveform or a link to another cue; synths hold lists of
// further references with a choice rule. Starting a cue walks that tree
// once, chooses the branches that play this time, creates child playbacks
// for links, and hands every chosen waveform to the player (one slot each)
// so that each playback level becomes one sound of the player's sound player.
//
// The only table data a walk changes is the stored current index of
// sequential, shuffle, combo and no-repeat choices, which it writes back
// into the loaded sheet (the sheet's tables must be writable).
//
// What the walk reads of the sheet's tables (sound/mwauraex_table.h):
//   cue: reference type and index, the AISAC references, column 4 the row
//     of the cue's parameter-command list in the second command table
//     (0xFFFF none; run at the start, where a command may cancel it);
//   synth: choice rule (0 all, 1 sequential, 2 shuffle, 3 weighted random,
//     4 weighted random without repeat, 5 time-based, 6 combo, 7 selector),
//     column 2 and column 10 the rows of its two parameter-command lists in
//     the second command table (run on the level's set; a cancel drops the
//     synth's branch), the items (reference type and index), column 4 the
//     weights (rules 3, 4), the times in ms (rule 5) or the label of each
//     item as a string row (rule 7), column 5 the loop-start item and
//     column 6 the combo time in ms (rule 6), column 7 the current index
//     (written back), column 9 its AISAC references (16-bit rows);
//   waveform: encode type, locations, channels, rate, loop, sample count;
//   sequence: volume, column 1 the sequence type (8: a playlist, whose
//     notes wait as the track's pending entry until the playlist step
//     starts them; anything else: a track sequence) and the track list;
//     track: column 0 its command data
//     row in the first command table (the track's command stream), column
//     1 its row of the action-track table (0xFFFF none);
//   action track: column 0 the kind (1 cue by id, 2 cue by name, 3 category
//     by id, 4 category by name, 7 none), 1 the id (32-bit), 2 the string
//     row of the name, 3 the string row of another sheet's name (0: this
//     sheet). A cue target's live playbacks are what the action commands
//     act on; 7099 / 7100 start the target cue in a child playback.
//
// What command lists on the way set for the rest of the walk: the selector
// that selector synths choose by (command 99), the label the playback holds
// for it (100 / 125; before the player's label and the SCF's global one),
// the waveform index list (109: waveform rows that play in place of the
// waveform reached) and the cue's own limit (73 / 79, below).
//   link: column 0 the target cue's id (-1: by name), column 1 the string
//     row of the target cue's name, column 2 the string row of the other
//     sheet's name (0: this sheet); row 0 of the string table is "".
//
// Threads: everything runs under the AuraEx lock, which the callers hold.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_scb.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

// Key kinds of a start request (the player's source kinds).
enum : int32_t {
  MW_AURAEX_CUE_KEY_ID = 1,
  MW_AURAEX_CUE_KEY_NAME = 2,
  MW_AURAEX_CUE_KEY_INDEX = 3,
};
// Reference types of cues, synth items and links.
enum : int32_t {
  MW_AURAEX_CUE_REF_WAVEFORM = 1,
  MW_AURAEX_CUE_REF_SYNTH = 2,
  MW_AURAEX_CUE_REF_SEQUENCE = 3,
  MW_AURAEX_CUE_REF_LINK = 5,
  MW_AURAEX_CUE_REF_LINK_SYNTH = 6,
  MW_AURAEX_CUE_REF_LINK_SEQUENCE = 7,
  MW_AURAEX_CUE_REF_BLOCK_SEQUENCE = 8,
  MW_AURAEX_CUE_REF_LINK_BLOCK_SEQUENCE = 9,
  MW_AURAEX_CUE_REF_SOUND_GENERATOR = 11,
};
// Deepest playback level a walk creates.
inline constexpr int32_t MW_AURAEX_CUE_MAX_DEPTH = 8;

// One chosen waveform, as the player turns it into a slot.
struct MwAuraExCueWaveform {
  MwAuraExScbHn sheet;
  int32_t index;            // waveform row (-1 for a sound generator)
  int32_t source_kind;      // MW_AURA_SOUND_SOURCE_SWB, _SWB_PAIR or _SAMPLES
  MwAuraSwbHn memory_bank;  // with memory_id (null: none)
  int32_t memory_id;
  MwAuraSwbHn stream_bank;  // with stream_id (null: none)
  int32_t stream_id;
  int32_t format_bit;  // MW_AURA_FORMAT_BIT_* of the encode type
  int32_t renderer;    // -1: the player's (encode types 14-17 set one)
  int32_t channels;
  int32_t sampling_rate;
  int32_t loop;
  int32_t voice_limit_group;  // -1 none
  int32_t raw_pcm_loop;       // 1: the RawPCM Float loop rule applies
};

// What a start asks of the player: add one slot for a waveform (slot index,
// or -1 when none could be added), and make the pending slots into one sound
// that plays for the info (sound id, or -1).
struct MwAuraExCueStartRequest {
  int32_t (*add_waveform)(void* user, MwAuraExPlaybackInfo* info, const MwAuraExCueWaveform* w);
  int32_t (*create_sound)(void* user, MwAuraExPlaybackInfo* info);
  void* user;
  MwAuraExPlaybackInfo* playback;  // the root playback of the start
  MwAuraExScbHn sheet;
  int32_t key_kind;  // MW_AURAEX_CUE_KEY_*
  int32_t key;       // id or index
  const char* name;  // kind 2
  int64_t start_time_ms;
  // Start time limit in ms (0: none): a waveform level gets it as parameter
  // 118 and, when the waveform ends, its length plus one second less the
  // limit (not below 0) as parameter 119.
  int64_t start_time_limit_ms;
  float control_value;      // compared by time-based synths
  int32_t requested_block;  // block sequences: the block to start at (-1: 0)
  MwAuraExRngHn rng;        // null: mwAuraEx_GetRng()
};

// ---- Lookups ----------------------------------------------------------------------

// Index of the cue with that id, or -1 (also for a sheet without cues).
int32_t mwAuraExCue_GetIndexById(MwAuraExScbHn sheet, int32_t id);
// Index of the cue with that name, or -1. A sheet whose cues have no names
// reports "E2015121605:The cuesheet(%s) has no cue name information.".
int32_t mwAuraExCue_GetIndexByName(MwAuraExScbHn sheet, const char* name);
// The index when it is below the sheet's cue count, else -1.
int32_t mwAuraExCue_GetIndexByIndex(MwAuraExScbHn sheet, int32_t index);
int32_t mwAuraExCue_GetNumCues(MwAuraExScbHn sheet);
// The cue's name, or null: "E2009121503:Can not find specified cue.
// (Index:%d)" when no name row names it, "E2015121603:..." without names.
const char* mwAuraExCue_GetNameByIndex(MwAuraExScbHn sheet, int32_t index);
// The same by id ("E2015121604:..." without names).
const char* mwAuraExCue_GetNameById(MwAuraExScbHn sheet, int32_t id);

// ---- Starting -----------------------------------------------------------------------

// Index of the request's cue, or -1: "E2009121700:Not exist cue 'ID:%d'",
// "E2009121701:Not exist cue '%s'" or "E2009121702:Not exist cue
// 'Index:%d'"; another key kind fails silently.
int32_t mwAuraExCue_Resolve(const MwAuraExCueStartRequest* request);
// Resolves the cue and walks it. The number of sounds created (0: nothing
// plays; what was created stays with the playback and is released with it).
int32_t mwAuraExCue_Start(const MwAuraExCueStartRequest* request);

// The cue an info plays (the playback hook cue_of): 1 with the sheet's name
// and the cue index, else 0.
int32_t mwAuraExCue_CueOf(const MwAuraExPlaybackInfo* info, const char** sheet_name,
                          int32_t* index);
void mwAuraExCue_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
// The cue limits of commands 73 / 79: a cue's playbacks (per sheet and cue)
// are at most the command's count at a time; a full limit of type 1
// refuses the new start (cancel callback, kind cue limit), any other type
// stops the oldest playback of the cue (reason 54).
struct MwAuraExParameterCommandHooks;
void mwAuraExCue_FillCommandHooks(MwAuraExParameterCommandHooks* hooks);
// The sequencer's hooks that belong to cue resolution: a note starts the
// cue of the sequence's sheet whose index it names, in the sequence's
// playback ("W2012082705:Could not find specified link-cue(Index:%d)." for
// an index the sheet does not have).
struct MwAuraExSequencerHooks;
const MwAuraExSequencerHooks* mwAuraExCue_GetSequencerHooks();
