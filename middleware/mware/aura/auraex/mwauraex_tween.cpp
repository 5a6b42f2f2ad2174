#include "middleware/mware/aura/auraex/mwauraex_tween.h"

#include <cmath>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param_internal.h"
#include "middleware/mware/aura/mwaura_math.h"
#include "middleware/mware/base/mw_error.h"

// A running tween, kept in a parameter block of the set pool.
struct MwAuraExTweenRecord {
  MwAuraExTweenRecord* next;
  float range;  // end - start
  float start_value;
  int32_t curve_type;
  float curve_strength;
  int64_t start_ms;
  int32_t duration_ms;
  uint16_t id;
  uint8_t loop;
  uint8_t hold;
};
static_assert(sizeof(MwAuraExTweenRecord) <= sizeof(MwAuraExParameterBlock));
static_assert(alignof(MwAuraExTweenRecord) <= alignof(MwAuraExParameterBlock));

namespace {

int32_t g_tween_records = 0;
int64_t g_tween_last_ms = -1;

MwAuraExTweenRecord* TweenFind(MwAuraExParameterSet* s, int32_t id) {
  for (MwAuraExTweenRecord* r = s->tween_records; r != nullptr; r = r->next) {
    if (r->id == static_cast<uint16_t>(id)) return r;
  }
  return nullptr;
}

void TweenDrop(MwAuraExParameterSet* s, MwAuraExTweenRecord* r) {
  for (MwAuraExTweenRecord** p = &s->tween_records; *p != nullptr; p = &(*p)->next) {
    if (*p != r) continue;
    *p = r->next;
    r->~MwAuraExTweenRecord();
    mwAuraExParameter_FreeBlock(reinterpret_cast<MwAuraExParameterBlock*>(r));
    --g_tween_records;
    return;
  }
}

uint32_t TweenResult(int32_t id, int32_t hold) {
  return (static_cast<uint32_t>(id & 0xFFFF) << 16) | 0x100u | (hold != 0 ? 1u : 0u);
}

}  // namespace

