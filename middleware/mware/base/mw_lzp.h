#pragma once
// MWLZPACK: the middleware's own compressed-data format (signature test,
// decoded size, decode). The file system decodes BPK members stored in this
// format on its decompression device (mwfs_device.h).
//
// Layout of N stored bytes (little-endian numbers):
//   0   8  "MWLZPACK"
//   8   4  B: size of the expanded body
//   12  4  size of the compressed stream (not needed to decode)
//   16  .  the compressed stream of the body (N - 272 bytes)
//   N-256  256 bytes: the first 256 bytes of the expanded data, stored as is
// The expanded data is 256 + B bytes: those 256 bytes, then the body.
//
// The stream is read from its last byte towards its first; the next bit is
// the highest bit not yet used of the bytes taken so far. The body is written
// from its end towards its start. Tokens:
//   0 + 8 bits                 a literal byte
//   1 + 13 bits d + length e   copy e + 3 bytes, each from 3 + d bytes above
//                              the byte being written
// with e = 2 bits v (v < 3), else 3 + 3 bits w (w < 7), else 10 + 5 bits x
// (x < 31), else 41 plus 8-bit values added up to and including the first
// one below 255.
//
// Decoding may run in place (source and destination in one buffer, the
// stored bytes at its start): every write is checked to land on input that
// has already been consumed, so data that does not compress fails instead of
// overwriting its own input.
#include "middleware/mware/base/mw_types.h"

inline constexpr int64_t MW_LZP_HEADER_SIZE = 16;
inline constexpr int64_t MW_LZP_PREFIX_SIZE = 256;
// The smallest well-formed data: header and stored prefix.
inline constexpr int64_t MW_LZP_MIN_SIZE = MW_LZP_HEADER_SIZE + MW_LZP_PREFIX_SIZE;

// 1 when length is above 7 and data begins with "MWLZPACK", else 0.
int32_t mwLzp_IsSignature(const void* data, int64_t length);

// 256 + B for data that carries the signature and is long enough to hold the
// header and the stored prefix (MW_LZP_MIN_SIZE bytes); -1 otherwise. Nothing
// outside data[0..length) is read.
int64_t mwLzp_GetDecodedSize(const void* data, int64_t length);

// Decodes source[0..length) into destination (capacity bytes, at least the
// decoded size); save is a 256-byte work area. Returns the decoded size
// (256 + B), or 0 on any failure: not MWLZPACK data, an empty body, a
// destination too small, a stream that ends early, a copy reaching outside
// the output, or (in place) a write onto input not yet consumed. The
// destination's contents are undefined after a failure.
int64_t mwLzp_Decode(uint8_t* save, const void* source, int64_t length, void* destination,
                     int64_t capacity);

// The decompressor under the archive readers, on a bare body: expands the
// compressed stream source[0..source_length), read from its last byte
// towards its first, into output[0..output_length), filled completely from
// its end. The archive readers pass the data without its stored 256-byte
// tail (header included: a well-formed stream never reaches it) and the
// output after its first 256 bytes. Returns output_length (0 for an empty
// output), or 0 on failure: a null buffer or negative length, a stream
// that runs out before the output is full (nothing before source is read),
// a copy from outside the output written so far or past its start, or, with
// input and output in one buffer, a write onto input not yet read. The
// output is incomplete after a failure. The context is not used.
int64_t mwLzp_Decompress(void* context, const void* source, int64_t source_length, void* output,
                         int64_t output_length);

// Sets *size to the 32-bit little-endian body size at offset 8 and returns
// 0 when the block holds those bytes (length at least 12); otherwise sets
// *size (when not null) to -1 and returns -1. The signature is not checked.
int32_t mwLzp_GetDecompressedSize(const void* block, int64_t length, int64_t* size);
