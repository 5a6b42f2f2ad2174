#include "middleware/mware/aura/auraex/mwauraex_3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr float kPos3dPi = 3.14159265358979f;
constexpr float kPos3dDegrees = 57.295776f;
// An inside half-angle at least this large (just below pi) is no cone.
constexpr float kPos3dNoCone = 3.1415923f;

void Pos3dFillDefaults(MwAuraEx3dParameters* p);

// The defaults hold from the start, before any initialisation.
struct Pos3dGlobals {
  Pos3dGlobals() { Pos3dFillDefaults(&defaults); }
  MwAuraEx3dParameters defaults{};
  std::atomic<int32_t> handedness{0};
};
Pos3dGlobals& Pos3d() {
  static Pos3dGlobals globals;
  return globals;
}

void Pos3dFillDefaults(MwAuraEx3dParameters* p) {
  p->volume = 1.0f;
  p->cone_inside = kPos3dPi;
  p->cone_outside = kPos3dPi;
  p->cone_outside_volume = 0.0f;
  p->min_distance = 0.0f;
  p->max_distance = 0.0f;
  p->source_radius = 0.0f;
  p->interior_distance = 0.0f;
  p->doppler_factor = 0.0f;
  p->curve_kind = 2;
  p->distance_control = MW_AURAEX_3D_NO_CONTROL;
  p->angle_control = MW_AURAEX_3D_NO_CONTROL;
  p->cone_control = MW_AURAEX_3D_NO_CONTROL;
}

float Pos3dDot(const MwAuraEx3dVector& a, const MwAuraEx3dVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
MwAuraEx3dVector Pos3dSub(const MwAuraEx3dVector& a, const MwAuraEx3dVector& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// a + f x (b - a)
MwAuraEx3dVector Pos3dToward(const MwAuraEx3dVector& a, const MwAuraEx3dVector& b, float f) {
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}
// cos(a) by its series to the a^8 term (exact enough for half-angles up to pi).
float Pos3dCosSeries(float angle) {
  const float a = angle * angle;
  return 1.0f - a / 2.0f * (1.0f - a / 12.0f * (1.0f - a / 30.0f * (1.0f - a / 56.0f)));
}
// acos and asin of a value that rounding may have pushed just outside -1..1.
float Pos3dAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }
float Pos3dAsin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }

float Pos3dConeGain(const MwAuraEx3dSource& s, const MwAuraEx3dParameters& p,
                    const MwAuraEx3dVector& dr, float t) {
  if (s.cone_and_curve != 1) return 1.0f;
  const float w = Pos3dDot(s.cone_front, s.cone_front) * t;
  if (w == 0.0f || p.cone_inside >= kPos3dNoCone) return 1.0f;
  const MwAuraEx3dVector to_listener{-dr.x, -dr.y, -dr.z};
  const float x = Pos3dDot(s.cone_front, to_listener) / std::sqrt(w);
  const float co = Pos3dCosSeries(p.cone_outside);
  const float ci = Pos3dCosSeries(p.cone_inside);
  if (x <= co) return p.cone_outside_volume;
  if (x >= ci) return 1.0f;
  const float theta = Pos3dAcos(x);
  const float span = p.cone_outside - p.cone_inside;
  const float part = span != 0.0f ? std::min((p.cone_outside - theta) / span, 1.0f) : 1.0f;
  return (1.0f - p.cone_outside_volume) * part + p.cone_outside_volume;
}

