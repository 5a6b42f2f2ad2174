#pragma once
// Voices of the low-level engine and the voice outputs they play through.
//
// A voice output (the default device output, the MXR renderer, the HQA-MX
// mixer, a capture output in tests) plugs in as a table of 38 operations,
// MwAuraVoiceOutputInterface, registered in one of twelve numbered output
// slots. A MwAuraVoice is the player-side half of one voice of such an
// output: it keeps the requested and applied volume, frequency ratio, pause
// and an eight-speaker level matrix per input channel, folds the matrix down
// to the output's speaker layout, and each server step hands the ready
// decoded blocks of its source queue set to the output voice.
//
// Threads: the voice server step (mwAuraVoice_ExecuteServer) runs on the
// engine's server thread; every setter that reaches an output voice takes
// the engine's library lock (mwAura_Lock), which the server step holds too,
// so players may change voices from any thread.
#include "middleware/mware/base/mw_types.h"

struct MwAuraBlock;
struct MwAuraBlockQueue;

// ---- Output slots and speaker layouts ----------------------------------------

inline constexpr int32_t MW_AURA_VOICE_OUTPUT_SLOTS = 12;  // slots 1 .. 12
enum : int32_t {
  MW_AURA_VOICE_OUTPUT_DEFAULT = 1,  // device output, or the pseudo output
  MW_AURA_VOICE_OUTPUT_MXR = 2,
  MW_AURA_VOICE_OUTPUT_HQA_MX = 3,
};
// A voice configuration of this kind always plays through the HQA-MX slot,
// whatever slot its creator names.
inline constexpr int32_t MW_AURA_VOICE_KIND_HQA_MX = 4;

inline constexpr int32_t MW_AURA_VOICE_MAX_CHANNELS = 8;
inline constexpr int32_t MW_AURA_VOICE_SPEAKERS = 8;

// Speaker slots of one input channel's eight gains.
enum : int32_t {
  MW_AURA_SPEAKER_FRONT_LEFT = 0,
  MW_AURA_SPEAKER_FRONT_RIGHT = 1,
  MW_AURA_SPEAKER_CENTER = 2,
  MW_AURA_SPEAKER_LFE = 3,
  MW_AURA_SPEAKER_SURROUND_LEFT = 4,
  MW_AURA_SPEAKER_SURROUND_RIGHT = 5,
  MW_AURA_SPEAKER_BACK_LEFT = 6,
  MW_AURA_SPEAKER_BACK_RIGHT = 7,
};

// Speaker layouts an output reports (operation 34):
//   0 mono (1 channel), 1 stereo (2), 2 four channels FL FR C LFE (4),
//   3 quad FL FR SL SR packed into slots 0..3 (4), 4 5.1 (6), 5 7.1 (8).
inline constexpr int32_t MW_AURA_SPEAKER_LAYOUTS = 6;
// Output channels of a layout; -1 for any other value.
int32_t mwAuraVoice_LayoutChannels(int32_t layout);

// Folds the eight gains of one input channel to a layout in place, with the
// -3, -6 and -9 dB fold gains (0.70794576, 0.5011872, 0.35481337); every
// folded slot is cleared afterwards. Layout 5 and unknown layouts leave the
// gains unchanged.
void mwAuraVoice_Downmix(int32_t layout, float gains[MW_AURA_VOICE_SPEAKERS]);

// ---- The output interface --------------------------------------------------

// Configuration of a voice of an output: six words.
struct MwAuraVoiceConfig {
  int32_t server_frequency;   // Hz
  int32_t max_channels;       // 1 .. 8 (more is taken as 8)
  int32_t max_sampling_rate;  // Hz; the base frequency until a format sets it
  int32_t kind;               // MW_AURA_VOICE_KIND_HQA_MX selects slot 3
  int32_t output_word;        // passed to the output unchanged
  void* user;                 // kept by the voice (mwAuraVoice_GetUser)
};

// Configuration an output is initialised with by mwAuraVoice_Initialize;
// outputs registered by their own libraries (MXR, HQA-MX) take their own
// records through the same const void* operations.
struct MwAuraVoiceOutputConfig {
  int32_t server_frequency;  // Hz
  int32_t setting;           // the library configuration's output setting
};