uint32_t mwAuraExTweenRecord_Start(MwAuraExParameterSetHn s, int32_t id, int64_t start_ms,
                                   float start_value, float end_value, int32_t duration_ms,
                                   int32_t curve_type, float curve_strength, int32_t loop,
                                   int32_t hold) {
  if (s == nullptr || id < 0 || id > 0xFFFF || duration_ms < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102370", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  MwAuraExTweenRecord* r = TweenFind(s, id);
  if (duration_ms == 0) {
    mwAuraExParameter_Set(s, id, end_value);
    if (r != nullptr) TweenDrop(s, r);
    return TweenResult(id, hold);
  }
  if (r == nullptr) {
    mwAuraExParameter_Set(s, id, start_value);
    MwAuraExParameterBlock* block = mwAuraExParameter_AllocateBlock();
    if (block == nullptr) return 0;
    r = new (block) MwAuraExTweenRecord{};
    r->next = s->tween_records;
    s->tween_records = r;
    ++g_tween_records;
  }
  r->range = end_value - start_value;
  r->start_value = start_value;
  r->curve_type = curve_type;
  r->curve_strength = curve_strength;
  r->start_ms = start_ms;
  r->duration_ms = duration_ms;
  r->id = static_cast<uint16_t>(id);
  r->loop = loop != 0 ? 1 : 0;
  r->hold = hold != 0 ? 1 : 0;
  return TweenResult(id, hold);
}

int32_t mwAuraExTweenRecord_GetState(MwAuraExParameterSetHn s, int32_t id) {
  if (s == nullptr) return MW_AURAEX_TWEEN_NONE;
  const MwAuraExTweenRecord* r = TweenFind(s, id);
  if (r == nullptr) return MW_AURAEX_TWEEN_NONE;
  return r->hold != 0 ? MW_AURAEX_TWEEN_HELD : MW_AURAEX_TWEEN_RUNNING;
}

int32_t mwAuraExTweenRecord_SetHold(MwAuraExParameterSetHn s, int32_t id, int32_t hold) {
  MwAuraExTweenRecord* r = s != nullptr ? TweenFind(s, id) : nullptr;
  if (r == nullptr) return 0;
  r->hold = hold != 0 ? 1 : 0;
  return 1;
}

void mwAuraExTweenRecord_Clear(MwAuraExParameterSetHn s) {
  if (s == nullptr) return;
  while (s->tween_records != nullptr) TweenDrop(s, s->tween_records);
}

void mwAuraExTweenRecord_Update(MwAuraExParameterSetHn s, int64_t now_ms, int64_t elapsed_ms) {
  if (s == nullptr) return;
  MwAuraExTweenRecord* r = s->tween_records;
  while (r != nullptr) {
    MwAuraExTweenRecord* next = r->next;
    if (r->hold != 0) {
      // A held tween stands still: its start moves on with the time.
      r->start_ms += elapsed_ms;
      r = next;
      continue;
    }
    const int64_t t = now_ms - r->start_ms;
    float fraction = 0.0f;
    bool finished = false;
    if (r->loop != 0) {
      int64_t m = t % r->duration_ms;
      if (m < 0) m += r->duration_ms;
      fraction = static_cast<float>(static_cast<double>(m) / r->duration_ms);
    } else if (t >= r->duration_ms) {
      finished = true;
      fraction = 1.0f;
    } else {
      fraction = t <= 0 ? 0.0f : static_cast<float>(static_cast<double>(t) / r->duration_ms);
    }
    mwAuraExParameter_Set(
        s, r->id,
        r->start_value + r->range * mwMath_FadeCurveEx(r->curve_type, fraction, r->curve_strength));
    if (finished) TweenDrop(s, r);
    r = next;
  }
}

int32_t mwAuraExTweenRecord_GetCount() { return g_tween_records; }

// ---- Starts ------------------------------------------------------------------------------

namespace {
uint32_t TweenStartFrom(MwAuraExParameterSetHn s, int32_t id, float current, float target,
                        int32_t duration_ms, const MwAuraExTweenCurve* curve) {
  const MwAuraExTweenCurve linear{0, 1.0f, 0, 0};
  const MwAuraExTweenCurve* c = curve != nullptr ? curve : &linear;
  return mwAuraExTweenRecord_Start(s, id, mwAuraExClock_GetTime() / 1000, current, target,
                                   duration_ms, c->type, c->strength, c->loop, c->hold);
}
}  // namespace

uint32_t mwAuraExTween_StartByTime(MwAuraExParameterSetHn s, int32_t id, float target,
                                   int32_t duration_ms, const MwAuraExTweenCurve* curve) {
  float current = 0.0f;
  if (s == nullptr || mwAuraExParameter_Get(s, id, &current) == 0) return 0;
  return TweenStartFrom(s, id, current, target, duration_ms, curve);
}

uint32_t mwAuraExTween_StartByVelocity(MwAuraExParameterSetHn s, int32_t id, float target,
                                       float velocity, const MwAuraExTweenCurve* curve) {
  if (!(velocity >= 0.0001f)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013102477:Velocity must be higher than +0.");
    return 0;
  }
  float current = 0.0f;
  if (s == nullptr || mwAuraExParameter_Get(s, id, &current) == 0) return 0;
  const double ms = std::fabs(static_cast<double>(target) - current) / velocity * 1000.0;
  const int32_t duration = ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
  return TweenStartFrom(s, id, current, target, duration, curve);
}

uint32_t mwAuraExTween_StartControlRamp(MwAuraExParameterSetHn s, uint16_t reference,
                                        int32_t duration_ms) {
  const int32_t id = mwAuraExAisac_ControlReferenceToId(reference);
  if (s == nullptr || mwAuraExAisacControl_Set(s, id, 0.0f, 1) < 0) return 0;
  return TweenStartFrom(s, id, 0.0f, 1.0f, duration_ms, nullptr);
}

void mwAuraExTween_UpdateAll(int64_t now_ms, int64_t elapsed_ms) {
  int32_t left = g_tween_records;
  MwAuraExParameterSet* first = mwAuraExParameterSet_GetFirst();
  if (first == nullptr || left <= 0) return;
  MwAuraExParameterSet* s = first;
  do {
    // The update may finish records; the list of sets itself stays.
    MwAuraExParameterSet* next = s->next;
    if (s->tween_records != nullptr) {
      mwAuraExTweenRecord_Update(s, now_ms, elapsed_ms);
      if (--left <= 0) break;
    }
    s = next;
  } while (s != first);
}

void mwAuraExTween_ServerStage(const MwAuraExStageArgs* args) {
  if (args == nullptr) return;
  const int64_t elapsed = g_tween_last_ms < 0 ? 0 : args->now_ms - g_tween_last_ms;
  g_tween_last_ms = args->now_ms;
  mwAuraExTween_UpdateAll(args->now_ms, elapsed < 0 ? 0 : elapsed);
}

// ---- Attached tween sets -------------------------------------------------------------------

int32_t mwAuraExTween_Attach(MwAuraExParameterSetHn s, MwAuraExParameterSetHn tween) {
  if (s == nullptr || tween == nullptr || tween == s) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013102359", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  for (int32_t i = 0; i < s->tween_count; ++i) {
    if (s->tweens[i] == tween) return 1;
  }
  if (s->tween_count >= MW_AURAEX_MAX_TWEENS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2013102360:Failed to add Tween. The maximum size of Tweens is %d.",
                       static_cast<uintptr_t>(MW_AURAEX_MAX_TWEENS));
    return 0;
  }
  s->tweens[s->tween_count++] = tween;
  return 1;
}

void mwAuraExTween_Detach(MwAuraExParameterSetHn s, MwAuraExParameterSetHn tween) {
  if (s == nullptr) return;
  for (int32_t i = 0; i < s->tween_count; ++i) {
    if (s->tweens[i] != tween) continue;
    for (int32_t j = i + 1; j < s->tween_count; ++j) s->tweens[j - 1] = s->tweens[j];
    s->tweens[--s->tween_count] = nullptr;
    return;
  }
}
