#pragma once
// HQA-MX front of the audio engine: the library calls that start and end
// HQA-MX mixing, and the engine's voice-pool kind 3 behind them. The kind
// holds num_mixers mixer cores (mwhqa_mixer.h) in the caller's work area;
// its voices are spectrum-only HQA decoders that the engine attaches to a
// mixer. Everything runs under the engine's library lock.
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwhqa_mixer.h"

inline constexpr int32_t MWAURA_SOUND_RENDERER_ANY = 0;
inline constexpr int32_t MW_AURA_HQA_MX_MAX_MIXERS = 8;
inline constexpr int32_t MW_AURA_HQA_MX_MAX_OUTPUTS = 8;

// Eight 32-bit fields; a null configuration pointer means the defaults
// (mwAuraHqaMx_SetDefaultConfig).
struct MwAuraHqaMxConfig {
  float server_frequency;        // 60.0: must equal the engine's (integer parts)
  int32_t num_mixers;            // 1: 0 counts as 1, at most 8
  int32_t max_players;           // 16 voices per mixer; 0 or less: no mixer
  int32_t max_input_channels;    // 2 channels of one voice (1..16)
  int32_t max_sampling_rate;     // 48000: the voices' rate
  int32_t output_channels;       // 6 per mixer (1..8)
  int32_t output_sampling_rate;  // 48000
  int32_t sound_renderer_type;   // 2; MWAURA_SOUND_RENDERER_ANY is refused
};
static_assert(sizeof(MwAuraHqaMxConfig) == 32);

void mwAuraHqaMx_SetDefaultConfig(MwAuraHqaMxConfig* config);

// Bytes of work for the configuration's mixers, or -1 after
// "E2014033102:MWAURA_SOUND_RENDERER_ANY is not available." or the reports
// of mwAuraHqaMx_CalculateMixersWorkSize.
// The mixers' output voices are sized with the output registered for their
// slot at the time of the call (none: the mixers allocate that work).
int32_t mwAuraHqaMx_CalculateWorkSize(const MwAuraHqaMxConfig* config);
// The same, sized with `output` (null: the registered one) for callers that
// size the work before that output is registered (the platform start-up
// sizes everything before it brings up the MXR).
int32_t mwAuraHqaMx_CalculateWorkSizeForOutput(const MwAuraHqaMxConfig* config,
                                               const MwAuraVoiceOutputInterface* output);
// Starts HQA-MX: "E2010061022:Initialize Aura library before initializing
// HQA-MX." (MW_RESULT_NOT_INITIALIZED) without an engine; "E2010061032:
// Invalid HQA-MX server frequency. Set same frequency as Aura library's."
// (MW_RESULT_INVALID_PARAMETER) when voices are asked for and the integer
// parts of the frequencies differ; otherwise registers kind 3 and
// initialises it (its result; kind 3 is unregistered again on failure).
int32_t mwAuraHqaMx_Initialize(const MwAuraHqaMxConfig* config, void* work, int32_t work_size);
// Finalises and unregisters kind 3.
int32_t mwAuraHqaMx_Finalize();

// Kind 3 itself.
const MwAuraVoicePoolOperations* mwAuraHqaMx_GetVoicePoolOperations();
// Bytes for num_mixers mixers of the configuration: 8 when max_players is 0
// or less; -1 after "E2011013101:Too many mixers. (num_mixers needs to be 8
// or less.)", "E2010020550:The number of output channels need to be 8 and
// below." or "E2012032391:The number of input channels need to be 8 and
// below.", or "E2010021561" (-2) for negative counts, non-positive rates and
// sizes. The size covers each mixer's core, its packets and its player
// table; the work of a mixer's output voice is allocated (mwAura_Allocate)
// when the mixer is created, since its output may be registered only after
// the work size was taken.
int32_t mwAuraHqaMx_CalculateMixersWorkSize(float server_frequency,
                                            const MwAuraHqaMxConfig* config);
// The mixers while kind 3 is initialised (0 and null otherwise).
int32_t mwAuraHqaMx_GetNumMixers();
MwHqaMixer* mwAuraHqaMx_GetMixer(int32_t index);

// ---- Mixer output ------------------------------------------------------------
//
// Each mixer plays through one output voice of another voice output: the
// default output for sound_renderer_type 1, the MXR (slot 2) otherwise. The
// kind's server step runs every mixer once per pass: it updates the output
// voice, then renders packets of 128 samples (pulling every connected
// HQA-MX voice first, mwaura_hqamx_voice.h) and hands the full ones to the
// output voice. After the last voice stops a mixer renders 9 more packets
// of its core's output, then silence.

// Frames of 1,024 samples in one and a half server periods:
// ceil(rate x 3 / (2 x f) / 1024), f the frequency truncated (at least 1),
// clamped to 1..4.
int32_t mwAuraHqaMx_FramesPerStep(float server_frequency, int32_t mixing_rate);
// Packet bytes per channel: 512, or for output kind 2 (renderer bits 0-2)
// rate x 12 / (frequency x 8) rounded up to a multiple of 512.
int32_t mwAuraHqaMx_PacketBytes(int32_t renderer, int32_t output_rate, float server_frequency);
// Packets rendered per server call: max rate x 3 / (f x 256) + 1, f the
// frequency truncated (at least 1).
int32_t mwAuraHqaMx_PacketsPerServerCall(int32_t max_sampling_rate, float server_frequency);

// Gives the core the player's lines for a band in Hz: with d = 128 /
// (output rate / 2), first line truncate(d low + 0.5), count truncate(d
// high + 0.5) - first. Nothing for a bad mixer or slot.
void mwAuraHqaMx_SetPlayerBandRange(int32_t mixer, int32_t slot, float low_hz, float high_hz);
// Samples the mixer has mixed since its output voice started, while it
// plays; 0 otherwise or for a bad index.
int64_t mwAuraHqaMx_GetPlayedSamples(int32_t mixer);
// The mixer's output voice (an instance of its output's interface) and
// that interface; null for a bad index.
void* mwAuraHqaMx_GetOutputVoice(int32_t mixer);
const MwAuraVoiceOutputInterface* mwAuraHqaMx_GetOutputInterface(int32_t mixer);
