#include "middleware/mware/aura/mxr/mwmxr.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

struct MwMxrMixer {
  MwMxrBus* buses[MW_MXR_MAX_BUSES];
  MwMxrBus* order[MW_MXR_MAX_BUSES];
  MwMxrBusBuffer* bus_buffers[MW_MXR_MAX_BUSES];
  float* step_buffers[MW_MXR_MAX_CHANNELS];
  int32_t num_buses;
  int32_t channels;
  int32_t sampling_rate;
  MwMxrVoiceLink* head;
  MwMxrVoiceLink* tail;
  int32_t num_voices;
  MwCs* lock;
  alignas(16) uint8_t lock_work[MW_CS_WORK_SIZE];
};

namespace {

// The banner of the mixer library, kept once a mixer has been created.
const char* g_mwmxr_version = nullptr;

constexpr int32_t kDefaultChannels = 8;
constexpr int32_t kDefaultRate = 48000;
constexpr int32_t kDefaultBuses = 8;
constexpr int32_t kMixerHeaderBytes = static_cast<int32_t>(mwAlignUp(sizeof(MwMxrMixer), 16));
constexpr int32_t kStepBufferBytes =
    MW_MXR_STEP_BUFFER_SAMPLES * static_cast<int32_t>(sizeof(float));
constexpr int32_t kBusBytes = static_cast<int32_t>(sizeof(MwMxrBus));

uintptr_t IntValue(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

void ReportError(const char* format, int32_t v) {
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, format, IntValue(v));
}

bool BusCountValid(int32_t n) { return n > 0 && n <= MW_MXR_MAX_BUSES; }

void InitBus(MwMxrBus* bus, int32_t number) {
  memset(static_cast<void*>(bus), 0, sizeof(MwMxrBus));
  mwMxrBusSend_Init(&bus->sends);
  bus->number = number;
  bus->spare_levels[1] = 1.0f;
  bus->spare_levels[2] = 1.0f;
  if (number == 0) mwMxrBusSend_Set(&bus->sends, 0, MW_MXR_SEND_CUSTOM, 1.0f);
  // Creation is not a change: the first step runs without a ramp.
  mwMxrBusSend_Commit(&bus->sends);
}

void ClearBus(MwMxrBusBuffer* b) {
  b->num_channels = 0;
  b->num_samples = 0;
  memset(b->channels, 0, sizeof b->channels);
}

// The depth of a bus: one more than the deepest bus it sends to, so that
// every bus is processed before the buses it feeds. Each bus is computed
// once per pass (a dense web of sends stays linear); a bus met again while
// it is being visited cuts the cycle there.
enum : uint8_t { kUnvisited = 0, kVisiting = 1, kDone = 2 };

int32_t BusDepth(MwMxrMixer* m, MwMxrBus* bus) {
  if (bus->visiting == kDone) return bus->depth + 1;
  bus->visiting = kVisiting;
  int32_t depth = 0;
  for (int32_t slot = 0; slot < MW_MXR_BUS_SEND_SLOTS; ++slot) {
    const int32_t d = bus->sends.destination[slot];
    if (d < 0 || d >= m->num_buses || m->buses[d] == nullptr || m->buses[d]->visiting == kVisiting)
      continue;
    depth = std::max(depth, BusDepth(m, m->buses[d]));
  }
  bus->depth = static_cast<uint8_t>(depth);
  bus->visiting = kDone;
  return depth + 1;
}

void ProcessBus(MwMxrMixer* m, MwMxrBus* bus, int32_t samples) {
  const int32_t channels = m->channels;
  float* own[MW_MXR_MAX_CHANNELS];
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) own[c] = bus->buffer.channels[c];
  float* const* input = own;
  float* const* output = m->step_buffers;
  const bool had_data = bus->buffer.num_samples != 0;
  int32_t silent = had_data ? 0 : 1;
  for (int32_t i = 0; i < MW_MXR_MAX_EFFECTS; ++i) {
    DspInstance& slot = bus->slots[i];
    if (bus->bypass[i] != 0 || slot.operations == nullptr || slot.handle == nullptr) continue;
    int32_t silent_output = 0;
    slot.operations->process(slot.handle, input, output, samples, silent, &silent_output);
    int32_t from = 0;
    if (silent_output == 0) {
      int32_t in_channels = 0;
      slot.operations->get_channels(slot.handle, &in_channels, &from);
      from = std::clamp(from, 0, channels);
    }
    for (int32_t c = from; c < channels; ++c) mwDsp_ZeroFloats(output[c], samples);
    std::swap(input, output);
    silent = silent_output;
  }
  const bool in_own = input == own;
  if (silent) {
    // A chain that silenced real input leaves that input in the bus: clear
    // it, since a silent bus is not cleared at the next step.
    if (had_data) ClearBus(&bus->buffer);
    bus->buffer.num_channels = 0;
    bus->buffer.num_samples = 0;
    return;
  }
  bus->buffer.num_channels = channels;
  bus->buffer.num_samples = samples;
  if (bus->number == 0) {
    if (in_own && bus->sends.changed == 0 && bus->sends.identity != 0) return;
    if (in_own) {
      for (int32_t c = 0; c < channels; ++c) {
        mwDsp_CopyFloats(m->step_buffers[c], own[c], samples);
        mwDsp_ZeroFloats(own[c], samples);
      }
      input = m->step_buffers;
    }
    memset(bus->buffer.channels, 0, sizeof bus->buffer.channels);
  }
  mwMxrBusSend_Process(&bus->sends, m->bus_buffers, m->num_buses, channels, samples, input);
}

}  // namespace

