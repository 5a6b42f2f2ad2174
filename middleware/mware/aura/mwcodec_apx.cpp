// The APX codec plug-in over the APX decoder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/mwapx_dec.h"
#include "middleware/mware/aura/mwcodec.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kJoinBytes = 256;  // every header field lies in the first 256 bytes

struct ApxHandle {
  ApxHeaderInfo info;
  ApxDecoder decoder;
  int32_t header;
  int32_t channels;  // configured: the caller's buffers
  int32_t frame_bytes;
  int64_t total;
  int64_t position;  // first sample of the next frame
  int32_t drop;      // samples of the next frame not to output (seek)
  int64_t skip_bytes;
  int32_t loop_flag;
  int64_t loop_start;
  int64_t loop_end;
  int32_t loop_key_state;  // 0 none, 1 captured by a seek, 2 saved while decoding
  int16_t saved_key;
  float saved_f1[MW_APX_MAX_CHANNELS];
  float saved_f2[MW_APX_MAX_CHANNELS];
  MwAuraApxKey key_a;
  MwAuraApxKey key_b;
  int64_t start_sample;
  int32_t ignore_loop;
  uint8_t frame[MW_APX_BLOCK_BYTES * MW_APX_MAX_CHANNELS];
  uint8_t join[kJoinBytes];
};

uintptr_t AlignUp8(uintptr_t v) { return (v + 7u) & ~static_cast<uintptr_t>(7u); }

int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The two pieces read front to back.
struct Input {
  const uint8_t* p1;
  int64_t l1;
  const uint8_t* p2;
  int64_t l2;
  int64_t used = 0;
  int64_t Available() const { return l1 + l2 - used; }
  uint8_t At(int64_t i) const { return used + i < l1 ? p1[used + i] : p2[used + i - l1]; }
  // n contiguous bytes from the cursor: straight from a piece, or copied
  // into scratch when they straddle the two.
  const uint8_t* Take(int64_t n, uint8_t* scratch) {
    const uint8_t* out;
    if (used + n <= l1) {
      out = p1 + used;
    } else if (used >= l1) {
      out = p2 + (used - l1);
    } else {
      for (int64_t i = 0; i < n; ++i) scratch[i] = At(i);
      out = scratch;
    }
    used += n;
    return out;
  }
};

int32_t ApxVersion(const char** text) {
  if (text != nullptr) *text = "APX Codec PluginVer.1.08";
  return 0;
}

bool LoopUsable(const ApxHeaderInfo& info) {
  return info.loop_count == 1 && info.loop_start_sample < info.loop_end_sample &&
         info.loop_end_sample <= info.total_samples &&
         info.loop_start_sample % MW_APX_SAMPLES_PER_BLOCK == 0;
}

int32_t ApxAnalyzeHeader(const void* data, int32_t size, int32_t, int32_t, MwCodecInfo* info,
                         int32_t* needed) {
  if (info == nullptr) return -3;
  ApxHeaderInfo h;
  const int32_t header_size = mwApx_DecodeHeader(data, size, &h);
  if (header_size <= 0) {
    if (needed != nullptr) *needed = header_size;
    return -2;
  }
  std::memset(info, 0, sizeof *info);
  info->format = MW_AURA_FORMAT_APX;
  info->channels = h.channels;
  info->sampling_rate = Saturate32(h.sampling_rate);
  info->total_samples = Saturate32(h.total_samples);
  info->header_size = header_size;
  info->bit_rate = Saturate32(static_cast<int64_t>(h.channels) * h.sampling_rate * 9 / 2);
  const bool loop = LoopUsable(h);
  info->loop_flag = loop ? -1 : 0;
  if (loop) {
    info->loop_start_byte = Saturate32(h.loop_start_byte);
    info->loop_end_byte = Saturate32(h.loop_end_byte);
    info->loop_start_sample = Saturate32(h.loop_start_sample);
    info->loop_end_sample = Saturate32(h.loop_end_sample);
  }
  info->one = 1;
  info->volume =
      h.ainf_volume < 0 ? std::pow(10.0f, static_cast<float>(h.ainf_volume) / 200.0f) : 1.0f;
  info->header_size2 = header_size;
  info->block_size = MW_APX_BLOCK_BYTES * h.channels;
  info->samples_per_block = MW_APX_SAMPLES_PER_BLOCK;
  info->seek_granularity = MW_APX_SAMPLES_PER_BLOCK;
  if (needed != nullptr) *needed = header_size;
  return 0;
}

