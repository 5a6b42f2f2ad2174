#include "middleware/mware/aura/mwaura_hqamx_voice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_hqamx_internal.h"
#include "middleware/mware/aura/mwcodec.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_random.h"

namespace {

constexpr uint8_t kHqaMxNotConnected = 255;
constexpr int32_t kHqaMxDataQueue = 0;
// A header or block never needs more than the first two queued blocks; with
// more queued and still too little, the data is cut into pieces smaller
// than the stream's blocks and cannot be fed.
constexpr int32_t kHqaMxMostPieces = 2;

// The default key: a setting, two zero words until changed.
std::atomic<uint32_t> g_hqamx_default_key[2] = {0, 0};

}  // namespace

struct MwAuraHqaMxVoice {
  MwHqaDecoder* decoder;
  MwAuraBlockQueue queue;  // queue 0: the data blocks handed in
  uint8_t table[256];      // the substitution table of the key in use
  int32_t channels;
  uint8_t mixer;  // kHqaMxNotConnected: none
  int32_t slot;   // -1: none
  int32_t state;
  uint8_t error;
  uint8_t end_of_data;
  uint8_t explicit_band;
  uint8_t header_done;
  uint8_t ignore_loop;  // play to the stream's end past a loop region
  float band_low;
  float band_high;
  int64_t start_sample;    // -1: none to apply
  int64_t skip_bytes;      // whole blocks before the start position
  MwAuraHqaMxKey key;      // zero: the default key
  int64_t played_samples;  // 64-bit counter
  int64_t mixer_last;      // the mixer's total at the last step
  int64_t decoded_blocks;
  int32_t parameter;
};

namespace {

bool HqaMxKeyIsZero(const MwAuraHqaMxKey& key) { return key.words[0] == 0 && key.words[1] == 0; }

void HqaMxFail(MwAuraHqaMxVoice* v, const char* message) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, message);
  v->error = 1;
}

bool HqaMxConnected(const MwAuraHqaMxVoice* v) {
  return v->mixer != kHqaMxNotConnected && v->slot >= 0;
}

void HqaMxReturnBlocks(MwAuraHqaMxVoice* v) {
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&v->queue, kHqaMxDataQueue))
    mwAuraBlock_HandBack(b);
}

void HqaMxResetVoice(MwAuraHqaMxVoice* v) {
  v->state = MW_AURA_HQA_MX_VOICE_STOPPED;
  v->error = 0;
  v->end_of_data = 0;
  v->header_done = 0;
  v->skip_bytes = 0;
  v->played_samples = 0;
  v->mixer_last = HqaMxConnected(v) ? mwAuraHqaMxFront_PlayedSamples(v->mixer) : 0;
  v->decoded_blocks = 0;
  HqaMxReturnBlocks(v);
  mwHqaDec_Reset(v->decoder);
}

void HqaMxDisconnect(MwAuraHqaMxVoice* v) {
  if (HqaMxConnected(v)) mwAuraHqaMxFront_Disconnect(v->mixer, v->slot);
  v->mixer = kHqaMxNotConnected;
  v->slot = -1;
}

void HqaMxApplyBand(MwAuraHqaMxVoice* v) {
  if (!HqaMxConnected(v)) return;
  if (v->explicit_band)
    mwAuraHqaMx_SetPlayerBandRange(v->mixer, v->slot, v->band_low, v->band_high);
  else
    mwAuraHqaMx_SetPlayerBandRange(v->mixer, v->slot, 0.0f,
                                   static_cast<float>(mwAuraHqaMxFront_MixingRate()));
}

// Uses up n bytes from the head of the queue; used-up blocks go home.
void HqaMxConsume(MwAuraHqaMxVoice* v, int64_t n) {
  while (n > 0) {
    MwAuraBlock* b = mwAuraBlockQueue_Take(&v->queue, kHqaMxDataQueue);
    if (b == nullptr) return;
    n -= mwAuraBlock_Consume(b, static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)));
    if (b->remaining > 0)
      mwAuraBlockQueue_PutBack(&v->queue, b);
    else
      mwAuraBlock_HandBack(b);
  }
}

