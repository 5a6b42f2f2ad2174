#include "middleware/mware/aura/sound/mwaurasound_pan.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/auraex/mwauraex_3d.h"
#include "middleware/mware/aura/mwaura_math.h"

namespace {

constexpr int32_t kPanL = 0;
constexpr int32_t kPanR = 1;
constexpr int32_t kPanC = 2;
constexpr int32_t kPanLfe = 3;
constexpr int32_t kPanLs = 4;
constexpr int32_t kPanRs = 5;
constexpr int32_t kPanLb = 6;
constexpr int32_t kPanRb = 7;
constexpr float kPanMinus3dB = 0.70794576f;
constexpr float kPanMinus6dB = 0.5011872f;
constexpr float kPanMinus9dB = 0.3548134f;
constexpr float kPanHalfPi = 1.5707964f;
constexpr float kPanRadians = 0.017453292f;

// Built-in speaker angles (degrees) in column order.
constexpr float kPanAngles6[MW_AURA_PAN_SPEAKERS] = {-30, 30, 0, 0, -120, 120, 0, 0};
constexpr float kPanAngles8[MW_AURA_PAN_SPEAKERS] = {-30, 30, 0, 0, -110, 110, -150, 150};

struct PanState {
  uint32_t default_type = 0;
  float angles6[MW_AURA_PAN_SPEAKERS];
  float angles8[MW_AURA_PAN_SPEAKERS];
  PanState() {
    std::memcpy(angles6, kPanAngles6, sizeof(angles6));
    std::memcpy(angles8, kPanAngles8, sizeof(angles8));
  }
};
PanState g_pan;

// One entry of a speaker ring: the speaker whose angle it sits at, the
// column it feeds and its gain.
struct PanRingEntry {
  int8_t speaker;
  int8_t column;
  float gain;
};
struct PanRing {
  int32_t count;
  bool eight;  // the eight-speaker angle table
  PanRingEntry e[7];
};
constexpr PanRing kPanRingA = {
    4, false, {{kPanLs, kPanLs, 1}, {kPanL, kPanL, 1}, {kPanR, kPanR, 1}, {kPanRs, kPanRs, 1}}};
constexpr PanRing kPanRingB = {4,
                               false,
                               {{kPanLs, kPanL, kPanMinus3dB},
                                {kPanL, kPanL, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanR, kPanMinus3dB}}};
constexpr PanRing kPanRingC = {5,
                               false,
                               {{kPanLs, kPanLs, 1},
                                {kPanL, kPanL, 1},
                                {kPanC, kPanC, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanRs, 1}}};
constexpr PanRing kPanRingD = {6,
                               true,
                               {{kPanLb, kPanLb, 1},
                                {kPanLs, kPanLs, 1},
                                {kPanL, kPanL, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanRs, 1},
                                {kPanRb, kPanRb, 1}}};
constexpr PanRing kPanRingE = {6,
                               true,
                               {{kPanLb, kPanLs, kPanMinus3dB},
                                {kPanLs, kPanLs, 1},
                                {kPanL, kPanL, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanRs, 1},
                                {kPanRb, kPanRs, kPanMinus3dB}}};
constexpr PanRing kPanRingF = {6,
                               true,
                               {{kPanLb, kPanL, kPanMinus6dB},
                                {kPanLs, kPanL, kPanMinus3dB},
                                {kPanL, kPanL, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanR, kPanMinus3dB},
                                {kPanRb, kPanR, kPanMinus6dB}}};
constexpr PanRing kPanRingG = {7,
                               true,
                               {{kPanLb, kPanLb, 1},
                                {kPanLs, kPanLs, 1},
                                {kPanL, kPanL, 1},
                                {kPanC, kPanC, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanRs, 1},
                                {kPanRb, kPanRb, 1}}};
constexpr PanRing kPanRingH = {7,
                               true,
                               {{kPanLb, kPanLs, kPanMinus3dB},
                                {kPanLs, kPanLs, 1},
                                {kPanL, kPanL, 1},
                                {kPanC, kPanC, 1},
                                {kPanR, kPanR, 1},
                                {kPanRs, kPanRs, 1},
                                {kPanRb, kPanRs, kPanMinus3dB}}};

const PanRing& PanChooseRing(uint32_t type, int32_t outputs, int32_t inputs) {
  switch (type) {
    case 0:
      if (outputs >= 8 && inputs > 6) return kPanRingE;
      return outputs < 4 ? kPanRingB : kPanRingA;
    case 1:
      if (outputs >= 7 && inputs > 6) return kPanRingH;
      if (outputs >= 5) return kPanRingC;
      return outputs < 4 ? kPanRingB : kPanRingA;
    case 2:
      if (outputs >= 8) return kPanRingD;
      return outputs < 4 ? kPanRingF : kPanRingE;
    case 3:
      if (outputs >= 8) return kPanRingG;
      if (outputs >= 6) return kPanRingH;
      return outputs < 4 ? kPanRingF : kPanRingE;
    default:
      return kPanRingB;
  }
}

// The nominal speaker of each input channel (channel order 0, the only
// order the speaker-flag table ever holds); -1 none. Counts 3 and 7 have
// no map.
int32_t PanInputSpeaker(int32_t inputs, int32_t channel) {
  static constexpr int8_t kMap[9][8] = {
      {-1, -1, -1, -1, -1, -1, -1, -1},  // 0
      {kPanC, -1, -1, -1, -1, -1, -1, -1},
      {kPanL, kPanR, -1, -1, -1, -1, -1, -1},
      {-1, -1, -1, -1, -1, -1, -1, -1},  // 3
      {kPanL, kPanR, kPanLs, kPanRs, -1, -1, -1, -1},
      {kPanL, kPanR, -1, kPanLs, kPanRs, -1, -1, -1},
      {kPanL, kPanR, -1, -1, kPanLs, kPanRs, -1, -1},
      {-1, -1, -1, -1, -1, -1, -1, -1},  // 7
      {kPanL, kPanR, -1, -1, kPanLs, kPanRs, kPanLb, kPanRb},
  };
  if (inputs < 0 || inputs > 8 || channel < 0 || channel >= 8) return -1;
  return kMap[inputs][channel];
}

// The input channel that feeds each output speaker (order 0); -1 none.
int32_t PanFeedInput(int32_t inputs, int32_t speaker) {
  static constexpr int8_t kFeed[9][8] = {
      {-1, -1, -1, -1, -1, -1, -1, -1},  // 0
      {0, 0, 0, 0, 0, 0, 0, 0},         {0, 1, -1, -1, 0, 1, 0, 1},
      {-1, -1, -1, -1, -1, -1, -1, -1},  // 3
      {0, 1, -1, -1, 2, 3, -1, -1},     {0, 1, 2, -1, 3, 4, -1, -1},
      {0, 1, 2, 3, 4, 5, -1, -1},       {-1, -1, -1, -1, -1, -1, -1, -1},  // 7
      {0, 1, 2, 3, 4, 5, 6, 7},
  };
  if (inputs < 0 || inputs > 8 || speaker < 0 || speaker >= 8) return -1;
  return kFeed[inputs][speaker];
}

// Into [-180, 180].
float PanWrap1(float x) {
  while (x > 180.0f) x -= 360.0f;
  while (x < -180.0f) x += 360.0f;
  return x;
}
// Into (-180, 180].
float PanWrap2(float x) {
  while (x > 180.0f) x -= 360.0f;
  while (x <= -180.0f) x += 360.0f;
  return x;
}

// Gain of ring entry k for a sound at angle x: rising from the previous
// entry's angle, falling towards the next one's, on a quarter sine/cosine.
float PanRingGain(const PanRing& ring, const float* angles, int32_t k, float x) {
  const int32_t n = ring.count;
  const float b = angles[ring.e[k].speaker];
  float a = angles[ring.e[(k + n - 1) % n].speaker];
  float c = angles[ring.e[(k + 1) % n].speaker];
  if (a > b) {
    if (x > a) x -= 360.0f;
    a -= 360.0f;
  }
  if (c < b) {
    if (x < c) x += 360.0f;
    c += 360.0f;
  }
  float g = 0.0f;
  if (a < x && x <= b) {
    float w = b - a;
    if (w == 0.0f) w = 0.000001f;
    g = mwMath_Sin(kPanHalfPi * (x - a) / w);
  } else if (b <= x && x < c) {
    float w = c - b;
    if (w == 0.0f) w = 0.000001f;
    g = mwMath_Cos(kPanHalfPi * (x - b) / w);
  }
  if (g > 1.0f) g = 1.0f;
  return g * ring.e[k].gain;
}

float& PanAt(MwAuraSendMatrix* m, int32_t input, int32_t speaker) {
  return m->levels[input * MW_AURA_PAN_SPEAKERS + speaker];
}

bool PanIsUnsetWord(float v) { return std::bit_cast<uint32_t>(v) == MW_AURAEX_PARAMETER_UNSET; }

int32_t PanClampCount(int32_t n) { return n < 0 ? 0 : (n > MW_AURA_PAN_SPEAKERS ? 8 : n); }

// Centre and LFE sends by input count (channel order 0).
void PanCentreLfe(MwAuraSendMatrix* m, const MwAuraPanBlock* p) {
  const int32_t in = m->inputs;
  const int32_t out = m->outputs;
  const bool no_centre = in == 1 || in == 2 || in == 4;
  if (!(no_centre || in == 5 || in == 6 || in == 8)) return;
  const float c = p->additional_centre_level + (no_centre ? p->centre_level : 0.0f);
  const float e = p->additional_lfe_level + (no_centre ? p->lfe_level : 0.0f);
  const bool centre_ok = out > 2;
  const bool lfe_ok = out >= 4;
  auto add_c = [&](int32_t input, int32_t speaker, float v, bool always = false) {
    if (!centre_ok || input >= in || speaker >= out) return;
    if (!always && c == 0.0f) return;
    PanAt(m, input, speaker) += v;
  };
  auto add_e = [&](int32_t input, float v, bool always = false) {
    if (!lfe_ok || input >= in || kPanLfe >= out) return;
    if (!always && e == 0.0f) return;
    PanAt(m, input, kPanLfe) += v;
  };
  const float c3 = c * kPanMinus3dB, c6 = c * kPanMinus6dB, c9 = c * kPanMinus9dB;
  const float e3 = e * kPanMinus3dB, e6 = e * kPanMinus6dB, e9 = e * kPanMinus9dB;
  switch (in) {
    case 1:
      if (out == 2) {
        if (c != 0.0f) {
          PanAt(m, 0, kPanL) += c3;
          PanAt(m, 0, kPanR) += c3;
        }
      } else {
        add_c(0, kPanC, c);
      }
      add_e(0, e);
      break;
    case 2:
      if (out == 2) {
        if (c != 0.0f) {
          for (int32_t i = 0; i < 2; ++i) {
            PanAt(m, i, kPanL) += c6;
            PanAt(m, i, kPanR) += c6;
          }
        }
      } else {
        add_c(0, kPanC, c3);
        add_c(1, kPanC, c3);
      }
      add_e(0, e3);
      add_e(1, e3);
      break;
    case 4:
      add_c(0, kPanC, c3);
      add_c(1, kPanC, c3);
      add_c(2, kPanC, c6);
      add_c(3, kPanC, c6);
      add_e(0, e3);
      add_e(1, e3);
      add_e(2, e6);
      add_e(3, e6);
      break;
    case 5:
      add_c(2, kPanC, 1.0f, true);
      add_c(0, kPanC, c3);
      add_c(1, kPanC, c3);
      add_c(3, kPanC, c6);
      add_c(4, kPanC, c6);
      for (int32_t i = 0; i < 3; ++i) add_e(i, e3);
      add_e(3, e6);
      add_e(4, e6);
      break;
    case 6:
      add_c(2, kPanC, 1.0f, true);
      add_c(0, kPanC, c3);
      add_c(1, kPanC, c3);
      add_c(4, kPanC, c6);
      add_c(5, kPanC, c6);
      add_e(3, 1.0f, true);
      for (int32_t i = 0; i < 3; ++i) add_e(i, e3);
      add_e(4, e6);
      add_e(5, e6);
      break;
    default:  // 8
      add_c(2, kPanC, 1.0f, true);
      add_c(0, kPanC, c3);
      add_c(1, kPanC, c3);
      add_c(4, kPanC, c6);
      add_c(5, kPanC, c6);
      add_c(6, kPanC, c9);
      add_c(7, kPanC, c9);
      add_e(3, 1.0f, true);
      for (int32_t i = 0; i < 3; ++i) add_e(i, e3);
      add_e(4, e6);
      add_e(5, e6);
      add_e(6, e9);
      add_e(7, e9);
      break;
  }
}

}  // namespace

