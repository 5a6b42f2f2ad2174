#include "middleware/mware/dsp/mwdsp_hpsurround.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwdsp_cfft.h"

namespace {

constexpr int32_t kHrsBlock = MW_DSP_HPSURROUND_BLOCK;
constexpr int32_t kHrsPoints = 2 * kHrsBlock;    // transform length
constexpr int32_t kHrsFloats = 2 * kHrsPoints;   // one grouped complex signal
constexpr int32_t kHrsTaps = kHrsBlock + 1;      // longest response
constexpr float kHrsCommon = 0.70710677f;        // level of the common bass/centre path
constexpr float kHrsFoldSurround = 0.70710677f;  // surround and centre in the fold-down
constexpr float kHrsFoldBack = 0.5f;             // back channels in the fold-down
constexpr float kHrsLowPassFrequency = 200.0f;
constexpr float kHrsLowPassQ = 1.0f;
constexpr float kHrsMinRate = 600.0f;  // the low-pass needs 200 Hz below rate / 2 - 100

// ---- Head-related spectra ------------------------------------------------
//
// The ear responses come from a spherical-head model at 48 kHz (the only
// rate the effect runs at) and are computed here at compile time. For a
// speaker at azimuth a from the front, its lateral angle p is a folded to
// the front half (a, or 180 - a behind the listener):
//   near ear: the direct sound;
//   far ear:  later by the interaural time difference r / c (p + sin p)
//             (Woodworth; head radius 8.75 cm, sound at 343 m/s, rounded to
//             whole samples), at 1 - 0.45 sin p, through a one-pole
//             low-pass at 18000 - 16800 sin p Hz (the head's shadow);
//   behind the listener both ears also pass a one-pole low-pass at 7 kHz,
//   so that back speakers do not fold onto the front ones;
//   straight ahead both ears hear the direct sound at 0.70710678.
// Directions: front 30 degrees, centre 0, surround (5.1) and side (7.1)
// 110, back 150. Every response is scaled by 0.5 because the core doubles
// the spatialised sum, is cut at 129 taps, and is stored as its 256-point
// spectrum in the forward convention of mwDspFft_Transform.

constexpr double kHrsPi = 3.14159265358979323846;
constexpr double kHrsModelRate = 48000.0;
constexpr double kHrsHeadRadius = 0.0875;   // m
constexpr double kHrsSpeedOfSound = 343.0;  // m/s

// Series good to double precision for |x| <= pi.
constexpr double HrsSin(double x) {
  double term = x, sum = x;
  for (int i = 1; i <= 13; ++i) {
    term *= -x * x / ((2.0 * i) * (2.0 * i + 1.0));
    sum += term;
  }
  return sum;
}
constexpr double HrsCos(double x) {
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 13; ++i) {
    term *= -x * x / ((2.0 * i - 1.0) * (2.0 * i));
    sum += term;
  }
  return sum;
}
constexpr double HrsExp(double x) {
  int halvings = 0;
  while (x < -0.25 || x > 0.25) {
    x /= 2.0;
    ++halvings;
  }
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 12; ++i) {
    term *= x / i;
    sum += term;
  }
  for (; halvings > 0; --halvings) sum *= sum;
  return sum;
}

constexpr double HrsOnePole(double cutoff) {
  return 1.0 - HrsExp(-2.0 * kHrsPi * cutoff / kHrsModelRate);
}

enum HrsDirection : int32_t { kHrsFront = 0, kHrsCentre, kHrsSurround, kHrsBack, kHrsDirections };
enum HrsSide : int32_t { kHrsNear = 0, kHrsFar = 1 };
constexpr double kHrsAzimuth[kHrsDirections] = {30.0, 0.0, 110.0, 150.0};

struct HrsResponse {
  double h[kHrsTaps];
};