// The source's orientation in the listener frame (three angles in degrees).
void Pos3dOrientation(const MwAuraEx3dListener& l, const MwAuraEx3dSource& s, int32_t handedness,
                      float out[3]) {
  const float j = handedness == 1 ? -1.0f : 1.0f;
  const float c = -l.front.x, d = l.front.y, e = j * l.front.z;
  const float g = -l.top.x, f = l.top.y, h = j * l.top.z;
  const float sx = -s.cone_front.x, sy = s.cone_front.y, sz = j * s.cone_front.z;
  const float ox = -s.top.x, oy = s.top.y, oz = j * s.top.z;
  const float m = c * c + e * e;
  float x, w, v, u, p, q;
  if (m != 0.0f) {
    const float y1 = e * f - h * d;
    const float z1 = g * d - c * f;
    const float a1 = h * c - g * e;
    const float b1 = (c * c * d * d + e * e) * g / m - h * e * c - d * c * f;
    const float b2 = (e * e * d * d + c * c) * h / m - g * e * c - e * f * d;
    const float m2 = m * f - (g * c + h * e) * d;
    x = y1 * ox + oz * z1 + oy * a1;
    w = ox * b1 + oz * b2 + oy * m2;
    p = oz * e + ox * c + oy * d;
    q = sz * e + sx * c + sy * d;
    v = y1 * sx + sz * z1 + sy * a1;
    u = sx * b1 + sz * b2 + sy * m2;
  } else {
    x = oz * g * d - ox * h * d;
    w = oz * h * d * d + ox * g;
    v = sz * g * d - sx * h * d;
    u = sz * h * d * d + sx * g;
    p = oy * d;
    q = sy * d;
  }
  float first, third_a, third_b;
  if (std::fabs(p) < 1.0f) {
    first = -std::atan2(-x, w);
    third_a = w * v - x * u;
    third_b = q;
  } else {
    first = 0.0f;
    third_a = v;
    third_b = -u / p;
  }
  out[0] = first * kPos3dDegrees;
  out[1] = Pos3dAsin(p) * kPos3dDegrees;
  out[2] = -std::atan2(third_a, third_b) * kPos3dDegrees;
}

// Reads a float 3-D value of the set into *out when it is set.
void Pos3dTakeFloat(MwAuraExParameterSetHn set, int32_t id, float* out) {
  const uint32_t bits = mwAuraExParameter_GetStoredBits(set, id);
  if (bits == MW_AURAEX_PARAMETER_UNSET) return;
  std::memcpy(out, &bits, sizeof(float));
}
void Pos3dTakeControl(MwAuraExParameterSetHn set, int32_t id, uint16_t* out) {
  const uint32_t bits = mwAuraExParameter_GetStoredBits(set, id);
  if (bits == MW_AURAEX_PARAMETER_UNSET) return;
  *out = static_cast<uint16_t>(bits);
}

bool Pos3dOwnSet(const MwAuraEx3dSource& s, int32_t word) {
  return (s.own_set & (1u << static_cast<uint32_t>(word))) != 0;
}