int32_t ApxWorkSize(const MwCodecConfig* config, int32_t* size) {
  if (config == nullptr || size == nullptr || config->channels <= 0 ||
      config->channels > MW_APX_MAX_CHANNELS)
    return -3;
  *size = static_cast<int32_t>(sizeof(ApxHandle)) + 8;
  return 0;
}

int32_t ApxReset(MwCodecHandle handle) {
  ApxHandle* h = static_cast<ApxHandle*>(handle);
  if (h == nullptr) return -3;
  std::memset(&h->info, 0, sizeof h->info);
  h->header = 0;
  h->position = 0;
  h->drop = 0;
  h->skip_bytes = 0;
  h->loop_key_state = 0;
  h->start_sample = 0;
  h->ignore_loop = 0;
  mwAura_DefaultApxKeys(&h->key_a, &h->key_b);
  return 0;
}

int32_t ApxCreate(const MwCodecConfig* config, void* work, int32_t size, MwCodecHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  int32_t need = 0;
  if (handle == nullptr || work == nullptr || ApxWorkSize(config, &need) != 0) return -3;
  uint8_t* base = reinterpret_cast<uint8_t*>(AlignUp8(reinterpret_cast<uintptr_t>(work)));
  if (size - (base - static_cast<uint8_t*>(work)) < static_cast<int64_t>(sizeof(ApxHandle)))
    return -3;
  ApxHandle* h = reinterpret_cast<ApxHandle*>(base);
  std::memset(h, 0, sizeof *h);
  h->channels = config->channels;
  ApxReset(h);
  *handle = h;
  return 0;
}

int32_t ApxDestroy(MwCodecHandle) { return 0; }

int32_t ApxSetStart(MwCodecHandle handle, int64_t start) {
  if (handle == nullptr || start < 0) return -3;
  static_cast<ApxHandle*>(handle)->start_sample = start;
  return 0;
}

int32_t ApxIgnoreLoop(MwCodecHandle handle) {
  if (handle == nullptr) return -3;
  static_cast<ApxHandle*>(handle)->ignore_loop = 1;
  return 0;
}

int32_t ApxSetKey(MwCodecHandle handle, const MwCodecKey* key) {
  ApxHandle* h = static_cast<ApxHandle*>(handle);
  if (h == nullptr) return -3;
  if (key != nullptr && key->count > 0)
    h->key_a = MwAuraApxKey{key->apx_start, key->apx_multiplier, key->apx_increment};
  return 0;
}

void SaveLoopState(ApxHandle* h) {
  mwApxDec_GetKey(&h->decoder, &h->saved_key, nullptr, nullptr);
  std::memcpy(h->saved_f1, h->decoder.history_f1, sizeof h->saved_f1);
  std::memcpy(h->saved_f2, h->decoder.history_f2, sizeof h->saved_f2);
}

void RestoreLoopState(ApxHandle* h) {
  h->decoder.key_value = h->saved_key;
  std::memcpy(h->decoder.history_f1, h->saved_f1, sizeof h->saved_f1);
  std::memcpy(h->decoder.history_f2, h->saved_f2, sizeof h->saved_f2);
}