constexpr HrsResponse HrsMakeResponse(double azimuth, int32_t side) {
  HrsResponse r{};
  if (azimuth == 0.0) {
    r.h[0] = 0.5 * 0.70710678;
    return r;
  }
  const double lateral = (azimuth <= 90.0 ? azimuth : 180.0 - azimuth) * kHrsPi / 180.0;
  const double sine = HrsSin(lateral);
  const bool far = side == kHrsFar;
  const double seconds = kHrsHeadRadius / kHrsSpeedOfSound * (lateral + sine);
  const auto delay = far ? static_cast<int32_t>(seconds * kHrsModelRate + 0.5) : 0;
  r.h[delay] = 0.5 * (far ? 1.0 - 0.45 * sine : 1.0);
  double poles[2] = {0.0, 0.0};
  int32_t count = 0;
  if (far) poles[count++] = HrsOnePole(18000.0 - 16800.0 * sine);
  if (azimuth > 90.0) poles[count++] = HrsOnePole(7000.0);
  for (int32_t f = 0; f < count; ++f) {
    double state = 0.0;
    for (double& v : r.h) v = state += poles[f] * (v - state);
  }
  return r;
}

struct HrsSpectrum {
  float re[kHrsPoints];
  float im[kHrsPoints];
};
struct HrsSpectra {
  HrsSpectrum s[kHrsDirections][2];  // [direction][near, far]
};

constexpr HrsSpectra HrsMakeSpectra() {
  double cosine[kHrsPoints] = {}, sine[kHrsPoints] = {};
  for (int32_t k = 0; k < kHrsPoints; ++k) {
    // Angles folded into [-pi, pi] for the series.
    const int32_t folded = k <= kHrsPoints / 2 ? k : k - kHrsPoints;
    const double angle = 2.0 * kHrsPi * folded / kHrsPoints;
    cosine[k] = HrsCos(angle);
    sine[k] = HrsSin(angle);
  }
  HrsSpectra out{};
  for (int32_t d = 0; d < kHrsDirections; ++d) {
    for (int32_t side = 0; side < 2; ++side) {
      const HrsResponse r = HrsMakeResponse(kHrsAzimuth[d], side);
      HrsSpectrum& s = out.s[d][side];
      for (int32_t k = 0; k <= kHrsPoints / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (int32_t j = 0; j < kHrsTaps; ++j) {
          const int32_t t = (j * k) % kHrsPoints;
          re += r.h[j] * cosine[t];
          im -= r.h[j] * sine[t];
        }
        s.re[k] = static_cast<float>(re);
        s.im[k] = static_cast<float>(im);
        if (k > 0 && k < kHrsPoints / 2) {
          s.re[kHrsPoints - k] = static_cast<float>(re);
          s.im[kHrsPoints - k] = static_cast<float>(-im);
        }
      }
    }
  }
  return out;
}

constexpr HrsSpectra kHrsSpectra = HrsMakeSpectra();

// Direction of each channel (-1: the low-frequency channel) and whether it
// stands on the listener's left.
constexpr int32_t kHrsChannelDirection[MW_DSP_HPSURROUND_MAX_CHANNELS] = {
    kHrsFront, kHrsFront, kHrsCentre, -1, kHrsSurround, kHrsSurround, kHrsBack, kHrsBack};
constexpr bool kHrsChannelLeft[MW_DSP_HPSURROUND_MAX_CHANNELS] = {true, false, true, true,
                                                                  true, false, true, false};

constexpr int32_t kHrsFoldChannels = 6;  // the fold-down reads channels 0 .. 5

int32_t HrsSetSize(int32_t channels) { return channels > 6 ? 8 : 6; }

}  // namespace

struct alignas(16) MwDspHpSurround {
  alignas(16) float input[kHrsFloats];     // transform input; then the left ear's inverse
  alignas(16) float spectrum[kHrsFloats];  // a channel's spectrum; then the right ear's inverse
  alignas(16) float left[kHrsFloats];      // ear accumulators (spectra)
  alignas(16) float right[kHrsFloats];
  MwDspBiquadBlock lowpass;
  MwDspBiquadState lowpass_state;
  const float* ear_re[MW_DSP_HPSURROUND_MAX_CHANNELS][2];  // [channel][left, right ear]
  const float* ear_im[MW_DSP_HPSURROUND_MAX_CHANNELS][2];
  float* history[MW_DSP_HPSURROUND_MAX_CHANNELS];  // the previous block of each channel
  int32_t channels;                                // 6 or 8
  float rate;
  int32_t centre_direct;
  int32_t keep_lfe;
};

