#include "middleware/mware/aura/mwhqa_dec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "middleware/mware/aura/mwhqa_dec_internal.h"

// ---------------------------------------------------------------------------
// Tables

const uint8_t kMwHqaMaxCodeBits[16] = {0, 2, 3, 3, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12};

const int8_t kMwHqaCodeValue[8][16] = {
    {},
    {0, 0, 1, -1},
    {0, 0, 1, 1, -1, -1, 2, -2},
    {0, 0, 1, -1, 2, -2, 3, -3},
    {0, 0, 1, 1, -1, -1, 2, 2, -2, -2, 3, 3, -3, -3, 4, -4},
    {0, 0, 1, 1, -1, -1, 2, 2, -2, -2, 3, -3, 4, -4, 5, -5},
    {0, 0, 1, 1, -1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6},
    {0, 0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7},
};
const uint8_t kMwHqaCodeLength[8][16] = {
    {},
    {1, 1, 2, 2},
    {2, 2, 2, 2, 2, 2, 3, 3},
    {2, 2, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4},
    {3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
};

const uint8_t kMwHqaResolutionTable[57] = {
    14, 14, 14, 14, 14, 14, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 11,
    11, 11, 11, 11, 11, 10, 10, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  8,
    8,  8,  8,  8,  8,  7,  6,  6,  5,  4,  4,  4,  3,  3,  3,  2,  2,  2,  2,
};

namespace {

constexpr float kWindowHead[64] = {
    0.00069053378f, 0.00197623484f, 0.00367386453f, 0.00572424009f, 0.00809670333f, 0.0107731819f,
    0.0137425177f,  0.016997857f,   0.0205352642f,  0.0243529025f,  0.0284505188f,  0.0328290947f,
    0.0374906212f,  0.0424378961f,  0.0476744287f,  0.0532043017f,  0.0590321124f,  0.0651628822f,
    0.0716020092f,  0.0783552229f,  0.0854284912f,  0.0928280205f,  0.100560151f,   0.10863135f,
    0.117048122f,   0.125816986f,   0.13494435f,    0.144436508f,   0.154299513f,   0.164539129f,
    0.175160721f,   0.186169162f,   0.19756873f,    0.209362969f,   0.221554622f,   0.234145418f,
    0.247135997f,   0.260525763f,   0.274312705f,   0.288493186f,   0.303061932f,   0.318011731f,
    0.333333343f,   0.349015296f,   0.365043819f,   0.381402701f,   0.398073107f,   0.415033519f,
    0.432259798f,   0.449725032f,   0.467399567f,   0.485251158f,   0.503244936f,   0.521343827f,
    0.539508522f,   0.557697773f,   0.575868905f,   0.593978047f,   0.611980557f,   0.629831433f,
    0.647486031f,   0.664900243f,   0.682031155f,   0.698837578f,
};

MwHqaTables BuildTables() {
  MwHqaTables t{};
  for (int i = 0; i < 64; ++i) {
    t.window[i] = kWindowHead[i];
    const double w = kWindowHead[63 - i];
    t.window[64 + i] = static_cast<float>(-std::sqrt(1.0 - w * w));
  }
  for (int s = 0; s < 64; ++s)
    t.amplitude[s] = static_cast<float>(std::sqrt(128.0) * std::exp2((s - 63) * 53.0 / 128.0));
  t.step[0] = 0.0f;
  for (int r = 1; r < 8; ++r) t.step[r] = static_cast<float>(2.0 / (2 * r + 1));
  for (int r = 8; r < 16; ++r) t.step[r] = static_cast<float>(2.0 / ((1 << (r - 3)) - 1));
  for (int d = -63; d <= 63; ++d)
    t.high_ratio[d + 63] =
        (d == -63 || d == 63) ? 0.0f : static_cast<float>(std::exp2(d * 53.0 / 128.0));
  for (int i = 0; i < 15; ++i) t.intensity_ratio[i] = static_cast<float>(2.0 - i / 7.0);
  t.intensity_ratio[15] = 0.0f;
  for (int b = 0; b < 256; ++b) {
    uint16_t c = static_cast<uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k)
      c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
    t.crc[b] = c;
  }
  const double pi = 3.14159265358979323846;
  for (int n = 0; n < 64; ++n) {
    const double a = -pi * (4 * n + 1) / 512.0;
    t.pre_re[n] = static_cast<float>(std::cos(a));
    t.pre_im[n] = static_cast<float>(std::sin(a));
    // The post-twiddle carries the 1/8 of the orthonormal scale.
    const double b = -pi * n / 128.0;
    t.post_re[n] = static_cast<float>(std::cos(b) / 8.0);
    t.post_im[n] = static_cast<float>(std::sin(b) / 8.0);
    int r = 0;
    for (int k = 0; k < 6; ++k) r |= ((n >> k) & 1) << (5 - k);
    t.bit_reverse[n] = static_cast<uint8_t>(r);
  }
  for (int k = 0; k < 32; ++k) {
    t.twiddle_re[k] = static_cast<float>(std::cos(-2.0 * pi * k / 64.0));
    t.twiddle_im[k] = static_cast<float>(std::sin(-2.0 * pi * k / 64.0));
  }
  return t;
}

}  // namespace

