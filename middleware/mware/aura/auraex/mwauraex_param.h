#pragma once
// Parameter sets: the playback parameters of every AuraEx player, playback,
// category, cue and sequence track, kept by numeric parameter id. When a
// sound plays, the sets that apply to it are chained (player, category,
// cue, ...) and merged by a fixed rule per id: volumes multiply, pitches
// add, most settings override.
//
// Values are 32-bit words; the word 0x7FFFFFFF marks a value as not set.
// They live in blocks taken lazily from one pool (max_parameter_blocks of
// MwAuraExConfig), one block per group of ids, so a set that only carries a
// volume costs one block. A value is stored as a float, or, for the integer
// ids (81, 93..95, 98..100, 118..121, 145..150, 175, 179), as an int32
// rounded half away from zero; 143, 177, 178 and 180 are floats rounded to
// whole numbers.
//
// Threads: every operation runs under the AuraEx lock (the callers hold it).
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"

inline constexpr uint32_t MW_AURAEX_PARAMETER_UNSET = 0x7FFFFFFF;
// The "no id" answer of mwAuraExParameter_FromCueParameter.
inline constexpr int32_t MW_AURAEX_PARAMETER_NONE = 0xFFFF;
// First AISAC control id; ids from here on (other than 0xFFFF) are controls.
inline constexpr int32_t MW_AURAEX_PARAMETER_AISAC_FIRST = 1000;

// Ids with a meaning the engine layers share.
enum : int32_t {
  MW_AURAEX_PARAM_VOLUME = 0,
  MW_AURAEX_PARAM_CHANNEL0_SEND = 1,
  MW_AURAEX_PARAM_CHANNEL1_SEND = 2,
  MW_AURAEX_PARAM_PITCH = 3,      // cents
  MW_AURAEX_PARAM_PITCH2 = 4,     // cents
  MW_AURAEX_PARAM_PAN_ANGLE = 5,  // degrees
  MW_AURAEX_PARAM_PAN_INTERIOR_DISTANCE = 6,
  MW_AURAEX_PARAM_PAN_LEVEL = 7,
  MW_AURAEX_PARAM_PAN_CENTRE = 11,
  MW_AURAEX_PARAM_PAN_LFE = 12,
  MW_AURAEX_PARAM_PAN_ADDITIONAL_CENTRE = 13,
  MW_AURAEX_PARAM_PAN_ADDITIONAL_LFE = 14,
  MW_AURAEX_PARAM_SEND_MATRIX = 15,  // 15 + input channel x 8 + output speaker, up to 78
  MW_AURAEX_PARAM_BANDPASS_LOW = 79,
  MW_AURAEX_PARAM_BANDPASS_HIGH = 80,
  MW_AURAEX_PARAM_BIQUAD_TYPE = 81,
  MW_AURAEX_PARAM_BIQUAD_FREQUENCY = 82,
  MW_AURAEX_PARAM_BIQUAD_VALUE1 = 83,
  MW_AURAEX_PARAM_BIQUAD_VALUE2 = 84,
  MW_AURAEX_PARAM_3D_VOLUME = 96,
  MW_AURAEX_PARAM_PAN_TYPE = 98,  // 2: 3-D positioning
  MW_AURAEX_PARAM_PAN_SPEAKER_TYPE = 99,
  MW_AURAEX_PARAM_PAN_MODE = 100,
  MW_AURAEX_PARAM_PAN_SPREAD = 101,
  MW_AURAEX_PARAM_BUS_SEND = 102,     // 102..109: level of bus send 0..7
  MW_AURAEX_PARAM_BUS_SEND_B = 110,   // 110..117: second value of bus send 0..7
  MW_AURAEX_PARAM_TIME_LIMIT = 118,   // ms; the first value set stays
  MW_AURAEX_PARAM_START_DELAY = 142,  // ms
  MW_AURAEX_PARAM_START_OFFSET = 143,
  MW_AURAEX_PARAM_FADE_VOLUME = 144,
  MW_AURAEX_PARAM_PRIORITY = 145,
  MW_AURAEX_PARAM_CATEGORY_FADE = 146,
  MW_AURAEX_PARAM_SILENCE_MODE = 150,
  MW_AURAEX_PARAM_INSERT_EFFECT = 159,  // 159..166
  MW_AURAEX_PARAM_TRACK_MUTE = 175,
  MW_AURAEX_PARAM_TRACK_FACTOR = 176,
  MW_AURAEX_PARAM_MXR_RACK = 177,
  MW_AURAEX_PARAM_VOICE_POOL = 179,
  MW_AURAEX_PARAM_SOUND_RENDERER = 180,
};

