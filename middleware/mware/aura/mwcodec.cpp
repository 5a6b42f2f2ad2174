#include "middleware/mware/aura/mwcodec.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/aura/mwhqa_dec.h"
#include "middleware/mware/base/mw_error.h"

namespace {

uintptr_t AlignUp8(uintptr_t v) { return (v + 7u) & ~static_cast<uintptr_t>(7u); }

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Be24(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }
uint32_t Be32(const uint8_t* p) { return Be24(p) << 8 | p[3]; }

bool Tag(const uint8_t* p, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if ((p[i] & 0x7F) != static_cast<uint8_t>(tag[i])) return false;
  return true;
}

bool ValidChannels(int32_t channels) { return channels > 0 && channels <= MW_CODEC_MAX_CHANNELS; }

int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ---- HQA plug-in -------------------------------------------------------

struct HqaHandle {
  MwHqaDecoder* decoder;
  const MwCodecKey* key;
  int64_t start_sample;
  int64_t loop_length;
  int32_t loop_start_offset;
  int32_t header;
  int32_t ignore_loop;
  int32_t channels;
  int32_t block_size;
};
constexpr int32_t kHqaHandleSize = static_cast<int32_t>((sizeof(HqaHandle) + 7) / 8 * 8);

int32_t HqaVersion(const char** text) {
  if (text != nullptr) *text = "HQA Codec Plugin Ver.1.04.02";
  return 0;
}

int32_t HqaAnalyzeHeader(const void* data, int32_t size, int32_t, int32_t, MwCodecInfo* info,
                         int32_t* needed) {
  const uint8_t* d = static_cast<const uint8_t*>(data);
  // 64 bytes, or the whole header when it is shorter (a header given on its
  // own); the fixed fields run to byte 32.
  if (d == nullptr || info == nullptr || size < 32) return -2;
  const int32_t header_size = static_cast<int32_t>(Be16(d + 6));
  if (size < std::min(64, header_size)) return -2;
  if (!Tag(d, "HQA\0") || !Tag(d + 8, "fmt\0")) return -2;
  const bool comp = Tag(d + 24, "comp");
  if (!comp && !Tag(d + 24, "dec\0")) return -2;
  // Chunks are read only inside both the data given and the header.
  const int32_t end = std::min(size, header_size);
  std::memset(info, 0, sizeof *info);
  info->format = MW_AURA_FORMAT_HQA;
  info->channels = d[12];
  info->sampling_rate = static_cast<int32_t>(Be24(d + 13));
  const int64_t blocks = Be32(d + 16);
  const int64_t leading = Be16(d + 20), trailing = Be16(d + 22);
  info->total_samples = Saturate32(blocks * 1024 - leading - trailing);
  info->header_size = header_size;
  const int64_t block_size = Be16(d + 28);
  info->block_size = static_cast<int32_t>(block_size);
  info->bit_rate = Saturate32(static_cast<int64_t>(info->sampling_rate) * block_size >> 7);
  info->one = 1;
  info->volume = 1.0f;
  info->header_size2 = header_size;
  info->samples_per_block = 1024;
  info->seek_granularity = 1;
  int32_t at = 24 + (comp ? 16 : 12);
  auto fits = [&](int32_t n) { return at + n <= end; };
  if (fits(6) && Tag(d + at, "ath\0")) at += 6;
  if (fits(16) && Tag(d + at, "loop")) {
    const int64_t start_block = Be32(d + at + 4), end_block = Be32(d + at + 8);
    const int64_t start_offset = Be16(d + at + 12), end_padding = Be16(d + at + 14);
    info->loop_start_byte = Saturate32(header_size + block_size * start_block);
    info->loop_end_byte = Saturate32(header_size + block_size * (end_block + 1));
    info->loop_start_sample = Saturate32(start_block * 1024 + start_offset - leading);
    info->loop_end_sample = Saturate32((end_block + 1) * 1024 - end_padding - leading);
    info->loop_flag = -1;
    at += 16;
  }
  if (fits(6) && Tag(d + at, "ciph")) at += 6;
  if (fits(8) && Tag(d + at, "rva\0")) {
    const uint32_t bits = Be32(d + at + 4);
    std::memcpy(&info->volume, &bits, sizeof bits);
  }
  if (needed != nullptr) *needed = header_size;
  return 0;
}

int32_t HqaWorkSize(const MwCodecConfig* config, int32_t* size) {
  if (config == nullptr || size == nullptr || !ValidChannels(config->channels)) return -3;
  const int32_t decoder = mwHqaDec_CalculateWorkSize(config->channels, 0);
  if (decoder < 0) return -3;
  *size = kHqaHandleSize + decoder + 8;
  return 0;
}

int32_t HqaReset(MwCodecHandle handle) {
  HqaHandle* h = static_cast<HqaHandle*>(handle);
  if (h == nullptr) return -3;
  mwHqaDec_Reset(h->decoder);
  h->header = 0;
  h->start_sample = 0;
  h->loop_length = 0;
  h->ignore_loop = 0;
  h->key = nullptr;
  return 0;
}

int32_t HqaCreate(const MwCodecConfig* config, void* work, int32_t size, MwCodecHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  int32_t need = 0;
  if (handle == nullptr || work == nullptr || HqaWorkSize(config, &need) != 0) return -3;
  uint8_t* base = reinterpret_cast<uint8_t*>(AlignUp8(reinterpret_cast<uintptr_t>(work)));
  const int64_t room = size - (base - static_cast<uint8_t*>(work));
  if (room < need - 8) return -3;
  HqaHandle* h = reinterpret_cast<HqaHandle*>(base);
  std::memset(h, 0, sizeof *h);
  mwHqaDec_Initialize();
  if (mwHqaDec_Create(config->channels, 0, base + kHqaHandleSize,
                      static_cast<int32_t>(room - kHqaHandleSize), &h->decoder) != MW_HQA_OK) {
    mwHqaDec_Finalize();
    return -5;
  }
  h->channels = config->channels;
  HqaReset(h);
  *handle = h;
  return 0;
}

int32_t HqaDestroy(MwCodecHandle handle) {
  HqaHandle* h = static_cast<HqaHandle*>(handle);
  if (h == nullptr) return -3;
  mwHqaDec_Destroy(h->decoder);
  h->decoder = nullptr;
  mwHqaDec_Finalize();
  return 0;
}

int32_t HqaSetStart(MwCodecHandle handle, int64_t start) {
  if (handle == nullptr || start < 0) return -3;
  static_cast<HqaHandle*>(handle)->start_sample = start;
  return 0;
}

int32_t HqaIgnoreLoop(MwCodecHandle handle) {
  if (handle == nullptr) return -3;
  static_cast<HqaHandle*>(handle)->ignore_loop = 1;
  return 0;
}

int32_t HqaSetKey(MwCodecHandle handle, const MwCodecKey* key) {
  if (handle == nullptr) return -3;
  static_cast<HqaHandle*>(handle)->key = key;
  return 0;
}

// Decodes the header and sets the decoder's range from the start sample
// and the loop.
int32_t HqaStartStream(HqaHandle* h, const void* p1, int32_t l1, const void* p2, int32_t l2,
                       int32_t* consumed) {
  if (h->key != nullptr && h->key->count > 0) {
    mwHqaDec_SetCipherTable(h->decoder, h->key->hqa_table, 256);
  } else {
    const uint8_t* table = nullptr;
    int32_t table_size = 0;
    mwAura_DefaultHqaCipherTable(&table, &table_size);
    mwHqaDec_SetCipherTable(h->decoder, table, table_size);
  }
  int64_t used = 0;
  const int32_t r = mwHqaDec_DecodeHeader(h->decoder, p1, l1, p2, l2, &used);
  if (r == MW_HQA_ERR_MORE_DATA) return 0;
  if (r != MW_HQA_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009100101:Failed to decode HQA header.");
    return -2;
  }
  int32_t blocks = 0, leading = 0, trailing = 0, lsb = 0, lso = 0, leb = 0, lep = 0;
  mwHqaDec_GetBlockInfo(h->decoder, &blocks, &leading, &trailing);
  mwHqaDec_GetLoopInfo(h->decoder, &lsb, &lso, &leb, &lep);
  mwHqaDec_GetNumChannels(h->decoder, &h->channels);
  mwHqaDec_GetBlockSize(h->decoder, &h->block_size);
  const int64_t loop_start = static_cast<int64_t>(lsb) * 1024 + lso - leading;
  int64_t loop_length =
      (static_cast<int64_t>(leb) + 1) * 1024 - lep - (static_cast<int64_t>(lsb) * 1024 + lso);
  if (h->ignore_loop != 0 || loop_length < 0) loop_length = 0;
  int64_t start = h->start_sample;
  if (loop_length > 0 && start >= loop_start + loop_length)
    start = loop_start + (start - loop_start) % loop_length;
  const int64_t skip = leading + start % 1024;
  const int64_t end = loop_length > 0 ? (static_cast<int64_t>(leb) + 1) * 1024 - lep
                                      : static_cast<int64_t>(blocks) * 1024 - trailing;
  mwHqaDec_SetRange(h->decoder, skip, std::max<int64_t>(0, end - skip - start / 1024 * 1024));
  h->loop_length = loop_length;
  h->loop_start_offset = lso;
  h->start_sample = 0;
  h->header = 1;
  *consumed = static_cast<int32_t>(used);
  return 0;
}

int32_t HqaDecode(MwCodecHandle handle, const void* p1, int32_t l1, const void* p2, int32_t l2,
                  float* const* buffers, int32_t capacity, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = 0;
  if (produced != nullptr) *produced = 0;
  HqaHandle* h = static_cast<HqaHandle*>(handle);
  if (h == nullptr || consumed == nullptr || produced == nullptr || l1 < 0 || l2 < 0) return -3;
  if (capacity < MW_HQA_SAMPLES_PER_SUBFRAME) return 0;
  if (h->header == 0) {
    // The caller feeds the blocks from the start position's block on.
    return HqaStartStream(h, p1, l1, p2, l2, consumed);
  }
  if (buffers == nullptr) return -3;
  int32_t needs = 0, ended = 0;
  mwHqaDec_NeedsBlock(h->decoder, &needs);
  mwHqaDec_IsRangeEnd(h->decoder, &ended);
  if (ended != 0 && needs != 0) {
    if (l1 > 0 && (static_cast<const uint8_t*>(p1)[0] & 0x7F) == 'H') {
      h->header = 0;  // a new stream follows
      return 0;
    }
    if (h->loop_length <= 0) return 0;
    mwHqaDec_SetRange(h->decoder, h->loop_start_offset, h->loop_length);
  }
  if (needs != 0) {
    int64_t used = 0;
    const int32_t r = mwHqaDec_FeedBlock(h->decoder, p1, l1, p2, l2, &used);
    *consumed = static_cast<int32_t>(used);
    if (r != MW_HQA_OK) return 0;
  }
  float* out[MW_CODEC_MAX_CHANNELS];
  for (;;) {
    mwHqaDec_NeedsBlock(h->decoder, &needs);
    mwHqaDec_IsRangeEnd(h->decoder, &ended);
    if (needs != 0 || ended != 0 || capacity - *produced < MW_HQA_SAMPLES_PER_SUBFRAME) break;
    for (int32_t c = 0; c < h->channels; ++c) out[c] = buffers[c] + *produced;
    int32_t n = 0;
    if (mwHqaDec_DecodeSamples(h->decoder, out, h->channels, capacity - *produced, &n) != MW_HQA_OK)
      break;
    *produced += n;
  }
  return 0;
}

const MwCodecInterface kHqaCodec = {HqaVersion, HqaAnalyzeHeader, HqaWorkSize, HqaCreate,
                                    HqaDestroy, HqaDecode,        HqaSetStart, HqaReset,
                                    nullptr,    HqaIgnoreLoop,    HqaSetKey};

// ---- Raw PCM plug-in -------------------------------------------------------

struct RawPcmHandle {
  int32_t format;
  int32_t bytes_per_sample;
  int32_t channels;
  int32_t rate;
};

int32_t RawVersion(const char** text) {
  if (text != nullptr) *text = "RawPCM Codec Ver.0.50";
  return 0;
}

int32_t RawAnalyzeHeader(const void*, int32_t, int32_t, int32_t, MwCodecInfo* info,
                         int32_t* needed) {
  if (info != nullptr) info->format = MW_AURA_FORMAT_RAW_PCM;
  if (needed != nullptr) *needed = 0;
  return 0;
}

int32_t RawWorkSize(const MwCodecConfig*, int32_t* size) {
  if (size == nullptr) return -3;
  *size = 24;
  return 0;
}

int32_t RawCreate(const MwCodecConfig*, void* work, int32_t size, MwCodecHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  if (handle == nullptr || work == nullptr) return -3;
  uint8_t* base = reinterpret_cast<uint8_t*>(AlignUp8(reinterpret_cast<uintptr_t>(work)));
  if (size - (base - static_cast<uint8_t*>(work)) < static_cast<int64_t>(sizeof(RawPcmHandle)))
    return -3;
  std::memset(base, 0, sizeof(RawPcmHandle));
  *handle = base;
  return 0;
}

int32_t RawNothing(MwCodecHandle) { return 0; }
int32_t RawSetStart(MwCodecHandle, int64_t) { return 0; }

int32_t RawDecode(MwCodecHandle handle, const void* p1, int32_t l1, const void*, int32_t,
                  float* const* buffers, int32_t capacity, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = 0;
  if (produced != nullptr) *produced = 0;
  const RawPcmHandle* h = static_cast<const RawPcmHandle*>(handle);
  if (h == nullptr || consumed == nullptr || produced == nullptr) return -3;
  if (h->format != 0 && h->format != 1) return -4;
  if (!ValidChannels(h->channels) || h->bytes_per_sample == 0) return -3;
  if (p1 == nullptr || l1 <= 0 || capacity <= 0) return 0;
  if (buffers == nullptr) return -3;
  const int32_t frame_bytes = h->channels * h->bytes_per_sample;
  const int32_t frames = std::min(l1 / frame_bytes, capacity);
  const uint8_t* in = static_cast<const uint8_t*>(p1);
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < h->channels; ++c) {
      const uint8_t* s = in + static_cast<int64_t>(f) * frame_bytes + c * h->bytes_per_sample;
      if (h->format == 0) {
        const int16_t v = static_cast<int16_t>(s[0] | s[1] << 8);
        buffers[c][f] = static_cast<float>(v) * (1.0f / 32768.0f);
      } else {
        const uint32_t bits = static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                              static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
        std::memcpy(&buffers[c][f], &bits, sizeof bits);
      }
    }
  }
  *consumed = frames * frame_bytes;
  *produced = frames;
  return 0;
}