// The playback's 3-D record: defaults, then the set's values, then the
// source's own, each overriding only what is set.
MwAuraEx3dParameters Pos3dBuildRecord(MwAuraExParameterSetHn set, const MwAuraEx3dSource& s) {
  MwAuraEx3dParameters p = Pos3d().defaults;
  Pos3dTakeFloat(set, 96, &p.volume);
  Pos3dTakeFloat(set, 85, &p.cone_inside);
  Pos3dTakeFloat(set, 86, &p.cone_outside);
  Pos3dTakeFloat(set, 87, &p.cone_outside_volume);
  Pos3dTakeFloat(set, 88, &p.min_distance);
  Pos3dTakeFloat(set, 89, &p.max_distance);
  Pos3dTakeFloat(set, 90, &p.source_radius);
  Pos3dTakeFloat(set, 91, &p.interior_distance);
  Pos3dTakeFloat(set, 92, &p.doppler_factor);
  float kind = static_cast<float>(p.curve_kind);
  Pos3dTakeFloat(set, 97, &kind);
  p.curve_kind = static_cast<int32_t>(std::lround(kind));
  Pos3dTakeControl(set, 93, &p.distance_control);
  Pos3dTakeControl(set, 94, &p.angle_control);
  Pos3dTakeControl(set, 95, &p.cone_control);

  const MwAuraEx3dParameters& o = s.own;
  float* const floats[] = {
      &p.volume,        &p.cone_inside,  &p.cone_outside,  &p.cone_outside_volume,
      &p.min_distance,  &p.max_distance, &p.source_radius, &p.interior_distance,
      &p.doppler_factor};
  const float own_floats[] = {
      o.volume,       o.cone_inside,   o.cone_outside,      o.cone_outside_volume, o.min_distance,
      o.max_distance, o.source_radius, o.interior_distance, o.doppler_factor};
  for (int32_t i = 0; i <= MW_AURAEX_3D_DOPPLER_FACTOR; ++i) {
    if (Pos3dOwnSet(s, i)) *floats[i] = own_floats[i];
  }
  if (Pos3dOwnSet(s, MW_AURAEX_3D_CURVE_KIND)) p.curve_kind = o.curve_kind;
  if (Pos3dOwnSet(s, MW_AURAEX_3D_DISTANCE_CONTROL)) p.distance_control = o.distance_control;
  if (Pos3dOwnSet(s, MW_AURAEX_3D_ANGLE_CONTROL)) p.angle_control = o.angle_control;
  if (Pos3dOwnSet(s, MW_AURAEX_3D_CONE_CONTROL)) p.cone_control = o.cone_control;
  // Without a radius and interior of its own, a source is a point whose
  // interior reaches to the minimum attenuation distance.
  if (!Pos3dOwnSet(s, MW_AURAEX_3D_SOURCE_RADIUS) ||
      !Pos3dOwnSet(s, MW_AURAEX_3D_INTERIOR_DISTANCE)) {
    p.source_radius = 0.0f;
    p.interior_distance = p.min_distance;
  }
  return p;
}

// The parameter id of an AISAC control (none: 0xFFFF).
int32_t Pos3dControlId(uint16_t control) {
  return control == MW_AURAEX_3D_NO_CONTROL ? MW_AURAEX_PARAMETER_NONE
                                            : static_cast<int32_t>(control) + 1000;
}

int64_t Pos3dModuleWorkSize(const MwAuraExConfig*) { return 0; }
int32_t Pos3dModuleInitialize(const MwAuraExConfig* config, void*, int64_t) {
  mwAuraEx3d_SetDefaults(nullptr);
  const int32_t h = config != nullptr ? config->coordinate_handedness : 0;
  Pos3d().handedness.store(h == 1 ? 1 : 0);
  return 1;
}
void Pos3dModuleFinalize() { mwAuraEx3d_SetDefaults(nullptr); }

}  // namespace

void mwAuraEx3dListener_Reset(MwAuraEx3dListener* l) {
  if (l == nullptr) return;
  *l = MwAuraEx3dListener{};
  l->front = {0.0f, 0.0f, 1.0f};
  l->top = {0.0f, 1.0f, 0.0f};
  l->doppler_scale = 1.0f;
}

void mwAuraEx3dSource_Reset(MwAuraEx3dSource* s) {
  if (s == nullptr) return;
  *s = MwAuraEx3dSource{};
  s->cone_front = {0.0f, 0.0f, 1.0f};
  s->top = {0.0f, 1.0f, 0.0f};
  s->distance_scale = 1.0f;
  s->cone_and_curve = 1;
  s->angle_step_limit = 1.0f;
  Pos3dFillDefaults(&s->own);
  s->own_set = 0;
}

void mwAuraEx3d_SetDefaults(MwAuraEx3dParameters* parameters) {
  Pos3dFillDefaults(&Pos3d().defaults);
  Pos3d().handedness.store(0);
  if (parameters != nullptr) Pos3dFillDefaults(parameters);
}

void mwAuraEx3d_SetHandedness(int32_t handedness) {
  if (handedness != 0 && handedness != 1) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010111200", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  Pos3d().handedness.store(handedness);
}