// Kinds of sets. A set of kind 6 holds a playback's own settings.
inline constexpr int32_t MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK = 6;

struct MwAuraExParameterBlock;
struct MwAuraExParameterSet;
using MwAuraExParameterSetHn = MwAuraExParameterSet*;
struct MwAuraEx3dSource;
struct MwAuraEx3dListener;

// ---- Block pool -------------------------------------------------------------

// Bytes of pool area for n blocks (alignment slack included).
int64_t mwAuraExParameter_CalculatePoolWorkSize(int32_t max_blocks);
// Cuts the area into as many blocks as fit and chains them; replaces any
// pool in use (its blocks must have been returned).
void mwAuraExParameter_InitializePool(void* area, int64_t size);
void mwAuraExParameter_FinalizePool();
// A zeroed block, or null with "E2013102377:Number of parameter blocks is
// not enough.(To avoid this error, increase max_parameter_blocks of
// MwAuraExConfig.)".
MwAuraExParameterBlock* mwAuraExParameter_AllocateBlock();
void mwAuraExParameter_FreeBlock(MwAuraExParameterBlock* block);
int32_t mwAuraExParameter_GetNumBlocks();
int32_t mwAuraExParameter_GetNumUsedBlocks();

// The AuraEx registration point of the pool (MW_AURAEX_MODULE_PARAMETER_BLOCKS)
// and the server stage that clears every set's change flags
// (MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS).
const MwAuraExModuleOperations* mwAuraExParameter_GetModuleOperations();
void mwAuraExParameter_ClearMarksStage(const MwAuraExStageArgs* args);

// ---- Rules --------------------------------------------------------------------

// The value an unset read gives (the bits of a float, or of an int32 for the
// integer ids; MW_AURAEX_PARAMETER_UNSET for ids without a default).
uint32_t mwAuraExParameter_GetDefaultBits(int32_t id);
// The default as a float (integer ids converted); unset ids give the unset
// word reinterpreted, test with mwAuraExParameter_IsUnset.
float mwAuraExParameter_GetDefault(int32_t id);
// Combines a contribution x onto an existing value a by the rule of id.
float mwAuraExParameter_Combine(int32_t id, float a, float x);
// 1 when the float carries the unset word.
int32_t mwAuraExParameter_IsUnset(float value);
// Cue-data parameter number to parameter id (MW_AURAEX_PARAMETER_NONE for
// numbers without one).
int32_t mwAuraExParameter_FromCueParameter(int32_t number);
// A normalised cutoff (0..1) in Hz: 24 x 1000^x, clamped to 24..24000.
float mwAuraExParameter_NormalizedToCutoff(float x);
// v spread at random by +-range within low..high (range 0: v clamped).
float mwAuraExParameter_RandomSpread(MwAuraExRngHn rng, float v, float range, float low,
                                     float high);

// ---- Sets -----------------------------------------------------------------------

// Bytes of work for a set with C AISAC controls and G category-group entries.
int64_t mwAuraExParameterSet_CalculateWorkSize(int32_t num_controls, int32_t num_category_groups);
// Lays the set out in work (aligned to 8 inside it), resets it and links it
// onto the list of all sets. Null (-2 report) for a bad argument, (-3) for
// a work area that is too small.
MwAuraExParameterSetHn mwAuraExParameterSet_Create(int32_t num_controls,
                                                   int32_t num_category_groups, int32_t kind,
                                                   void* work, int64_t size);