const MwCodecInterface kRawPcmCodec = {RawVersion, RawAnalyzeHeader, RawWorkSize, RawCreate,
                                       RawNothing, RawDecode,        RawSetStart, RawNothing,
                                       RawNothing, nullptr,          nullptr};

}  // namespace

int32_t mwCodec_AnalyzeHeader(const MwCodecInterface* codec, const void* data, int32_t size,
                              int32_t a, int32_t b, MwCodecInfo* info, int32_t* needed) {
  if (codec == nullptr || codec->analyze_header == nullptr) return -3;
  return codec->analyze_header(data, size, a, b, info, needed);
}

int32_t mwCodec_CalculateWorkSize(const MwCodecInterface* codec, const MwCodecConfig* config,
                                  int32_t* size) {
  if (codec == nullptr || codec->calculate_work_size == nullptr || size == nullptr) return -3;
  int32_t plug = 0;
  const int32_t r = codec->calculate_work_size(config, &plug);
  if (r != 0) return r;
  *size = (plug + 7) / 8 * 8 + 16;
  return 0;
}

int32_t mwCodec_Create(const MwCodecInterface* codec, const MwCodecConfig* config, void* work,
                       int32_t size, MwCodec** instance) {
  if (instance != nullptr) *instance = nullptr;
  if (codec == nullptr || codec->create == nullptr || instance == nullptr || work == nullptr)
    return -3;
  int32_t need = 0;
  const int32_t r = mwCodec_CalculateWorkSize(codec, config, &need);
  if (r != 0) return r;
  std::memset(work, 0, static_cast<size_t>(std::max(size, 0)));
  uint8_t* base = reinterpret_cast<uint8_t*>(AlignUp8(reinterpret_cast<uintptr_t>(work)));
  if (size - (base - static_cast<uint8_t*>(work)) < need) return -3;
  MwCodec* made = reinterpret_cast<MwCodec*>(base);
  MwCodecHandle handle = nullptr;
  const int32_t created = codec->create(config, base + 16, need - 16, &handle);
  if (created != 0) return created;
  made->codec = codec;
  made->handle = handle;
  *instance = made;
  return 0;
}