struct HqaMxPieces {
  const uint8_t* p1 = nullptr;
  int64_t n1 = 0;
  const uint8_t* p2 = nullptr;
  int64_t n2 = 0;
};

HqaMxPieces HqaMxFront(const MwAuraHqaMxVoice* v) {
  HqaMxPieces p;
  const MwAuraBlock* first = mwAuraBlockQueue_Peek(&v->queue, kHqaMxDataQueue);
  if (first == nullptr) return p;
  p.p1 = first->data[0];
  p.n1 = first->remaining;
  if (first->next != nullptr) {
    p.p2 = first->next->data[0];
    p.n2 = first->next->remaining;
  }
  return p;
}

// Too little data for the next header or block: wait for more, or, when
// none can come or it could not be fed, end.
int32_t HqaMxShortOfData(MwAuraHqaMxVoice* v) {
  if (v->end_of_data || mwAuraBlockQueue_GetCount(&v->queue, kHqaMxDataQueue) > kHqaMxMostPieces) {
    HqaMxReturnBlocks(v);
    v->state = MW_AURA_HQA_MX_VOICE_ENDED;
    return 0;
  }
  return 1;
}

bool HqaMxIsHeader(const HqaMxPieces& p) {
  static constexpr uint8_t kSignature[4] = {'H', 'Q', 'A', 0};
  if (p.n1 + p.n2 < 4) return false;
  for (int64_t i = 0; i < 4; ++i) {
    const uint8_t b = i < p.n1 ? p.p1[i] : p.p2[i - p.n1];
    if ((b & 0x7F) != kSignature[i]) return false;
  }
  return true;
}

// Decodes the header at the head of the queue and sets the decoder's range.
// 1 decoded, 0 failed (reported, error flag), 2 more data needed.
int32_t HqaMxDecodeHeader(MwAuraHqaMxVoice* v, const HqaMxPieces& p) {
  mwHqaDec_Reset(v->decoder);
  mwAuraHqaMx_KeyTable(HqaMxKeyIsZero(v->key) ? nullptr : &v->key, v->table);
  mwHqaDec_SetCipherTable(v->decoder, v->table, 256);
  int64_t used = 0;
  const int32_t r = mwHqaDec_DecodeHeader(v->decoder, p.p1, p.n1, p.p2, p.n2, &used);
  if (r == MW_HQA_ERR_MORE_DATA) return 2;
  int32_t channels = 0, rate = 0;
  // A header with more channels than the decoder was made for is refused by
  // it; the mixer's own check below says why.
  if (r == MW_HQA_ERR_UNSUPPORTED) mwHqaDec_GetRefusedFormat(v->decoder, &channels, &rate);
  if (r != MW_HQA_OK && channels <= v->channels) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010020850:Failed to decode HQA-MX header. (err = %d)",
                       static_cast<uintptr_t>(r));
    v->error = 1;
    return 0;
  }
  if (r == MW_HQA_OK) {
    mwHqaDec_GetNumChannels(v->decoder, &channels);
    mwHqaDec_GetSamplingRate(v->decoder, &rate);
  }
  const int32_t max_channels = mwAuraHqaMxFront_MaxInputChannels();
  const int32_t mixing_rate = mwAuraHqaMxFront_MixingRate();
  if (channels > max_channels) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2010031001:The number of audio channels (%d ch) is not same as mixer's "
                        "(%d ch).",
                        static_cast<uintptr_t>(channels), static_cast<uintptr_t>(max_channels));
    v->error = 1;
    return 0;
  }
  if (rate != mixing_rate) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2010031002:The sampling rate of audio data (%d Hz) is not same as "
                        "mixer's (%d Hz).",
                        static_cast<uintptr_t>(rate), static_cast<uintptr_t>(mixing_rate));
    v->error = 1;
    return 0;
  }
  int32_t blocks = 0, leading = 0, trailing = 0, lsb = 0, lso = 0, leb = 0, lep = 0;
  int32_t block_size = 0;
  mwHqaDec_GetBlockInfo(v->decoder, &blocks, &leading, &trailing);
  mwHqaDec_GetLoopInfo(v->decoder, &lsb, &lso, &leb, &lep);
  mwHqaDec_GetBlockSize(v->decoder, &block_size);
  const bool loop =
      v->ignore_loop == 0 && (leb > lsb || (leb == lsb && lep < MW_HQA_SAMPLES_PER_BLOCK - lso));
  const int64_t end = loop ? (int64_t{leb} + 1) * MW_HQA_SAMPLES_PER_BLOCK - lep
                           : int64_t{blocks} * MW_HQA_SAMPLES_PER_BLOCK - trailing;
  // The start position counts in whole frames, which are skipped as bytes;
  // the decoder skips the rest of the way into the frame.
  const int64_t start = std::max<int64_t>(v->start_sample, 0) + leading;
  const int64_t frames = std::min<int64_t>(start / MW_HQA_SAMPLES_PER_BLOCK, blocks);
  v->skip_bytes = frames * block_size;
  mwHqaDec_SetRange(v->decoder, start - frames * MW_HQA_SAMPLES_PER_BLOCK,
                    std::max<int64_t>(end - start, 0));
  v->start_sample = 0;
  HqaMxConsume(v, used);
  return 1;
}

}  // namespace