void mwAuraPan_ResetSpeakerAngles() { g_pan = PanState{}; }

uint32_t mwAuraPan_GetDefaultSpeakerType() { return g_pan.default_type; }

void mwAuraPan_AnglePan(MwAuraSendMatrix* m, const MwAuraPanBlock* p) {
  if (m == nullptr || p == nullptr) return;
  const int32_t inputs = PanClampCount(m->inputs);
  const int32_t outputs = PanClampCount(m->outputs);
  const PanRing& ring = PanChooseRing(p->speaker_type, outputs, inputs);
  const float* angles = ring.eight ? g_pan.angles8 : g_pan.angles6;
  const int32_t n = ring.count;
  float d = std::fabs(p->interior_distance);
  if (d > 1.0f) d = 1.0f;
  const bool behind = p->interior_distance < 0.0f;
  float spread = PanIsUnsetWord(p->spread) ? 1.0f : p->spread;
  spread = spread < 0.0f ? 0.0f : (spread > 1.0f ? 1.0f : spread);
  const float even = mwMath_Sqrt(1.0f / static_cast<float>(n));
  const float level = p->level;
  auto add = [&](int32_t input, int32_t k, float g) {
    const int32_t column = ring.e[k].column;
    if (input < 0 || input >= inputs || column < 0 || column >= outputs) return;
    PanAt(m, input, column) += g * level;
  };
  switch (p->mode) {
    case 0:
      for (int32_t i = 0; i < inputs; ++i) {
        const int32_t s = PanInputSpeaker(inputs, i);
        if (s < 0) continue;
        const float x = PanWrap1(angles[s] * spread + p->angle + (behind ? 180.0f : 0.0f));
        for (int32_t k = 0; k < n; ++k)
          add(i, k, PanRingGain(ring, angles, k, x) * d + (1.0f - d) * even);
      }
      break;
    case 2:
      for (int32_t i = 0; i < inputs; ++i) {
        const int32_t s = PanInputSpeaker(inputs, i);
        if (s < 0) continue;
        const float x = PanWrap2(PanWrap2(angles[s] - p->angle) * spread + p->angle);
        for (int32_t k = 0; k < n; ++k)
          add(i, k, PanRingGain(ring, angles, k, x) * d + (1.0f - d) * even);
      }
      break;
    case 3: {
      const float pan_x = PanWrap2(p->angle);
      float sum = 0.0f;
      for (int32_t i = 0; i < inputs; ++i) {
        const int32_t s = PanInputSpeaker(inputs, i);
        if (s < 0) continue;
        for (int32_t k = 0; k < n; ++k)
          sum += PanRingGain(ring, angles, k, angles[s]) * PanRingGain(ring, angles, k, pan_x);
      }
      float a = 1.0f;
      float b = 0.0f;
      if (spread >= 0.5f) {
        const float sp = 2.0f * (spread - 0.5f);
        const float nn = static_cast<float>(n);
        b = sp;
        a = (mwMath_Sqrt((1.0f - sp * sp) * nn * nn + sp * sp * sum * sum) - sp * sum) / nn;
      }
      for (int32_t i = 0; i < inputs; ++i) {
        const int32_t s = PanInputSpeaker(inputs, i);
        if (s < 0) continue;
        for (int32_t k = 0; k < n; ++k) {
          const float ga = PanRingGain(ring, angles, k, angles[s]);
          const float gb = PanRingGain(ring, angles, k, pan_x);
          add(i, k, (ga * b + gb * a) * d + (1.0f - d) * even);
        }
      }
      break;
    }
    case 4:
      for (int32_t i = 0; i < inputs; ++i) {
        const int32_t s = PanInputSpeaker(inputs, i);
        if (s < 0) continue;
        const float r = PanWrap2(angles[s] - p->angle);
        const float x = PanWrap2(r * spread + p->angle);
        const float c = std::fabs(PanWrap2(x - p->angle));
        const float w = std::fabs(PanWrap2(angles[s] - p->angle));
        const float t = (w / 2.0f - c) * kPanRadians;
        const float cos_t = mwMath_Cos(t);
        const float f = cos_t <= 0.0f ? 1.0f : mwMath_Cos(w / 2.0f * kPanRadians) / cos_t;
        for (int32_t k = 0; k < n; ++k)
          add(i, k, (1.0f - f) * even + f * PanRingGain(ring, angles, k, x));
      }
      break;
    default: {  // 1, and any mode above 4
      const float x = PanWrap1(p->angle + (behind ? 180.0f : 0.0f));
      for (int32_t k = 0; k < n; ++k) {
        const int32_t column = ring.e[k].column;
        if (column < 0) continue;
        add(PanFeedInput(inputs, column), k,
            PanRingGain(ring, angles, k, x) * d + (1.0f - d) * even);
      }
      break;
    }
  }
}

