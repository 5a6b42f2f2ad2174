#pragma once
// HQA-MX voices: the decoder a voice that plays HQA-MX data owns. It holds
// a spectrum-only HQA decoder, connects to one mixer of the HQA-MX front
// (mwaura_hqamx.h) and is pulled by it: before every mixed block the mixer
// steps each connected voice, which feeds its decoder from the queue of
// data blocks its owner handed in. Every stream must match the mixer: at
// most max_input_channels channels and exactly the mixing rate.
//
// All operations run under the engine's library lock (they take it). A
// failure sets the voice's error flag, which the owner reads through
// mwAuraHqaMxVoice_IsHealthy.
#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/base/mw_types.h"

struct MwAuraHqaMxVoice;
struct MwAuraVoiceOutputInterface;
struct MwCodecInterface;

// The decoding key of ciphered HQA-MX data: two words; both 0 means "no key
// of its own". A voice without a key uses the default key, a setting that
// starts as two zero words; a zero default key selects the engine's default
// HQA cipher table (mwAura_DefaultHqaCipherTable), any other key a
// substitution table derived from its two words.
struct MwAuraHqaMxKey {
  uint32_t words[2];
};
// Null restores the built-in default (two zero words).
void mwAuraHqaMx_SetDefaultKey(const MwAuraHqaMxKey* key);
void mwAuraHqaMx_GetDefaultKey(MwAuraHqaMxKey* key);
// The 256-byte substitution table of a key (the table the decoder is given).
void mwAuraHqaMx_KeyTable(const MwAuraHqaMxKey* key, uint8_t table[256]);

// Where a prepared voice plays: its mixer, the sample to start at and its
// key (zero: the default key). A voice plays a stream with a loop region up
// to the loop's end, unless ignore_loop is set: then to the stream's end.
struct MwAuraHqaMxStartInfo {
  int32_t mixer;
  int64_t start_sample;
  MwAuraHqaMxKey key;
  int32_t ignore_loop;
};

enum : int32_t {
  MW_AURA_HQA_MX_VOICE_STOPPED = 0,
  MW_AURA_HQA_MX_VOICE_RUNNING = 1,
  MW_AURA_HQA_MX_VOICE_ENDED = 2,
};

// Bytes for a voice of 1..16 channels: (n + 4) x channels x 512 plus the
// record, n being the front's frames per step; -1 for other counts or
// before the front is initialised.
int32_t mwAuraHqaMxVoice_CalculateWorkSize(int32_t channels);
// A voice in work (aligned to 8), not connected. Null with "E2010042011:Need
// to initialize HQA-MX." before the front is initialised, or "E2010020890"
// (-3) when the decoder cannot be made in the work.
MwAuraHqaMxVoice* mwAuraHqaMxVoice_Create(int32_t channels, void* work, int32_t work_size);
// Leaves the mixer and hands every queued block back; null does nothing.
void mwAuraHqaMxVoice_Destroy(MwAuraHqaMxVoice* voice);

// Resets the voice, connects it to info->mixer (unless already there), and
// checks it: "E2012031301" (-2) for null info, "E2011020420:Specified voice
// is not connected to mixer." when it could not connect, "E2010062910:The
// number of voice's channels is greater than mixer's. (Increase
// max_input_channels of MwAuraExHqaMxConfig.)"; those give 0 and the error
// flag. Otherwise gives the mixer its band range and keeps the start sample
// and key: 1.
int32_t mwAuraHqaMxVoice_Prepare(MwAuraHqaMxVoice* voice, int32_t channels,
                                 const MwAuraHqaMxStartInfo* info);
// Reset, then running.
void mwAuraHqaMxVoice_Start(MwAuraHqaMxVoice* voice);
// Stopped, counters and flags cleared, every queued block handed back.
void mwAuraHqaMxVoice_Reset(MwAuraHqaMxVoice* voice);
// No block follows those handed in so far.
void mwAuraHqaMxVoice_EndOfData(MwAuraHqaMxVoice* voice);
// A data block (data[0], remaining bytes) for the queue; it is handed back
// to its home when used up or when the voice resets.
void mwAuraHqaMxVoice_PutBlock(MwAuraHqaMxVoice* voice, MwAuraBlock* block);

