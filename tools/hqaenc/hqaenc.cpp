#include "tools/hqaenc/hqaenc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/mwhqa_dec_internal.h"

namespace HqaEnc {
namespace {

constexpr int kLines = 128;
constexpr int kSubframes = 8;
constexpr int kBlockSamples = 1024;
constexpr int kDelay = 128;  // one subframe of silence primes the overlap

using Spectrum = std::array<float, kLines>;

enum Type { kDiscrete = 0, kPrimary = 1, kSecondary = 2 };

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* bytes) : bytes_(bytes) {}
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if ((value >> i) & 1)
        (*bytes_)[static_cast<size_t>(position_ >> 3)] |= 0x80 >> (position_ & 7);
      ++position_;
    }
  }
  int64_t position() const { return position_; }

 private:
  std::vector<uint8_t>* bytes_;
  int64_t position_ = 0;
};

// Code of a value at a resolution: bits and their count.
struct Code {
  uint32_t bits;
  int length;
};

struct CodeBook {
  // For resolutions 1..7, indexed by value + 8.
  Code prefix[8][17];
  CodeBook() {
    for (int r = 1; r < 8; ++r) {
      const int width = kMwHqaMaxCodeBits[r];
      for (Code& c : prefix[r]) c = {0, -1};
      for (int c = (1 << width) - 1; c >= 0; --c) {
        const int length = kMwHqaCodeLength[r][c];
        prefix[r][kMwHqaCodeValue[r][c] + 8] = {static_cast<uint32_t>(c >> (width - length)),
                                                length};
      }
    }
  }
};
const CodeBook& Codes() {
  static const CodeBook book;
  return book;
}

int MaxValue(int r) { return r < 8 ? r : (1 << (kMwHqaMaxCodeBits[r] - 1)) - 1; }

int Quantise(float x, float gain, int r) {
  if (r == 0 || gain <= 0.0f) return 0;
  const long q = std::lround(x / gain);
  return static_cast<int>(std::clamp<long>(q, -MaxValue(r), MaxValue(r)));
}

Code Encoded(int value, int r) {
  if (r == 0) return {0, 0};
  if (r < 8) return Codes().prefix[r][value + 8];
  const int width = kMwHqaMaxCodeBits[r];
  if (value == 0) return {0, width - 1};
  return {static_cast<uint32_t>(std::abs(value) << 1 | (value < 0 ? 1 : 0)), width};
}

struct Channel {
  Type type = kDiscrete;
  int coded = 0;
  std::vector<Spectrum> lines;  // per subframe, as this channel codes them
};

struct BlockPlan {
  std::array<uint8_t, kLines> scales{};  // coded bands, then group scales
  int scale_width = 0;
  std::array<uint8_t, kSubframes> intensity{};
};

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x & 0xFFFF);
}
// Byte by byte: GCC 12 at -O2 misreads a four-byte range insert as an
// overflow (-Wstringop-overflow).
void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// Bits of one channel's scale factors with the given width (-1: cannot).
int ScaleBits(const uint8_t* s, int n, int width) {
  if (width == 0) {
    for (int i = 0; i < n; ++i)
      if (s[i] != 0) return -1;
    return 3;
  }
  if (n == 0) return 3 + 6;
  if (width >= 6) return 3 + 6 * n;
  const int escape = (1 << width) - 1, half = escape >> 1;
  int bits = 3 + 6;
  for (int i = 1; i < n; ++i) {
    const int code = s[i] - s[i - 1] + half;
    bits += (code >= 0 && code < escape) ? width : width + 6;
  }
  return bits;
}

void WriteScales(BitWriter& w, const uint8_t* s, int n, int width) {
  w.put(static_cast<uint32_t>(width), 3);
  if (width == 0) return;
  w.put(n > 0 ? s[0] : 0, 6);
  const int escape = (1 << width) - 1, half = escape >> 1;
  for (int i = 1; i < n; ++i) {
    if (width >= 6) {
      w.put(s[i], 6);
      continue;
    }
    const int code = s[i] - s[i - 1] + half;
    if (code >= 0 && code < escape) {
      w.put(static_cast<uint32_t>(code), width);
    } else {
      w.put(static_cast<uint32_t>(escape), width);
      w.put(s[i], 6);
    }
  }
}

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t length) {
  return mwHqa_Crc16(crc, data, length);
}