const MwHqaTables& mwHqa_Tables() {
  static const MwHqaTables tables = BuildTables();
  return tables;
}

uint16_t mwHqa_Crc16(uint16_t crc, const uint8_t* data, size_t length) {
  const uint16_t* table = mwHqa_Tables().crc;
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ table[(crc >> 8) ^ data[i]]);
  return crc;
}

void mwHqa_Dct4(float* values) {
  const MwHqaTables& t = mwHqa_Tables();
  float re[64], im[64];
  // Pre-twiddle: z[n] = (x[2n] + i x[127 - 2n]) e^{-i pi (4n+1)/512}, stored
  // in bit-reversed order for the FFT.
  for (int n = 0; n < 64; ++n) {
    const float a = values[2 * n], b = values[127 - 2 * n];
    const int r = t.bit_reverse[n];
    re[r] = a * t.pre_re[n] - b * t.pre_im[n];
    im[r] = a * t.pre_im[n] + b * t.pre_re[n];
  }
  for (int half = 1; half < 64; half <<= 1) {
    const int stride = 32 / half;
    for (int start = 0; start < 64; start += 2 * half) {
      for (int k = 0; k < half; ++k) {
        const float wr = t.twiddle_re[k * stride], wi = t.twiddle_im[k * stride];
        const int p = start + k, q = p + half;
        const float xr = re[q] * wr - im[q] * wi;
        const float xi = re[q] * wi + im[q] * wr;
        re[q] = re[p] - xr;
        im[q] = im[p] - xi;
        re[p] += xr;
        im[p] += xi;
      }
    }
  }
  for (int k = 0; k < 64; ++k) {
    const float cr = re[k] * t.post_re[k] - im[k] * t.post_im[k];
    const float ci = re[k] * t.post_im[k] + im[k] * t.post_re[k];
    values[2 * k] = cr;
    values[127 - 2 * k] = -ci;
  }
}

int32_t mwHqa_Resolution(int32_t noise_level, int32_t boundary, int32_t band, int32_t scale) {
  if (scale == 0) return 0;
  const int32_t v = ((noise_level * 256 - boundary + band) >> 8) - ((5 * scale) >> 1) + 1;
  if (v < 0) return 15;
  if (v >= 57) return 1;
  return kMwHqaResolutionTable[v];
}

// ---------------------------------------------------------------------------
// Decoder

struct MwHqaDecoder {
  int32_t max_channels;
  int32_t spectrum_only;
  // The format of the last header refused as unsupported (0 when none).
  int32_t refused_channels;
  int32_t refused_rate;
  int32_t channels;
  // Header.
  int32_t rate;
  int32_t block_count;
  int32_t leading_padding;
  int32_t trailing_padding;
  int32_t loop_start_block;
  int32_t loop_start_offset;
  int32_t loop_end_block;
  int32_t loop_end_padding;
  int32_t header_size;  // 0 until a header was decoded
  int32_t block_size;
  int32_t block_bits;
  int32_t total_bands;
  int32_t base_bands;
  int32_t stereo_bands;
  int32_t high_groups;
  int32_t bands_per_group;
  int32_t tracks;
  int32_t channel_config;
  int32_t cipher_type;
  float volume;
  // Block.
  int32_t noise_level;
  int32_t boundary;
  int32_t status;  // 0 no block, 1 loaded, 2..10 subframes, 11 done
  int32_t bit_position;
  uint8_t* block;
  int32_t block_capacity;  // usable bytes; 8 zero bytes follow for the bit reader
  int64_t skip;
  int64_t remaining;
  const uint8_t* cipher;
  MwHqaChannelState* channel[MW_HQA_MAX_CHANNELS];
};