void mwAuraHqaMx_SetDefaultKey(const MwAuraHqaMxKey* key) {
  g_hqamx_default_key[0].store(key != nullptr ? key->words[0] : 0);
  g_hqamx_default_key[1].store(key != nullptr ? key->words[1] : 0);
}

void mwAuraHqaMx_GetDefaultKey(MwAuraHqaMxKey* key) {
  if (key == nullptr) return;
  key->words[0] = g_hqamx_default_key[0].load();
  key->words[1] = g_hqamx_default_key[1].load();
}

void mwAuraHqaMx_KeyTable(const MwAuraHqaMxKey* key, uint8_t table[256]) {
  MwAuraHqaMxKey k{};
  if (key != nullptr && !HqaMxKeyIsZero(*key))
    k = *key;
  else
    mwAuraHqaMx_GetDefaultKey(&k);
  if (HqaMxKeyIsZero(k)) {
    const uint8_t* engine_table = nullptr;
    int32_t size = 0;
    mwAura_DefaultHqaCipherTable(&engine_table, &size);
    std::memcpy(table, engine_table, 256);
    return;
  }
  // A permutation of 1..254 drawn from both words (0 and 255 stay, so that
  // a block's sync survives): shuffled with the engine's generator seeded
  // by the first word, each draw mixed with the second.
  alignas(8) uint8_t work[MW_RANDOM_WORK_SIZE];
  MwRandom* random = mwRandom_Create(work, sizeof(work));
  mwRandom_Seed(random, k.words[0]);
  for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  for (int32_t i = 254; i > 1; --i) {
    const uint32_t draw = mwRandom_Next(random) ^ k.words[1];
    const int32_t j = 1 + static_cast<int32_t>(draw % static_cast<uint32_t>(i));
    std::swap(table[i], table[j]);
  }
}

int32_t mwAuraHqaMxVoice_CalculateWorkSize(int32_t channels) {
  MwAuraLockGuard lock;
  if (!mwAuraHqaMxFront_IsInitialized()) return -1;
  const int32_t decoder = mwHqaDec_CalculateWorkSize(channels, 1);
  if (decoder < 0) return -1;
  return static_cast<int32_t>(mwAlignUp(sizeof(MwAuraHqaMxVoice), 8)) + 8 + decoder;
}

