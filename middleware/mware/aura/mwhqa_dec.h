#pragma once
// HQA decoder: turns an HQA stream (a header, then fixed-size blocks of 1,024
// samples per channel) into 32-bit float samples, 128 samples per channel at
// a time. A spectrum-only decoder stops before the inverse transform and
// leaves each channel's 128 spectral lines in its channel state for a mixer
// to add.
//
// The decoder does no I/O and no allocation: it lives in caller memory and
// every input operation takes two pieces that together form the data (a
// stream may wrap around a ring buffer). Every operation returns 0 or one of
// the codes below and reports nothing by itself; out parameters are written
// (0 or -1) before any check and may be null.
//
// Stream layout (big-endian numbers; chunk signatures compare the low 7 bits
// of each byte):
//   header: "HQA\0", version (0x0102..0x0200), header size (with the CRC),
//           "fmt\0" chunk, "comp" or "dec\0" chunk, optional "ath\0",
//           "loop", "ciph", "rva\0", "comm" chunks, CRC-16.
//   block:  sync 0xFFFF, 9-bit noise level, 7-bit evaluation boundary, each
//           channel's side information, eight subframes of coded lines,
//           CRC-16 in the last two bytes.
// CRC-16: polynomial 0x8005, most significant bit first, initial value 0, no
// final inversion; a correct header or block gives 0 over all its bytes.
//
// Every header value that indexes an array is checked before it is used:
// band counts above 128, base and stereo bands beyond the total, and
// high-band groups whose source lines would run below line 0 make the header
// invalid. A damaged block (CRC or sync) is refused and leaves the previous
// block state; values read from a block are held inside their tables, and no
// bit is read past the block's end.
#include "middleware/mware/base/mw_types.h"

// Result codes.
enum : int32_t {
  MW_HQA_OK = 0,
  MW_HQA_ERR_ARGUMENT = 1,         // bad argument
  MW_HQA_ERR_RANGE = 2,            // value out of range
  MW_HQA_ERR_NOT_INITIALIZED = 5,  // library not initialised
  MW_HQA_ERR_NO_HEADER = 6,        // no header decoded yet
  MW_HQA_ERR_WORK_TOO_SMALL = 7,   // work area too small
  MW_HQA_ERR_LAYOUT = 8,           // internal layout overflow
  MW_HQA_ERR_MORE_DATA = 9,        // more data needed
  MW_HQA_ERR_NOT_AT_START = 10,    // data not at a header or block start
  MW_HQA_ERR_UNSUPPORTED = 11,     // header not supported by this decoder
  MW_HQA_ERR_BLOCK_CRC = 12,       // block CRC error
};

inline constexpr int32_t MW_HQA_MAX_CHANNELS = 16;
inline constexpr int32_t MW_HQA_SAMPLES_PER_BLOCK = 1024;
inline constexpr int32_t MW_HQA_SAMPLES_PER_SUBFRAME = 128;
inline constexpr int32_t MW_HQA_LINES = 128;
inline constexpr int32_t MW_HQA_CIPHER_TABLE_SIZE = 256;

// Channel types.
enum : int32_t {
  MW_HQA_CHANNEL_DISCRETE = 0,
  MW_HQA_CHANNEL_STEREO_PRIMARY = 1,
  MW_HQA_CHANNEL_STEREO_SECONDARY = 2,
};

struct MwHqaSynthesisState;

// One channel's state; spectrum holds the lines of the current subframe (a
// mixer reads them from a spectrum-only decoder).
struct MwHqaChannelState {
  float spectrum[MW_HQA_LINES];
  float gains[MW_HQA_LINES];
  uint8_t scales[MW_HQA_LINES];  // coded bands, then the high-band group scales
  uint8_t resolutions[MW_HQA_LINES];
  uint8_t intensity[8];            // per subframe, stereo secondary channels
  MwHqaSynthesisState* synthesis;  // null in spectrum-only decoders
  int32_t type;                    // MW_HQA_CHANNEL_*
  int32_t coded_bands;
};

struct MwHqaDecoder;

// Reference-counted library start and end; decoders are created only while
// the library is started.
int32_t mwHqaDec_Initialize();
int32_t mwHqaDec_Finalize();