// ---- Mixer -----------------------------------------------------------------

int32_t mwMxr_CalculateWorkSize(const MwMxrConfig* config) {
  mwDspRegistry_RegisterBuiltins();
  const uint32_t channels = config != nullptr ? config->output_channels : kDefaultChannels;
  const int32_t num_buses = config != nullptr ? config->num_buses : kDefaultBuses;
  if (channels > static_cast<uint32_t>(MW_MXR_MAX_CHANNELS)) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2015052601:Specified MwMxrConfig::output_channels (%d) is greater than "
                        "max output channels (%d).Please set output_channels less than or equals "
                        "to max output channels.",
                        channels, MW_MXR_MAX_CHANNELS);
    return -1;
  }
  if (channels == 3 || channels == 5 || channels == 7)
    ReportError(
        "E2016062748:Specified MwMxrConfig::output_channels (%d) is not supported.Please set "
        "output_channels to 1,2,4,6 or 8.",
        static_cast<int32_t>(channels));
  if (!BusCountValid(num_buses)) {
    ReportError("E2014080640:The num_buses(%d) must be greater than 0 or less than 64.", num_buses);
    return -1;
  }
  return 15 + kMixerHeaderBytes + MW_MXR_MAX_CHANNELS * kStepBufferBytes + num_buses * kBusBytes;
}

MwMxrHn mwMxr_Create(const MwMxrConfig* config, void* work, int32_t work_size) {
  if (config == nullptr || work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010111841", -2);
    return nullptr;
  }
  if (config->output_channels == 0 || config->output_channels > MW_MXR_MAX_CHANNELS) {
    ReportError("E2010111840:Number of channels %d is unsupported.",
                static_cast<int32_t>(config->output_channels));
    return nullptr;
  }
  if (!BusCountValid(config->num_buses)) {
    ReportError("E2014080640:The num_buses(%d) must be greater than 0 or less than 64.",
                config->num_buses);
    return nullptr;
  }
  const int32_t needed = 15 + kMixerHeaderBytes + MW_MXR_MAX_CHANNELS * kStepBufferBytes +
                         config->num_buses * kBusBytes;
  if (work_size < needed) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E2014080641:Work size of MXR (%d) is smaller than required (%d).",
                        IntValue(work_size), IntValue(needed));
    return nullptr;
  }
  g_mwmxr_version = MW_MXR_VERSION;
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  auto* m = reinterpret_cast<MwMxrMixer*>(base);
  memset(static_cast<void*>(m), 0, sizeof(MwMxrMixer));
  m->num_buses = config->num_buses;
  m->channels = static_cast<int32_t>(config->output_channels);
  m->sampling_rate = config->output_sampling_rate;
  m->lock = mwCs_Create(m->lock_work, sizeof m->lock_work);
  if (m->lock == nullptr) return nullptr;
  uint8_t* cursor = base + kMixerHeaderBytes;
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
    m->step_buffers[c] = reinterpret_cast<float*>(cursor);
    memset(cursor, 0, kStepBufferBytes);
    cursor += kStepBufferBytes;
  }
  for (int32_t i = 0; i < m->num_buses; ++i) {
    auto* bus = reinterpret_cast<MwMxrBus*>(cursor);
    InitBus(bus, i);
    m->buses[i] = bus;
    m->bus_buffers[i] = &bus->buffer;
    cursor += kBusBytes;
  }
  mwMxr_UpdateBusOrder(m);
  return m;
}