MwAuraHqaMxVoice* mwAuraHqaMxVoice_Create(int32_t channels, void* work, int32_t work_size) {
  MwAuraLockGuard lock;
  if (!mwAuraHqaMxFront_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010042011:Need to initialize HQA-MX.");
    return nullptr;
  }
  const int32_t head = static_cast<int32_t>(mwAlignUp(sizeof(MwAuraHqaMxVoice), 8));
  uint8_t* start = work != nullptr ? static_cast<uint8_t*>(mwAlignPtr(work, 8)) : nullptr;
  const int64_t left = start != nullptr ? work_size - (start - static_cast<uint8_t*>(work)) : 0;
  MwHqaDecoder* decoder = nullptr;
  if (start == nullptr || left < head ||
      mwHqaDec_Create(channels, 1, start + head, static_cast<int32_t>(left - head), &decoder) !=
          MW_HQA_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020890", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  auto* v = new (start) MwAuraHqaMxVoice{};
  v->decoder = decoder;
  mwAuraBlockQueue_Init(&v->queue);
  v->channels = channels;
  v->mixer = kHqaMxNotConnected;
  v->slot = -1;
  return v;
}

void mwAuraHqaMxVoice_Destroy(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  HqaMxDisconnect(voice);
  HqaMxReturnBlocks(voice);
  mwHqaDec_Destroy(voice->decoder);
  voice->decoder = nullptr;
}

int32_t mwAuraHqaMxVoice_Prepare(MwAuraHqaMxVoice* voice, int32_t channels,
                                 const MwAuraHqaMxStartInfo* info) {
  if (voice == nullptr) return 0;
  MwAuraLockGuard lock;
  if (info == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012031301", MW_RESULT_INVALID_PARAMETER);
    voice->error = 1;
    return 0;
  }
  HqaMxResetVoice(voice);
  if (!HqaMxConnected(voice) || voice->mixer != info->mixer) {
    HqaMxDisconnect(voice);
    const int32_t slot = mwAuraHqaMxFront_Connect(info->mixer, voice, voice->decoder);
    if (slot >= 0) {
      voice->mixer = static_cast<uint8_t>(info->mixer);
      voice->slot = slot;
      voice->mixer_last = mwAuraHqaMxFront_PlayedSamples(voice->mixer);
    }
  }
  if (!HqaMxConnected(voice)) {
    HqaMxFail(voice, "E2011020420:Specified voice is not connected to mixer.");
    return 0;
  }
  if (channels > mwAuraHqaMxFront_MaxInputChannels()) {
    HqaMxFail(voice,
              "E2010062910:The number of voice's channels is greater than mixer's. (Increase "
              "max_input_channels of MwAuraExHqaMxConfig.)");
    return 0;
  }
  HqaMxApplyBand(voice);
  voice->start_sample = info->start_sample;
  voice->key = info->key;
  voice->ignore_loop = info->ignore_loop != 0 ? 1 : 0;
  return 1;
}

void mwAuraHqaMxVoice_Start(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  const int64_t start = voice->start_sample;
  HqaMxResetVoice(voice);
  voice->start_sample = start;
  voice->state = MW_AURA_HQA_MX_VOICE_RUNNING;
}

void mwAuraHqaMxVoice_Reset(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  HqaMxResetVoice(voice);
}

void mwAuraHqaMxVoice_EndOfData(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  voice->end_of_data = 1;
}

void mwAuraHqaMxVoice_PutBlock(MwAuraHqaMxVoice* voice, MwAuraBlock* block) {
  if (voice == nullptr || block == nullptr) return;
  MwAuraLockGuard lock;
  if (mwAuraBlockQueue_Append(&voice->queue, kHqaMxDataQueue, block) != MW_RESULT_OK)
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020891", MW_RESULT_INVALID_PARAMETER);
}

int32_t mwAuraHqaMxVoice_IsHealthy(const MwAuraHqaMxVoice* voice) {
  MwAuraLockGuard lock;
  return voice != nullptr && voice->error == 0 ? 1 : 0;
}

int32_t mwAuraHqaMxVoice_IsRunning(const MwAuraHqaMxVoice* voice) {
  MwAuraLockGuard lock;
  return voice != nullptr && voice->state == MW_AURA_HQA_MX_VOICE_RUNNING ? 1 : 0;
}

int32_t mwAuraHqaMxVoice_GetState(const MwAuraHqaMxVoice* voice) {
  MwAuraLockGuard lock;
  return voice != nullptr ? voice->state : MW_AURA_HQA_MX_VOICE_STOPPED;
}

int32_t mwAuraHqaMxVoice_GetMixer(const MwAuraHqaMxVoice* voice) {
  MwAuraLockGuard lock;
  return voice != nullptr ? voice->mixer : kHqaMxNotConnected;
}

int32_t mwAuraHqaMxVoice_GetSlot(const MwAuraHqaMxVoice* voice) {
  MwAuraLockGuard lock;
  return voice != nullptr ? voice->slot : -1;
}

void mwAuraHqaMxVoice_GetPlayedSamples(const MwAuraHqaMxVoice* voice, int64_t* samples,
                                       int32_t* rate) {
  MwAuraLockGuard lock;
  if (samples != nullptr) *samples = voice != nullptr ? voice->played_samples : 0;
  if (rate != nullptr) *rate = mwAuraHqaMxFront_MixingRate();
}

void mwAuraHqaMxVoice_SetParameter(MwAuraHqaMxVoice* voice, int32_t value) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  voice->parameter = value;
  if (!HqaMxConnected(voice)) {
    HqaMxFail(voice, "E2011020421:Specified voice is not connected to mixer.");
    return;
  }
  mwHqaMixer_SetPause(mwAuraHqaMxFront_Core(voice->mixer), voice->slot, value);
}