int32_t mwAuraPan_BuildMatrix(const MwAuraPanBlock* pan, int32_t pan_on,
                              const float* const* explicit_rows, const float* send_levels,
                              const float* direct_levels, MwAuraSendMatrix* m) {
  if (m == nullptr) return 0;
  std::memset(m->levels, 0, sizeof(m->levels));
  const int32_t inputs = PanClampCount(m->inputs);
  const int32_t outputs = PanClampCount(m->outputs);
  bool set = false;
  bool explicit_matrix = false;
  if (explicit_rows != nullptr) {
    for (int32_t i = 0; i < MW_AURA_PAN_SPEAKERS; ++i) {
      const float* row = explicit_rows[i];
      if (row == nullptr) continue;
      explicit_matrix = true;
      if (i >= inputs) continue;
      for (int32_t o = 0; o < outputs; ++o) {
        if (!PanIsUnsetWord(row[o])) PanAt(m, i, o) = row[o];
      }
    }
  }
  set = explicit_matrix;
  if (!explicit_matrix) {
    if (pan != nullptr && pan_on != 0) {
      MwAuraSendMatrix clamped = *m;
      clamped.inputs = inputs;
      clamped.outputs = outputs;
      mwAuraPan_AnglePan(&clamped, pan);
      if (send_levels == nullptr && direct_levels == nullptr) PanCentreLfe(&clamped, pan);
      std::memcpy(m->levels, clamped.levels, sizeof(m->levels));
      set = true;
    }
    if (send_levels != nullptr || direct_levels != nullptr) {
      for (int32_t o = 0; o < outputs; ++o) {
        float sum = 0.0f;
        if (send_levels != nullptr && !PanIsUnsetWord(send_levels[o])) sum += send_levels[o];
        if (direct_levels != nullptr && !PanIsUnsetWord(direct_levels[o])) sum += direct_levels[o];
        if (sum == 0.0f) continue;
        const int32_t input = PanFeedInput(inputs, o);
        if (input < 0 || input >= inputs) continue;
        PanAt(m, input, o) += sum;
        set = true;
      }
    }
  }
  if (!set) {
    const int32_t diagonal = inputs < outputs ? inputs : outputs;
    for (int32_t i = 0; i < diagonal; ++i) PanAt(m, i, i) = 1.0f;
    return 0;
  }
  return 1;
}

