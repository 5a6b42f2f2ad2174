#include "tools/apxenc/apxenc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "middleware/mware/aura/mwapx_dec.h"

namespace ApxEnc {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v >> 16);
  Put16(out, at + 2, v & 0xFFFFu);
}

int32_t Clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

struct Trial {
  int64_t error = std::numeric_limits<int64_t>::max();
  int32_t nibbles[32];
  int32_t p1 = 0, p2 = 0;
};

// Quantises one block with a scale through the decoder's arithmetic.
Trial Quantise(const int32_t* x, int32_t scale, int32_t p1, int32_t p2, int32_t c1, int32_t c2) {
  Trial t;
  t.error = 0;
  for (int32_t k = 0; k < 32; ++k) {
    const int32_t prediction = (c1 * p1 + c2 * p2) >> 12;
    const double q = static_cast<double>(x[k] - prediction) / scale;
    const int32_t n = std::clamp(static_cast<int32_t>(std::lround(q)), -8, 7);
    const int32_t s = Clamp16(n * scale + prediction);
    t.nibbles[k] = n;
    t.error += static_cast<int64_t>(s - x[k]) * (s - x[k]);
    p2 = p1;
    p1 = s;
  }
  t.p1 = p1;
  t.p2 = p2;
  return t;
}

}  // namespace

int32_t HeaderSize(const std::vector<uint8_t>& stream) {
  if (stream.size() < 4) return 0;
  return (stream[2] << 8 | stream[3]) + 4;
}

bool Encode(const std::vector<std::vector<float>>& channels, const Options& o,
            std::vector<uint8_t>* out, std::string* error) {
  const int32_t ch = static_cast<int32_t>(channels.size());
  if (ch < 1 || ch > MW_APX_MAX_CHANNELS) {
    *error = "channels must be 1 to 8";
    return false;
  }
  const size_t length = channels[0].size();
  for (const auto& c : channels)
    if (c.size() != length) {
      *error = "channels differ in length";
      return false;
    }
  if (o.version != 3 && o.version != 4) {
    *error = "version must be 3 or 4";
    return false;
  }
  if (o.rate <= 0 || o.cutoff <= 0 || length > 0xFFFFFFFFu) {
    *error = "bad rate, cutoff or length";
    return false;
  }
  if (o.loop && (o.loop_start < 0 || o.loop_start % 32 != 0 || o.loop_start >= o.loop_end ||
                 o.loop_end > static_cast<int64_t>(length))) {
    *error = "loop start must be a multiple of 32 and start < end <= length";
    return false;
  }
  // Header layout.
  const size_t loop_at = o.version == 3 ? 20 : 24 + 4 * static_cast<size_t>(std::max(ch, 2));
  const size_t loop_size = o.loop ? 24 : 4;
  const size_t ainf_at = loop_at + loop_size;
  const size_t marker_at = ainf_at + (o.volume != 0 ? 32 : 0);
  const size_t header = std::max(marker_at + 6, loop_at + 28);
  const size_t frame_bytes = 18 * static_cast<size_t>(ch);
  const size_t frames = (length + 31) / 32;

  std::vector<uint8_t>& s = *out;
  s.assign(header, 0);
  Put16(s, 0, 0x8000);
  Put16(s, 2, static_cast<uint32_t>(header - 4));
  s[4] = 3;  // encoding type
  s[5] = 18;
  s[6] = 4;
  s[7] = static_cast<uint8_t>(ch);
  Put32(s, 8, static_cast<uint32_t>(o.rate));
  Put32(s, 12, static_cast<uint32_t>(length));
  Put16(s, 16, static_cast<uint32_t>(o.cutoff));
  s[18] = static_cast<uint8_t>(o.version);
  s[19] = o.version == 4 && o.key_set_b ? 8 : 0;
  Put16(s, loop_at, o.loop ? 32 : 0);
  Put16(s, loop_at + 2, o.loop ? 1 : 0);
  if (o.loop) {
    Put32(s, loop_at + 4, 0);
    Put32(s, loop_at + 8, static_cast<uint32_t>(o.loop_start));
    Put32(s, loop_at + 12, static_cast<uint32_t>(header + o.loop_start / 32 * frame_bytes));
    Put32(s, loop_at + 16, static_cast<uint32_t>(o.loop_end));
    Put32(
        s, loop_at + 20,
        static_cast<uint32_t>(header + static_cast<size_t>((o.loop_end + 31) / 32) * frame_bytes));
  }
  if (o.volume != 0) {
    std::memcpy(&s[ainf_at], "AINF", 4);
    Put32(s, ainf_at + 4, 24);
    Put16(s, ainf_at + 24, static_cast<uint16_t>(o.volume));
  }
  std::memcpy(&s[marker_at], "TAVAPX", 6);

  ApxDecoder coefficients;
  mwApxDec_Clear(&coefficients);
  mwApxDec_SetCoefficients(&coefficients, o.cutoff, o.rate);
  const int32_t c1 = coefficients.coefficient1, c2 = coefficients.coefficient2;
  // Starting histories are 0 (version 4 writes them as such).
  std::vector<int32_t> p1(static_cast<size_t>(ch), 0), p2(static_cast<size_t>(ch), 0);
  int16_t key = o.key_start;
  s.reserve(header + frames * frame_bytes + 18);
  for (size_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < ch; ++c) {
      int32_t x[32];
      for (size_t k = 0; k < 32; ++k) {
        const size_t i = f * 32 + k;
        const float v = i < length ? channels[static_cast<size_t>(c)][i] : 0.0f;
        x[k] = Clamp16(static_cast<int32_t>(std::lround(v * 32767.0f)));
      }
      // Search the scale around the largest open-loop residual.
      int32_t peak = 0;
      {
        int32_t a = p1[static_cast<size_t>(c)], b = p2[static_cast<size_t>(c)];
        for (int32_t k = 0; k < 32; ++k) {
          peak = std::max(peak, std::abs(x[k] - ((c1 * a + c2 * b) >> 12)));
          b = a;
          a = x[k];
        }
      }
      const int32_t base = std::max(1, (peak + 6) / 7);
      Trial best;
      int32_t best_scale = 1;
      for (int32_t num = 4; num <= 32; num += 2) {
        const int32_t scale = std::clamp(base * num / 16, 1, 8192);
        Trial t =
            Quantise(x, scale, p1[static_cast<size_t>(c)], p2[static_cast<size_t>(c)], c1, c2);
        if (t.error < best.error) {
          best = t;
          best_scale = scale;
        }
      }
      p1[static_cast<size_t>(c)] = best.p1;
      p2[static_cast<size_t>(c)] = best.p2;
      const uint32_t word =
          (static_cast<uint32_t>(best_scale - 1) ^ static_cast<uint16_t>(key)) & 0x1FFFu;
      key = mwApxDec_NextKey(key, o.key_multiplier, o.key_increment);
      s.push_back(static_cast<uint8_t>(word >> 8));
      s.push_back(static_cast<uint8_t>(word));
      for (int32_t k = 0; k < 32; k += 2)
        s.push_back(static_cast<uint8_t>((best.nibbles[k] & 15) << 4 | (best.nibbles[k + 1] & 15)));
    }
  }
  if (o.end_block) {
    s.push_back(0x80);
    s.push_back(0x01);
    s.insert(s.end(), 16, 0);
  }
  return true;
}

}  // namespace ApxEnc