int32_t mwAuraEx3d_GetHandedness() { return Pos3d().handedness.load(); }

void mwAuraEx3d_ConvertConeAngles(float inside_degrees, float outside_degrees, float* inside,
                                  float* outside) {
  constexpr float kRadians = 0.017453292f;
  const float in = std::min(inside_degrees / 2.0f, outside_degrees / 2.0f);
  const float out = std::min(outside_degrees / 2.0f, 180.0f);
  if (inside != nullptr) *inside = in * kRadians;
  if (outside != nullptr) *outside = out * kRadians;
}

void mwAuraEx3d_Calculate(const MwAuraEx3dListener* listener, const MwAuraEx3dSource* source,
                          const MwAuraEx3dParameters* parameters, MwAuraEx3dResult* result) {
  if (listener == nullptr || source == nullptr || parameters == nullptr || result == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017042600", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  const MwAuraEx3dListener& l = *listener;
  const MwAuraEx3dSource& s = *source;
  const MwAuraEx3dParameters& p = *parameters;
  const int32_t handedness = Pos3d().handedness.load();
  MwAuraEx3dResult r{};

  const MwAuraEx3dVector pd = Pos3dToward(l.position, l.focus, l.distance_focus);
  const MwAuraEx3dVector pr = Pos3dToward(l.position, l.focus, l.direction_focus);
  const MwAuraEx3dVector dd = Pos3dSub(s.position, pd);
  const MwAuraEx3dVector dr = Pos3dSub(s.position, pr);
  const float dist = s.distance_scale * std::sqrt(Pos3dDot(dd, dd));
  const float t = Pos3dDot(dr, dr);
  const float u = s.distance_scale * std::sqrt(t);

  const float gc = Pos3dConeGain(s, p, dr, t);

  const bool curve = s.cone_and_curve == 1 && p.curve_kind == 2;
  float a = 0.0f;
  float gd = 1.0f;
  if (dist <= p.min_distance) {
    a = 0.0f;
    gd = 1.0f;
  } else if (dist >= p.max_distance) {
    a = 1.0f;
    gd = curve ? 0.0f : 1.0f;
  } else {
    a = (dist - p.min_distance) / (p.max_distance - p.min_distance);
    // e^(-2e x A), scaled so that A = 0 gives 1.
    gd = curve ? std::exp(2.7182817f - 5.4365635f * a) * 0.065988034f : 1.0f;
  }

  const MwAuraEx3dVector& fl = l.front;
  const MwAuraEx3dVector& tl = l.top;
  const float x = Pos3dDot(fl, dr);
  const float y = (tl.y * fl.z - tl.z * fl.y) * dr.x + (tl.z * fl.x - tl.x * fl.z) * dr.y +
                  (tl.x * fl.y - tl.y * fl.x) * dr.z;
  if (t != 0.0f) {
    r.azimuth = std::atan2(y, x) * kPos3dDegrees;
    if (handedness == 1) r.azimuth = -r.azimuth;
    float el = std::atan2(Pos3dDot(tl, dr), std::sqrt(x * x + y * y)) * kPos3dDegrees;
    if (el > 90.0f) el = 180.0f - el;
    if (el < -90.0f) el = -180.0f - el;
    r.elevation = el;
  }

  Pos3dOrientation(l, s, handedness, r.orientation);

  const float w = Pos3dDot(s.cone_front, s.cone_front) * t;
  if (w != 0.0f) {
    const MwAuraEx3dVector to_listener{-dr.x, -dr.y, -dr.z};
    r.cone_angle = Pos3dAcos(Pos3dDot(s.cone_front, to_listener) / std::sqrt(w)) * kPos3dDegrees;
  }

  r.gain = gc * gd * p.volume;
  r.distance_cone_gain = gc * gd;
  r.scaled_distance = dist;
  r.normalized_distance = a;
  r.lowpass = s.lowpass != 0 ? static_cast<int32_t>(a * -255.0f) : 0;

  if (p.source_radius < 0.0f)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017042601:source_radius is set minus value.");
  if (p.interior_distance < 0.0f)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017042722:interior_distance is set minus value.");
  if (u <= p.source_radius)
    r.interior_level = 0.0f;
  else if (u <= p.source_radius + p.interior_distance)
    r.interior_level = (u - p.source_radius) / p.interior_distance;
  else
    r.interior_level = 1.0f;

  r.doppler_ratio = 1.0f;
  if (dist != 0.0f && p.doppler_factor != 0.0f && l.doppler_scale != 0.0f) {
    const float c = 340.0f * l.doppler_scale;
    const float da = Pos3dDot(l.velocity, dd) / dist + c;
    const float db = Pos3dDot(s.velocity, dd) / dist + c;
    if (da > 0.0f && db > 0.0f) r.doppler_ratio = std::pow(da / db, p.doppler_factor);
  }
  *result = r;
}

void mwAuraEx3d_SmoothAngleControl(MwAuraExParameterSetHn set, int32_t id, float target,
                                   float step) {
  float v = target;
  float c = 0.0f;
  if (step < 1.0f && mwAuraExAisacControl_GetValue(set, id, &c) == 1) {
    float d = v - c;
    if (d > 0.5f) d -= 1.0f;
    if (d < -0.5f) d += 1.0f;
    d = std::clamp(d, -step, step);
    v = c + d;
    if (v > 1.0f) v -= 1.0f;
    if (v < 0.0f) v += 1.0f;
  }
  mwAuraExAisacControl_Set(set, id, v, 1);
}

int32_t mwAuraEx3d_ApplyToPlayback(MwAuraExParameterSetHn set, MwAuraEx3dPositioning* out) {
  if (out == nullptr) return 0;
  *out = MwAuraEx3dPositioning{};
  out->distance_control = MW_AURAEX_PARAMETER_NONE;
  out->angle_control = MW_AURAEX_PARAMETER_NONE;
  out->cone_control = MW_AURAEX_PARAMETER_NONE;
  const MwAuraEx3dSource* source = mwAuraExParameterSet_Get3dSource(set);
  const MwAuraEx3dListener* listener = mwAuraExParameterSet_Get3dListener(set);
  if (set == nullptr || source == nullptr || listener == nullptr) return 0;

  MwAuraEx3dParameters p = Pos3dBuildRecord(set, *source);
  const int32_t distance = Pos3dControlId(p.distance_control);
  if (distance != MW_AURAEX_PARAMETER_NONE) {
    // An AISAC on the distance control replaces the built-in curve.
    p.curve_kind = mwAuraExAisac_IsControlUsed(set, distance) != 0 ? 3 : 2;
  }
  mwAuraEx3d_Calculate(listener, source, &p, &out->result);
  if (distance != MW_AURAEX_PARAMETER_NONE)
    mwAuraExAisacControl_Set(set, distance, out->result.normalized_distance, 1);
  const int32_t angle = Pos3dControlId(p.angle_control);
  if (angle != MW_AURAEX_PARAMETER_NONE) {
    mwAuraEx3d_SmoothAngleControl(set, angle, (out->result.azimuth + 180.0f) / 360.0f,
                                  source->angle_step_limit);
  }
  const int32_t cone = Pos3dControlId(p.cone_control);
  if (cone != MW_AURAEX_PARAMETER_NONE) {
    mwAuraEx3d_SmoothAngleControl(set, cone, out->result.cone_angle / 180.0f,
                                  source->angle_step_limit);
  }
  out->distance_control = distance;
  out->angle_control = angle;
  out->cone_control = cone;
  out->valid = 1;
  return 1;
}

namespace {

// The pan words from the set's playback group: the stored value, or the
// default; the change bit of each word into *changed.
void Pos3dFillPanWords(MwAuraExParameterSetHn set, MwAuraEx3dPanOutput* o, uint32_t* changed) {
  struct FloatWord {
    int32_t id;
    float fallback;
    float* out;
  };
  const FloatWord floats[] = {
      {5, 0.0f, &o->angle},
      {6, 1.0f, &o->interior_distance},
      {7, 1.0f, &o->level},
      {9, 0.0f, &o->value9},
      {10, 0.0f, &o->value10},
      {11, 0.0f, &o->centre_level},
      {12, 0.0f, &o->lfe_level},
      {13, 0.0f, &o->additional_centre_level},
      {14, 0.0f, &o->additional_lfe_level},
      {101, 1.0f, &o->spread},
  };
  const int32_t float_bits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11};
  uint32_t bits = 0;
  for (size_t i = 0; i < std::size(floats); ++i) {
    *floats[i].out = floats[i].fallback;
    Pos3dTakeFloat(set, floats[i].id, floats[i].out);
    if (mwAuraExParameter_IsChanged(set, floats[i].id) != 0) bits |= 1u << float_bits[i];
  }
  o->speaker_type =
      mwAuraExParameter_GetInt(set, 99, static_cast<int32_t>(mwAuraExParameter_GetDefault(99)));
  o->mode = mwAuraExParameter_GetInt(set, 100, 0);
  if (mwAuraExParameter_IsChanged(set, 99) != 0) bits |= 1u << 9;
  if (mwAuraExParameter_IsChanged(set, 100) != 0) bits |= 1u << 10;
  *changed = bits;
}

}  // namespace