namespace {
constexpr int32_t kHrsCoreBytes = static_cast<int32_t>(mwAlignUp(sizeof(MwDspHpSurround), 16));
constexpr int32_t kHrsHistoryBytes = kHrsBlock * static_cast<int32_t>(sizeof(float));
}  // namespace

int32_t mwDspHpSurround_CalculateWorkSize(int32_t channels) {
  if (channels < 1 || channels > MW_DSP_HPSURROUND_MAX_CHANNELS) return -1;
  return 15 + kHrsCoreBytes + HrsSetSize(channels) * kHrsHistoryBytes;
}

MwDspHpSurround* mwDspHpSurround_Create(const MwDspHpSurroundConfig* config, void* work,
                                        int32_t work_size) {
  if (config == nullptr || work == nullptr || !(config->rate >= kHrsMinRate)) return nullptr;
  const int32_t needed = mwDspHpSurround_CalculateWorkSize(config->channels);
  if (needed < 0 || work_size < needed) return nullptr;
  auto* core = static_cast<MwDspHpSurround*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(core), 0, sizeof(MwDspHpSurround));
  core->channels = HrsSetSize(config->channels);
  core->rate = config->rate;
  core->centre_direct = config->centre_direct != 0 ? 1 : 0;
  core->keep_lfe = config->keep_lfe != 0 ? 1 : 0;
  auto* histories = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(core) + kHrsCoreBytes);
  for (int32_t c = 0; c < core->channels; ++c) core->history[c] = histories + c * kHrsBlock;
  float a[3], b[3];
  mwDspBiquad_DesignLowPass(core->rate, kHrsLowPassFrequency, kHrsLowPassQ, a, b);
  mwDspBiquad_PrepareBlock(&core->lowpass, a, b);
  for (int32_t c = 0; c < core->channels; ++c) {
    const int32_t d = kHrsChannelDirection[c];
    if (d < 0) continue;
    // A left speaker is near the left ear and far from the right one.
    const int32_t left_side = kHrsChannelLeft[c] ? kHrsNear : kHrsFar;
    const int32_t sides[2] = {left_side, 1 - left_side};
    for (int32_t ear = 0; ear < 2; ++ear) {
      core->ear_re[c][ear] = kHrsSpectra.s[d][sides[ear]].re;
      core->ear_im[c][ear] = kHrsSpectra.s[d][sides[ear]].im;
    }
  }
  mwDspHpSurround_Reset(core);
  return core;
}

void mwDspHpSurround_Reset(MwDspHpSurround* core) {
  if (core == nullptr) return;
  for (int32_t c = 0; c < core->channels; ++c)
    memset(core->history[c], 0, static_cast<size_t>(kHrsHistoryBytes));
  core->lowpass_state = MwDspBiquadState{};
}