namespace {

std::atomic<int32_t> g_library_uses{0};

constexpr int32_t kBlockSlack = 8;
constexpr int32_t kBlockBytesPerChannel = 512;
constexpr int32_t kBlockBytesFixed = 96;
constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

constexpr size_t Aligned(size_t n) { return mwAlignUp(n, 8); }

size_t ChannelBytes(int32_t spectrum_only) {
  return Aligned(sizeof(MwHqaChannelState)) +
         (spectrum_only ? 0 : Aligned(sizeof(MwHqaSynthesisState)));
}

void SetOut(int64_t* p, int64_t v) {
  if (p != nullptr) *p = v;
}
void SetOut(int32_t* p, int32_t v) {
  if (p != nullptr) *p = v;
}
void SetOut(float* p, float v) {
  if (p != nullptr) *p = v;
}

// The two input pieces as one byte sequence.
struct Pieces {
  const uint8_t* p1;
  int64_t n1;
  const uint8_t* p2;
  int64_t n2;
  int64_t size() const { return n1 + n2; }
  uint8_t at(int64_t i) const { return i < n1 ? p1[i] : p2[i - n1]; }
  void copy(uint8_t* to, int64_t n) const {
    const int64_t a = std::min(n, n1);
    if (a > 0) std::memcpy(to, p1, static_cast<size_t>(a));
    if (n > a) std::memcpy(to + a, p2, static_cast<size_t>(n - a));
  }
};

bool ValidPieces(const void* p1, int64_t n1, const void* p2, int64_t n2) {
  return n1 >= 0 && n2 >= 0 && (p1 != nullptr || n1 == 0) && (p2 != nullptr || n2 == 0);
}

// Distance from the first byte to the next byte matching pred, or the whole
// length when there is none.
template <class Pred>
int64_t DistanceToNext(const Pieces& in, Pred pred) {
  for (int64_t i = 1; i < in.size(); ++i)
    if (pred(in.at(i))) return i;
  return in.size();
}

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Be24(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }
uint32_t Be32(const uint8_t* p) { return Be24(p) << 8 | p[3]; }

bool Signature(const uint8_t* p, const char* sig) {
  for (int i = 0; i < 4; ++i)
    if ((p[i] & 0x7F) != static_cast<uint8_t>(sig[i])) return false;
  return true;
}

struct Header {
  int32_t size = 0;
  int32_t channels = 0, rate = 0, block_count = 0, leading = 0, trailing = 0;
  int32_t block_size = 0, min_resolution = 0, max_resolution = 0;
  int32_t tracks = 0, config = 0, total = 0, base = 0, stereo = 0, bands_per_group = 0;
  int32_t loop_start_block = 0, loop_end_block = 0, loop_start_offset = 0, loop_end_padding = 1024;
  int32_t cipher_type = 0;
  float volume = 1.0f;
};

enum class Parse { kOk, kIncomplete, kBad };

Parse ParseHeader(const uint8_t* d, int64_t length, Header* h) {
  if (length < 8) return Parse::kIncomplete;
  if (!Signature(d, "HQA\0")) return Parse::kBad;
  const uint32_t version = Be16(d + 4);
  if (version < 0x0102 || version > 0x0200) return Parse::kBad;
  h->size = static_cast<int32_t>(Be16(d + 6));
  if (length < h->size) return Parse::kIncomplete;
  if (h->size < 8 + 2 || mwHqa_Crc16(0, d, static_cast<size_t>(h->size)) != 0) return Parse::kBad;
  // Chunks lie between the version words and the CRC.
  const int32_t end = h->size - 2;
  int32_t at = 8;
  auto fits = [&](int32_t n) { return at + n <= end; };
  if (!fits(16) || !Signature(d + at, "fmt\0")) return Parse::kBad;
  h->channels = d[at + 4];
  h->rate = static_cast<int32_t>(Be24(d + at + 5));
  const uint32_t blocks = Be32(d + at + 8);
  h->leading = static_cast<int32_t>(Be16(d + at + 12));
  h->trailing = static_cast<int32_t>(Be16(d + at + 14));
  at += 16;
  if (fits(16) && Signature(d + at, "comp")) {
    h->block_size = static_cast<int32_t>(Be16(d + at + 4));
    h->min_resolution = d[at + 6];
    h->max_resolution = d[at + 7];
    h->tracks = d[at + 8];
    h->config = d[at + 9];
    h->total = d[at + 10];
    h->base = d[at + 11];
    h->stereo = d[at + 12];
    h->bands_per_group = d[at + 13];
    at += 16;
  } else if (fits(12) && Signature(d + at, "dec\0")) {
    h->block_size = static_cast<int32_t>(Be16(d + at + 4));
    h->min_resolution = d[at + 6];
    h->max_resolution = d[at + 7];
    h->total = d[at + 8] + 1;
    const int32_t base = d[at + 9] + 1;
    h->tracks = d[at + 10] >> 4;
    h->config = d[at + 10] & 15;
    if (d[at + 11] != 0) {
      h->base = base;
      h->stereo = h->total - base;
    } else {
      h->base = h->total;
      h->stereo = 0;
    }
    h->bands_per_group = 0;
    at += 12;
  } else {
    return Parse::kBad;
  }
  if (fits(6) && Signature(d + at, "ath\0")) at += 6;
  uint32_t loop_start = 0, loop_end = 0;
  if (fits(16) && Signature(d + at, "loop")) {
    loop_start = Be32(d + at + 4);
    loop_end = Be32(d + at + 8);
    h->loop_start_offset = static_cast<int32_t>(Be16(d + at + 12));
    h->loop_end_padding = static_cast<int32_t>(Be16(d + at + 14));
    at += 16;
  }
  if (fits(6) && Signature(d + at, "ciph")) {
    h->cipher_type = static_cast<int32_t>(Be16(d + at + 4));
    at += 6;
  }
  if (fits(8) && Signature(d + at, "rva\0")) {
    const uint32_t bits = Be32(d + at + 4);
    std::memcpy(&h->volume, &bits, sizeof bits);
    at += 8;
  }
  if (fits(5) && Signature(d + at, "comm")) {
    if (!fits(5 + d[at + 4])) return Parse::kBad;
    at += 5 + d[at + 4];
  }

  // The format's own limits.
  if (h->channels < 1 || h->channels > MW_HQA_MAX_CHANNELS || h->channels < h->tracks)
    return Parse::kBad;
  if (h->rate < 1 || h->rate > 0x7FFFFF) return Parse::kBad;
  if (h->block_size < 8) return Parse::kBad;
  if (h->max_resolution >= 32 || h->max_resolution < h->min_resolution) return Parse::kBad;
  if (blocks > 0x7FFFFFFFu || loop_start > 0x7FFFFFFFu || loop_end > 0x7FFFFFFFu)
    return Parse::kBad;
  if (loop_end < loop_start || (blocks > 0 && loop_end >= blocks)) return Parse::kBad;
  if (h->cipher_type != 0 && h->cipher_type != 1 && h->cipher_type != 56) return Parse::kBad;
  // Band counts index the 128 lines, scale factors and resolutions of a
  // channel; high bands copy lines downwards from the last coded band, so
  // there may not be more of them than coded bands.
  const int32_t coded = h->base + h->stereo;
  if (h->total > MW_HQA_LINES || h->base > h->total || h->stereo < 0 || coded > h->total)
    return Parse::kBad;
  if (h->bands_per_group > 0 && h->total - coded > coded) return Parse::kBad;
  h->block_count = static_cast<int32_t>(blocks);
  h->loop_start_block = static_cast<int32_t>(loop_start);
  h->loop_end_block = static_cast<int32_t>(loop_end);
  return Parse::kOk;
}

// Channel types from the channels per track and the track configuration.
void AssignChannelTypes(const Header& h, int32_t* types) {
  for (int32_t c = 0; c < h.channels; ++c) types[c] = MW_HQA_CHANNEL_DISCRETE;
  const int32_t tracks = h.tracks == 0 ? 1 : h.tracks;
  const int32_t n = h.channels / tracks;
  if (h.stereo == 0 || n <= 1 || n > 8) return;
  int32_t pattern[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  switch (n) {
    case 4:
      if (h.config == 0) pattern[2] = 1, pattern[3] = 2;
      break;
    case 5:
      if (h.config <= 2) pattern[3] = 1, pattern[4] = 2;
      break;
    case 6:
    case 7:
      pattern[4] = 1, pattern[5] = 2;
      break;
    case 8:
      pattern[4] = 1, pattern[5] = 2, pattern[6] = 1, pattern[7] = 2;
      break;
    default:
      break;
  }
  for (int32_t t = 0; t < tracks; ++t)
    for (int32_t i = 0; i < n; ++i) types[t * n + i] = pattern[i];
}

// Bit reader over the loaded block: nothing past the block's end is read
// (bits there count as 0) and the position never moves past it.
struct Bits {
  const uint8_t* data;
  int32_t position;
  int32_t limit;
  uint32_t peek(int32_t count) const {
    if (count == 0 || position >= limit) return 0;
    const uint8_t* p = data + (position >> 3);
    const uint32_t word = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                          static_cast<uint32_t>(p[2]) << 8 | p[3];
    uint32_t v = (word << (position & 7)) >> (32 - count);
    const int32_t over = position + count - limit;
    if (over > 0) v &= ~((1u << over) - 1);
    return v;
  }
  void skip(int32_t count) { position = std::min(position + count, limit); }
  uint32_t read(int32_t count) {
    const uint32_t v = peek(count);
    skip(count);
    return v;
  }
};

void ReadBlockHeader(MwHqaDecoder* d, Bits& bits) {
  const MwHqaTables& t = mwHqa_Tables();
  bits.skip(16);  // sync
  d->noise_level = static_cast<int32_t>(bits.read(9));
  d->boundary = static_cast<int32_t>(bits.read(7));
  for (int32_t c = 0; c < d->channels; ++c) {
    MwHqaChannelState* ch = d->channel[c];
    const int32_t coded = ch->coded_bands;
    const int32_t width = static_cast<int32_t>(bits.read(3));
    if (width == 0) {
      std::memset(ch->scales, 0, static_cast<size_t>(coded));
    } else {
      int32_t value = static_cast<int32_t>(bits.read(6));
      if (coded > 0) ch->scales[0] = static_cast<uint8_t>(value);
      const int32_t escape = (1 << width) - 1;
      for (int32_t i = 1; i < coded; ++i) {
        if (width >= 6) {
          value = static_cast<int32_t>(bits.read(6));
        } else {
          const int32_t code = static_cast<int32_t>(bits.read(width));
          // A delta that leaves the scale range is damage: held at the
          // range's edge so that every table index stays inside.
          value = code == escape ? static_cast<int32_t>(bits.read(6))
                                 : std::clamp(value + code - (escape >> 1), 0, 63);
        }
        ch->scales[i] = static_cast<uint8_t>(value);
      }
    }
    if (ch->type == MW_HQA_CHANNEL_STEREO_SECONDARY) {
      const uint32_t first = bits.peek(8);
      ch->intensity[0] = static_cast<uint8_t>(first >> 4);
      if (ch->intensity[0] < 15) {
        ch->intensity[1] = static_cast<uint8_t>(first & 15);
        bits.skip(8);
        for (int i = 2; i < 8; i += 2) {
          const uint32_t byte = bits.read(8);
          ch->intensity[i] = static_cast<uint8_t>(byte >> 4);
          ch->intensity[i + 1] = static_cast<uint8_t>(byte & 15);
        }
      }
    } else {
      for (int32_t g = 0; g < d->high_groups; ++g)
        ch->scales[coded + g] = static_cast<uint8_t>(bits.read(6));
    }
    for (int32_t i = 0; i < coded; ++i) {
      const int32_t r = mwHqa_Resolution(d->noise_level, d->boundary, i, ch->scales[i]);
      ch->resolutions[i] = static_cast<uint8_t>(r);
      ch->gains[i] = t.step[r] * t.amplitude[ch->scales[i]];
    }
    for (int32_t i = coded; i < MW_HQA_LINES; ++i) {
      ch->resolutions[i] = 0;
      ch->gains[i] = 0.0f;
    }
  }
}

void Dequantise(MwHqaDecoder* d, Bits& bits) {
  for (int32_t c = 0; c < d->channels; ++c) {
    MwHqaChannelState* ch = d->channel[c];
    const int32_t coded = ch->coded_bands;
    for (int32_t i = 0; i < coded; ++i) {
      const int32_t r = ch->resolutions[i];
      const int32_t width = kMwHqaMaxCodeBits[r];
      const uint32_t code = bits.peek(width);
      int32_t value, length;
      if (r < 8) {
        value = kMwHqaCodeValue[r][code];
        length = kMwHqaCodeLength[r][code];
      } else {
        value = (1 - 2 * static_cast<int32_t>(code & 1)) * static_cast<int32_t>(code >> 1);
        length = width - (value == 0 ? 1 : 0);
      }
      bits.skip(length);
      ch->spectrum[i] = static_cast<float>(value) * ch->gains[i];
    }
    for (int32_t i = coded; i < MW_HQA_LINES; ++i) ch->spectrum[i] = 0.0f;
  }
}

void HighBands(MwHqaDecoder* d) {
  if (d->bands_per_group <= 0) return;
  const MwHqaTables& t = mwHqa_Tables();
  const int32_t first = d->base_bands + d->stereo_bands;
  for (int32_t c = 0; c < d->channels; ++c) {
    MwHqaChannelState* ch = d->channel[c];
    if (ch->type == MW_HQA_CHANNEL_STEREO_SECONDARY) continue;
    int32_t dst = first, src = first - 1;
    for (int32_t g = 0; g < d->high_groups; ++g) {
      const int32_t group_scale = ch->scales[first + g];
      for (int32_t j = 0; j < d->bands_per_group && dst < d->total_bands && src >= 0; ++j) {
        ch->spectrum[dst++] = t.high_ratio[group_scale - ch->scales[src] + 63] * ch->spectrum[src];
        --src;
      }
    }
    ch->spectrum[MW_HQA_LINES - 1] = 0.0f;
  }
}

void Intensity(MwHqaDecoder* d, int32_t subframe) {
  if (d->stereo_bands <= 0) return;
  const MwHqaTables& t = mwHqa_Tables();
  for (int32_t c = 0; c + 1 < d->channels; ++c) {
    MwHqaChannelState* p = d->channel[c];
    MwHqaChannelState* s = d->channel[c + 1];
    if (p->type != MW_HQA_CHANNEL_STEREO_PRIMARY || s->type != MW_HQA_CHANNEL_STEREO_SECONDARY)
      continue;
    const float ratio = t.intensity_ratio[s->intensity[subframe]];
    for (int32_t l = d->base_bands; l < d->total_bands; ++l) {
      s->spectrum[l] = p->spectrum[l] * (2.0f - ratio);
      p->spectrum[l] *= ratio;
    }
  }
}

}  // namespace

void mwHqa_Synthesise(float* spectrum, MwHqaSynthesisState* state, float* out) {
  const float* w = mwHqa_Tables().window;
  float* D = spectrum;  // scratch: overwritten by the transform
  mwHqa_Dct4(D);
  float* O = state->overlap;
  for (int i = 0; i < 64; ++i) {
    out[i] = w[i] * D[64 + i] + O[i];
    out[64 + i] = w[64 + i] * D[127 - i] - O[64 + i];
  }
  for (int i = 0; i < 64; ++i) {
    O[i] = w[127 - i] * D[63 - i];
    O[64 + i] = w[63 - i] * D[i];
  }
}

namespace {

enum class Output { kNone, kPrime, kBuffers };

void DecodeSubframe(MwHqaDecoder* d, Output mode, float* const* buffers) {
  Bits bits{d->block, d->bit_position, d->block_bits};
  if (d->status == 1) {
    ReadBlockHeader(d, bits);
    d->status = 2;
  }
  const int32_t subframe = d->status - 2;
  Dequantise(d, bits);
  d->bit_position = bits.position;
  ++d->status;
  HighBands(d);
  Intensity(d, subframe);
  if (mode != Output::kNone && !d->spectrum_only) {
    for (int32_t c = 0; c < d->channels; ++c) {
      MwHqaChannelState* ch = d->channel[c];
      mwHqa_Synthesise(ch->spectrum, ch->synthesis,
                       mode == Output::kBuffers ? buffers[c] : ch->synthesis->output);
    }
  }
  if (d->status >= 10) d->status = 11;
}

int32_t Step(MwHqaDecoder* d, float* const* buffers, int32_t* samples) {
  if (d->header_size == 0) return MW_HQA_ERR_NO_HEADER;
  if (d->status < 1 || d->status > 10) return MW_HQA_OK;
  const Output out = buffers != nullptr ? Output::kBuffers : Output::kNone;
  const int64_t k = d->skip, r = d->remaining;
  if (k == 0 && r >= 128) {
    DecodeSubframe(d, out, buffers);
    d->remaining -= 128;
    if (d->remaining == 0) d->status = 11;
    SetOut(samples, 128);
  } else if (r <= 0) {
    d->status = 11;
  } else if (k > 1152) {
    d->status = d->status == 1 ? 3 : d->status + 1;
    if (d->status >= 10) d->status = 11;
    d->skip -= 128;
  } else if (k > 256) {
    DecodeSubframe(d, Output::kNone, nullptr);
    d->skip -= 128;
  } else if (k >= 128) {
    DecodeSubframe(d, buffers != nullptr ? Output::kPrime : Output::kNone, nullptr);
    d->skip -= 128;
  } else {
    DecodeSubframe(d, out, buffers);
    int64_t n = std::min<int64_t>(128, k + r);
    if (k > 0 && buffers != nullptr) {
      for (int32_t c = 0; c < d->channels; ++c)
        std::memmove(buffers[c], buffers[c] + k, static_cast<size_t>(n - k) * sizeof(float));
      n -= k;
      d->skip = 0;
    }
    d->remaining -= n;
    if (d->remaining <= 0) d->status = 11;
    SetOut(samples, static_cast<int32_t>(n));
  }
  return MW_HQA_OK;
}

}  // namespace

int32_t mwHqaDec_Initialize() {
  mwHqa_Tables();  // builds the constant tables once
  g_library_uses.fetch_add(1);
  return MW_HQA_OK;
}

int32_t mwHqaDec_Finalize() {
  int32_t uses = g_library_uses.load();
  while (uses > 0 && !g_library_uses.compare_exchange_weak(uses, uses - 1)) {
  }
  return uses > 0 ? MW_HQA_OK : MW_HQA_ERR_NOT_INITIALIZED;
}

int32_t mwHqaDec_CalculateWorkSize(int32_t channels, int32_t spectrum_only) {
  if (channels < 1 || channels > MW_HQA_MAX_CHANNELS) return -1;
  const size_t size = 8 + Aligned(sizeof(MwHqaDecoder)) +
                      static_cast<size_t>(channels) * ChannelBytes(spectrum_only) +
                      static_cast<size_t>(kBlockBytesPerChannel * channels + kBlockBytesFixed) +
                      kBlockSlack;
  return static_cast<int32_t>(size);
}

int32_t mwHqaDec_Create(int32_t channels, int32_t spectrum_only, void* work, int32_t work_size,
                        MwHqaDecoder** decoder) {
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  *decoder = nullptr;
  if (g_library_uses.load() <= 0) return MW_HQA_ERR_NOT_INITIALIZED;
  if (channels < 1 || channels > MW_HQA_MAX_CHANNELS) return MW_HQA_ERR_RANGE;
  if (work == nullptr || work_size < mwHqaDec_CalculateWorkSize(channels, spectrum_only))
    return MW_HQA_ERR_WORK_TOO_SMALL;
  std::memset(work, 0, static_cast<size_t>(work_size));
  uint8_t* const end = static_cast<uint8_t*>(work) + work_size;
  uint8_t* at = static_cast<uint8_t*>(mwAlignPtr(work, 8));
  MwHqaDecoder* d = reinterpret_cast<MwHqaDecoder*>(at);
  at += Aligned(sizeof(MwHqaDecoder));
  for (int32_t c = 0; c < channels; ++c) {
    MwHqaChannelState* ch = reinterpret_cast<MwHqaChannelState*>(at);
    at += Aligned(sizeof(MwHqaChannelState));
    if (!spectrum_only) {
      ch->synthesis = reinterpret_cast<MwHqaSynthesisState*>(at);
      at += Aligned(sizeof(MwHqaSynthesisState));
    }
    d->channel[c] = ch;
  }
  if (at > end) return MW_HQA_ERR_LAYOUT;
  const int64_t buffer = (end - at) - kBlockSlack;
  if (buffer < kBlockBytesPerChannel * channels + kBlockBytesFixed)
    return MW_HQA_ERR_WORK_TOO_SMALL;
  d->max_channels = channels;
  d->spectrum_only = spectrum_only ? 1 : 0;
  d->block = at;
  d->block_capacity = static_cast<int32_t>(std::min<int64_t>(buffer, 0xFFFF));
  mwHqaDec_Reset(d);
  *decoder = d;
  return MW_HQA_OK;
}

int32_t mwHqaDec_Destroy(MwHqaDecoder* decoder) {
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  for (int32_t c = 0; c < decoder->max_channels; ++c) decoder->channel[c]->synthesis = nullptr;
  return MW_HQA_OK;
}

int32_t mwHqaDec_Reset(MwHqaDecoder* decoder) {
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  for (int32_t c = 0; c < decoder->max_channels; ++c) {
    if (decoder->channel[c]->synthesis != nullptr)
      std::memset(decoder->channel[c]->synthesis, 0, sizeof(MwHqaSynthesisState));
  }
  decoder->header_size = 0;
  decoder->status = 0;
  decoder->skip = 0;
  decoder->remaining = kUnbounded;
  return MW_HQA_OK;
}

int32_t mwHqaDec_DecodeHeader(MwHqaDecoder* decoder, const void* piece1, int64_t length1,
                              const void* piece2, int64_t length2, int64_t* consumed) {
  SetOut(consumed, 0);
  if (decoder == nullptr || !ValidPieces(piece1, length1, piece2, length2))
    return MW_HQA_ERR_ARGUMENT;
  const Pieces in{static_cast<const uint8_t*>(piece1), length1, static_cast<const uint8_t*>(piece2),
                  length2};
  if (in.size() == 0) return MW_HQA_ERR_MORE_DATA;
  auto not_at_header = [&] {
    SetOut(consumed, DistanceToNext(in, [](uint8_t b) { return (b & 0x7F) == 'H'; }));
    return MW_HQA_ERR_NOT_AT_START;
  };
  if ((in.at(0) & 0x7F) != 'H') return not_at_header();
  // The header is parsed in the block buffer; one larger than the buffer is
  // refused rather than waited for.
  const int64_t gathered = std::min<int64_t>(in.size(), decoder->block_capacity);
  in.copy(decoder->block, gathered);
  Header h;
  const Parse parsed = ParseHeader(decoder->block, gathered, &h);
  if (parsed == Parse::kIncomplete) {
    return gathered < decoder->block_capacity ? MW_HQA_ERR_MORE_DATA : MW_HQA_ERR_UNSUPPORTED;
  }
  if (parsed == Parse::kBad) return not_at_header();
  decoder->refused_channels = 0;
  decoder->refused_rate = 0;
  if (h.channels > decoder->max_channels || h.block_size > decoder->block_capacity ||
      h.min_resolution != 1 || h.max_resolution != 15) {
    decoder->refused_channels = h.channels;
    decoder->refused_rate = h.rate;
    return MW_HQA_ERR_UNSUPPORTED;
  }

  MwHqaDecoder* d = decoder;
  d->channels = h.channels;
  d->rate = h.rate;
  d->block_count = h.block_count;
  d->leading_padding = h.leading;
  d->trailing_padding = h.trailing;
  d->loop_start_block = h.loop_start_block;
  d->loop_start_offset = h.loop_start_offset;
  d->loop_end_block = h.loop_end_block;
  d->loop_end_padding = h.loop_end_padding;
  d->header_size = h.size;
  d->block_size = h.block_size;
  d->block_bits = h.block_size * 8;
  d->total_bands = h.total;
  d->base_bands = h.base;
  d->stereo_bands = h.stereo;
  d->bands_per_group = h.bands_per_group;
  d->high_groups = h.bands_per_group > 0
                       ? (h.total - h.base - h.stereo + h.bands_per_group - 1) / h.bands_per_group
                       : 0;
  d->tracks = h.tracks;
  d->channel_config = h.config;
  d->cipher_type = h.cipher_type;
  d->volume = h.volume;
  d->status = 0;
  d->bit_position = 0;
  int32_t types[MW_HQA_MAX_CHANNELS];
  AssignChannelTypes(h, types);
  for (int32_t c = 0; c < d->channels; ++c) {
    MwHqaChannelState* ch = d->channel[c];
    ch->type = types[c];
    ch->coded_bands = types[c] == MW_HQA_CHANNEL_STEREO_SECONDARY ? h.base : h.base + h.stereo;
    std::memset(ch->intensity, 0, sizeof ch->intensity);
  }
  SetOut(consumed, h.size);
  return MW_HQA_OK;
}

int32_t mwHqaDec_FeedBlock(MwHqaDecoder* decoder, const void* piece1, int64_t length1,
                           const void* piece2, int64_t length2, int64_t* consumed) {
  SetOut(consumed, 0);
  if (decoder == nullptr || !ValidPieces(piece1, length1, piece2, length2))
    return MW_HQA_ERR_ARGUMENT;
  if (decoder->header_size == 0) return MW_HQA_ERR_NO_HEADER;
  const Pieces in{static_cast<const uint8_t*>(piece1), length1, static_cast<const uint8_t*>(piece2),
                  length2};
  if (in.size() == 0) return MW_HQA_ERR_MORE_DATA;
  int32_t result = MW_HQA_ERR_NOT_AT_START;
  if (in.at(0) == 0xFF) {
    const int32_t size = decoder->block_size;
    if (in.size() < size) return MW_HQA_ERR_MORE_DATA;
    // The CRC covers the bytes as stored (ciphered).
    const int64_t a = std::min<int64_t>(size, in.n1);
    uint16_t crc = mwHqa_Crc16(0, in.p1, static_cast<size_t>(a));
    crc = mwHqa_Crc16(crc, in.p2, static_cast<size_t>(size - a));
    const uint8_t* table = decoder->cipher_type != 0 ? decoder->cipher : nullptr;
    auto plain = [&](int64_t i) { return table != nullptr ? table[in.at(i)] : in.at(i); };
    if (crc != 0) {
      result = MW_HQA_ERR_BLOCK_CRC;
    } else if (plain(0) == 0xFF && plain(1) == 0xFF) {
      in.copy(decoder->block, size);
      if (table != nullptr)
        for (int32_t i = 0; i < size; ++i) decoder->block[i] = table[decoder->block[i]];
      // The bit reader may look up to 4 bytes past the block's end.
      std::memset(decoder->block + size, 0, kBlockSlack);
      decoder->bit_position = 0;
      decoder->status = 1;
      SetOut(consumed, size);
      return MW_HQA_OK;
    }
  }
  SetOut(consumed, DistanceToNext(in, [](uint8_t b) { return b == 0xFF; }));
  return result;
}

int32_t mwHqaDec_DecodeSamples(MwHqaDecoder* decoder, float* const* buffers,
                               int32_t channel_capacity, int32_t sample_capacity,
                               int32_t* samples) {
  SetOut(samples, 0);
  if (decoder == nullptr || buffers == nullptr || channel_capacity < 0 || sample_capacity < 0)
    return MW_HQA_ERR_ARGUMENT;
  if (channel_capacity < decoder->channels || sample_capacity < MW_HQA_SAMPLES_PER_SUBFRAME)
    return MW_HQA_ERR_RANGE;
  for (int32_t c = 0; c < decoder->channels; ++c)
    if (buffers[c] == nullptr) return MW_HQA_ERR_ARGUMENT;
  return Step(decoder, buffers, samples);
}

int32_t mwHqaDec_DecodeSpectra(MwHqaDecoder* decoder, int32_t* samples) {
  SetOut(samples, 0);
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  return Step(decoder, nullptr, samples);
}

int32_t mwHqaDec_NeedsBlock(const MwHqaDecoder* decoder, int32_t* flag) {
  SetOut(flag, 0);
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  SetOut(flag, decoder->status < 1 || decoder->status > 10 ? 1 : 0);
  return MW_HQA_OK;
}

int32_t mwHqaDec_IsRangeEnd(const MwHqaDecoder* decoder, int32_t* flag) {
  SetOut(flag, 0);
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  SetOut(flag, decoder->remaining <= 0 && decoder->status == 11 ? 1 : 0);
  return MW_HQA_OK;
}

int32_t mwHqaDec_SetRange(MwHqaDecoder* decoder, int64_t skip, int64_t remaining) {
  if (decoder == nullptr || skip < 0 || remaining < 0) return MW_HQA_ERR_ARGUMENT;
  decoder->skip = skip;
  decoder->remaining = remaining;
  return MW_HQA_OK;
}

int32_t mwHqaDec_SetCipherTable(MwHqaDecoder* decoder, const uint8_t* table, int32_t size) {
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  if (table == nullptr) {
    decoder->cipher = nullptr;
    return MW_HQA_OK;
  }
  if (size != MW_HQA_CIPHER_TABLE_SIZE || table[0] != 0 || table[255] != 255)
    return MW_HQA_ERR_RANGE;
  decoder->cipher = table;
  return MW_HQA_OK;
}

namespace {
int32_t HeaderGate(const MwHqaDecoder* decoder) {
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  return decoder->header_size == 0 ? MW_HQA_ERR_NO_HEADER : MW_HQA_OK;
}
}  // namespace

int32_t mwHqaDec_GetBlockInfo(const MwHqaDecoder* decoder, int32_t* block_count,
                              int32_t* leading_padding, int32_t* trailing_padding) {
  SetOut(block_count, -1);
  SetOut(leading_padding, -1);
  SetOut(trailing_padding, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(block_count, decoder->block_count);
  SetOut(leading_padding, decoder->leading_padding);
  SetOut(trailing_padding, decoder->trailing_padding);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetBlockSize(const MwHqaDecoder* decoder, int32_t* block_size) {
  SetOut(block_size, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(block_size, decoder->block_size);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetLoopInfo(const MwHqaDecoder* decoder, int32_t* loop_start_block,
                             int32_t* loop_start_offset, int32_t* loop_end_block,
                             int32_t* loop_end_padding) {
  SetOut(loop_start_block, -1);
  SetOut(loop_start_offset, -1);
  SetOut(loop_end_block, -1);
  SetOut(loop_end_padding, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(loop_start_block, decoder->loop_start_block);
  SetOut(loop_start_offset, decoder->loop_start_offset);
  SetOut(loop_end_block, decoder->loop_end_block);
  SetOut(loop_end_padding, decoder->loop_end_padding);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetRefusedFormat(const MwHqaDecoder* decoder, int32_t* channels, int32_t* rate) {
  SetOut(channels, 0);
  SetOut(rate, 0);
  if (decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  SetOut(channels, decoder->refused_channels);
  SetOut(rate, decoder->refused_rate);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetNumChannels(const MwHqaDecoder* decoder, int32_t* channels) {
  SetOut(channels, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(channels, decoder->channels);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetSamplingRate(const MwHqaDecoder* decoder, int32_t* rate) {
  SetOut(rate, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(rate, decoder->rate);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetVolume(const MwHqaDecoder* decoder, float* volume) {
  SetOut(volume, 0.0f);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(volume, decoder->volume);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetCipherType(const MwHqaDecoder* decoder, int32_t* cipher_type) {
  SetOut(cipher_type, -1);
  if (const int32_t r = HeaderGate(decoder)) return r;
  SetOut(cipher_type, decoder->cipher_type);
  return MW_HQA_OK;
}

int32_t mwHqaDec_GetChannelStates(const MwHqaDecoder* decoder, MwHqaChannelState** states,
                                  int32_t capacity, int32_t* count, int32_t* total_bands) {
  SetOut(count, 0);
  SetOut(total_bands, 0);
  if (decoder == nullptr || states == nullptr) return MW_HQA_ERR_ARGUMENT;
  if (capacity < decoder->channels) return MW_HQA_ERR_RANGE;
  for (int32_t c = 0; c < decoder->channels; ++c) states[c] = decoder->channel[c];
  SetOut(count, decoder->channels);
  SetOut(total_bands, decoder->total_bands);
  return MW_HQA_OK;
}