void mwAuraHqaMxVoice_SetSendLevels(MwAuraHqaMxVoice* voice, int32_t rows, int32_t columns,
                                    const float* const* levels) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  if (!HqaMxConnected(voice)) {
    HqaMxFail(voice, "E2011020422:Specified voice is not connected to mixer.");
    return;
  }
  if (levels == nullptr) return;
  MwHqaMixer* core = mwAuraHqaMxFront_Core(voice->mixer);
  for (int32_t i = 0; i < rows; ++i) {
    if (levels[i] == nullptr) continue;
    // The core refuses channels beyond its own counts.
    for (int32_t j = 0; j < columns; ++j)
      mwHqaMixer_SetSendLevel(core, voice->slot, i, j, levels[i][j]);
  }
}

void mwAuraHqaMxVoice_SetBandMode(MwAuraHqaMxVoice* voice, int32_t kind, int32_t on) {
  if (voice == nullptr || kind != MW_AURA_HQA_MX_FEATURE_BAND) return;
  MwAuraLockGuard lock;
  voice->explicit_band = on != 0 ? 1 : 0;
}

void mwAuraHqaMxVoice_SetBandValue(MwAuraHqaMxVoice* voice, int32_t kind, int32_t index, float hz) {
  if (voice == nullptr || kind != MW_AURA_HQA_MX_FEATURE_BAND) return;
  MwAuraLockGuard lock;
  if (index == 1) voice->band_low = hz;
  if (index == 2) voice->band_high = hz;
}

void mwAuraHqaMxVoice_ResetBand(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  voice->explicit_band = 0;
}

void mwAuraHqaMxVoice_ApplyBand(MwAuraHqaMxVoice* voice, int32_t kind) {
  if (voice == nullptr || kind != MW_AURA_HQA_MX_FEATURE_BAND) return;
  MwAuraLockGuard lock;
  HqaMxApplyBand(voice);
}

void mwAuraHqaMxVoice_LoseMixer(MwAuraHqaMxVoice* voice) {
  if (voice == nullptr) return;
  voice->mixer = kHqaMxNotConnected;
  voice->slot = -1;
  voice->error = 1;
}