int32_t mwAuraEx3d_FillPanParameters(MwAuraExParameterSetHn set,
                                     const MwAuraEx3dPositioning* positioning,
                                     MwAuraEx3dPanOutput* out) {
  if (set == nullptr || out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017042602", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  int32_t type = mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_PAN_TYPE, 0);
  if (type == 2 && mwAuraExParameterSet_Get3dSource(set) != nullptr &&
      mwAuraExParameterSet_Get3dListener(set) != nullptr)
    type = 1;
  if (type == 1) {
    if (positioning == nullptr || positioning->valid != 1) return 0;
    const MwAuraEx3dResult& r = positioning->result;
    uint32_t changed = 0;
    Pos3dFillPanWords(set, out, &changed);
    out->angle = r.azimuth;
    out->interior_distance = r.interior_level;
    out->level = r.gain;
    out->lfe_level *= r.distance_cone_gain;
    out->centre_level += out->additional_centre_level;
    out->lfe_level += out->additional_lfe_level;
    out->doppler_ratio = r.doppler_ratio;
    out->lowpass = r.lowpass;
    out->elevation = r.elevation;
    std::copy(std::begin(r.orientation), std::end(r.orientation), out->orientation);
    out->scaled_distance = r.scaled_distance;
    out->valid = 1;
    return 1;
  }
  if (type == 0) {
    const bool has_group = mwAuraExParameterSet_HasGroup(set, MW_AURAEX_PARAM_PAN_ANGLE) != 0;
    uint32_t changed = 0;
    Pos3dFillPanWords(set, out, &changed);
    out->centre_level += out->additional_centre_level;
    out->lfe_level += out->additional_lfe_level;
    out->doppler_ratio = 1.0f;
    out->lowpass = 0;
    out->elevation = 0.0f;
    std::fill(std::begin(out->orientation), std::end(out->orientation), 0.0f);
    out->scaled_distance = 0.0f;
    out->valid = changed;
    return has_group ? 1 : 0;
  }
  return 1;
}

const MwAuraExModuleOperations* mwAuraEx3d_GetModuleOperations() {
  static const MwAuraExModuleOperations operations = {Pos3dModuleWorkSize, Pos3dModuleInitialize,
                                                      Pos3dModuleFinalize};
  return &operations;
}