// Bytes of work a decoder of 1..16 channels needs; -1 for other counts.
int32_t mwHqaDec_CalculateWorkSize(int32_t channels, int32_t spectrum_only);

int32_t mwHqaDec_Create(int32_t channels, int32_t spectrum_only, void* work, int32_t work_size,
                        MwHqaDecoder** decoder);
int32_t mwHqaDec_Destroy(MwHqaDecoder* decoder);
// Clears the synthesis states, forgets the header, skip 0, remaining 2^63-1.
int32_t mwHqaDec_Reset(MwHqaDecoder* decoder);

// Decodes a header from the two pieces. 9: more data; 10: not at a header
// (consumed = distance to the next 'H'); 11: a header this decoder cannot
// play (too many channels, blocks larger than its buffer, a header larger
// than its buffer, resolutions other than 1..15). On success consumed is the
// header size.
int32_t mwHqaDec_DecodeHeader(MwHqaDecoder* decoder, const void* piece1, int64_t length1,
                              const void* piece2, int64_t length2, int64_t* consumed);
// Loads one block. 9: the pieces hold less than a block; 12: CRC error;
// 10: not at a block (consumed = distance to the next 0xFF byte). On success
// consumed is the block size.
int32_t mwHqaDec_FeedBlock(MwHqaDecoder* decoder, const void* piece1, int64_t length1,
                           const void* piece2, int64_t length2, int64_t* consumed);

// One output step: up to 128 samples into every channel's buffer (skipped
// samples are decoded silently, a block gives eight steps).
int32_t mwHqaDec_DecodeSamples(MwHqaDecoder* decoder, float* const* buffers,
                               int32_t channel_capacity, int32_t sample_capacity, int32_t* samples);
// The same step without output: the spectra stay in the channel states.
int32_t mwHqaDec_DecodeSpectra(MwHqaDecoder* decoder, int32_t* samples);

int32_t mwHqaDec_NeedsBlock(const MwHqaDecoder* decoder, int32_t* flag);
int32_t mwHqaDec_IsRangeEnd(const MwHqaDecoder* decoder, int32_t* flag);
// Samples to skip and samples still to output (both 0 or more).
int32_t mwHqaDec_SetRange(MwHqaDecoder* decoder, int64_t skip, int64_t remaining);

// Substitution table applied to the blocks of streams whose header declares
// a cipher (type 1 or 56): 256 bytes, first 0 and last 255 (so that the sync
// survives); null removes it. The table is not copied.
int32_t mwHqaDec_SetCipherTable(MwHqaDecoder* decoder, const uint8_t* table, int32_t size);

int32_t mwHqaDec_GetBlockInfo(const MwHqaDecoder* decoder, int32_t* block_count,
                              int32_t* leading_padding, int32_t* trailing_padding);
int32_t mwHqaDec_GetBlockSize(const MwHqaDecoder* decoder, int32_t* block_size);
int32_t mwHqaDec_GetLoopInfo(const MwHqaDecoder* decoder, int32_t* loop_start_block,
                             int32_t* loop_start_offset, int32_t* loop_end_block,
                             int32_t* loop_end_padding);
int32_t mwHqaDec_GetNumChannels(const MwHqaDecoder* decoder, int32_t* channels);
// Channels and rate of the last header DecodeHeader refused with 11 (both
// 0 when the last header was not refused), so that a caller can say why.
int32_t mwHqaDec_GetRefusedFormat(const MwHqaDecoder* decoder, int32_t* channels, int32_t* rate);
int32_t mwHqaDec_GetSamplingRate(const MwHqaDecoder* decoder, int32_t* rate);
// The header's volume ("rva" chunk, 1.0 without one) and cipher type.
int32_t mwHqaDec_GetVolume(const MwHqaDecoder* decoder, float* volume);
int32_t mwHqaDec_GetCipherType(const MwHqaDecoder* decoder, int32_t* cipher_type);

// Copies the channel-state pointers; 2 when capacity is below the channel
// count.
int32_t mwHqaDec_GetChannelStates(const MwHqaDecoder* decoder, MwHqaChannelState** states,
                                  int32_t capacity, int32_t* count, int32_t* total_bands);