// The 38 operations of a voice output, in their numbered order. `voice` is
// an instance made by create_voice. Operations marked reserved are the
// outputs' own business; the voice layer never calls them and they may be
// null. Every other operation must be set (an output that has nothing to
// do supplies a function that does nothing).
struct MwAuraVoiceOutputInterface {
  // 0: work size of the output for its configuration; < 0 refuses it.
  int32_t (*calculate_work_size)(const void* config);
  // 1: initialise in work; non-zero on success, 0 on failure.
  int32_t (*initialize)(const void* config, void* work, int32_t work_size);
  // 2: finalise.
  void (*finalize)();
  // 3, 4: begin and end of every voice server step.
  void (*begin_server)();
  void (*end_server)();
  // 5: work size of one voice; < 0 refuses the configuration.
  int32_t (*calculate_voice_work_size)(const MwAuraVoiceConfig* config);
  // 6: a voice in work, or null.
  void* (*create_voice)(const MwAuraVoiceConfig* config, void* work, int32_t work_size);
  // 7: destroy a voice.
  void (*destroy_voice)(void* voice);
  // 8: data format (channels, sampling rate, format record of the output
  // or null); 0 refuses it.
  int32_t (*set_format)(void* voice, int32_t channels, int32_t sampling_rate, const void* format);
  // 9, 10: start and stop.
  void (*start)(void* voice);
  void (*stop)(void* voice);
  // 11: no data follows the blocks given so far.
  void (*end_of_data)(void* voice);
  // 12: health and per-step update; 0 means the output voice has failed.
  int32_t (*update)(void* voice);
  // 13, 14: the first and each further block of decoded float planes. The
  // output takes a block (null result) and hands it back to its owner when
  // it has used it, or refuses it (the block itself is returned).
  MwAuraBlock* (*put_first_block)(void* voice, MwAuraBlock* block);
  MwAuraBlock* (*put_block)(void* voice, MwAuraBlock* block);
  // 15: pause (non-zero) or resume.
  void (*pause)(void* voice, int32_t on);
  // 16: non-zero while the output voice still plays.
  int32_t (*is_active)(void* voice);
  // 17: samples played so far and their rate.
  void (*get_played_samples)(void* voice, int64_t* samples, int32_t* rate);
  // 18: playback frequency in Hz (the data's rate times the ratio).
  void (*set_frequency)(void* voice, float frequency);
  // 19: level matrix: gains[i][o] is input channel i to output channel o
  // (in_channels pointers of out_channels gains; valid during the call).
  void (*set_level_matrix)(void* voice, int32_t in_channels, int32_t out_channels,
                           const float* const* gains);
  // 20, 21: reserved.
  void (*reserved20)(void* voice);
  void (*reserved21)(void* voice);
  // 22 .. 27: per-voice features, forwarded unchanged from the player.
  // 22: feature kind on/off; 23: a parameter (kind, index, value) of a
  // feature; 24: features back to their defaults; 25: apply the parameters
  // of a kind; 26: send to a bus (bus, type, level), the send index or -1;
  // 27: clear the sends.
  void (*enable_feature)(void* voice, int32_t kind, int32_t on);
  void (*set_feature_parameter)(void* voice, int32_t kind, int32_t index, float value);
  void (*reset_features)(void* voice);
  void (*apply_feature_parameters)(void* voice, int32_t kind);
  int32_t (*set_send)(void* voice, int32_t bus, int32_t type, float level);
  void (*clear_sends)(void* voice);
  // 28: sends in use (reserved for the outputs).
  int32_t (*count_sends)(void* voice);
  // 29: reserved.
  void (*reserved29)(void* voice);
  // 30: the output voice this one renders into, if any (reserved).
  void* (*output_voice)(void* voice);
  // 31: insert effect object (reserved).
  void (*set_insert_effect)(void* voice, void* effect);
  // 32, 33: reserved.
  void (*reserved32)(void* voice);
  void (*reserved33)(void* voice);
  // 34: speaker layout (0 .. 5) the voice's output plays to; null voice
  // asks for the output's layout in general.
  int32_t (*speaker_layout)(void* voice);
  // 35: samples queued and not yet played (reserved).
  int32_t (*buffered_samples)(void* voice);
  // 36: spatializer object (reserved).
  void (*set_spatializer)(void* voice, void* object);
  // 37: spatializer support: the object in use, or null. Outputs without
  // one use mwAuraVoiceOutput_NoSpatializer.
  void* (*get_spatializer)(void* voice);
};
inline constexpr int32_t MW_AURA_VOICE_OUTPUT_OPERATIONS = 38;
static_assert(sizeof(MwAuraVoiceOutputInterface) ==
              MW_AURA_VOICE_OUTPUT_OPERATIONS * sizeof(void (*)()));

