#pragma once
// The bus mixer behind every renderer rack. A mixer owns up to 72 buses in
// the caller's work area. Each mixing step the attached voices add their
// samples into buses; then every bus, feeders first, runs its chain of up to
// eight effects and mixes its result into other buses through its send
// table (dsp/mwmxr_bussend.h). Bus 0 is the master: it sends to itself at
// level 1 from creation, and its result is the step's output.
//
// Nothing here allocates: the header, eight step buffers of 512 floats and
// the buses all live in the work the caller gives to mwMxr_Create. The bus
// processing of a step runs inside the mixer's critical section; callers
// that change bus volumes or sends from another thread take mwMxr_Lock.
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mxr/mwmxr_dsp.h"
#include "middleware/mware/dsp/mwmxr_bussend.h"

inline constexpr int32_t MW_MXR_MAX_BUSES = 72;
inline constexpr int32_t MW_MXR_MAX_EFFECTS = 8;
inline constexpr int32_t MW_MXR_STEP_BUFFER_SAMPLES = 512;
inline constexpr const char* MW_MXR_VERSION =
    "\nMW MXR/PCx86 Ver.1.06.01 Build:Feb 26 2019 16:49:04\n";

struct MwMxrConfig {
  uint32_t output_channels;      // 1 to 8
  int32_t output_sampling_rate;  // Hz
  int32_t num_buses;             // 1 to 72
  int32_t reserved;              // accepted, no effect
};

struct alignas(16) MwMxrBus {
  MwMxrBusBuffer buffer;  // the bus's samples of this step; counts 0 = silent
  MwMxrBusSend sends;
  int32_t number;
  uint8_t depth;     // processing order only
  uint8_t visiting;  // processing order only
  DspInstance slots[MW_MXR_MAX_EFFECTS];
  int32_t bypass[MW_MXR_MAX_EFFECTS];  // non-zero: the slot is skipped
  float spare_levels[3];               // stored, read by no processing
};

struct MwMxrMixer;
using MwMxrHn = MwMxrMixer*;

// What a voice sees of a mixing step: the mixer's channel count, the step's
// samples, the eight step buffers (512 floats each, scratch for the voice
// until it has mixed) and the bus buffers to mix into.
struct MwMxrStep {
  int32_t channels;
  int32_t samples;
  float* const* step_buffers;
  int32_t num_buses;
  MwMxrBusBuffer* const* buses;
};

// A voice on a mixer's list. The voice renders itself and mixes into the
// buses; a render result of 0 takes it off the list after the step (it
// neither plays nor was just attached).
struct MwMxrVoiceLink;
using MwMxrVoiceRender = int32_t (*)(MwMxrVoiceLink* voice, const MwMxrStep* step);
struct MwMxrVoiceLink {
  MwMxrHn mixer;  // null while on no list
  MwMxrVoiceLink* previous;
  MwMxrVoiceLink* next;
  MwMxrVoiceRender render;
};

// The record an effect-bus setting gives for one bus.
struct DspBusAttachSetting {
  MwMxrHn mixer;
  int32_t bypass[MW_MXR_MAX_EFFECTS];        // low byte used; 1 for unused entries
  int32_t num_effects;                       // at most 8
  int32_t plugin_types[MW_MXR_MAX_EFFECTS];  // 1 named effect, 2 previewer bridge
  const char* names[MW_MXR_MAX_EFFECTS];
  DspEffectConfig configs[MW_MXR_MAX_EFFECTS];
};

// ---- Mixer -----------------------------------------------------------------

// Bytes of work for config (null: 8 channels, 48000 Hz, 8 buses), or -1 for
// more than 8 channels or a bus count outside 1..72. 3, 5 and 7 channels
// are reported as unsupported but sized. Registers the built-in effects.
int32_t mwMxr_CalculateWorkSize(const MwMxrConfig* config);
// A mixer in work, or null (reported) for a bad configuration or short work.
MwMxrHn mwMxr_Create(const MwMxrConfig* config, void* work, int32_t work_size);
// Takes every voice off the list, empties the effect slots and deletes the
// critical section. The work belongs to the caller.
void mwMxr_Destroy(MwMxrHn mixer);
// One mixing step of samples (at most 256): clears the buses that held data,
// renders the voices, processes the buses and copies channels of bus 0's
// result into out_buffers. Returns the samples copied (0 when the master is
// silent: the caller fills zeros).
int32_t mwMxr_Execute(MwMxrHn mixer, int32_t channels, int32_t samples, float* const* out_buffers);
// Null (reported) for a number not below the bus count.
MwMxrBus* mwMxr_GetBus(MwMxrHn mixer, int32_t number);
int32_t mwMxr_GetNumBuses(MwMxrHn mixer);
int32_t mwMxr_GetNumOutputChannels(MwMxrHn mixer);
int32_t mwMxr_GetSamplingRate(MwMxrHn mixer);
void mwMxr_Lock(MwMxrHn mixer);
void mwMxr_Unlock(MwMxrHn mixer);
// Recomputes the processing order: buses that feed others before them;
// cycles of sends are broken.
void mwMxr_UpdateBusOrder(MwMxrHn mixer);
// The bus numbers in processing order (num_buses entries).
int32_t mwMxr_GetBusOrder(MwMxrHn mixer, int32_t* numbers, int32_t capacity);
// Takes the voice off any list and appends it to this mixer's list.
void mwMxr_AttachVoice(MwMxrHn mixer, MwMxrVoiceLink* voice);
// Takes the voice off the list it is on (nothing when on none).
void mwMxr_DetachVoice(MwMxrVoiceLink* voice);
int32_t mwMxr_GetNumVoices(MwMxrHn mixer);

// ---- Bus settings ----------------------------------------------------------

void mwMxrBus_SetSend(MwMxrBus* bus, int32_t destination, int32_t type, float level);
void mwMxrBus_SetSendLevel(MwMxrBus* bus, int32_t destination, float level);
void mwMxrBus_SetVolume(MwMxrBus* bus, float volume);
void mwMxrBus_SetMatrix(MwMxrBus* bus, int32_t rows, int32_t columns, const float* values);
void mwMxrBus_ResetOutput(MwMxrBus* bus);
void mwMxrBus_ClearSends(MwMxrBus* bus);
void mwMxrBus_CommitOutput(MwMxrBus* bus);
void mwMxrBus_SetSpareLevels(MwMxrBus* bus, float a, float b, float c);

// ---- Effect slots ----------------------------------------------------------

// Bytes of work for every effect of the setting; -1 (reported) for an
// unknown plugin type, an unregistered name or a failing effect.
int32_t mwMxrBus_CalculateDspWorkSize(const DspBusAttachSetting* setting);
// Creates effect i in slot i from work; unregistered names leave their slot
// as it was. A failing effect stops the attach (reported); slots already
// filled stay. 0, or -1 when stopped.
int32_t mwMxrBus_AttachDsps(MwMxrBus* bus, const DspBusAttachSetting* setting, void* work,
                            int32_t work_size);
// Destroys every slot's effect and clears the slots and bypass flags.
void mwMxrBus_DetachDsps(MwMxrBus* bus);
// The first used slot whose name equals name, or null.
DspInstance* mwMxrBus_FindDsp(MwMxrBus* bus, const char* name);