// Parses the header at the start of the input and prepares the decoder.
int32_t ApxStartStream(ApxHandle* h, Input& in) {
  const int64_t joined = std::min<int64_t>(in.Available(), kJoinBytes);
  for (int64_t i = 0; i < joined; ++i) h->join[i] = in.At(i);
  const int32_t size = mwApx_DecodeHeaderAnyLength(h->join, joined, &h->info);
  if (size <= 0 || h->info.channels > h->channels) return -2;
  const ApxHeaderInfo& info = h->info;
  const MwAuraApxKey key = info.version == 4 && info.flags == 8 ? h->key_b : h->key_a;
  h->frame_bytes = MW_APX_BLOCK_BYTES * info.channels;
  h->total = info.total_samples;
  h->loop_flag = h->ignore_loop == 0 && LoopUsable(info) ? 1 : 0;
  h->loop_start = info.loop_start_sample;
  h->loop_end = info.loop_end_sample;
  h->loop_key_state = 0;
  mwApxDec_Clear(&h->decoder);
  mwApxDec_SetNumChannels(&h->decoder, info.channels);
  mwApxDec_SetCoefficients(&h->decoder, info.cutoff,
                           static_cast<int32_t>(std::min<uint32_t>(info.sampling_rate, INT32_MAX)));
  int16_t key_value = key.start;
  int64_t start = std::min<int64_t>(h->start_sample, h->total);
  h->position = 0;
  h->drop = 0;
  int64_t seek_bytes = 0;
  if (start > 0) {
    if (h->loop_flag != 0 && start >= h->loop_end)
      start = h->loop_start + (start - h->loop_start) % (h->loop_end - h->loop_start);
    const int64_t frames = start / MW_APX_SAMPLES_PER_BLOCK;
    h->position = frames * MW_APX_SAMPLES_PER_BLOCK;
    h->drop = static_cast<int32_t>(start % MW_APX_SAMPLES_PER_BLOCK);
    seek_bytes = frames * h->frame_bytes;
    // Histories are unknown after a seek: they start from silence.
    if (key.increment != 0) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2011040101:Seek playback of encrypted APX is not recommended.");
      int64_t steps = frames * info.channels;
      if (h->loop_flag != 0 && h->position > h->loop_start) {
        const int64_t to_loop = h->loop_start / MW_APX_SAMPLES_PER_BLOCK * info.channels;
        key_value = mwApxDec_AdvanceKey(key_value, key.multiplier, key.increment, to_loop);
        steps -= to_loop;
        h->decoder.key_value = key_value;
        SaveLoopState(h);  // histories are still silent
        h->loop_key_state = 1;
      }
      key_value = mwApxDec_AdvanceKey(key_value, key.multiplier, key.increment, steps);
    } else if (h->loop_flag != 0 && h->position > h->loop_start) {
      h->decoder.key_value = key_value;
      SaveLoopState(h);
      h->loop_key_state = 1;
    }
  } else {
    for (int32_t c = 0; c < info.channels; ++c)
      mwApxDec_SetHistory(&h->decoder, c, info.history1[c], info.history2[c]);
  }
  mwApxDec_SetKey(&h->decoder, key_value, key.multiplier, key.increment);
  h->start_sample = 0;
  const int64_t from_input = std::min<int64_t>(size, in.Available());
  in.used += from_input;
  h->skip_bytes = size - from_input + seek_bytes;
  h->header = 1;
  return 0;
}

// The stream has ended: an end block (a scale word other than a header's
// signature with the top bit set) is consumed, then the header is
// forgotten so that a following stream starts afresh.
void EndStream(ApxHandle* h, Input& in) {
  if (in.Available() >= 2) {
    const uint32_t word = static_cast<uint32_t>(in.At(0) << 8 | in.At(1));
    if ((word & 0x8000u) != 0 && word != 0x8000u)
      in.used += std::min<int64_t>(MW_APX_BLOCK_BYTES, in.Available());
  }
  h->header = 0;
}

