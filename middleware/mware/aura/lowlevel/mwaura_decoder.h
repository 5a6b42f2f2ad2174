#pragma once
// The decoder shell of a low-level player and the codec slots of a player.
//
// Every low-level player owns one MwAuraDecoder. The player's source (a
// streamer or a memory source) appends encoded input blocks to the decoder's
// input queue set; the shell calls the attached codec (mwcodec.h: HQA, APX,
// raw PCM) to turn them into planar 32-bit float samples and hands full
// output blocks to the player's voice through the output queue set:
//   queue 0 free blocks, queue 1 ready blocks (for the voice), queue 2 the
//   partly filled block.
// A block's sizes are in bytes per channel (4 bytes a sample); the voice
// gives a block back by appending it to its home queue (0). An output block
// with flag MW_AURA_BLOCK_FLAG_END is the last of the stream.
//
// The setters below change what the server pass reads: call them under the
// library lock (mwAura_Lock) or while the decoder is inactive; SetActive and
// Reset take the lock themselves.
//
// The decoders of all players are stepped by one decode server
// (mwAuraDecoder_ExecuteServer) that the low-level server pass calls between
// its two player passes, under the library lock. Nothing is allocated while
// decoding: every block and the PCM area are carved from the work area at
// creation.
#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/mwcodec.h"
#include "middleware/mware/base/mw_types.h"

struct MwAuraDecoder;

inline constexpr int32_t MW_AURA_DECODER_BLOCKS = 4;
inline constexpr uint32_t MW_AURA_BLOCK_FLAG_END = 2;  // last block of the stream
inline constexpr int32_t MW_AURA_DECODER_QUEUE_FREE = 0;
inline constexpr int32_t MW_AURA_DECODER_QUEUE_READY = 1;
inline constexpr int32_t MW_AURA_DECODER_QUEUE_PARTIAL = 2;

// Decoder configuration (5 words).
struct MwAuraDecoderConfig {
  int32_t server_frequency;   // passes per second of the low-level library
  int32_t max_channels;       // 1..8
  int32_t max_sampling_rate;  // Hz
  int32_t buffering_factor;   // 0 or less: a decoder without PCM area
  int32_t reserved;           // 0
};

// The PCM size rule: samples per channel of a PCM area for server frequency
// S, channels C, rate R and buffering factor F:
//   n = floor(floor(8 F R C / S) / C) / 4, rounded up to a multiple of 512
// (48000 Hz at 60 Hz, factor 1: 2048). 0 when an input is not positive.
int32_t mwAuraDecoder_CalculatePcmSamples(int32_t server_frequency, int32_t channels,
                                          int32_t sampling_rate, int32_t buffering_factor);

// Bytes of work for a decoder of this configuration: the decoder record alone
// for a buffering factor of 0 or less; else the record with 8 bytes of
// alignment slack, the four block records and the PCM area. -1 for a null
// configuration or channels outside 1..8.
int32_t mwAuraDecoder_CalculateWorkSize(const MwAuraDecoderConfig* config);

// Lays the decoder out in work (zeroed first; four output blocks, each with a
// quarter of the per-channel samples), quota 4, 4, 4, 4, inactive, and
// registers it with the decode server. Null for bad arguments or a too small
// area; when the decode server's list is full, "E2014062604:Registration of
// node item failed. (Increase max_virtual_voices of MwAuraExConfig.)" is
// reported and null returned.
MwAuraDecoder* mwAuraDecoder_Create(const MwAuraDecoderConfig* config, void* work, int32_t size);
// Unregisters the decoder from the decode server. Its blocks stay in the
// caller's memory (the queues must no longer hold them). Null does nothing.
void mwAuraDecoder_Destroy(MwAuraDecoder* decoder);

