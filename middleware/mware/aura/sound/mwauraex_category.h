#pragma once
// Categories: groups of playbacks across cue sheets and players, defined by
// the registered SCF. Each category keeps three counts of its playbacks
// (linked, playing, active), a cue limit (how many playbacks it may hold,
// with priority-based replacement), a re-trigger interval, a parameter set
// whose volume, fade volume (144) and fade flag (146) scale every playback
// of the category, category actions (a parameter of another category
// tweened, or a key raised, while the category is in use) and a list of
// keys that sequence tracks test.
//
// The records live in the SCF area: the module is initialised with the
// area, its table is built from the SCF tables at registration and released
// at unregistration. Once per server step (MW_AURAEX_STAGE_CATEGORIES) the
// fades advance, the actions update and the keys age.
//
// A playback joins the categories of its player (mwAuraExPlayer_SetCategoryById)
// at its start; the playback hooks keep the counts and cue limits.
//
// Threads: under the AuraEx lock (fades take it themselves).
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

// Fade states.
enum : int32_t {
  MW_AURAEX_CATEGORY_FADING = 0,
  MW_AURAEX_CATEGORY_IDLE = 1,
  MW_AURAEX_CATEGORY_FADING_TO_STOP = 2,
};
// Stop reasons of this layer.
inline constexpr int32_t MW_AURAEX_CATEGORY_REASON_CUE_LIMIT = 47;
inline constexpr int32_t MW_AURAEX_CATEGORY_REASON_FADE_STOP = 65;
inline constexpr uint16_t MW_AURAEX_CATEGORY_NONE = 0xFFFF;

// ---- Module ------------------------------------------------------------------------------

// Bytes of work for C categories (and as many actions) and G groups.
int64_t mwAuraExCategory_CalculateWorkSize(int32_t categories, int32_t groups);
// Lays the module out in work (2 x C key nodes). 1, or 0 for a bad
// argument or a small area.
int32_t mwAuraExCategory_Initialize(int32_t groups, int32_t categories, int32_t per_playback,
                                    void* work, int64_t size);
void mwAuraExCategory_Finalize();
int32_t mwAuraExCategory_IsInitialized();
// Builds every category from the attached SCF tables: its parameter set
// (volume; 146 = 0), its cue limit, re-trigger interval and fade times,
// then the category actions. 1, or 0 (reported: "E2011112851" without the
// module, "E2010051300" / "E2010051302" when the SCF does not fit,
// "E2010110100:AuraExCategory's initialize parameter 'max_categories' is
// not enough." for too many actions); nothing is left built on failure.
int32_t mwAuraExCategory_BuildTable();
// Destroys every category's and action's parameter set and empties the table.
void mwAuraExCategory_ReleaseTable();
int32_t mwAuraExCategory_GetNumCategories();
// Group of a category (-1 none or unknown).
int32_t mwAuraExCategory_GetGroup(int32_t index);
// The category's parameter set (null for an unknown index; bit 15 set
// gives null too).
MwAuraExParameterSetHn mwAuraExCategory_GetParameterSet(int32_t index);
// The parameter-set category entry of a category ((group << 16) | index;
// categories without a group use 0x8000 + index as their group).
uint32_t mwAuraExCategory_GetSlotEntry(int32_t index);

// ---- Counts -----------------------------------------------------------------------------

void mwAuraExCategory_AddLink(int32_t index);
void mwAuraExCategory_RemoveLink(int32_t index);
void mwAuraExCategory_CountUp(int32_t index, int32_t active, int32_t playing);
void mwAuraExCategory_CountDown(int32_t index, int32_t active, int32_t playing);
struct MwAuraExCategoryCounts {
  int32_t linked;
  int32_t playing;
  int32_t active;
  int32_t cue_limited;  // playbacks registered in the cue limit
};
// 1 and the counts, 0 for an unknown index ("E2019013022").
int32_t mwAuraExCategory_GetCounts(int32_t index, MwAuraExCategoryCounts* out);

// ---- Cue limits, re-trigger, keys --------------------------------------------------------

// Registers the info in the cue limits of all its categories: 1 when it
// fits, replacing (stop reason 47) the lowest-priority playback where a
// limit is full; 0 when it is refused (nothing registered; the player's
// cancel callback is called with MW_AURAEX_CANCEL_CUE_LIMIT, the player and
// the playback id).
int32_t mwAuraExCategory_RegisterCueLimits(MwAuraExPlaybackInfo* info);
void mwAuraExCategory_ReleaseCueLimits(MwAuraExPlaybackInfo* info);
// 1 when a start of a playback in these categories must be refused by a
// re-trigger interval; otherwise the start time is noted in each category
// that has one and 0 is returned. "E2017122171:SCF is not registered."
// (0) without an SCF.
int32_t mwAuraExCategory_CheckRetrigger(const uint16_t* categories, int32_t count);
// 1 when the category's key list holds the key ("E2012051005" for an
// index with bit 15 set).
int32_t mwAuraExCategory_HasKey(int32_t index, int32_t key);
// Per-frame update of one category's actions, with the frame time.
void mwAuraExCategory_UpdateActions(int32_t index, int32_t frame_ms);
// Action state (0 idle, 1 applied, 2 holding, 3 releasing), -1 when none.
int32_t mwAuraExCategory_GetActionState(int32_t action);

// ---- Volume, mute and fades ---------------------------------------------------------------

// Sets the category's volume (parameter 0 of its set).
void mwAuraExCategory_SetVolume(int32_t index, float volume);
// Mute: a fade out of length 0; unmute: a fade in of length 0.
void mwAuraExCategory_Mute(int32_t index, int32_t on);
// Fades the category out (fade_out set; to 0 over time_ms) or in (to 1).
void mwAuraExCategory_Fade(int32_t index, int32_t time_ms, int32_t curve_type, float strength,
                           int32_t fade_out);
// Fade out with the SCF's fade-out time (on) or in with its fade-in time.
void mwAuraExCategory_FadeByScf(int32_t index, int32_t on);
// Fades out and stops every playback of the category when the fade ends.
void mwAuraExCategory_FadeOutAndStop(int32_t index, int32_t time_ms, int32_t curve_type,
                                     float strength);
int32_t mwAuraExCategory_GetFadeState(int32_t index);

// ---- Engine hooks ------------------------------------------------------------------------

// The server stage (MW_AURAEX_STAGE_CATEGORIES).
void mwAuraExCategory_ServerStage(const MwAuraExStageArgs* args);
// The category entries of the playback hooks (counts and cue limits).
void mwAuraExCategory_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