int32_t mwCodec_Destroy(MwCodec* instance) {
  if (instance == nullptr || instance->codec->destroy == nullptr) return -3;
  return instance->codec->destroy(instance->handle);
}

int32_t mwCodec_Decode(MwCodec* instance, const void* piece1, int32_t length1, const void* piece2,
                       int32_t length2, float* const* buffers, int32_t capacity, int32_t* consumed,
                       int32_t* produced) {
  if (instance == nullptr || instance->codec->decode == nullptr) return -3;
  return instance->codec->decode(instance->handle, piece1, length1, piece2, length2, buffers,
                                 capacity, consumed, produced);
}

int32_t mwCodec_SetIgnoreLoop(MwCodec* instance) {
  if (instance == nullptr || instance->codec->ignore_loop == nullptr) return -1;
  return instance->codec->ignore_loop(instance->handle);
}

int32_t mwCodec_Reset(MwCodec* instance) {
  if (instance == nullptr || instance->codec->reset == nullptr) return -1;
  return instance->codec->reset(instance->handle);
}

int32_t mwCodec_SetKey(MwCodec* instance, const MwCodecKey* key) {
  if (instance == nullptr || instance->codec->set_key == nullptr) return -1;
  return instance->codec->set_key(instance->handle, key);
}

int32_t mwCodec_SetStartPosition(MwCodec* instance, int64_t start_sample) {
  if (instance == nullptr || instance->codec->set_start_position == nullptr) return -1;
  return instance->codec->set_start_position(instance->handle, start_sample);
}

int32_t mwHqaCodec_GetInterface(const MwCodecInterface** codec) {
  if (codec == nullptr) return -3;
  *codec = &kHqaCodec;
  return 0;
}

int32_t mwRawPcmCodec_GetInterface(const MwCodecInterface** codec) {
  if (codec == nullptr) return -3;
  *codec = &kRawPcmCodec;
  return 0;
}

int32_t mwRawPcmCodec_SetFormat(MwCodecHandle handle, int32_t format, int32_t channels,
                                int32_t rate) {
  RawPcmHandle* h = static_cast<RawPcmHandle*>(handle);
  if (h == nullptr || !ValidChannels(channels)) return -3;
  h->format = format;
  h->bytes_per_sample = format == 0 ? 2 : 4;
  h->channels = channels;
  h->rate = rate;
  return 0;
}

void mwCodec_RegisterEngineCodecs() {
  mwAura_RegisterCodec(MW_AURA_FORMAT_HQA, &kHqaCodec);
  mwAura_RegisterCodec(MW_AURA_FORMAT_RAW_PCM, &kRawPcmCodec);
}
