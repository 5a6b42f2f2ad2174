#include "middleware/mware/aura/mwhqa_mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwhqa_dec_internal.h"

const char* const MW_HQA_MIXER_VERSION_BANNER =
    "\nHQA Mixer Ver.2.00.02 Build:Feb 26 2019 16:48:13\n";

namespace {

// The work-size formula reserves, per output channel, 512 bytes of spectrum
// and 1,576 of synthesis state, 32 bytes per slot and 164 for the head and
// the alignment of the work's start.
constexpr int64_t kSpectrumBytes = 512;
constexpr int64_t kStateBytes = 1576;
constexpr int64_t kSlotBytes = 32;
constexpr int64_t kHeadBytes = 164;

struct Slot {
  MwHqaDecoder* decoder;  // null: free
  float gain;
  int32_t first_line;
  int32_t line_count;
  int32_t paused;
  int32_t index;
  int32_t reserved;
};
static_assert(sizeof(Slot) == kSlotBytes);
static_assert(sizeof(MwHqaSynthesisState) <= kStateBytes && sizeof(MwHqaSynthesisState) % 8 == 0);

std::atomic<int32_t> g_uses{0};

// Factors at or below it add nothing audible and are skipped.
constexpr float kSilentFactor = 1.0f / 16777216.0f;  // 2^-24

}  // namespace

struct MwHqaMixer {
  float* spectra;               // output channels x 128 lines
  MwHqaSynthesisState* states;  // one per output channel
  Slot* slots;                  // max voices
  float* sends;                 // per slot: input channels x output channels
  int32_t max_input_channels;
  int32_t output_channels;
  int32_t max_voices;
  int32_t block_counter;  // its lowest bit picks the slot order
};
static_assert(mwAlignUp(sizeof(MwHqaMixer), 8) + 7 <= kHeadBytes);

namespace {

Slot* SlotAt(MwHqaMixer* m, int32_t index) {
  if (m == nullptr || m->slots == nullptr || index < 0 || index >= m->max_voices) return nullptr;
  return &m->slots[index];
}

float* Sends(MwHqaMixer* m, int32_t index) {
  return m->sends + static_cast<int64_t>(index) * m->max_input_channels * m->output_channels;
}

// Advances the decoder by one subframe: a skipped subframe gives no
// samples, so it goes on while the decoder holds a block; false when it
// stopped without one that gives samples. A block holds eight subframes, so
// the loop is bounded.
bool PullSubframe(MwHqaDecoder* d) {
  for (int32_t step = 0; step < MW_HQA_SAMPLES_PER_BLOCK / MW_HQA_SAMPLES_PER_SUBFRAME + 2;
       ++step) {
    int32_t needs_block = 1, range_end = 1;
    mwHqaDec_NeedsBlock(d, &needs_block);
    mwHqaDec_IsRangeEnd(d, &range_end);
    if (needs_block || range_end) return false;
    int32_t samples = 0;
    if (mwHqaDec_DecodeSpectra(d, &samples) != MW_HQA_OK) return false;
    if (samples > 0) return true;
  }
  return false;
}

// destination += source x factor over n lines: whole groups of 16 through
// the renderer's block helpers, the rest one by one.
void AddLines(float* destination, const float* source, int32_t n, float factor) {
  const int32_t whole = n & ~(MW_MXR_VECTOR_GROUP - 1);
  if (factor >= 1.0f) {
    if (whole > 0) mwMxr_VectorAdd(destination, source, whole);
    for (int32_t i = whole; i < n; ++i) destination[i] += source[i];
  } else {
    if (whole > 0) mwMxr_VectorMulAdd(destination, source, whole, factor);
    for (int32_t i = whole; i < n; ++i) destination[i] += source[i] * factor;
  }
}

// Adds the voice's current spectra into the output spectra; false when
// the voice gave nothing this block.
bool MixVoice(MwHqaMixer* m, Slot& slot) {
  if (!PullSubframe(slot.decoder)) return false;
  MwHqaChannelState* channels[MW_HQA_MAX_CHANNELS];
  int32_t count = 0, total = 0;
  if (mwHqaDec_GetChannelStates(slot.decoder, channels, MW_HQA_MAX_CHANNELS, &count, &total) !=
      MW_HQA_OK)
    return false;
  total = std::clamp(total, 0, MW_HQA_LINES);
  const int32_t start = std::clamp(slot.first_line, 0, total);
  const int32_t length = std::clamp(slot.line_count, 0, total - start);
  const int32_t inputs = std::min(count, m->max_input_channels);
  const float* sends = Sends(m, slot.index);
  for (int32_t in = 0; in < inputs && length > 0; ++in) {
    const float* source = channels[in]->spectrum + start;
    for (int32_t out = 0; out < m->output_channels; ++out) {
      const float factor = slot.gain * sends[in * m->output_channels + out];
      if (!(factor > kSilentFactor)) continue;
      AddLines(m->spectra + out * MW_HQA_LINES + start, source, length, factor);
    }
  }
  return true;
}

}  // namespace