int32_t ApxDecode(MwCodecHandle handle, const void* p1, int32_t l1, const void* p2, int32_t l2,
                  float* const* buffers, int32_t capacity, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = 0;
  if (produced != nullptr) *produced = 0;
  ApxHandle* h = static_cast<ApxHandle*>(handle);
  if (h == nullptr || consumed == nullptr || produced == nullptr || l1 < 0 || l2 < 0 ||
      (p1 == nullptr && l1 > 0) || (p2 == nullptr && l2 > 0))
    return -3;
  Input in{static_cast<const uint8_t*>(p1), l1, static_cast<const uint8_t*>(p2), l2};
  if (h->header == 0) {
    // Find the header signature in piece 1; skip what lies before it.
    int64_t at = 0;
    while (at + 1 < l1 && !(in.p1[at] == 0x80 && in.p1[at + 1] == 0x00)) ++at;
    if (at + 1 >= l1) {
      // No signature in piece 1. A last 0x80 may begin one that piece 2
      // completes: keep it (and try it when it is all that is left).
      const bool partial = l1 > 0 && in.p1[l1 - 1] == 0x80;
      if (!partial || l1 > 1) {
        *consumed = partial ? l1 - 1 : l1;
        return 0;
      }
    } else if (at > 0) {
      *consumed = static_cast<int32_t>(at);
      return 0;
    }
    const int32_t r = ApxStartStream(h, in);
    if (r != 0) return r;
    *consumed = static_cast<int32_t>(in.used);
    return 0;
  }
  if (h->skip_bytes > 0) {
    const int64_t n = std::min(h->skip_bytes, in.Available());
    in.used += n;
    h->skip_bytes -= n;
    if (h->skip_bytes > 0) {
      *consumed = static_cast<int32_t>(in.used);
      return 0;
    }
  }
  if (capacity >= MW_APX_SAMPLES_PER_BLOCK && buffers == nullptr) return -3;
  const int32_t channels = h->info.channels;
  float decoded[MW_APX_MAX_CHANNELS][MW_APX_SAMPLES_PER_BLOCK];
  float* out[MW_APX_MAX_CHANNELS];
  for (int32_t c = 0; c < MW_APX_MAX_CHANNELS; ++c) out[c] = decoded[c];
  while (capacity - *produced >= MW_APX_SAMPLES_PER_BLOCK) {
    const int64_t limit = h->loop_flag != 0 ? h->loop_end : h->total;
    if (h->position >= limit) {
      if (h->loop_flag != 0) {
        // Back to the loop start; the caller feeds from the loop start byte.
        h->position = h->loop_start;
        if (h->loop_key_state != 0) RestoreLoopState(h);
      } else {
        EndStream(h, in);
      }
      break;
    }
    if (h->loop_flag != 0 && h->position == h->loop_start) {
      if (h->loop_key_state == 0) {
        SaveLoopState(h);
        h->loop_key_state = 2;
      } else {
        RestoreLoopState(h);
      }
    }
    if (in.Available() >= 2 && (in.At(0) & 0x80) != 0) {  // an end block before the total
      EndStream(h, in);
      break;
    }
    if (in.Available() < h->frame_bytes) break;
    const uint8_t* frame = in.Take(h->frame_bytes, h->frame);
    int64_t used = 0;
    const int32_t n =
        mwApxDec_DecodeFloat(&h->decoder, MW_APX_SAMPLES_PER_BLOCK, frame, h->frame_bytes, &used,
                             channels, out, MW_APX_SAMPLES_PER_BLOCK);
    if (n < MW_APX_SAMPLES_PER_BLOCK) break;  // cannot happen: the end test came first
    const int64_t first = h->drop;
    const int64_t last = std::min<int64_t>(MW_APX_SAMPLES_PER_BLOCK, limit - h->position);
    for (int32_t c = 0; c < channels; ++c)
      for (int64_t i = first; i < last; ++i) buffers[c][*produced + (i - first)] = decoded[c][i];
    *produced += static_cast<int32_t>(std::max<int64_t>(0, last - first));
    h->position += MW_APX_SAMPLES_PER_BLOCK;
    h->drop = 0;
  }
  *consumed = static_cast<int32_t>(in.used);
  return 0;
}

const MwCodecInterface kApxCodec = {ApxVersion, ApxAnalyzeHeader, ApxWorkSize, ApxCreate,
                                    ApxDestroy, ApxDecode,        ApxSetStart, ApxReset,
                                    nullptr,    ApxIgnoreLoop,    ApxSetKey};

}  // namespace

int32_t mwApxCodec_GetInterface(const MwCodecInterface** codec) {
  if (codec == nullptr) return -3;
  *codec = &kApxCodec;
  return 0;
}