// The decode server: the list of registered decoders, created with the first
// decoder and removed with the last (reference counted). Its capacity is the
// low-level library's maximum number of players (mwAura_GetMaxPlayers, the
// virtual-voice count) when the first decoder is created, or
// MW_AURA_DEFAULT_VIRTUAL_VOICES while the library is not initialised. While
// it exists its step is the library's MW_AURA_STAGE_DECODERS stage, so the
// server pass runs it between the two player passes.
int32_t mwAuraDecoder_IsServerRunning();
int32_t mwAuraDecoder_GetServerCapacity();  // 0 while no decoder exists
// One decode server step (the caller holds the library lock): every
// registered decoder with an input queue, active and not in error runs
// decode passes, 4 once it has delivered four blocks, else its quota byte
// for the blocks delivered so far; the passes stop at an error or when a pass
// has nothing to do.
void mwAuraDecoder_ExecuteServer();

// Samples per output block for a source: the PCM size rule (R = the scaled
// rate, rate x ratio + 0.5 truncated; F = the decoder's buffering factor)
// in bytes, / channels / 16. Above the decoder's limit it warns
// "W2010091302:The parameter of audio data exceeds the player's capability.
// (Increase max_sampling_rate of AuraPlayer or VoicePool up to %dHz.)" with
// the rate needed and uses the limit. Non-positive inputs give 0. The
// result is also the decoder's samples per block from now on.
int32_t mwAuraDecoder_SetSourceFormat(MwAuraDecoder* decoder, int32_t server_frequency,
                                      int32_t channels, int32_t sampling_rate, float ratio);
// The start quota: a = n + 1 (1 for a negative n), at most 4; the first
// 4 - a x floor(4 / a) quota bytes hold floor(4 / a) + 1, the rest
// floor(4 / a) (a = 3 gives 2, 1, 1, 1).
void mwAuraDecoder_SetQuota(MwAuraDecoder* decoder, int32_t n);
void mwAuraDecoder_GetQuota(const MwAuraDecoder* decoder, uint8_t quota[4]);

// The codec instance that decodes and the channel count it writes (the
// stream's). 0; -1 (nothing set) for a channel count outside 1 .. the
// configured maximum, since the codec writes one buffer per stream channel.
int32_t mwAuraDecoder_SetCodec(MwAuraDecoder* decoder, MwCodec* codec, int32_t channels);
// Input: filled blocks (data[0], remaining bytes) are taken from queue
// MW_AURA_DECODER_QUEUE_READY of this set, a partly used one is put back at
// its head, a used one is handed back to its home (mwAuraBlock_HandBack).
// The source marks its last block with MW_AURA_BLOCK_FLAG_END; when the codec
// can use nothing more of input that has ended, the rest is dropped and the
// decoder finishes. Null: the decoder has no input and is skipped by the
// server.
void mwAuraDecoder_SetInputQueue(MwAuraDecoder* decoder, MwAuraBlockQueue* queue);
// Output: the four blocks get the set's free queue as their home and are
// appended to it (blocks still held elsewhere are left alone).
void mwAuraDecoder_SetOutputQueue(MwAuraDecoder* decoder, MwAuraBlockQueue* queue);

// Filters, called with (user, 1, channels, samples, channel pointers): the
// step filter after each step with the samples that step produced, the chunk
// filter after each productive decode call on that call's samples.
using MwAuraDecoderFilter = void (*)(void* user, int32_t one, int32_t channels, int32_t samples,
                                     float* const* data);
void mwAuraDecoder_SetStepFilter(MwAuraDecoder* decoder, MwAuraDecoderFilter filter, void* user);
void mwAuraDecoder_SetChunkFilter(MwAuraDecoder* decoder, MwAuraDecoderFilter filter, void* user);

// Active while the player plays; clearing it also clears the error flag and
// resets the codec.
void mwAuraDecoder_SetActive(MwAuraDecoder* decoder, int32_t active);
// Samples removed from the front of the stream before any is delivered
// (an encoder delay or a start position inside a codec block).
void mwAuraDecoder_SetSkipSamples(MwAuraDecoder* decoder, int64_t samples);
// Every ready or partly filled output block back to the free queue, the
// codec reset, counters, flags and totals cleared.
void mwAuraDecoder_Reset(MwAuraDecoder* decoder);

