#include "middleware/mware/aura/mwapx_dec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_error.h"

namespace {

const char kVersion[] = "\nMW APX Decoder/PCx86 Ver.1.00.08 Build:Feb 26 2019 16:48:13\n";
std::atomic<const char*> g_version{nullptr};

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The value at offset 2: header size - 4.
uint32_t DataOffsetField(const uint8_t* d) { return Be16(d + 2); }

// Where the loop block starts (version 4 keeps at least two histories).
int64_t LoopBlockOffset(const ApxHeaderInfo* info) {
  if (info->version != 4) return 20;
  return 24 + 4 * std::max<int64_t>(info->channels, 2);
}

// The readable extent: the bytes given, and no further than the header.
int64_t Readable(const uint8_t* d, int64_t length) {
  if (length < 4) return length;
  return std::min<int64_t>(length, static_cast<int64_t>(DataOffsetField(d)) + 4);
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

int32_t Nibble(uint8_t byte, bool high) {
  const int32_t n = high ? byte >> 4 : byte & 15;
  return n >= 8 ? n - 16 : n;
}

int32_t StepCount(const ApxDecoder* decoder, int32_t wanted, int64_t length, int32_t capacity) {
  const int64_t step_bytes = static_cast<int64_t>(MW_APX_BLOCK_BYTES) * decoder->channels;
  if (step_bytes <= 0 || wanted <= 0 || capacity <= 0 || length <= 0) return 0;
  const int64_t steps =
      std::min({length / step_bytes, static_cast<int64_t>(capacity / MW_APX_SAMPLES_PER_BLOCK),
                (static_cast<int64_t>(wanted) + 31) / 32});
  return static_cast<int32_t>(steps);
}

// The scale of one channel block, advancing the key; -1 for an end block.
int32_t NextScale(ApxDecoder* decoder, const uint8_t* block) {
  const uint32_t word = Be16(block);
  if ((word & 0x8000u) != 0) return -1;
  const int32_t scale =
      static_cast<int32_t>((word ^ static_cast<uint16_t>(decoder->key_value)) & 0x1FFFu) + 1;
  decoder->key_value =
      mwApxDec_NextKey(decoder->key_value, decoder->key_multiplier, decoder->key_increment);
  return scale;
}

// Runs `decode(channel, step, block, scale)` over the blocks of `steps`
// frames (one block per channel each) and answers how many whole frames
// were decoded: it stops before the frame whose block ends the stream.
template <typename DecodeBlock>
int32_t DecodeFrames(ApxDecoder* decoder, int32_t steps, const uint8_t* data, int32_t channels,
                     DecodeBlock&& decode) {
  for (int32_t done = 0; done < steps; ++done) {
    for (int32_t c = 0; c < channels; ++c) {
      const uint8_t* block =
          data + (static_cast<int64_t>(done) * channels + c) * MW_APX_BLOCK_BYTES;
      const int32_t scale = NextScale(decoder, block);
      if (scale < 0) return done;
      decode(c, done, block, scale);
    }
  }
  return steps;
}

}  // namespace

const char* mwApx_GetVersionString() { return kVersion; }

int32_t mwApx_ReadVersion(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  info->version = 0;
  info->flags = 0;
  if (length < 20) return -1;
  if (Be16(data) != 0x8000u || DataOffsetField(data) <= 15) return -2;
  info->version = data[18];
  info->flags = data[19];
  return 0;
}

int32_t mwApx_ParseBasicHeader(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  if (length < 16) return -1;
  if (data[0] != 0x80 || data[1] != 0x00) return -2;
  info->encoding_type = data[4];
  info->block_size = data[5];
  info->bits_per_sample = data[6];
  info->channels = data[7];
  info->sampling_rate = Be32(data + 8);
  info->total_samples = Be32(data + 12);
  info->samples_per_block =
      info->bits_per_sample == 0
          ? 0
          : (static_cast<uint32_t>(info->block_size) * 8u - 16u) / info->bits_per_sample;
  return 0;
}

int32_t mwApx_ReadCutoff(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  if (length < 18 || DataOffsetField(data) <= 13) return -1;
  info->cutoff = static_cast<uint16_t>(Be16(data + 16));
  return 0;
}

int32_t mwApx_ReadHistories(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  if (info->version != 4) return 0;
  const int64_t end = LoopBlockOffset(info);
  if (DataOffsetField(data) < 28 || Readable(data, length) < end) return -1;
  const int32_t channels = std::min<int32_t>(info->channels, MW_APX_MAX_CHANNELS);
  for (int32_t c = 0; c < channels; ++c) {
    const uint8_t* p = data + 24 + 4 * c;
    info->history1[c] = static_cast<int16_t>(Be16(p));
    info->history2[c] = static_cast<int16_t>(Be16(p + 2));
  }
  return 0;
}

int32_t mwApx_ReadLoop(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  const int64_t at = LoopBlockOffset(info);
  // The block and the four bytes after it lie inside the bytes given, and
  // the block inside the declared header.
  if (length < at + 28 || static_cast<int64_t>(DataOffsetField(data)) < at + 24) return -1;
  const uint8_t* p = data + at;
  info->loop_alignment = static_cast<int16_t>(Be16(p));
  info->loop_count = static_cast<uint16_t>(Be16(p + 2));
  if (info->loop_count != 1) return -2;
  info->loop_type = static_cast<uint16_t>(Be32(p + 4) & 0xFFFFu);
  info->loop_start_sample = Be32(p + 8);
  info->loop_start_byte = Be32(p + 12);
  info->loop_end_sample = Be32(p + 16);
  info->loop_end_byte = Be32(p + 20);
  return 0;
}

int32_t mwApx_ReadAinf(const uint8_t* data, int64_t length, ApxHeaderInfo* info) {
  const int64_t at = LoopBlockOffset(info) + (info->loop_count != 0 ? 24 : 4);
  if (Readable(data, length) < at + 32) return -1;
  const uint8_t* p = data + at;
  if (std::memcmp(p, "AINF", 4) != 0) return -2;
  info->ainf_size = Be32(p + 4);
  std::memcpy(info->ainf_identifier, p + 8, 16);
  info->ainf_volume = static_cast<int16_t>(Be16(p + 24));
  info->ainf_value1 = static_cast<uint16_t>(Be16(p + 28));
  info->ainf_value2 = static_cast<uint16_t>(Be16(p + 30));
  return 0;
}

int32_t mwApx_DecodeHeaderAnyLength(const void* data, int64_t length, ApxHeaderInfo* info) {
  if (info == nullptr) return 0;
  std::memset(info, 0, sizeof *info);
  if (data == nullptr || length <= 0) return 0;
  g_version.store(kVersion);
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (mwApx_ReadVersion(d, length, info) != 0) return 0;
  if (mwApx_ParseBasicHeader(d, length, info) != 0) return 0;
  if (info->channels == 0 || info->channels > MW_APX_MAX_CHANNELS) return 0;
  const int32_t header_size = static_cast<int32_t>(DataOffsetField(d)) + 4;
  mwApx_ReadHistories(d, length, info);
  mwApx_ReadLoop(d, length, info);
  mwApx_ReadAinf(d, length, info);
  mwApx_ReadCutoff(d, length, info);
  return header_size;
}

int32_t mwApx_DecodeHeader(const void* data, int64_t length, ApxHeaderInfo* info) {
  const int32_t size = mwApx_DecodeHeaderAnyLength(data, length, info);
  return size > 0 && length >= size ? size : 0;
}

void mwApxDec_Clear(ApxDecoder* decoder) { std::memset(decoder, 0, sizeof *decoder); }

int32_t mwApxDec_SetNumChannels(ApxDecoder* decoder, int32_t channels) {
  if (channels <= 0 || channels > MW_APX_MAX_CHANNELS) return -2;
  decoder->channels = static_cast<int16_t>(channels);
  return 0;
}

void mwApxDec_SetKey(ApxDecoder* decoder, int16_t value, int16_t multiplier, int16_t increment) {
  decoder->key_value = value;
  decoder->key_multiplier = multiplier;
  decoder->key_increment = increment;
}

void mwApxDec_GetKey(const ApxDecoder* decoder, int16_t* value, int16_t* multiplier,
                     int16_t* increment) {
  if (value != nullptr) *value = decoder->key_value;
  if (multiplier != nullptr) *multiplier = decoder->key_multiplier;
  if (increment != nullptr) *increment = decoder->key_increment;
}

int16_t mwApxDec_NextKey(int16_t value, int16_t multiplier, int16_t increment) {
  const int32_t next = static_cast<int32_t>(multiplier) * value + increment;
  return static_cast<int16_t>(next & 0x7FFF);
}

int16_t mwApxDec_AdvanceKey(int16_t value, int16_t multiplier, int16_t increment, int64_t n) {
  if (n <= 0) return value;
  // x -> m x + i (mod 2^15) applied n times, by squaring the affine map.
  uint32_t m = static_cast<uint16_t>(multiplier), i = static_cast<uint16_t>(increment);
  uint32_t x = static_cast<uint16_t>(value) & 0x7FFFu;
  for (; n > 0; n >>= 1) {
    if ((n & 1) != 0) x = (m * x + i) & 0x7FFFu;
    i = (m * i + i) & 0x7FFFu;
    m = (m * m) & 0x7FFFu;
  }
  return static_cast<int16_t>(x);
}

void mwApxDec_SetCoefficients(ApxDecoder* decoder, int32_t cutoff, int32_t rate) {
  decoder->coefficient1 = 0;
  decoder->coefficient2 = 0;
  if (cutoff <= 0 || rate <= 0) return;
  const float w = static_cast<float>(cutoff) * 6.2831855f / static_cast<float>(rate);
  const float root2 = std::sqrt(2.0f);
  const float a = root2 - std::cos(w);
  const float b = root2 - 1.0f;
  const float z = (a - std::sqrt((a - b) * (a + b))) / b;
  // A cutoff at or above half the rate leaves no real design: no predictor.
  if (!std::isfinite(z)) return;
  decoder->coefficient1 = static_cast<int16_t>(std::clamp(2.0f * z * 4096.0f, -32768.0f, 32767.0f));
  decoder->coefficient2 = static_cast<int16_t>(std::clamp(-z * z * 4096.0f, -32768.0f, 32767.0f));
}

void mwApxDec_SetHistory(ApxDecoder* decoder, int32_t channel, int16_t previous,
                         int16_t before_previous) {
  if (channel < 0 || channel >= MW_APX_MAX_CHANNELS) return;
  decoder->history1[channel] = previous;
  decoder->history2[channel] = before_previous;
  mwApxDec_SetFloatHistory(decoder, channel, previous / 32767.0f, before_previous / 32767.0f);
}

void mwApxDec_SetFloatHistory(ApxDecoder* decoder, int32_t channel, float previous,
                              float before_previous) {
  if (channel < 0 || channel >= MW_APX_MAX_CHANNELS) return;
  decoder->history_f1[channel] = previous;
  decoder->history_f2[channel] = before_previous;
}

int32_t mwApxDec_DecodeInt16(ApxDecoder* decoder, int32_t wanted, const uint8_t* data,
                             int64_t length, int64_t* consumed, int32_t channels,
                             int16_t* const* outputs, int32_t capacity) {
  if (consumed != nullptr) *consumed = 0;
  if (decoder == nullptr || data == nullptr || outputs == nullptr || channels != decoder->channels)
    return 0;
  const int32_t steps = StepCount(decoder, wanted, length, capacity);
  const int32_t c1 = decoder->coefficient1, c2 = decoder->coefficient2;
  const int32_t done = DecodeFrames(
      decoder, steps, data, channels,
      [&](int32_t c, int32_t step, const uint8_t* block, int32_t scale) {
        int32_t p1 = decoder->history1[c], p2 = decoder->history2[c];
        int16_t* out = outputs[c] + static_cast<int64_t>(step) * MW_APX_SAMPLES_PER_BLOCK;
        for (int32_t k = 0; k < 32; ++k) {
          const int32_t n = Nibble(block[2 + k / 2], k % 2 == 0);
          const int32_t s = Clamp16(n * scale + ((c1 * p1 + c2 * p2) >> 12));
          out[k] = static_cast<int16_t>(s);
          p2 = p1;
          p1 = s;
        }
        decoder->history1[c] = static_cast<int16_t>(p1);
        decoder->history2[c] = static_cast<int16_t>(p2);
      });
  if (consumed != nullptr) *consumed = static_cast<int64_t>(done) * channels * MW_APX_BLOCK_BYTES;
  return done * MW_APX_SAMPLES_PER_BLOCK;
}

int32_t mwApxDec_DecodeFloat(ApxDecoder* decoder, int32_t wanted, const uint8_t* data,
                             int64_t length, int64_t* consumed, int32_t channels,
                             float* const* outputs, int32_t capacity) {
  if (consumed != nullptr) *consumed = 0;
  if (decoder == nullptr || data == nullptr || outputs == nullptr) return 0;
  if (channels != decoder->channels) {
    mwErr_NotifyFormat2(
        MW_ERR_LEVEL_ERROR, "E05122202A:Number of channels mismatch (%d, decoder %d).",
        static_cast<uintptr_t>(channels), static_cast<uintptr_t>(decoder->channels));
    return 0;
  }
  const int32_t steps = StepCount(decoder, wanted, length, capacity);
  const float c1 = static_cast<float>(decoder->coefficient1) / 4096.0f;
  const float c2 = static_cast<float>(decoder->coefficient2) / 4096.0f;
  const int32_t done = DecodeFrames(
      decoder, steps, data, channels,
      [&](int32_t c, int32_t frame, const uint8_t* block, int32_t scale) {
        const float step = static_cast<float>(scale) / 32768.0f;
        float p1 = decoder->history_f1[c], p2 = decoder->history_f2[c];
        float* out = outputs[c] + static_cast<int64_t>(frame) * MW_APX_SAMPLES_PER_BLOCK;
        for (int32_t k = 0; k < 32; ++k) {
          const float n = static_cast<float>(Nibble(block[2 + k / 2], k % 2 == 0));
          const float s = n * step + c1 * p1 + c2 * p2;
          out[k] = s;
          p2 = p1;
          p1 = s;
        }
        // The small offset keeps a decaying history out of denormal range.
        decoder->history_f1[c] = p1 + 1.9074068e-6f;
        decoder->history_f2[c] = p2 + 1.9074068e-6f;
      });
  if (consumed != nullptr) *consumed = static_cast<int64_t>(done) * channels * MW_APX_BLOCK_BYTES;
  return done * MW_APX_SAMPLES_PER_BLOCK;
}