// The common operation 37 of outputs without a spatializer: warns
// "W2017010600:This voice not support spatializer. Please use APX or HQA
// voice." and returns null.
void* mwAuraVoiceOutput_NoSpatializer(void* voice);

// Gives every unset operation of a device-like output (one without buses,
// features or effects) its do-nothing form: the output work size, the
// server steps, the level matrix, the reserved slots, the features, sends
// (set_send -1, count_sends 0), buffered samples 0, output voice null, the
// insert effect and spatializer setters, and spatializer support
// mwAuraVoiceOutput_NoSpatializer. Operations already set are kept.
void mwAuraVoiceOutput_FillNoOperations(MwAuraVoiceOutputInterface* table);

// Puts an interface in a slot (1 .. 12; null empties it). -2 for a bad slot.
int32_t mwAuraVoiceOutput_Register(int32_t slot, const MwAuraVoiceOutputInterface* output);
// The interface of a slot, or null (no report).
const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_Get(int32_t slot);
// 1 when the slot holds an interface; otherwise 0 with "E2010092710:MXR is
// not initialized." (slot 2), "E2010092711:HQA-MX is not initialized."
// (slot 3) or "E2010092712:The library is not initialized. (Voice interface
// is not registered.)" (any other slot).
int32_t mwAuraVoiceOutput_IsRegistered(int32_t slot);

// The default output's interface, put in slot 1 by mwAuraVoice_Initialize
// (null: none). The pseudo output is the device-less stand-in slot 1 falls
// back to when the default output fails to initialise; it is the pseudo
// output of mwaura_pseudo_output.h unless set otherwise (null: no fallback).
void mwAuraVoiceOutput_SetDefault(const MwAuraVoiceOutputInterface* output);
const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_GetDefault();
void mwAuraVoiceOutput_SetPseudo(const MwAuraVoiceOutputInterface* output);
const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_GetPseudo();

// Work size of the output of a slot (operation 0); for slot 1 the larger of
// it and the pseudo output's. -1 when the slot is empty.
int32_t mwAuraVoiceOutput_CalculateWorkSize(int32_t slot, const void* config);
// Initialises the output of a slot (operation 1): 1 on success, 0 on
// failure. When slot 1 fails and a pseudo output is set, slot 1 becomes the
// pseudo output, initialised with the same arguments (its result counts).
int32_t mwAuraVoiceOutput_Initialize(int32_t slot, const void* config, void* work,
                                     int32_t work_size);
// Finalises the output of a slot (operation 2) when the slot is registered.
void mwAuraVoiceOutput_Finalize(int32_t slot);

// ---- The voice layer -------------------------------------------------------

// Configuration of the voice layer: three words.
struct MwAuraVoiceLibraryConfig {
  int32_t server_frequency;  // Hz
  int32_t voice_count;       // voices the list holds, plus 4 spare
  int32_t output_setting;    // handed to the default output
};

