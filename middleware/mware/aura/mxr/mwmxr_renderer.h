#pragma once
// The MXR sound renderer: a voice output (output slot 2) whose voices are
// mixed by bus mixers (mwmxr.h) and whose racks render the mixed master, in
// packets of at most 256 samples, into an output voice of another output
// (the device output in the game, a capture output in tests).
//
// Source voices of this output (MXR voices) take decoded float blocks from
// the voice layer; each mixing step their rack's mixer renders them:
// pre-delay, conversion to the rack's rate, an optional insert effect,
// envelope, two filters, an optional user filter, the ambisonic rotation and
// an optional spatialiser; then the voice's own send table mixes the block
// into buses with its gain ramped across the block. The renderer's server step (operation 4 of the
// output, run at the end of every voice server step) renders every rack.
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
  int32_t ambisonic;  // non-zero: the first-order ambisonic decoder is made
                      // (no rack is ambisonic: the rack id stays -1)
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

// Spatial parameters of feature kind 29 (operation 23). Angles in degrees.
enum : int32_t {
  MXR_SPATIAL_AZIMUTH = 20,
  MXR_SPATIAL_ELEVATION = 21,
  MXR_SPATIAL_ROTATION_YAW = 22,  // ambisonic rotation alpha, beta, gamma (mwdsp_ambisonic.h)
  MXR_SPATIAL_ROTATION_PITCH = 23,
  MXR_SPATIAL_ROTATION_ROLL = 24,
  MXR_SPATIAL_DISTANCE = 25,
  MXR_SPATIAL_GAIN_A = 26,  // spatialiser mode only
  MXR_SPATIAL_GAIN_B = 27,  // spatialiser and ambisonic rotation modes
};

// ---- Insert effect ---------------------------------------------------------

// An effect a voice runs on its block after conversion to the rack's rate
// and before the envelope (operation 31 sets it, feature kind 18 switches it
// on and takes its parameters). The renderer only calls the operations; the
// effect's state is its own.
struct MxrInsertEffectInterface {
  // Input samples (at the rack's rate) the effect needs to produce
  // `samples` output samples; the renderer reads at most 480.
  int32_t (*samples_needed)(void* instance, int32_t samples);
  // The voice was attached: the block has `channels` channels at
  // `sampling_rate` from now on.
  void (*set_format)(void* instance, int32_t channels, int32_t sampling_rate);
  // Processes `samples` samples of `channels` channels in place. buffers
  // are eight planes of MW_MXR_STEP_BUFFER_SAMPLES floats; the effect may
  // leave a different channel count (1 .. 8) and sample count in *channels
  // and *samples (the renderer mixes at most the requested output samples
  // and pads a short result with silence).
  void (*process)(void* instance, int32_t* channels, int32_t* samples, float* const* buffers);
  void (*set_parameter)(void* instance, int32_t index, float value);
  void (*apply_parameters)(void* instance);
  void (*reset)(void* instance);
};

// The object operation 31 takes (copied; null removes the effect).
struct MxrInsertEffect {
  void* instance;
  const MxrInsertEffectInterface* operations;
};

// ---- Spatialiser -------------------------------------------------------------

enum : int32_t {
  MXR_SPATIALIZER_KIND_OBJECT = 1,     // positions a source (mode 1)
  MXR_SPATIALIZER_KIND_AMBISONIC = 2,  // renders a rotated ambisonic block (mode 2)
};

struct MxrSpatializerInterface {
  // Mode 1, every update of an active voice: the source position from the
  // voice's azimuth, elevation and distance, x = sin(az) cos(el) d,
  // y = sin(el) d, z = cos(az) cos(el) d (z ahead, y up).
  void (*set_position)(void* object, float x, float y, float z);
  // Renders `channels` planes of `samples` samples in place into two
  // channels (planes 0 and 1); every input plane may be read before the
  // first output is written.
  void (*process)(void* object, int32_t channels, int32_t samples, float* const* buffers);
  // The voice that used the object is destroyed.
  void (*release)(void* object);
};

// The object operation 36 takes (kept by pointer; it must outlive the
// voice, whose destruction calls release). Its first word selects the mode:
// an ambisonic object is active at once and rotates a four-channel block by
// parameters 22 to 24, but attaching the voice (operation 8) ends the
// rotation mode, so it is set after the attach; at every attach the object
// is active only when its rate equals the rack's (warned otherwise).
struct MxrSpatializer {
  int32_t kind;
  int32_t sampling_rate;
  const MxrSpatializerInterface* operations;
};

// Spatialiser modes of a voice.
enum : int32_t {
  MXR_SPATIAL_MODE_NONE = 0,
  MXR_SPATIAL_MODE_OBJECT = 1,
  MXR_SPATIAL_MODE_AMBISONIC = 2,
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
// Spatialiser mode and active flag of an MXR voice instance.
int32_t mxrVoice_GetSpatialMode(const void* voice);
int32_t mxrVoice_IsSpatializerActive(const void* voice);

// The user filter of an MXR voice instance: called each step after the
// voice's filters with the block (channels planes of samples, changeable in
// place), the volume the block's gain starts at and the volume it ramps to
// (0 for a block that fades out on a stop or pause).
// Null removes it. Runs on the server thread inside the rack's rendering.
using MxrVoiceFilterCallback = void (*)(void* user, int32_t channels, int32_t samples,
                                        float* const* buffers, float current_volume,
                                        float target_volume);
void mxrVoice_SetFilterCallback(void* voice, MxrVoiceFilterCallback callback, void* user);

// The ambisonic rack id (always -1). A renderer configured with the
// ambisonic flag sets up the ambisonic scratch (mwAmbisonics_IsInitialized).
int32_t mxrRenderer_GetAmbisonicRackId();
