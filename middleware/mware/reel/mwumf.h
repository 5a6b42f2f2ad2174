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