void mwMxr_Destroy(MwMxrHn m) {
  if (m == nullptr) return;
  while (m->head != nullptr) mwMxr_DetachVoice(m->head);
  for (int32_t i = 0; i < m->num_buses; ++i) mwMxrBus_DetachDsps(m->buses[i]);
  mwCs_Destroy(m->lock);
  memset(static_cast<void*>(m), 0, sizeof(MwMxrMixer));
}

int32_t mwMxr_Execute(MwMxrHn m, int32_t channels, int32_t samples, float* const* out_buffers) {
  if (m == nullptr) return 0;
  samples = std::clamp(samples, 0, MW_MXR_BLOCK_SAMPLES);
  channels = std::clamp(channels, 0, MW_MXR_MAX_CHANNELS);
  for (int32_t i = 0; i < m->num_buses; ++i)
    if (m->buses[i]->buffer.num_channels != 0) ClearBus(&m->buses[i]->buffer);
  const MwMxrStep step{m->channels, samples, m->step_buffers, m->num_buses, m->bus_buffers};
  for (MwMxrVoiceLink* v = m->head; v != nullptr;) {
    MwMxrVoiceLink* next = v->next;
    if (v->render == nullptr || v->render(v, &step) == 0) mwMxr_DetachVoice(v);
    v = next;
  }
  {
    MwCsLock hold(m->lock);
    for (int32_t i = 0; i < m->num_buses; ++i)
      if (m->order[i] != nullptr) ProcessBus(m, m->order[i], samples);
  }
  const MwMxrBusBuffer& master = m->buses[0]->buffer;
  // The master may hold more than the step (sends round counts up to 32):
  // never more than asked is copied.
  const int32_t produced = std::min(master.num_samples, samples);
  if (out_buffers != nullptr && produced > 0)
    for (int32_t c = 0; c < channels; ++c)
      if (out_buffers[c] != nullptr)
        memcpy(out_buffers[c], master.channels[c], produced * sizeof(float));
  return produced;
}

MwMxrBus* mwMxr_GetBus(MwMxrHn m, int32_t number) {
  if (m == nullptr) return nullptr;
  if (number < 0 || number >= m->num_buses) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR,
                        "E09091401AS:Invalid bus number: %d . It is greater than number of buses "
                        "(%d) which was specified in MwAuraExMxr(Rack)Config::num_buses.",
                        IntValue(number), IntValue(m->num_buses));
    return nullptr;
  }
  return m->buses[number];
}

int32_t mwMxr_GetNumBuses(MwMxrHn m) { return m != nullptr ? m->num_buses : 0; }
int32_t mwMxr_GetNumOutputChannels(MwMxrHn m) { return m != nullptr ? m->channels : 0; }
int32_t mwMxr_GetSamplingRate(MwMxrHn m) { return m != nullptr ? m->sampling_rate : 0; }

void mwMxr_Lock(MwMxrHn m) {
  if (m != nullptr) mwCs_Enter(m->lock);
}
void mwMxr_Unlock(MwMxrHn m) {
  if (m != nullptr) mwCs_Leave(m->lock);
}

