#pragma once
// UMF chunk readers. A movie file is a flat run of tagged chunks (big-endian
// numbers):
//   0 signature (4 characters), 4 chunk size (bytes after this field),
//   8 reserved, 9 header offset (the payload starts at 8 + header offset;
//   0 makes the chunk invalid), 10 padding size (filler at the end, counted
//   in the chunk size), 12 channel (the stream number, such as an audio
//   track), 13-14 reserved, 15 payload type in bits 0-1, 16 time in ticks,
//   20 ticks per second, 24-31 reserved.
// The readers never look past the bytes they are given.
#include "middleware/mware/base/mw_types.h"

enum : uint8_t {
  MW_UMF_PAYLOAD_DATA = 0,
  MW_UMF_PAYLOAD_HEADER = 1,
  MW_UMF_PAYLOAD_SECTION_END = 2,
  MW_UMF_PAYLOAD_METADATA = 3,
};

inline constexpr int32_t MW_UMF_HEAD_SIZE = 32;

struct UmfChunkHeader {
  uint32_t signature;
  uint32_t chunk_size;
  uint8_t reserved8;
  uint8_t header_offset;
  uint16_t padding_size;
  uint8_t channel;
  uint8_t reserved13;
  uint8_t reserved14;
  uint8_t payload_type;
  uint8_t high_nibble;
  uint32_t time;
  uint32_t ticks_per_second;
  uint32_t reserved24;
  uint32_t reserved28;
};

// Four characters as a signature value ("@SFA" and so on).
constexpr uint32_t mwUmf_Signature(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// The header offset, or 0 when fewer than 16 bytes are given, the header
// offset is 0 or the length is below it. The head's fields beyond length
// read as 0.
int32_t mwUmf_GetChunkHeader(const void* data, int64_t length, UmfChunkHeader* header);
// The payload (data + 8 + header offset) and its length (chunk size -
// padding size - header offset); null and 0 when fewer than 16 bytes are
// given, the sizes contradict each other, or the payload does not lie
// within length.
const uint8_t* mwUmf_GetPayload(const void* data, int64_t length, int64_t* payload_length);

// The signature and chunk size (bytes 0-7), the header offset (byte 9) and
// the padding size (bytes 10-11); each needs 16 bytes and gives zeros with
// fewer.
void mwUmf_ReadSignatureAndSize(const void* data, int64_t length, uint32_t* signature,
                                uint32_t* chunk_size);
void mwUmf_ReadHeaderOffset(const void* data, int64_t length, uint8_t* header_offset);
void mwUmf_ReadPaddingSize(const void* data, int64_t length, uint16_t* padding_size);

// ---- Demultiplexer --------------------------------------------------------
// Splits the bytes of an input ring buffer (line 1 of a stream joint) into
// whole chunks and puts each on line 1 of the first output whose signature
// (0: any) and channel (-1: any) match, without copying: chunks are pointers
// into the ring, head and filler included, and a chunk that crosses the
// ring's end arrives as two consecutive pieces. Consumers give a chunk back
// on line 0 of their output; its memory returns to the input's free line
// strictly in file order. Outputs must be chunk lists (MwSjUni). Zero bytes
// between chunks are filler: they reach no output and are given back at once.
//
// Incomplete input, a chunk without an output (discard mode 0) and full lists
// end a step with every piece given back, to be tried on a later step. A
// chunk that can never be routed ends in the error state with one report:
// "E2026121510M:Chunk larger than the input buffer." when it needs more bytes
// than the input ring holds, "E2026121511M:Invalid chunk size." when its size
// cannot be a chunk's (the whole chunk above 2,147,483,647 bytes).

struct MwSj;
struct MwUmfDmx;

enum : int32_t {
  MW_UMF_DMX_STOP = 0,
  MW_UMF_DMX_EXEC = 1,
  MW_UMF_DMX_INPUT_END = 2,  // the term flag is set and the input is used up
  MW_UMF_DMX_END = 3,        // ... and every routed chunk has been given back
  MW_UMF_DMX_ERROR = 4,      // a chunk that can never be routed (reported)
};

// An output: a joint with the signature (0 = any) and channel (-1 = any) it
// takes. An entry without a joint takes nothing.
struct UmfDmxOutput {
  MwSj* sj;
  uint32_t signature;
  int32_t channel;
};

inline constexpr int32_t MW_UMF_DMX_OUTSTANDING_NODES = 256;
inline constexpr int32_t MW_UMF_DMX_DISCARD_NODES = 128;

// Use-counted library start and end.
void mwUmfDmx_Initialize();
void mwUmfDmx_Finalize();
// Work bytes for a demultiplexer with num_outputs outputs (0 for a negative
// count).
int32_t mwUmfDmx_CalculateWorkSize(int32_t num_outputs);
// Builds one in work (at least the calculated size; cleared here); null for a
// null work area, a negative output count or a work area that is too small.
MwUmfDmx* mwUmfDmx_Create(int32_t num_outputs, void* work, int32_t work_size);
void mwUmfDmx_Destroy(MwUmfDmx* dmx);
void mwUmfDmx_SetInputSj(MwUmfDmx* dmx, MwSj* input);
// Fills output index (0 .. num_outputs - 1; other indices are ignored).
void mwUmfDmx_SetOutputSj(MwUmfDmx* dmx, int32_t index, MwSj* sj, uint32_t signature,
                          int32_t channel);
// 1: chunks that match no output are given back at once; 0: routing waits
// for an output that takes them.
void mwUmfDmx_SetDiscardMode(MwUmfDmx* dmx, int32_t mode);
void mwUmfDmx_Start(MwUmfDmx* dmx);
// No more input will come: once it is used up the state becomes 2, then 3.
void mwUmfDmx_SetTermFlag(MwUmfDmx* dmx);
// One step: gives released memory back to the input, then routes every whole
// chunk it can.
void mwUmfDmx_ExecuteMain(MwUmfDmx* dmx);
int32_t mwUmfDmx_GetStatus(const MwUmfDmx* dmx);
// Back to state 0: forgets the routing, the term flag and every chunk in
// flight (their memory is the caller's to reset).
void mwUmfDmx_Stop(MwUmfDmx* dmx);
// Puts every piece not yet given back on the input's data line again, so the
// input reads once more from the oldest of them. The caller first empties
// and resets the outputs.
void mwUmfDmx_ReturnUnprocessedData(MwUmfDmx* dmx);
// The oldest piece not yet given back, as of the end of the last step.
void mwUmfDmx_GetOldestChunk(const MwUmfDmx* dmx, const uint8_t** data, uint32_t* size);
