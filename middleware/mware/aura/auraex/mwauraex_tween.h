#pragma once
// Tweens of parameter values. A tween moves one parameter of a set from a
// start value to an end value over a time, along a fade curve with a
// strength, once or looping; it may be held (it stands still while held).
// Each set keeps one list of running tween records, at most one per
// parameter id; the records live in parameter blocks of the set pool. The
// server step advances every running tween (mwAuraExTween_ServerStage).
//
// Sets can also attach up to eight tween sets, whose values join the chain
// of every playback of the set.
//
// Threads: under the AuraEx lock.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"

struct MwAuraExTweenRecord;

// ---- Records --------------------------------------------------------------------------

enum : int32_t {
  MW_AURAEX_TWEEN_NONE = 0,
  MW_AURAEX_TWEEN_RUNNING = 1,
  MW_AURAEX_TWEEN_HELD = 2,
};
// Starts (or restarts) the tween of `id` in the set's list at start_ms. A
// non-zero duration sets the parameter to the start value when the id has
// no record yet (a new record goes to the head of the list), then the
// record takes the values; a duration of 0 sets the end value at once and
// drops a record of the id. Gives (id << 16) | 0x100 | hold, or 0 when no
// parameter block was free (reported; the start value stays set).
uint32_t mwAuraExTweenRecord_Start(MwAuraExParameterSetHn set, int32_t id, int64_t start_ms,
                                   float start_value, float end_value, int32_t duration_ms,
                                   int32_t curve_type, float curve_strength, int32_t loop,
                                   int32_t hold);
// MW_AURAEX_TWEEN_NONE / _RUNNING / _HELD for the set's record of `id`.
int32_t mwAuraExTweenRecord_GetState(MwAuraExParameterSetHn set, int32_t id);
// Holds (1) or releases (0) the running tween of `id`; 0 when none.
int32_t mwAuraExTweenRecord_SetHold(MwAuraExParameterSetHn set, int32_t id, int32_t hold);
// Drops every record of the set.
void mwAuraExTweenRecord_Clear(MwAuraExParameterSetHn set);
// Advances every record of the set to now_ms (elapsed_ms since the previous
// update): writes the values, drops finished records.
void mwAuraExTweenRecord_Update(MwAuraExParameterSetHn set, int64_t now_ms, int64_t elapsed_ms);
// Records in use program-wide.
int32_t mwAuraExTweenRecord_GetCount();

// ---- Starts ---------------------------------------------------------------------------

struct MwAuraExTweenCurve {
  int32_t type;    // fade curve type (mwMath_FadeCurveEx)
  float strength;  // 0 .. 2
  int32_t loop;
  int32_t hold;
};
// From the current value (mwAuraExParameter_Get; 0 when it has none) to
// target over duration_ms, starting at the AuraEx time now. The
// mwAuraExTweenRecord_Start result.
uint32_t mwAuraExTween_StartByTime(MwAuraExParameterSetHn set, int32_t id, float target,
                                   int32_t duration_ms, const MwAuraExTweenCurve* curve);
// The same at a velocity (units per second): duration = |target - current|
// / velocity x 1000 ms, truncated. A velocity below 0.0001 reports
// "E2013102477:Velocity must be higher than +0." and gives 0.
uint32_t mwAuraExTween_StartByVelocity(MwAuraExParameterSetHn set, int32_t id, float target,
                                       float velocity, const MwAuraExTweenCurve* curve);
// The control a 16-bit cue-data reference names set to 0 and tweened to 1
// over duration_ms (linear).
uint32_t mwAuraExTween_StartControlRamp(MwAuraExParameterSetHn set, uint16_t reference,
                                        int32_t duration_ms);
// Advances the tweens of every set that has any; stops after as many sets
// as there are records in use.
void mwAuraExTween_UpdateAll(int64_t now_ms, int64_t elapsed_ms);
// The server stage (MW_AURAEX_STAGE_TWEENS): UpdateAll with the step's time
// and the time since the previous step.
void mwAuraExTween_ServerStage(const MwAuraExStageArgs* args);

// ---- Attached tween sets ---------------------------------------------------------------

// 1 (also when already attached); 0 with "E2013102360:Failed to add Tween.
// The maximum size of Tweens is %d." when eight are attached.
int32_t mwAuraExTween_Attach(MwAuraExParameterSetHn set, MwAuraExParameterSetHn tween);
void mwAuraExTween_Detach(MwAuraExParameterSetHn set, MwAuraExParameterSetHn tween);