int32_t mwAuraHqaMxVoice_IsHealthy(const MwAuraHqaMxVoice* voice);
int32_t mwAuraHqaMxVoice_IsRunning(const MwAuraHqaMxVoice* voice);
int32_t mwAuraHqaMxVoice_GetState(const MwAuraHqaMxVoice* voice);
// The mixer and slot, or 255 and -1 while not connected.
int32_t mwAuraHqaMxVoice_GetMixer(const MwAuraHqaMxVoice* voice);
int32_t mwAuraHqaMxVoice_GetSlot(const MwAuraHqaMxVoice* voice);
// Samples played (they advance while running, after the first decoded
// block, with parameter 0) and the mixing rate.
void mwAuraHqaMxVoice_GetPlayedSamples(const MwAuraHqaMxVoice* voice, int64_t* samples,
                                       int32_t* rate);

// The player parameter: non-zero holds the voice in its mixer (its decoder
// is not advanced and its played samples stop). Not connected:
// "E2011020421:Specified voice is not connected to mixer." and the error
// flag.
void mwAuraHqaMxVoice_SetParameter(MwAuraHqaMxVoice* voice, int32_t value);
// Send levels: levels[i][j] from input channel i to output channel j.
// Not connected: "E2011020422:Specified voice is not connected to mixer."
// and the error flag.
void mwAuraHqaMxVoice_SetSendLevels(MwAuraHqaMxVoice* voice, int32_t rows, int32_t columns,
                                    const float* const* levels);
// Band feature (kind 2): explicit band on or off; its low (index 1) or high
// (index 2) end in Hz; reset (explicit band off, so the next application
// gives the whole range 0 .. mixing rate); apply to the mixer.
inline constexpr int32_t MW_AURA_HQA_MX_FEATURE_BAND = 2;
void mwAuraHqaMxVoice_SetBandMode(MwAuraHqaMxVoice* voice, int32_t kind, int32_t on);
void mwAuraHqaMxVoice_SetBandValue(MwAuraHqaMxVoice* voice, int32_t kind, int32_t index, float hz);
void mwAuraHqaMxVoice_ResetBand(MwAuraHqaMxVoice* voice);
void mwAuraHqaMxVoice_ApplyBand(MwAuraHqaMxVoice* voice, int32_t kind);

// ---- The voice layer's side ----------------------------------------------------
//
// While HQA-MX runs, its voices are the voices of output slot 3
// (lowlevel/mwaura_voice.h), and its codec is the engine's codec of
// MW_AURA_FORMAT_HQA_MX (format bit 8 of the sound layer): a low-level
// player of renderer type 3 hands its undecoded input blocks straight to
// its voice, whose mixer decodes them.
//
// The output's voices: work for a voice of the configuration's channels
// (operation 5) and a voice in it (6, not connected); set_format (8) takes
// a MwAuraHqaMxStartInfo (null: mixer 0 from its start, the default key)
// and prepares the voice (0 when that fails); start (9) runs it with the
// blocks put so far; stop (10) resets it (every block goes home); blocks
// (13, 14) are always taken; pause (15) is the player parameter; the level
// matrix (19) gives the send levels; features 22 .. 25 are the band (kind
// MW_AURA_HQA_MX_FEATURE_BAND); the frequency (18) is ignored, since a
// mixer plays every stream at its mixing rate; the speaker layout (34) is
// the one of the mixers' output channel count.
const MwAuraVoiceOutputInterface* mwAuraHqaMx_GetVoiceOutputInterface();
// The codec: its header analysis is the HQA codec's with the format
// MW_AURA_FORMAT_HQA_MX; it decodes nothing itself (decode gives -3).
const MwCodecInterface* mwAuraHqaMx_GetCodecInterface();