// Work for the voice list (voice_count + 4 entries) and the default
// output's work; -1 for a bad configuration (or an output refusing it).
int32_t mwAuraVoice_CalculateLibraryWorkSize(const MwAuraVoiceLibraryConfig* config);
// Creates the voice list, installs the voice server step as the low-level
// server pass's voice stage (mwaura_lib.h) and, when a default output is
// set, puts it in slot 1 and initialises it with (server frequency, output
// setting) in the rest of the work. MW_RESULT_OK, or a negative code (reported) when the
// configuration or work is bad or the layer is already initialised. A
// default output that fails with no pseudo output to fall back to leaves
// slot 1 empty and the layer running.
int32_t mwAuraVoice_Initialize(const MwAuraVoiceLibraryConfig* config, void* work,
                               int32_t work_size);
// Removes the voice stage, finalises slot 1 when it was initialised here,
// destroys every voice left and the list. Slots registered by other
// libraries stay as they are.
void mwAuraVoice_Finalize();
int32_t mwAuraVoice_IsInitialized();
// Voices in the list.
int32_t mwAuraVoice_GetCount();

// ---- Voices ----------------------------------------------------------------

struct MwAuraVoice;

// Voice states (mwAuraVoice_GetState) and the status players see
// (mwAuraVoice_GetStatus).
enum : int32_t {
  MW_AURA_VOICE_STATE_STOPPED = 0,
  MW_AURA_VOICE_STATE_DATA_ENDED = 1,
  MW_AURA_VOICE_STATE_ERROR = 2,
  MW_AURA_VOICE_STATE_STARTING = 3,
  MW_AURA_VOICE_STATE_PLAYING = 4,
  MW_AURA_VOICE_STATE_STOPPING = 5,
};
enum : int32_t {
  MW_AURA_VOICE_STATUS_STOP = 0,
  MW_AURA_VOICE_STATUS_PREPARING = 1,
  MW_AURA_VOICE_STATUS_PLAYING = 2,
  MW_AURA_VOICE_STATUS_PLAY_END = 3,
  MW_AURA_VOICE_STATUS_ERROR = 4,
};

// Block flag that marks the last block of the data.
inline constexpr uint32_t MW_AURA_VOICE_BLOCK_END = 2;

// The slot a voice of `slot` and `config` plays through (slot 3 for kind
// MW_AURA_VOICE_KIND_HQA_MX).
int32_t mwAuraVoice_EffectiveSlot(int32_t slot, const MwAuraVoiceConfig* config);

// Work for a voice: the output's voice work (slot 1 also the pseudo
// output's, the larger), 8 bytes of alignment slack, two level arrays (9
// floats per channel) and the voice record. An empty slot reports
// "E2010030310:It is necessary to initialize voice before creating player.
// (call mwAuraMxr_Initialize and/or mwAuraHqaMx_Initialize.)", a refusing
// output "E2017061901:Failed to calculate voice work size. "; both give -1.
int32_t mwAuraVoice_CalculateWorkSize(int32_t slot, const MwAuraVoiceConfig* config);
// Lays out a voice in work (aligned to 8) and creates its output voice in
// the rest; registers it in the voice list. Null on failure: empty slot
// "E2010030311:..." (the text of E2010030310), too small a work area
// ("E2017061904" with code -3), the output refusing (reported by the
// output, nothing more here), not initialised ("E2010092712:..."), or a
// full list ("E2014062604:Registration of node item
// failed. (Increase max_virtual_voices of MwAuraExConfig.)" followed by
// "E2009062503:Failed to register auravoice. (Increase max_virtual_voices
// of MwAuraExConfig.)"; the output voice is destroyed again).
MwAuraVoice* mwAuraVoice_Create(int32_t slot, const MwAuraVoiceConfig* config, void* work,
                                int32_t work_size);
// Destroys the output voice and removes the voice from the list; null does
// nothing.
void mwAuraVoice_Destroy(MwAuraVoice* voice);

// The queue set whose queue 1 holds the ready decoded blocks the voice
// plays (a decoder's output queue set); null detaches. Used blocks go back
// to their home queues.
void mwAuraVoice_SetSource(MwAuraVoice* voice, MwAuraBlockQueue* queue_set);