int32_t mwAuraHqaMxVoice_Step(MwAuraHqaMxVoice* v) {
  if (v == nullptr) return 0;
  if (!HqaMxConnected(v)) {
    HqaMxFail(v, "E2015080601:Specified voice is not connected to mixer.");
    return 0;
  }
  const int64_t total = mwAuraHqaMxFront_PlayedSamples(v->mixer);
  if (v->state == MW_AURA_HQA_MX_VOICE_RUNNING && v->decoded_blocks > 0 && v->parameter == 0)
    v->played_samples += std::max<int64_t>(total - v->mixer_last, 0);
  v->mixer_last = total;
  if (v->state != MW_AURA_HQA_MX_VOICE_RUNNING || v->error) return 0;
  // The stream's range (its end, or its loop's end) has been played: the
  // rest of the data is not needed.
  int32_t range_end = 0;
  mwHqaDec_IsRangeEnd(v->decoder, &range_end);
  if (v->header_done && range_end) {
    HqaMxReturnBlocks(v);
    v->state = MW_AURA_HQA_MX_VOICE_ENDED;
    return 0;
  }
  int32_t needs = 0;
  mwHqaDec_NeedsBlock(v->decoder, &needs);
  if (!needs) return 1;
  // Every pass consumes bytes or returns, and a resync consumes at least
  // one byte, so the loop ends with the data handed in.
  for (;;) {
    if (v->skip_bytes > 0) {
      const int64_t before = mwAuraBlockQueue_GetBytes(&v->queue, kHqaMxDataQueue);
      HqaMxConsume(v, v->skip_bytes);
      v->skip_bytes -= std::min(before, v->skip_bytes);
      if (v->skip_bytes > 0) return HqaMxShortOfData(v);
    }
    const HqaMxPieces p = HqaMxFront(v);
    if (p.n1 + p.n2 == 0) {
      if (mwAuraBlockQueue_GetCount(&v->queue, kHqaMxDataQueue) > 0) {
        HqaMxConsume(v, 1);  // empty blocks go home
        continue;
      }
      if (v->end_of_data) v->state = MW_AURA_HQA_MX_VOICE_ENDED;
      return 1;
    }
    if (!v->header_done && HqaMxIsHeader(p)) {
      const int32_t r = HqaMxDecodeHeader(v, p);
      if (r == 2) return HqaMxShortOfData(v);
      if (r == 0) return 0;
      v->header_done = 1;
      continue;
    }
    int64_t consumed = 0;
    const int32_t r = mwHqaDec_FeedBlock(v->decoder, p.p1, p.n1, p.p2, p.n2, &consumed);
    if (r == MW_HQA_OK) {
      HqaMxConsume(v, consumed);
      ++v->decoded_blocks;
      return 1;
    }
    if (r == MW_HQA_ERR_MORE_DATA) return HqaMxShortOfData(v);
    if (r == MW_HQA_ERR_NOT_AT_START && consumed > 0) {
      HqaMxConsume(v, consumed);  // bytes between blocks
      continue;
    }
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009051801:Decoding error occurred. (%d)",
                       static_cast<uintptr_t>(r));
    v->error = 1;
    return 0;
  }
}

// ---- The voice layer's side ----------------------------------------------------