void mwAuraExParameterSet_Destroy(MwAuraExParameterSetHn set);
// Every value unset, every block back to the pool, the scale 1.0.
void mwAuraExParameterSet_Reset(MwAuraExParameterSetHn set);
int32_t mwAuraExParameterSet_GetKind(MwAuraExParameterSetHn set);
// Every stored word, array and block copied (blocks allocated or freed to
// match). 1 on success, 0 when the pool ran dry (reported).
int32_t mwAuraExParameterSet_Copy(MwAuraExParameterSetHn destination,
                                  MwAuraExParameterSetHn source);
// The number of pool blocks the set holds.
int32_t mwAuraExParameterSet_GetNumBlocks(MwAuraExParameterSetHn set);

// The storage of a group, matrix or in-set id: its 32-bit word and change
// byte, taking the group's block on first use. 1, or 0 (both null) for ids
// stored elsewhere or unsupported, or when the pool ran dry (reported).
int32_t mwAuraExParameter_Locate(MwAuraExParameterSetHn set, int32_t id, uint32_t** word,
                                 uint8_t** changed);
// Writes a value. Ids 102..109 set the level of a bus send, 110..117 its
// second value; AISAC control ids are kept in the control array. Writing a
// different value sets the value's and the set's change flag. Unsupported
// ids (8, 122, ...) and 147..149 do nothing. 1 when the value is stored
// (or unchanged), 0 when it was not.
int32_t mwAuraExParameter_Set(MwAuraExParameterSetHn set, int32_t id, float value);
// The stored value, or the default, which is then stored. 1 when *value is
// a value, 0 when the id has none (unset, unsupported, or no block).
int32_t mwAuraExParameter_Get(MwAuraExParameterSetHn set, int32_t id, float* value);
// The raw word as stored (MW_AURAEX_PARAMETER_UNSET when unset; no default
// is stored).
uint32_t mwAuraExParameter_GetStoredBits(MwAuraExParameterSetHn set, int32_t id);
// Writes an integer exactly: the integer ids keep the int32 word as given
// (float writes round to float precision first, which loses the low bits of
// values above 2^24, such as voice-pool identifiers); other ids take the
// value as a float, as mwAuraExParameter_Set. The unset word 0x7FFFFFFF and
// a null set are refused ("E2026121561", -2). 1 when stored, else 0.
int32_t mwAuraExParameter_SetInt(MwAuraExParameterSetHn set, int32_t id, int32_t value);
// An integer id's value, exact as stored (rounded for float ids); fallback
// when unset.
int32_t mwAuraExParameter_GetInt(MwAuraExParameterSetHn set, int32_t id, int32_t fallback);
// Adds a contribution: an unset value takes x (ids 9..12 stay unset), a set
// value combines by the rule. The change flags are set.
void mwAuraExParameter_Add(MwAuraExParameterSetHn set, int32_t id, float x);
// 1 when the block of the group holding id has been taken (a value of
// the group was written or read).
int32_t mwAuraExParameterSet_HasGroup(MwAuraExParameterSetHn set, int32_t id);
// Row `row` (input channel 0..7) of the explicit send matrix (ids 15..78):
// 1 and the eight stored values (the unset word where unset) when the row
// has been written, else 0.
int32_t mwAuraExParameterSet_GetMatrixRow(MwAuraExParameterSetHn set, int32_t row, float values[8]);
// 1 when the value's change flag is set.
int32_t mwAuraExParameter_IsChanged(MwAuraExParameterSetHn set, int32_t id);
// The set's two change flags: bit 0 values, bit 1 controls or categories.
int32_t mwAuraExParameterSet_GetChangeFlags(MwAuraExParameterSetHn set);
void mwAuraExParameterSet_ClearChangeFlags(MwAuraExParameterSetHn set);
void mwAuraExParameterSet_ClearAllChangeFlags();

// ---- Typed reads for the player layer ------------------------------------------
// Each gives the value or a neutral one (1.0 for factors, 0 otherwise) and
// ORs the value's change flag into *changed (may be null).

// Value of a float id, or neutral when unset.
float mwAuraExParameter_GetFloat(MwAuraExParameterSetHn set, int32_t id, float neutral,
                                 uint8_t* changed);
// Volume (id 0) times the set's scale.
float mwAuraExParameter_GetVolume(MwAuraExParameterSetHn set, uint8_t* changed);
// 2^(pitch cents / 1200), times base when base > 0.
float mwAuraExParameter_GetFrequencyFactor(MwAuraExParameterSetHn set, float base,
                                           uint8_t* changed);