void mwMxr_UpdateBusOrder(MwMxrHn m) {
  if (m == nullptr) return;
  MwCsLock hold(m->lock);
  for (int32_t i = 0; i < m->num_buses; ++i) m->buses[i]->visiting = kUnvisited;
  for (int32_t i = 0; i < m->num_buses; ++i) BusDepth(m, m->buses[i]);
  for (int32_t i = 0; i < m->num_buses; ++i) m->buses[i]->visiting = kUnvisited;
  memcpy(m->order, m->buses, sizeof m->order);
  // Insertion sort: stable, no memory, at most 72 entries.
  for (int32_t i = 1; i < MW_MXR_MAX_BUSES; ++i) {
    MwMxrBus* bus = m->order[i];
    int32_t j = i;
    auto before = [](const MwMxrBus* a, const MwMxrBus* b) {
      if (a == nullptr) return false;
      return b == nullptr || a->depth > b->depth;
    };
    while (j > 0 && before(bus, m->order[j - 1])) {
      m->order[j] = m->order[j - 1];
      --j;
    }
    m->order[j] = bus;
  }
}

int32_t mwMxr_GetBusOrder(MwMxrHn m, int32_t* numbers, int32_t capacity) {
  if (m == nullptr || numbers == nullptr) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < m->num_buses && n < capacity; ++i)
    if (m->order[i] != nullptr) numbers[n++] = m->order[i]->number;
  return n;
}

void mwMxr_AttachVoice(MwMxrHn m, MwMxrVoiceLink* v) {
  if (m == nullptr || v == nullptr) return;
  mwMxr_DetachVoice(v);
  v->mixer = m;
  v->previous = m->tail;
  v->next = nullptr;
  if (m->tail != nullptr)
    m->tail->next = v;
  else
    m->head = v;
  m->tail = v;
  ++m->num_voices;
}

void mwMxr_DetachVoice(MwMxrVoiceLink* v) {
  if (v == nullptr || v->mixer == nullptr) return;
  MwMxrMixer* m = v->mixer;
  if (v->previous != nullptr)
    v->previous->next = v->next;
  else
    m->head = v->next;
  if (v->next != nullptr)
    v->next->previous = v->previous;
  else
    m->tail = v->previous;
  --m->num_voices;
  v->mixer = nullptr;
  v->previous = nullptr;
  v->next = nullptr;
}

int32_t mwMxr_GetNumVoices(MwMxrHn m) { return m != nullptr ? m->num_voices : 0; }

// ---- Bus settings ----------------------------------------------------------

void mwMxrBus_SetSend(MwMxrBus* bus, int32_t destination, int32_t type, float level) {
  if (bus != nullptr) mwMxrBusSend_Set(&bus->sends, destination, static_cast<uint8_t>(type), level);
}
void mwMxrBus_SetSendLevel(MwMxrBus* bus, int32_t destination, float level) {
  if (bus != nullptr) mwMxrBusSend_SetLevel(&bus->sends, destination, level);
}
void mwMxrBus_SetVolume(MwMxrBus* bus, float volume) {
  if (bus != nullptr) mwMxrBusSend_SetVolume(&bus->sends, volume);
}
void mwMxrBus_SetMatrix(MwMxrBus* bus, int32_t rows, int32_t columns, const float* values) {
  if (bus != nullptr) mwMxrBusSend_SetMatrix(&bus->sends, rows, columns, values);
}
void mwMxrBus_ResetOutput(MwMxrBus* bus) {
  if (bus != nullptr) mwMxrBusSend_ResetMatrix(&bus->sends);
}
void mwMxrBus_ClearSends(MwMxrBus* bus) {
  if (bus != nullptr) mwMxrBusSend_ClearDestinations(&bus->sends);
}
void mwMxrBus_CommitOutput(MwMxrBus* bus) {
  if (bus != nullptr) mwMxrBusSend_Commit(&bus->sends);
}
void mwMxrBus_SetSpareLevels(MwMxrBus* bus, float a, float b, float c) {
  if (bus == nullptr) return;
  bus->spare_levels[0] = a;
  bus->spare_levels[1] = b;
  bus->spare_levels[2] = c;
}