std::vector<uint8_t> WrapHeader(uint16_t version, const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> h;
  PutTag(h, "HQA\0");
  Put16(h, version);
  Put16(h, static_cast<uint32_t>(8 + chunks.size() + 2));
  h.insert(h.end(), chunks.begin(), chunks.end());
  Put16(h, Crc16(0, h.data(), h.size()));
  return h;
}

bool SetLoop(Options* options, int64_t start, int64_t end, int64_t frames) {
  if (options == nullptr || start < 0 || end <= start || end > frames) return false;
  // Stream positions: the source starts after the lead-in.
  const int64_t first = kDelay + start, after = kDelay + end;
  const int64_t last_block = (after - 1) / kBlockSamples;
  if (last_block > 0x7FFFFFFF) return false;
  options->loop = true;
  options->loop_start_block = static_cast<int32_t>(first / kBlockSamples);
  options->loop_start_offset = static_cast<int32_t>(first % kBlockSamples);
  options->loop_end_block = static_cast<int32_t>(last_block);
  options->loop_end_padding = static_cast<int32_t>((last_block + 1) * kBlockSamples - after);
  return true;
}

bool Encode(const std::vector<std::vector<float>>& input, const Options& o,
            std::vector<uint8_t>* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  const int channels = static_cast<int>(input.size());
  if (channels < 1 || channels > 16) return fail("1 to 16 channels");
  const size_t frames = input[0].size();
  for (const auto& c : input)
    if (c.size() != frames) return fail("channels of different lengths");
  if (o.rate < 1 || o.rate > 0x7FFFFF) return fail("sampling rate out of range");
  const int coded = o.coded_bands;
  const int total = o.total_bands == 0 ? coded : o.total_bands;
  if (coded < 1 || coded > kLines || total < coded || total > kLines)
    return fail("band counts out of range");
  const int base = o.stereo_base == 0 ? coded : o.stereo_base;
  const bool intensity = o.stereo_base > 0;
  if (intensity && (channels != 2 || base >= coded))
    return fail("intensity stereo needs two channels and a base below the coded bands");
  const int per_group = o.bands_per_group;
  if (per_group < 0 || (per_group > 0 && (o.dec_chunk || total - coded > coded)))
    return fail("high-band groups out of range");
  if (per_group == 0 && total != coded) return fail("lines above the coded bands need groups");
  const int groups = per_group > 0 ? (total - coded + per_group - 1) / per_group : 0;
  const int block_size = o.block_size == 0 ? 340 * channels : o.block_size;
  if (block_size < 8 || block_size > 0xFFFF) return fail("block size out of range");
  std::vector<uint8_t> encipher;
  if (o.cipher_type != 0) {
    if (o.cipher_type != 1 && o.cipher_type != 56) return fail("cipher type is 0, 1 or 56");
    if (o.cipher_table.size() != 256 || o.cipher_table[0] != 0 || o.cipher_table[255] != 255)
      return fail("cipher table must be 256 bytes keeping 0 and 255");
    encipher.assign(256, 0);
    std::vector<bool> seen(256, false);
    for (int i = 0; i < 256; ++i) {
      const uint8_t plain = o.cipher_table[static_cast<size_t>(i)];
      if (seen[plain]) return fail("cipher table is not a permutation");
      seen[plain] = true;
      encipher[plain] = static_cast<uint8_t>(i);
    }
  }

  const MwHqaTables& t = mwHqa_Tables();
  const int64_t padded = kDelay + static_cast<int64_t>(frames);
  const int64_t blocks = (padded + kBlockSamples - 1) / kBlockSamples;
  const int64_t subframes = blocks * kSubframes;
  if (blocks > 0x7FFFFFFF) return fail("too long");
  // The decoder refuses a header whose loop leaves the blocks.
  if (o.loop && (o.loop_start_block < 0 || o.loop_end_block < o.loop_start_block ||
                 o.loop_end_block >= blocks || o.loop_start_offset < 0 ||
                 o.loop_start_offset >= kBlockSamples || o.loop_end_padding < 0 ||
                 o.loop_end_padding >= kBlockSamples))
    return fail("loop outside the blocks");

  // Analysis: D_t's upper half from subframe t, its lower half from t + 1,
  // so that the decoder's window and overlap give the samples back.
  std::vector<Channel> ch(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    auto sample = [&](int64_t n) -> float {
      n -= kDelay;
      return n >= 0 && n < static_cast<int64_t>(frames)
                 ? input[static_cast<size_t>(c)][static_cast<size_t>(n)]
                 : 0.0f;
    };
    Channel& k = ch[static_cast<size_t>(c)];
    k.lines.resize(static_cast<size_t>(subframes));
    for (int64_t s = 0; s < subframes; ++s) {
      Spectrum& d = k.lines[static_cast<size_t>(s)];
      for (int p = 0; p < 64; ++p) {
        const float a = sample(s * 128 + p), b = sample(s * 128 + 127 - p);
        d[static_cast<size_t>(64 + p)] = t.window[p] * a + t.window[127 - p] * b;
        const float e = sample((s + 1) * 128 + p), f = sample((s + 1) * 128 + 127 - p);
        d[static_cast<size_t>(63 - p)] = t.window[127 - p] * e - t.window[p] * f;
      }
      mwHqa_Dct4(d.data());
    }
    k.coded = coded;
  }
  // Intensity: the pair's upper lines are coded once, as their mean, in the
  // first channel; the level per subframe splits them again.
  std::vector<std::array<uint8_t, kSubframes>> levels;
  if (intensity) {
    ch[0].type = kPrimary;
    ch[1].type = kSecondary;
    ch[1].coded = base;
    levels.resize(static_cast<size_t>(blocks));
    for (int64_t s = 0; s < subframes; ++s) {
      Spectrum& l = ch[0].lines[static_cast<size_t>(s)];
      Spectrum& r = ch[1].lines[static_cast<size_t>(s)];
      double el = 0, er = 0;
      for (int i = base; i < total; ++i) {
        el += double(l[static_cast<size_t>(i)]) * l[static_cast<size_t>(i)];
        er += double(r[static_cast<size_t>(i)]) * r[static_cast<size_t>(i)];
      }
      const double a = std::sqrt(el), b = std::sqrt(er);
      const double ratio = a + b > 0 ? 2 * a / (a + b) : 1.0;
      levels[static_cast<size_t>(s / kSubframes)][static_cast<size_t>(s % kSubframes)] =
          static_cast<uint8_t>(std::clamp<long>(std::lround((2.0 - ratio) * 7.0), 0, 14));
      for (int i = base; i < total; ++i) {
        const size_t k = static_cast<size_t>(i);
        l[k] = 0.5f * (l[k] + r[k]);
        r[k] = 0.0f;
      }
    }
  }

  // Header.
  std::vector<uint8_t> chunks;
  PutTag(chunks, "fmt\0");
  chunks.push_back(static_cast<uint8_t>(channels));
  chunks.push_back(static_cast<uint8_t>(o.rate >> 16));
  Put16(chunks, static_cast<uint32_t>(o.rate & 0xFFFF));
  Put32(chunks, static_cast<uint32_t>(blocks));
  Put16(chunks, kDelay);
  const int64_t trailing = blocks * kBlockSamples - padded;
  Put16(chunks, static_cast<uint32_t>(trailing));
  const int stereo = intensity ? coded - base : 0;
  if (o.dec_chunk) {
    PutTag(chunks, "dec\0");
    Put16(chunks, static_cast<uint32_t>(block_size));
    chunks.push_back(1);
    chunks.push_back(15);
    chunks.push_back(static_cast<uint8_t>(coded - 1));
    chunks.push_back(static_cast<uint8_t>(base - 1));
    chunks.push_back(0x10);  // one track, configuration 0
    chunks.push_back(intensity ? 1 : 0);
  } else {
    PutTag(chunks, "comp");
    Put16(chunks, static_cast<uint32_t>(block_size));
    chunks.push_back(1);
    chunks.push_back(15);
    chunks.push_back(1);  // tracks
    chunks.push_back(0);  // configuration
    chunks.push_back(static_cast<uint8_t>(total));
    chunks.push_back(static_cast<uint8_t>(base));
    chunks.push_back(static_cast<uint8_t>(stereo));
    chunks.push_back(static_cast<uint8_t>(per_group));
    Put16(chunks, 0);
  }
  if (o.loop) {
    PutTag(chunks, "loop");
    Put32(chunks, static_cast<uint32_t>(o.loop_start_block));
    Put32(chunks, static_cast<uint32_t>(o.loop_end_block));
    Put16(chunks, static_cast<uint32_t>(o.loop_start_offset));
    Put16(chunks, static_cast<uint32_t>(o.loop_end_padding));
  }
  if (o.cipher_type != 0) {
    PutTag(chunks, "ciph");
    Put16(chunks, static_cast<uint32_t>(o.cipher_type));
  }
  if (o.volume != 1.0f) {
    PutTag(chunks, "rva\0");
    uint32_t bits;
    std::memcpy(&bits, &o.volume, sizeof bits);
    Put32(chunks, bits);
  }
  if (!o.comment.empty()) {
    if (o.comment.size() > 255) return fail("comment longer than 255 bytes");
    PutTag(chunks, "comm");
    chunks.push_back(static_cast<uint8_t>(o.comment.size()));
    chunks.insert(chunks.end(), o.comment.begin(), o.comment.end());
  }
  std::vector<uint8_t> stream = WrapHeader(o.version, chunks);

  // Blocks.
  const int budget = block_size * 8 - 16;
  std::vector<BlockPlan> plan(static_cast<size_t>(channels));
  std::vector<int> values(static_cast<size_t>(channels) * kSubframes * kLines);
  std::vector<uint8_t> resolution(static_cast<size_t>(channels) * kLines);
  for (int64_t b = 0; b < blocks; ++b) {
    auto line = [&](int c, int sf, int i) {
      return ch[static_cast<size_t>(c)]
          .lines[static_cast<size_t>(b * kSubframes + sf)][static_cast<size_t>(i)];
    };
    int side_bits = 32;
    for (int c = 0; c < channels; ++c) {
      Channel& k = ch[static_cast<size_t>(c)];
      BlockPlan& p = plan[static_cast<size_t>(c)];
      p.scales.fill(0);
      for (int i = 0; i < k.coded; ++i) {
        float peak = 0;
        for (int sf = 0; sf < kSubframes; ++sf) peak = std::max(peak, std::fabs(line(c, sf, i)));
        int s = 0;
        if (peak >= 1e-5f) {
          s = 1;
          while (s < 63 && t.amplitude[s] < peak) ++s;
        }
        p.scales[static_cast<size_t>(i)] = static_cast<uint8_t>(s);
      }
      int best = -1;
      for (int width = 0; width <= 6; ++width) {
        const int bits = ScaleBits(p.scales.data(), k.coded, width);
        if (bits >= 0 && (best < 0 || bits < best)) best = bits, p.scale_width = width;
      }
      side_bits += best;
      if (k.type == kSecondary) {
        p.intensity = levels[static_cast<size_t>(b)];
        side_bits += 32;
      } else if (groups > 0) {
        // One scale per group: the level that carries the group's energy
        // over from the lines it is rebuilt from.
        int dst = coded, src = coded - 1;
        for (int g = 0; g < groups; ++g) {
          double ed = 0, es = 0, scale_sum = 0;
          int n = 0;
          for (int j = 0; j < per_group && dst < total; ++j, ++dst, --src, ++n) {
            for (int sf = 0; sf < kSubframes; ++sf) {
              ed += double(line(c, sf, dst)) * line(c, sf, dst);
              es += double(line(c, sf, src)) * line(c, sf, src);
            }
            scale_sum += p.scales[static_cast<size_t>(src)];
          }
          int s = 0;
          if (ed > 0 && es > 0) {
            const double level = scale_sum / n + std::log2(std::sqrt(ed / es)) * 128.0 / 53.0;
            s = static_cast<int>(std::clamp<long>(std::lround(level), 0, 63));
          }
          p.scales[static_cast<size_t>(coded + g)] = static_cast<uint8_t>(s);
          side_bits += 6;
        }
      }
    }
    // Search the finest noise level and boundary whose codes fit the block.
    auto bits_at = [&](int u, bool keep) {
      const int noise = u / 128, boundary = 127 - u % 128;
      int64_t bits = side_bits;
      for (int c = 0; c < channels; ++c) {
        const Channel& k = ch[static_cast<size_t>(c)];
        const BlockPlan& p = plan[static_cast<size_t>(c)];
        for (int i = 0; i < k.coded; ++i) {
          const int s = p.scales[static_cast<size_t>(i)];
          const int r = mwHqa_Resolution(noise, boundary, i, s);
          const float gain = t.step[r] * t.amplitude[s];
          if (keep) resolution[static_cast<size_t>(c * kLines + i)] = static_cast<uint8_t>(r);
          for (int sf = 0; sf < kSubframes; ++sf) {
            const int q = Quantise(line(c, sf, i), gain, r);
            if (keep) values[static_cast<size_t>((c * kSubframes + sf) * kLines + i)] = q;
            bits += Encoded(q, r).length;
          }
        }
      }
      return bits;
    };
    int lo = 0, hi = 512 * 128 - 1;
    if (bits_at(hi, false) > budget) return fail("block size too small for the channels and bands");
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (bits_at(mid, false) <= budget)
        hi = mid;
      else
        lo = mid + 1;
    }
    bits_at(lo, true);
    const int noise = lo / 128, boundary = 127 - lo % 128;

    std::vector<uint8_t> block(static_cast<size_t>(block_size), 0);
    BitWriter w(&block);
    w.put(0xFFFF, 16);
    w.put(static_cast<uint32_t>(noise), 9);
    w.put(static_cast<uint32_t>(boundary), 7);
    for (int c = 0; c < channels; ++c) {
      const Channel& k = ch[static_cast<size_t>(c)];
      const BlockPlan& p = plan[static_cast<size_t>(c)];
      WriteScales(w, p.scales.data(), k.coded, p.scale_width);
      if (k.type == kSecondary) {
        for (int sf = 0; sf < kSubframes; ++sf) w.put(p.intensity[static_cast<size_t>(sf)], 4);
      } else {
        for (int g = 0; g < groups; ++g) w.put(p.scales[static_cast<size_t>(coded + g)], 6);
      }
    }
    for (int sf = 0; sf < kSubframes; ++sf) {
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < ch[static_cast<size_t>(c)].coded; ++i) {
          const int r = resolution[static_cast<size_t>(c * kLines + i)];
          const Code code =
              Encoded(values[static_cast<size_t>((c * kSubframes + sf) * kLines + i)], r);
          w.put(code.bits, code.length);
        }
      }
    }
    if (!encipher.empty())
      for (int i = 0; i < block_size - 2; ++i)
        block[static_cast<size_t>(i)] = encipher[block[static_cast<size_t>(i)]];
    const uint16_t crc = Crc16(0, block.data(), static_cast<size_t>(block_size - 2));
    block[static_cast<size_t>(block_size - 2)] = static_cast<uint8_t>(crc >> 8);
    block[static_cast<size_t>(block_size - 1)] = static_cast<uint8_t>(crc);
    stream.insert(stream.end(), block.begin(), block.end());
  }
  *out = std::move(stream);
  return true;
}

}  // namespace HqaEnc