namespace {

// An output voice of slot 3: the HQA-MX voice in the rest of its work.
struct HqaMxSlotVoice {
  MwAuraHqaMxVoice* voice;
};

MwAuraHqaMxVoice* HqaMxSlotInner(void* instance) {
  return instance != nullptr ? static_cast<HqaMxSlotVoice*>(instance)->voice : nullptr;
}

int32_t HqaMxSlotChannels(const MwAuraVoiceConfig* config) {
  const int32_t channels = config != nullptr ? config->max_channels : 0;
  return std::clamp(channels, 1, MW_AURA_VOICE_MAX_CHANNELS);
}

int32_t HqaMxSlotHead() { return static_cast<int32_t>(mwAlignUp(sizeof(HqaMxSlotVoice), 8)); }

int32_t HqaMxSlotVoiceWorkSize(const MwAuraVoiceConfig* config) {
  const int32_t inner = mwAuraHqaMxVoice_CalculateWorkSize(HqaMxSlotChannels(config));
  return inner < 0 ? -1 : HqaMxSlotHead() + 8 + inner;
}

void* HqaMxSlotCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size) {
  uint8_t* start = work != nullptr ? static_cast<uint8_t*>(mwAlignPtr(work, 8)) : nullptr;
  const int64_t left = start != nullptr ? work_size - (start - static_cast<uint8_t*>(work)) : 0;
  if (start == nullptr || left < HqaMxSlotHead()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020890", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  MwAuraHqaMxVoice* inner =
      mwAuraHqaMxVoice_Create(HqaMxSlotChannels(config), start + HqaMxSlotHead(),
                              static_cast<int32_t>(left - HqaMxSlotHead()));
  if (inner == nullptr) return nullptr;
  return new (start) HqaMxSlotVoice{inner};
}

void HqaMxSlotDestroy(void* instance) { mwAuraHqaMxVoice_Destroy(HqaMxSlotInner(instance)); }

int32_t HqaMxSlotSetFormat(void* instance, int32_t channels, int32_t, const void* format) {
  const MwAuraHqaMxStartInfo info = format != nullptr
                                        ? *static_cast<const MwAuraHqaMxStartInfo*>(format)
                                        : MwAuraHqaMxStartInfo{0, 0, {{0, 0}}, 0};
  return mwAuraHqaMxVoice_Prepare(HqaMxSlotInner(instance), channels, &info);
}

// Runs the prepared voice with the blocks already put (the voice layer puts
// the first block and signals an early end of data before it starts).
void HqaMxSlotStart(void* instance) {
  MwAuraHqaMxVoice* v = HqaMxSlotInner(instance);
  if (v == nullptr) return;
  MwAuraLockGuard lock;
  v->state = MW_AURA_HQA_MX_VOICE_RUNNING;
}

void HqaMxSlotStop(void* instance) { mwAuraHqaMxVoice_Reset(HqaMxSlotInner(instance)); }
void HqaMxSlotEndOfData(void* instance) { mwAuraHqaMxVoice_EndOfData(HqaMxSlotInner(instance)); }
int32_t HqaMxSlotUpdate(void* instance) {
  return mwAuraHqaMxVoice_IsHealthy(HqaMxSlotInner(instance));
}

MwAuraBlock* HqaMxSlotPutBlock(void* instance, MwAuraBlock* block) {
  mwAuraHqaMxVoice_PutBlock(HqaMxSlotInner(instance), block);
  return nullptr;
}

void HqaMxSlotPause(void* instance, int32_t on) {
  mwAuraHqaMxVoice_SetParameter(HqaMxSlotInner(instance), on != 0 ? 1 : 0);
}

int32_t HqaMxSlotIsActive(void* instance) {
  return mwAuraHqaMxVoice_IsRunning(HqaMxSlotInner(instance));
}

void HqaMxSlotPlayed(void* instance, int64_t* samples, int32_t* rate) {
  mwAuraHqaMxVoice_GetPlayedSamples(HqaMxSlotInner(instance), samples, rate);
}

void HqaMxSlotFrequency(void*, float) {}

void HqaMxSlotLevels(void* instance, int32_t in_channels, int32_t out_channels,
                     const float* const* gains) {
  mwAuraHqaMxVoice_SetSendLevels(HqaMxSlotInner(instance), in_channels, out_channels, gains);
}

void HqaMxSlotEnable(void* instance, int32_t kind, int32_t on) {
  mwAuraHqaMxVoice_SetBandMode(HqaMxSlotInner(instance), kind, on);
}
void HqaMxSlotParameter(void* instance, int32_t kind, int32_t index, float value) {
  mwAuraHqaMxVoice_SetBandValue(HqaMxSlotInner(instance), kind, index, value);
}
void HqaMxSlotResetFeatures(void* instance) {
  mwAuraHqaMxVoice_ResetBand(HqaMxSlotInner(instance));
}
void HqaMxSlotApply(void* instance, int32_t kind) {
  mwAuraHqaMxVoice_ApplyBand(HqaMxSlotInner(instance), kind);
}

// The layout of the mixers' output channels, so that the voice layer folds
// a source's speaker gains onto the channels a mixer has (a stereo mixer
// would drop a centred mono source's gains under the unfolded layout).
int32_t HqaMxSlotLayout(void*) {
  MwAuraLockGuard lock;
  switch (mwAuraHqaMxFront_IsInitialized() ? mwAuraHqaMxFront_OutputChannels() : 8) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 5;
  }
}

int32_t HqaMxSlotOutputWork(const void*) { return 0; }
int32_t HqaMxSlotOutputInit(const void*, void*, int32_t) { return 1; }
void HqaMxSlotOutputFinalize() {}

