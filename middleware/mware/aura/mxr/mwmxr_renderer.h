#pragma once
// The MXR sound renderer: a voice output (output slot 2) whose voices are
// mixed by bus mixers (mwmxr.h) and whose racks render the mixed master, in
// packets of at most 256 samples, into an output voice of another output
// (the device output in the game, a capture output in tests).
//
// Source voices of this output (MXR voices) take decoded float blocks from
// the voice layer; each mixing step their rack's mixer renders them:
// pre-delay, conversion to the rack's rate, envelope, two filters, then the
// voice's own send table mixes the block into buses with its gain ramped
// across the block. The renderer's server step (operation 4 of the output,
// run at the end of every voice server step) renders every rack.
//
// Threads: every operation runs under the engine's library lock (the voice
// layer takes it); the mixer's own lock covers its bus processing.
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mxr/mwmxr.h"

// Rack configuration.
struct MxrRackConfig {
  float server_frequency;  // calls per second
  int32_t num_buses;
  int32_t output_channels;
  int32_t output_sampling_rate;
  int32_t type_word;  // bits 0-1: output slot of the rack's output voice; 2-3: output option
  int32_t reserved;
  int32_t output_id;  // handed to the output voice
};

// Racks a renderer holds at most: 127 configured racks plus the ambisonic
// one.
inline constexpr int32_t MXR_MAX_RACKS = 128;

// The renderer's configuration (operations 0 and 1 of its output).
struct MxrRendererConfig {
  int32_t num_racks;
  int32_t reserved;
  int32_t ambisonic;  // accepted; no ambisonic rack is made
  MxrRackConfig rack0;
};

// MXR voice state flags.
enum : uint32_t {
  MXR_VOICE_PLAYING = 0x01,
  MXR_VOICE_STOP_REQUESTED = 0x02,
  MXR_VOICE_PAUSED = 0x04,
  MXR_VOICE_PAUSE_REQUESTED = 0x08,
  MXR_VOICE_END_OF_DATA = 0x10,
  MXR_VOICE_JUST_ATTACHED = 0x40,
  MXR_VOICE_SHORT_BLOCK = 0x80,
  MXR_VOICE_ENVELOPE_ON = 0x400,
  MXR_VOICE_FILTER_A_ON = 0x800,
  MXR_VOICE_FILTER_B_ON = 0x1000,
  MXR_VOICE_INSERT_ON = 0x2000,
};

// Feature kinds of operations 22 to 25.
enum : int32_t {
  MXR_FEATURE_FILTER_A = 1,
  MXR_FEATURE_FILTER_B = 2,
  MXR_FEATURE_ENVELOPE = 14,
  MXR_FEATURE_PRE_DELAY = 15,
  MXR_FEATURE_INSERT = 18,
  MXR_FEATURE_SPATIAL = 29,
};

// The renderer's output interface (38 operations). Its set_format takes as
// format record a 32-bit rack id (null: rack 0); an id that names no rack
// plays on rack 0 (warned once per run). Its voice configuration's
// output_word is the stream flag (non-zero: warn when destroyed playing).
const MwAuraVoiceOutputInterface* mwAuraMxr_GetInterface();
// Registers the interface in output slot 2 and initialises it with config
// in work (mwAuraVoiceOutput_CalculateWorkSize(2, config) bytes, see
// mwAuraMxr_CalculateWorkSize). 1 on success, 0 on failure (reported).
int32_t mwAuraMxr_CalculateWorkSize(const MxrRendererConfig* config);
int32_t mwAuraMxr_Initialize(const MxrRendererConfig* config, void* work, int32_t work_size);
// Finalises the renderer and empties slot 2.
void mwAuraMxr_Finalize();

// The mixer of a rack: null when the renderer is not initialised, or
// (reported) for an id that names no rack.
MwMxrHn mxrRack_GetMixer(int32_t rack_id);
// The rack's output voice instance, and the samples it has handed out.
void* mxrRack_GetOutputVoice(int32_t rack_id);
int64_t mxrRack_GetHandedSamples(int32_t rack_id);

// The state flags of an MXR voice instance (the output voice of a voice of
// slot 2), 0 for null.
uint32_t mxrVoice_GetFlags(const void* voice);