// One decode pass. 1 when it decoded, consumed or delivered something, 0
// when there was nothing to do (finished, no output block, no input), -1 on
// a decoding error: "E2009051801:Decoding error occurred. (%d)" is reported,
// the error flag is set and the blocks go back to their queues.
int32_t mwAuraDecoder_ExecuteStep(MwAuraDecoder* decoder);

// Queries.
int32_t mwAuraDecoder_IsOutputFull(const MwAuraDecoder* decoder);  // no free output block
int32_t mwAuraDecoder_IsFinished(const MwAuraDecoder* decoder);    // end block delivered
int32_t mwAuraDecoder_HasError(const MwAuraDecoder* decoder);
int32_t mwAuraDecoder_IsInputEnded(const MwAuraDecoder* decoder);
int32_t mwAuraDecoder_GetSamplesPerBlock(const MwAuraDecoder* decoder);
int32_t mwAuraDecoder_GetDeliveredBlocks(const MwAuraDecoder* decoder);
int64_t mwAuraDecoder_GetTotalSamples(const MwAuraDecoder* decoder);   // produced, after skipping
int64_t mwAuraDecoder_GetTotalConsumed(const MwAuraDecoder* decoder);  // input bytes
int64_t mwAuraDecoder_GetTotalSkipped(const MwAuraDecoder* decoder);
// Decode server steps that ran the decoder (active, with an input queue,
// not in error) since its creation; a reset keeps the count. A caller that
// judges the decoder's progress compares it across its own looks: without a
// step in between the decoder had no chance to take anything.
int64_t mwAuraDecoder_GetServerSteps(const MwAuraDecoder* decoder);

// ---- Codec slots of a player -------------------------------------------------
//
// A low-level player holds two (codec interface, codec instance) pairs; its
// mwAuraPlayer_AttachCodec / mwAuraPlayer_DetachCodec pass its slots and
// whether it is preparing or playing to the operations below.

inline constexpr int32_t MW_AURA_PLAYER_CODEC_SLOTS = 2;

struct MwAuraCodecSlot {
  const MwCodecInterface* codec;
  MwCodec* instance;
};
struct MwAuraCodecSlots {
  MwAuraCodecSlot slot[MW_AURA_PLAYER_CODEC_SLOTS];
};

// The work for a codec instance: the codec shell's size (mwCodec_
// CalculateWorkSize) for the configuration {0x00020002, value, 48000}, plus
// 8 bytes of alignment slack. A codec that cannot tell reports
// "E2009031612:Failed to calculate work size." and gives -1.
int32_t mwAuraCodec_CalculateWorkSize(const MwCodecInterface* codec, int32_t value);

// Creates an instance of the codec in work (configuration {0x00020002,
// value, 48000}) in the first free slot; 1 on success, else 0 with
// "E2009011421:Attaching function has been called though the playback is
// still active." (player active), "E2009011403:Too many codecs. Can not
// register decoders any more." (no free slot), "E2009011406:Failed to
// create decoder." (creation failed) or "E2009011412:Invalid parameter."
// (null slots or interface).
int32_t mwAuraCodecSlots_Attach(MwAuraCodecSlots* slots, int32_t player_active,
                                const MwCodecInterface* codec, int32_t value, void* work,
                                int32_t size);
// Destroys the instance of that interface and clears its slot. 1 on
// success, else 0 with "E2009011412:Invalid parameter." (null slots or
// interface), "E2009011425:Detaching
// function has been called though the playback is still active." or
// "E2009011407:Can not find specified codec.".
int32_t mwAuraCodecSlots_Detach(MwAuraCodecSlots* slots, int32_t player_active,
                                const MwCodecInterface* codec);
// Detaches both slots (each attached instance destroyed); 0 with
// "E2009011425:..." while the player is active, else 1.
int32_t mwAuraCodecSlots_DetachAll(MwAuraCodecSlots* slots, int32_t player_active);
// The instance of slot i (0 or 1), or null.
MwCodec* mwAuraCodecSlots_Instance(const MwAuraCodecSlots* slots, int32_t i);