int32_t mwHqaMixer_Initialize() {
  if (g_uses.fetch_add(1) == 0) {
    mwHqa_Tables();
    mwHqaDec_Initialize();
    mwBase_RecordVersion(MW_HQA_MIXER_VERSION_BANNER);
  }
  return MW_HQA_OK;
}

int32_t mwHqaMixer_Finalize() {
  int32_t uses = g_uses.load();
  while (uses > 0 && !g_uses.compare_exchange_weak(uses, uses - 1)) {
  }
  if (uses <= 0) return MW_HQA_ERR_NOT_INITIALIZED;
  if (uses == 1) mwHqaDec_Finalize();
  return MW_HQA_OK;
}

int32_t mwHqaMixer_CalculateWorkSize(int32_t max_voices, int32_t max_input_channels,
                                     int32_t output_channels) {
  if (max_voices < 0 || max_input_channels <= 0 || output_channels < 1 ||
      output_channels > MW_HQA_MIXER_MAX_OUTPUTS)
    return -1;
  const int64_t v = max_voices, i = max_input_channels, o = output_channels;
  const int64_t size = ((o * (v * i + 522)) + v * 8) * 4 + kHeadBytes;
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t mwHqaMixer_Create(int32_t max_voices, int32_t max_input_channels, int32_t output_channels,
                          void* work, int32_t work_size, MwHqaMixer** mixer) {
  if (mixer != nullptr) *mixer = nullptr;
  if (g_uses.load() <= 0) return MW_HQA_ERR_NOT_INITIALIZED;
  if (work == nullptr || mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  const int32_t needed =
      mwHqaMixer_CalculateWorkSize(max_voices, max_input_channels, output_channels);
  if (needed < 0) return MW_HQA_ERR_RANGE;
  if (work_size < needed) return MW_HQA_ERR_WORK_TOO_SMALL;
  std::memset(work, 0, static_cast<size_t>(work_size));
  uint8_t* const end = static_cast<uint8_t*>(work) + work_size;
  uint8_t* at = static_cast<uint8_t*>(mwAlignPtr(work, 8));
  MwHqaMixer* m = reinterpret_cast<MwHqaMixer*>(at);
  at += mwAlignUp(sizeof(MwHqaMixer), 8);
  m->spectra = reinterpret_cast<float*>(at);
  at += kSpectrumBytes * output_channels;
  m->states = reinterpret_cast<MwHqaSynthesisState*>(at);  // an array within the reservation
  at += kStateBytes * output_channels;
  m->slots = reinterpret_cast<Slot*>(at);
  at += kSlotBytes * max_voices;
  m->sends = reinterpret_cast<float*>(at);
  at += sizeof(float) * static_cast<size_t>(max_voices) * max_input_channels * output_channels;
  if (at > end) return MW_HQA_ERR_LAYOUT;
  m->max_input_channels = max_input_channels;
  m->output_channels = output_channels;
  m->max_voices = max_voices;
  for (int32_t s = 0; s < max_voices; ++s) m->slots[s].index = s;
  mwHqaMixer_Reset(m);
  *mixer = m;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_Destroy(MwHqaMixer* mixer) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  mixer->slots = nullptr;
  mixer->states = nullptr;
  mixer->max_voices = 0;
  mixer->output_channels = 0;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_Reset(MwHqaMixer* mixer) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  if (mixer->states != nullptr)
    std::memset(mixer->states, 0, sizeof(MwHqaSynthesisState) * mixer->output_channels);
  mixer->block_counter = 0;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_AttachVoice(MwHqaMixer* mixer, MwHqaDecoder* decoder, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (mixer == nullptr || decoder == nullptr) return MW_HQA_ERR_ARGUMENT;
  for (int32_t s = 0; s < mixer->max_voices && mixer->slots != nullptr; ++s) {
    Slot& slot = mixer->slots[s];
    if (slot.decoder != nullptr) continue;
    slot.decoder = decoder;
    slot.index = s;
    slot.first_line = 0;
    slot.line_count = MW_HQA_LINES;
    slot.gain = 1.0f;
    slot.paused = 0;
    std::fill_n(Sends(mixer, s), mixer->max_input_channels * mixer->output_channels, 0.0f);
    if (index != nullptr) *index = s;
    return MW_HQA_OK;
  }
  return MW_HQA_ERR_WORK_TOO_SMALL;
}

int32_t mwHqaMixer_DetachVoice(MwHqaMixer* mixer, int32_t index) {
  Slot* slot = SlotAt(mixer, index);
  if (slot == nullptr) return MW_HQA_ERR_ARGUMENT;
  slot->decoder = nullptr;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_SetPause(MwHqaMixer* mixer, int32_t index, int32_t paused) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  Slot* slot = SlotAt(mixer, index);
  if (slot == nullptr) return MW_HQA_ERR_RANGE;
  slot->paused = paused;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_SetBand(MwHqaMixer* mixer, int32_t index, int32_t first_line,
                           int32_t line_count) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  Slot* slot = SlotAt(mixer, index);
  if (slot == nullptr) return MW_HQA_ERR_RANGE;
  slot->first_line = first_line;
  slot->line_count = line_count;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_SetSendLevel(MwHqaMixer* mixer, int32_t index, int32_t input_channel,
                                int32_t output_channel, float level) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  if (SlotAt(mixer, index) == nullptr || input_channel < 0 ||
      input_channel >= mixer->max_input_channels || output_channel < 0 ||
      output_channel >= mixer->output_channels)
    return MW_HQA_ERR_RANGE;
  Sends(mixer, index)[input_channel * mixer->output_channels + output_channel] = level;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_SetGain(MwHqaMixer* mixer, int32_t index, float gain) {
  if (mixer == nullptr) return MW_HQA_ERR_ARGUMENT;
  Slot* slot = SlotAt(mixer, index);
  if (slot == nullptr) return MW_HQA_ERR_RANGE;
  slot->gain = gain;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_Decode(MwHqaMixer* mixer, float* const* outputs, int32_t channel_capacity,
                          int32_t sample_capacity, int32_t* samples) {
  if (samples != nullptr) *samples = 0;
  if (mixer == nullptr || outputs == nullptr || channel_capacity < 0 || sample_capacity < 0 ||
      mixer->slots == nullptr)
    return MW_HQA_ERR_ARGUMENT;
  if (channel_capacity < mixer->output_channels || sample_capacity < MW_HQA_SAMPLES_PER_SUBFRAME)
    return MW_HQA_ERR_RANGE;
  for (int32_t out = 0; out < mixer->output_channels; ++out)
    if (outputs[out] == nullptr) return MW_HQA_ERR_ARGUMENT;

  std::fill_n(mixer->spectra, static_cast<size_t>(mixer->output_channels) * MW_HQA_LINES, 0.0f);
  const bool descending = (mixer->block_counter & 1) != 0;
  int32_t mixed = 0;
  for (int32_t k = 0; k < mixer->max_voices; ++k) {
    Slot& slot = mixer->slots[descending ? mixer->max_voices - 1 - k : k];
    if (slot.decoder == nullptr || slot.paused) continue;
    if (MixVoice(mixer, slot)) ++mixed;
  }
  if (mixed == 0) {
    std::memset(mixer->states, 0, sizeof(MwHqaSynthesisState) * mixer->output_channels);
    return MW_HQA_OK;
  }
  for (int32_t out = 0; out < mixer->output_channels; ++out)
    mwHqa_Synthesise(mixer->spectra + out * MW_HQA_LINES, &mixer->states[out], outputs[out]);
  ++mixer->block_counter;
  if (samples != nullptr) *samples = MW_HQA_SAMPLES_PER_SUBFRAME;
  return MW_HQA_OK;
}

int32_t mwHqaMixer_GetNumOutputChannels(const MwHqaMixer* mixer) {
  return mixer != nullptr ? mixer->output_channels : 0;
}

int32_t mwHqaMixer_GetMaxVoices(const MwHqaMixer* mixer) {
  return mixer != nullptr ? mixer->max_voices : 0;
}

MwHqaDecoder* mwHqaMixer_GetVoice(const MwHqaMixer* mixer, int32_t index) {
  if (mixer == nullptr || mixer->slots == nullptr || index < 0 || index >= mixer->max_voices)
    return nullptr;
  return mixer->slots[index].decoder;
}

int32_t mwHqaMixer_GetBlockCount(const MwHqaMixer* mixer) {
  return mixer != nullptr ? mixer->block_counter : 0;
}