int32_t mwDspHpSurround_Process(MwDspHpSurround* core, const float* const* blocks, int32_t count,
                                float* const* outputs) {
  if (core == nullptr || blocks == nullptr || outputs == nullptr || outputs[0] == nullptr ||
      outputs[1] == nullptr)
    return 0;
  count = std::clamp(count, 0, core->channels);
  memset(core->left, 0, sizeof core->left);
  memset(core->right, 0, sizeof core->right);

  // 1-2. Each spatialised channel: spectrum of (previous block, current
  // block), times its two ear spectra, into the ear accumulators.
  for (int32_t c = 0; c < count; ++c) {
    if (c == 3 || (c == 2 && core->centre_direct != 0)) continue;
    const float* block = blocks[c];
    const float* history = core->history[c];
    for (int32_t g = 0; g < kHrsPoints / 4; ++g) {
      float* group = core->input + g * 8;
      const int32_t k = g * 4;
      for (int32_t l = 0; l < 4; ++l) {
        const int32_t t = k + l;
        group[l] = t < kHrsBlock ? history[t] : (block != nullptr ? block[t - kHrsBlock] : 0.0f);
        group[l + 4] = 0.0f;
      }
    }
    mwDspFft_Transform(core->spectrum, core->input, kHrsPoints, MW_DSP_FFT_FORWARD);
    const float* lr = core->ear_re[c][0];
    const float* li = core->ear_im[c][0];
    const float* rr = core->ear_re[c][1];
    const float* ri = core->ear_im[c][1];
    for (int32_t g = 0; g < kHrsPoints / 4; ++g) {
      const float* x = core->spectrum + g * 8;
      float* al = core->left + g * 8;
      float* ar = core->right + g * 8;
      for (int32_t l = 0; l < 4; ++l) {
        const int32_t k = g * 4 + l;
        const float xr = x[l], xi = x[l + 4];
        al[l] += xr * lr[k] - xi * li[k];
        al[l + 4] += xr * li[k] + xi * lr[k];
        ar[l] += xr * rr[k] - xi * ri[k];
        ar[l + 4] += xr * ri[k] + xi * rr[k];
      }
    }
  }

  // 3. The centre and low-frequency paths, from the previous blocks.
  float** hist = core->history;
  float* h;
  float* g;
  if (core->centre_direct != 0) {
    h = hist[3];
    g = hist[2];
  } else {
    h = hist[2];
    g = hist[3];
    if (core->keep_lfe != 0) {
      for (int32_t i = 0; i < kHrsBlock; ++i) h[i] += g[i];
      memset(g, 0, static_cast<size_t>(kHrsHistoryBytes));
    }
  }

  // 4. Mono fold-down of the previous block into channel 0's history, and
  // through the low-pass into channel 1's (both refilled below).
  const bool backs = core->channels > kHrsFoldChannels;
  for (int32_t i = 0; i < kHrsBlock; ++i) {
    float right = hist[1][i] + kHrsFoldSurround * h[i] + kHrsFoldSurround * hist[5][i];
    float left = hist[0][i] + kHrsFoldSurround * h[i] + kHrsFoldSurround * hist[4][i];
    if (backs) {
      right += kHrsFoldBack * hist[7][i];
      left += kHrsFoldBack * hist[6][i];
    }
    hist[0][i] = 0.5f * (right + left);
  }
  const float* fold_in[1] = {hist[0]};
  float* fold_out[1] = {hist[1]};
  mwDspBiquad_ProcessBlock(&core->lowpass, &core->lowpass_state, 1, kHrsBlock, fold_in, fold_out);

  // 5-6. Back to time: the second half of each circular convolution is the
  // linear convolution of the current block; plus the common path.
  mwDspFft_Transform(core->input, core->left, kHrsPoints, MW_DSP_FFT_INVERSE);
  mwDspFft_Transform(core->spectrum, core->right, kHrsPoints, MW_DSP_FFT_INVERSE);
  constexpr float kScale = 1.0f / static_cast<float>(kHrsPoints);
  const float* ears[2] = {core->input, core->spectrum};
  for (int32_t e = 0; e < 2; ++e) {
    float* out = outputs[e];
    for (int32_t i = 0; i < kHrsBlock; ++i) {
      const float spatial = ears[e][mwDspFft_RealIndex(kHrsBlock + i)] * kScale;
      out[i] = 2.0f * spatial + kHrsCommon * (hist[1][i] + g[i]);
    }
  }

  // 7. The current blocks become the histories. The low-frequency channel
  // keeps silence unless it is mixed in; channels not given are silent
  // (this also clears the fold-down left in channels 0 and 1).
  for (int32_t c = 0; c < core->channels; ++c) {
    const bool keep = c < count && blocks[c] != nullptr && (c != 3 || core->keep_lfe != 0);
    if (keep)
      memcpy(hist[c], blocks[c], static_cast<size_t>(kHrsHistoryBytes));
    else
      memset(hist[c], 0, static_cast<size_t>(kHrsHistoryBytes));
  }
  return kHrsBlock;
}

int32_t mwDspHpSurround_GetChannels(const MwDspHpSurround* core) {
  return core != nullptr ? core->channels : 0;
}

int32_t mwDspHpSurround_GetEarSpectrum(const MwDspHpSurround* core, int32_t channel, int32_t ear,
                                       const float** re, const float** im) {
  if (core == nullptr || channel < 0 || channel >= core->channels || ear < 0 || ear > 1 ||
      core->ear_re[channel][ear] == nullptr || re == nullptr || im == nullptr)
    return -1;
  *re = core->ear_re[channel][ear];
  *im = core->ear_im[channel][ear];
  return 0;
}