// ---- Positioning -------------------------------------------------------------------

namespace {

// A float value of the set as stored, or the fallback when unset.
float PanStored(MwAuraExParameterSetHn set, int32_t id, float fallback) {
  const uint32_t bits = mwAuraExParameter_GetStoredBits(set, id);
  return bits == MW_AURAEX_PARAMETER_UNSET ? fallback : std::bit_cast<float>(bits);
}
int32_t PanStoredInt(MwAuraExParameterSetHn set, int32_t id, int32_t fallback) {
  const uint32_t bits = mwAuraExParameter_GetStoredBits(set, id);
  return bits == MW_AURAEX_PARAMETER_UNSET ? fallback : static_cast<int32_t>(bits);
}

// The pan settings of a set without 3-D positioning; false when the set
// has no pan values at all (the pan stays off).
bool PanFillFromSet(MwAuraExParameterSetHn set, MwAuraPanBlock* p) {
  p->angle = PanStored(set, MW_AURAEX_PARAM_PAN_ANGLE, 0.0f);
  p->interior_distance = PanStored(set, MW_AURAEX_PARAM_PAN_INTERIOR_DISTANCE, 1.0f);
  p->level = PanStored(set, MW_AURAEX_PARAM_PAN_LEVEL, 1.0f);
  p->centre_level = PanStored(set, MW_AURAEX_PARAM_PAN_CENTRE, 0.0f);
  p->lfe_level = PanStored(set, MW_AURAEX_PARAM_PAN_LFE, 0.0f);
  p->additional_centre_level = PanStored(set, MW_AURAEX_PARAM_PAN_ADDITIONAL_CENTRE, 0.0f);
  p->additional_lfe_level = PanStored(set, MW_AURAEX_PARAM_PAN_ADDITIONAL_LFE, 0.0f);
  p->speaker_type = static_cast<uint32_t>(PanStoredInt(set, MW_AURAEX_PARAM_PAN_SPEAKER_TYPE,
                                                       static_cast<int32_t>(g_pan.default_type)));
  p->mode = PanStoredInt(set, MW_AURAEX_PARAM_PAN_MODE, 0);
  p->spread = PanStored(set, MW_AURAEX_PARAM_PAN_SPREAD, 1.0f);
  return mwAuraExParameterSet_HasGroup(set, MW_AURAEX_PARAM_PAN_ANGLE) != 0;
}

float PanClampLevel(float v) { return v > 1.0f ? 1.0f : v; }

}  // namespace