// ---- Effect slots ----------------------------------------------------------

int32_t mwMxrBus_CalculateDspWorkSize(const DspBusAttachSetting* setting) {
  if (setting == nullptr) return 0;
  const int32_t count = std::clamp(setting->num_effects, 0, MW_MXR_MAX_EFFECTS);
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (setting->plugin_types[i] == 0 && setting->names[i] == nullptr) continue;
    const char* name = mwDsp_ResolveName(setting->plugin_types[i], setting->names[i]);
    if (name == nullptr) {
      ReportError(
          "E2017110101:Failed to get Interface name in CalculateWorkSize for Attach Dsp. (plugin "
          "type:%d)",
          setting->plugin_types[i]);
      return -1;
    }
    const DspInterface* ops = mwDspRegistry_Find(name);
    if (ops == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2017091300:Failed to find effect(name:%s) interface. Please check "
                         "effect interface registration.",
                         reinterpret_cast<uintptr_t>(name));
      return -1;
    }
    const int32_t size = ops->calculate_work_size(&setting->configs[i]);
    if (size < 0) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2017020301:Failed to calculate effect(name:%s) work size.",
                         reinterpret_cast<uintptr_t>(name));
      return -1;
    }
    total += size;
  }
  return total;
}

int32_t mwMxrBus_AttachDsps(MwMxrBus* bus, const DspBusAttachSetting* setting, void* work,
                            int32_t work_size) {
  if (bus == nullptr || setting == nullptr) return -1;
  const int32_t count = std::clamp(setting->num_effects, 0, MW_MXR_MAX_EFFECTS);
  auto* cursor = static_cast<uint8_t*>(work);
  int32_t left = work != nullptr ? work_size : 0;
  for (int32_t i = 0; i < count; ++i) {
    // Unused entries are skipped, as the work size skips them.
    if (setting->plugin_types[i] == 0 && setting->names[i] == nullptr) continue;
    const char* name = mwDsp_ResolveName(setting->plugin_types[i], setting->names[i]);
    if (name == nullptr) {
      ReportError("E2017110100:Failed to get Interface name in Attach Dsp. (plugin type:%d)",
                  setting->plugin_types[i]);
      return -1;
    }
    const DspInterface* ops = mwDspRegistry_Find(name);
    if (ops == nullptr) continue;
    const int32_t size = ops->calculate_work_size(&setting->configs[i]);
    if (size < 0) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2017020600:Failed to calculate effect(plugin name:%s) work size.",
                         reinterpret_cast<uintptr_t>(name));
      return -1;
    }
    void* handle = size <= left ? ops->create(&setting->configs[i], cursor, left) : nullptr;
    if (handle == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2017021700:Failed to create effect(plugin name:%s). ",
                         reinterpret_cast<uintptr_t>(name));
      return -1;
    }
    ops->reset(handle);
    bus->slots[i] = DspInstance{ops, handle, setting->names[i]};
    bus->bypass[i] = setting->bypass[i] & 0xFF;
    cursor += size;
    left -= size;
  }
  return 0;
}

void mwMxrBus_DetachDsps(MwMxrBus* bus) {
  if (bus == nullptr) return;
  for (DspInstance& slot : bus->slots)
    if (slot.operations != nullptr && slot.handle != nullptr) slot.operations->destroy(slot.handle);
  memset(bus->slots, 0, sizeof bus->slots);
  memset(bus->bypass, 0, sizeof bus->bypass);
}

DspInstance* mwMxrBus_FindDsp(MwMxrBus* bus, const char* name) {
  if (bus == nullptr || name == nullptr) return nullptr;
  for (DspInstance& slot : bus->slots)
    if (slot.operations != nullptr && slot.handle != nullptr && slot.name != nullptr &&
        strcmp(slot.name, name) == 0)
      return &slot;
  return nullptr;
}