// Start request: the next server step starts the voice as soon as a block
// is ready. Stop request: withdraws it; a voice in state 1 (data ended) or
// 2 (error) goes back to 0 at once, a playing one is stopped by the next
// server step.
void mwAuraVoice_RequestStart(MwAuraVoice* voice);
void mwAuraVoice_RequestStop(MwAuraVoice* voice);
// Data format (operation 8): sets the channel count of the data (at most
// the voice's channels) and the base frequency; a refusing output puts the
// voice in the error state. MW_RESULT_OK, or MW_RESULT_NG when refused.
int32_t mwAuraVoice_SetFormat(MwAuraVoice* voice, int32_t channels, int32_t sampling_rate,
                              const void* format);
// The setters below record requests; the voice's next server step applies
// what changed, in one operation each: pause (15), the level matrix (19:
// per input channel of the data, volume x master volume x channel level x
// each speaker gain, folded to the output's layout) and the frequency (18:
// base frequency x ratio). GetVolume gives the requested volume.
void mwAuraVoice_SetMasterVolume(MwAuraVoice* voice, float volume);
void mwAuraVoice_SetVolume(MwAuraVoice* voice, float volume);
float mwAuraVoice_GetVolume(const MwAuraVoice* voice);
void mwAuraVoice_SetFrequencyRatio(MwAuraVoice* voice, float ratio);
void mwAuraVoice_SetPause(MwAuraVoice* voice, int32_t on);
// Level of one input channel (scales its eight gains).
void mwAuraVoice_SetChannelLevel(MwAuraVoice* voice, int32_t channel, float level);
// One gain of an input channel (speaker slot below 8).
void mwAuraVoice_SetLevel(MwAuraVoice* voice, int32_t channel, int32_t speaker, float gain);
// The gains of one input channel: 4 values go to front left, front right,
// surround left and surround right; otherwise up to 8 values in slot order.
void mwAuraVoice_SetLevels(MwAuraVoice* voice, int32_t channel, int32_t count, const float* gains);
// Equal-power pan of one input channel between front left and front right
// (p in -1 .. 1): sin((1 - p) pi/4) and sin((p + 1) pi/4). A channel at or
// above the voice's channel count is ignored.
void mwAuraVoice_SetPan(MwAuraVoice* voice, int32_t channel, float pan);
// The default placement of a source of `channels` channels: mono is panned
// centre, stereo fully left and fully right, more channels go one to one to
// the speaker slots in slot order.
void mwAuraVoice_SetDefaultLevels(MwAuraVoice* voice, int32_t channels);
// Volumes and channel levels back to 1.0, gains to 0, ratio 1.0, no pause.
void mwAuraVoice_ResetLevels(MwAuraVoice* voice);

int32_t mwAuraVoice_GetState(const MwAuraVoice* voice);
int32_t mwAuraVoice_GetStatus(const MwAuraVoice* voice);
// The output voice's played samples and their rate (operation 17); 0 and 0
// for a null voice.
void mwAuraVoice_GetPlayedSamples(MwAuraVoice* voice, int64_t* samples, int32_t* rate);
// Operations 22 .. 27 of the output voice, forwarded unchanged.
void mwAuraVoice_EnableFeature(MwAuraVoice* voice, int32_t kind, int32_t on);
void mwAuraVoice_SetFeatureParameter(MwAuraVoice* voice, int32_t kind, int32_t index, float value);
void mwAuraVoice_ResetFeatures(MwAuraVoice* voice);
void mwAuraVoice_ApplyFeatureParameters(MwAuraVoice* voice, int32_t kind);
int32_t mwAuraVoice_SetSend(MwAuraVoice* voice, int32_t bus, int32_t type, float level);
void mwAuraVoice_ClearSends(MwAuraVoice* voice);

// The output interface and instance of a voice, and the configuration's
// user pointer.
const MwAuraVoiceOutputInterface* mwAuraVoice_GetOutput(const MwAuraVoice* voice);
void* mwAuraVoice_GetOutputVoice(const MwAuraVoice* voice);
void* mwAuraVoice_GetUser(const MwAuraVoice* voice);

// One voice server step (the server pass's voice stage): operation 3 of
// every registered output (slots 1 to 12), the state machine of every
// voice, operation 4 of every registered output (slots 12 down to 1). Runs
// under the library lock.
void mwAuraVoice_ExecuteServer();