int32_t mwAuraSound_PreparePositioning(MwAuraExParameterSetHn set, int32_t channels,
                                       MwAuraSoundPositioning* out) {
  if (set == nullptr || out == nullptr) return 0;
  *out = MwAuraSoundPositioning{};
  out->matrix.inputs = channels < 1 ? 1 : (channels > 8 ? 8 : channels);
  out->matrix.outputs = MW_AURA_PAN_SPEAKERS;
  // Pan type 0 pans by the set's own pan values; the 3-D pan types (1, and
  // 2 with a source and listener) take their pan from the positioning of
  // the set's source seen from its listener, and leave the pan off without
  // both.
  const int32_t pan_type = PanStoredInt(set, MW_AURAEX_PARAM_PAN_TYPE, 0);
  bool pan_on = false;
  if (pan_type == 0) pan_on = PanFillFromSet(set, &out->pan);
  if ((pan_type == 1 || pan_type == 2) && mwAuraExParameterSet_Get3dSource(set) != nullptr &&
      mwAuraExParameterSet_Get3dListener(set) != nullptr) {
    MwAuraEx3dPositioning positioning{};
    MwAuraEx3dPanOutput p{};
    if (mwAuraEx3d_ApplyToPlayback(set, &positioning) == 1 &&
        mwAuraEx3d_FillPanParameters(set, &positioning, &p) == 1 && p.valid == 1) {
      // The centre and LFE levels arrive with their additional parts added;
      // the matrix takes them apart (multichannel sources use only those).
      out->pan = MwAuraPanBlock{p.angle,
                                p.interior_distance,
                                p.level,
                                p.centre_level - p.additional_centre_level,
                                p.lfe_level - p.additional_lfe_level,
                                p.additional_centre_level,
                                p.additional_lfe_level,
                                static_cast<uint32_t>(p.speaker_type),
                                p.mode,
                                p.spread};
      out->three_d = 1;
      pan_on = true;
    }
  }
  float rows[MW_AURA_PAN_SPEAKERS][MW_AURA_PAN_SPEAKERS];
  const float* row_pointers[MW_AURA_PAN_SPEAKERS] = {};
  for (int32_t r = 0; r < MW_AURA_PAN_SPEAKERS; ++r) {
    if (mwAuraExParameterSet_GetMatrixRow(set, r, rows[r]) != 0) row_pointers[r] = rows[r];
  }
  out->pan_on = pan_on ? 1 : 0;
  out->matrix_set = mwAuraPan_BuildMatrix(pan_on ? &out->pan : nullptr, out->pan_on, row_pointers,
                                          nullptr, nullptr, &out->matrix);
  if (pan_on) {
    out->levels[0] = PanClampLevel(out->pan.level);
    out->levels[1] = PanClampLevel(out->pan.centre_level);
    out->levels[2] = PanClampLevel(out->pan.lfe_level);
  } else {
    out->levels[0] = 1.0f;
  }
  return 1;
}
