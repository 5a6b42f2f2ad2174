#pragma once
// HQA-MX front of the audio engine: the library calls that start and end
// HQA-MX mixing, and the engine's voice-pool kind 3 behind them. The kind
// holds num_mixers mixer cores (mwhqa_mixer.h) in the caller's work area;
// its voices are spectrum-only HQA decoders that the engine attaches to a
// mixer. Everything runs under the engine's library lock.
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
int32_t mwAuraHqaMx_CalculateWorkSize(const MwAuraHqaMxConfig* config);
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
// or less.)" or "E2010021561" (-2) for negative counts, non-positive rates
// and sizes, or more channels than a mixer takes.
int32_t mwAuraHqaMx_CalculateMixersWorkSize(float server_frequency,
                                            const MwAuraHqaMxConfig* config);
// The mixers while kind 3 is initialised (0 and null otherwise).
int32_t mwAuraHqaMx_GetNumMixers();
MwHqaMixer* mwAuraHqaMx_GetMixer(int32_t index);