// Band-pass cutoffs in Hz (defaults 24, 24000); 1 when the filter is active
// (a cutoff other than 24 or 24000).
int32_t mwAuraExParameter_GetBandPass(MwAuraExParameterSetHn set, float* low_hz, float* high_hz,
                                      uint8_t* changed);
// Biquad: type (0), frequency Hz (24000), two further values (1.0, 1.0).
// 1 when a value is set and changed, or when forced.
int32_t mwAuraExParameter_GetBiquad(MwAuraExParameterSetHn set, int32_t force, int32_t* type,
                                    float* frequency_hz, float* value1, float* value2);

// ---- Set links and 3-D ------------------------------------------------------------

// The set above this one (player above playback, parent category, ...).
void mwAuraExParameterSet_SetUpper(MwAuraExParameterSetHn set, MwAuraExParameterSetHn upper);
// The set carrying the playback's own settings (used when set's kind is not 6).
void mwAuraExParameterSet_SetOwner(MwAuraExParameterSetHn set, MwAuraExParameterSetHn owner);
// (Tween sets that follow the own-settings set: mwAuraExTween_Attach.)
void mwAuraExParameterSet_Set3d(MwAuraExParameterSetHn set, MwAuraEx3dSource* source,
                                MwAuraEx3dListener* listener);
MwAuraEx3dSource* mwAuraExParameterSet_Get3dSource(MwAuraExParameterSetHn set);
MwAuraEx3dListener* mwAuraExParameterSet_Get3dListener(MwAuraExParameterSetHn set);
// The float scale that multiplies along a chain (1.0 after reset).
void mwAuraExParameterSet_SetScale(MwAuraExParameterSetHn set, float scale);
float mwAuraExParameterSet_GetScale(MwAuraExParameterSetHn set);

// Category slots (eight; 0xFFFFFFFF free). The category module resolves an
// entry to the category's set and gives each category set its parent through
// the upper link.
int32_t mwAuraExParameterSet_SetCategory(MwAuraExParameterSetHn set, int32_t slot, uint32_t entry);
uint32_t mwAuraExParameterSet_GetCategory(MwAuraExParameterSetHn set, int32_t slot);
using MwAuraExCategoryResolver = MwAuraExParameterSetHn (*)(uint32_t entry);
void mwAuraExParameterSet_SetCategoryResolver(MwAuraExCategoryResolver resolver);
// The level the set's categories give a sound: the product, over every
// category the set or its upper sets name (resolved, with the category's
// upper sets and attached tween sets), of its volume (0) and fade volume
// (144), and 0 while its fade flag (146) is 1. 1.0 without categories.
// Reads stored values only (nothing is allocated).
float mwAuraExParameterSet_GetCategoryLevel(MwAuraExParameterSetHn set);

// ---- Chains -----------------------------------------------------------------------

inline constexpr int32_t MW_AURAEX_PARAMETER_CHAIN_MAX = 64;
struct MwAuraExParameterChain {
  MwAuraExParameterSetHn sets[MW_AURAEX_PARAMETER_CHAIN_MAX];  // head first
  int32_t count;
  int32_t change_flags;  // ORed change flags of the sets above the playback's
  MwAuraEx3dSource* source;
  MwAuraEx3dListener* listener;
};
// The chain of a playback's set: its upper sets from the topmost down to
// it, the own-settings set, its tween sets, then each category with its
// parents. A chain longer than the capacity is cut (reported once).
void mwAuraExParameterSet_BuildChain(MwAuraExParameterSetHn set, MwAuraExParameterChain* chain);
// Merges the values of parent into set by the per-id rules.
void mwAuraExParameter_Merge(MwAuraExParameterSetHn set, MwAuraExParameterSetHn parent);
// Resets destination and merges every set of the chain into it in order;
// the filter values written on the chain's playback set itself are combined
// last. 1 on success, 0 when the block pool ran dry.
int32_t mwAuraExParameterSet_MergeChain(MwAuraExParameterSetHn destination,
                                        const MwAuraExParameterChain* chain,
                                        MwAuraExParameterSetHn playback_set);