const MwAuraVoiceOutputInterface kHqaMxSlotOutput = [] {
  MwAuraVoiceOutputInterface t{};
  t.calculate_work_size = HqaMxSlotOutputWork;
  t.initialize = HqaMxSlotOutputInit;
  t.finalize = HqaMxSlotOutputFinalize;
  t.calculate_voice_work_size = HqaMxSlotVoiceWorkSize;
  t.create_voice = HqaMxSlotCreate;
  t.destroy_voice = HqaMxSlotDestroy;
  t.set_format = HqaMxSlotSetFormat;
  t.start = HqaMxSlotStart;
  t.stop = HqaMxSlotStop;
  t.end_of_data = HqaMxSlotEndOfData;
  t.update = HqaMxSlotUpdate;
  t.put_first_block = HqaMxSlotPutBlock;
  t.put_block = HqaMxSlotPutBlock;
  t.pause = HqaMxSlotPause;
  t.is_active = HqaMxSlotIsActive;
  t.get_played_samples = HqaMxSlotPlayed;
  t.set_frequency = HqaMxSlotFrequency;
  t.set_level_matrix = HqaMxSlotLevels;
  t.enable_feature = HqaMxSlotEnable;
  t.set_feature_parameter = HqaMxSlotParameter;
  t.reset_features = HqaMxSlotResetFeatures;
  t.apply_feature_parameters = HqaMxSlotApply;
  t.speaker_layout = HqaMxSlotLayout;
  mwAuraVoiceOutput_FillNoOperations(&t);
  return t;
}();

// ---- The codec of MW_AURA_FORMAT_HQA_MX ----

const MwCodecInterface* HqaMxCodecHqa() {
  const MwCodecInterface* hqa = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  return hqa;
}

int32_t HqaMxCodecVersion(const char** text) {
  if (text != nullptr) *text = "HQA-MX Codec";
  return 0;
}

int32_t HqaMxCodecAnalyze(const void* data, int32_t size, int32_t a, int32_t b, MwCodecInfo* info,
                          int32_t* needed) {
  const int32_t r = mwCodec_AnalyzeHeader(HqaMxCodecHqa(), data, size, a, b, info, needed);
  if (r == 0 && info != nullptr) info->format = MW_AURA_FORMAT_HQA_MX;
  return r;
}

int32_t HqaMxCodecWorkSize(const MwCodecConfig* config, int32_t* size) {
  if (config == nullptr || size == nullptr) return -3;
  *size = 8;
  return 0;
}

int32_t HqaMxCodecCreate(const MwCodecConfig* config, void* work, int32_t size,
                         MwCodecHandle* handle) {
  if (config == nullptr || work == nullptr || size < 8 || handle == nullptr) return -3;
  *handle = work;
  return 0;
}

int32_t HqaMxCodecNothing(MwCodecHandle) { return 0; }

// The data is decoded in the mixer the voice is connected to.
int32_t HqaMxCodecDecode(MwCodecHandle, const void*, int32_t, const void*, int32_t, float* const*,
                         int32_t, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = 0;
  if (produced != nullptr) *produced = 0;
  return -3;
}

int32_t HqaMxCodecStart(MwCodecHandle, int64_t) { return 0; }
int32_t HqaMxCodecKey(MwCodecHandle, const MwCodecKey*) { return 0; }

const MwCodecInterface kHqaMxCodec = {
    HqaMxCodecVersion, HqaMxCodecAnalyze, HqaMxCodecWorkSize, HqaMxCodecCreate,
    HqaMxCodecNothing, HqaMxCodecDecode,  HqaMxCodecStart,    HqaMxCodecNothing,
    HqaMxCodecNothing, HqaMxCodecNothing, HqaMxCodecKey,
};

}  // namespace

const MwAuraVoiceOutputInterface* mwAuraHqaMx_GetVoiceOutputInterface() {
  return &kHqaMxSlotOutput;
}

const MwCodecInterface* mwAuraHqaMx_GetCodecInterface() { return &kHqaMxCodec; }
