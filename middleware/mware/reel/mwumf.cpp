#include "middleware/mware/reel/mwumf.h"

#include <cstring>

int32_t mwUmf_GetChunkHeader(const void* data, int64_t length, UmfChunkHeader* header) {
  if (header != nullptr) std::memset(header, 0, sizeof *header);
  if (data == nullptr || header == nullptr || length < 16) return 0;
  uint8_t head[MW_UMF_HEAD_SIZE] = {};
  std::memcpy(head, data,
              static_cast<size_t>(length < MW_UMF_HEAD_SIZE ? length : MW_UMF_HEAD_SIZE));
  if (head[9] == 0 || length < head[9]) return 0;
  auto be32 = [&](int at) {
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | head[at + 3];
  };
  header->signature = be32(0);
  header->chunk_size = be32(4);
  header->reserved8 = head[8];
  header->header_offset = head[9];
  header->padding_size = static_cast<uint16_t>(head[10] << 8 | head[11]);
  header->channel = head[12];
  header->reserved13 = head[13];
  header->reserved14 = head[14];
  header->payload_type = head[15] & 3;
  header->high_nibble = head[15] >> 4;
  header->time = be32(16);
  header->ticks_per_second = be32(20);
  header->reserved24 = be32(24);
  header->reserved28 = be32(28);
  return head[9];
}

const uint8_t* mwUmf_GetPayload(const void* data, int64_t length, int64_t* payload_length) {
  if (payload_length != nullptr) *payload_length = 0;
  if (data == nullptr || length < 16) return nullptr;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  const int64_t chunk_size = static_cast<int64_t>(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
  const int64_t offset = d[9];
  const int64_t padding = d[10] << 8 | d[11];
  const int64_t n = chunk_size - padding - offset;
  if (offset == 0 || n < 0 || 8 + offset + n > length) return nullptr;
  if (payload_length != nullptr) *payload_length = n;
  return d + 8 + offset;
}

namespace {

uint32_t UmfBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

void mwUmf_ReadSignatureAndSize(const void* data, int64_t length, uint32_t* signature,
                                uint32_t* chunk_size) {
  const bool ok = data != nullptr && length >= 16;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (signature != nullptr) *signature = ok ? UmfBe32(d) : 0;
  if (chunk_size != nullptr) *chunk_size = ok ? UmfBe32(d + 4) : 0;
}

void mwUmf_ReadHeaderOffset(const void* data, int64_t length, uint8_t* header_offset) {
  if (header_offset == nullptr) return;
  *header_offset = data != nullptr && length >= 16 ? static_cast<const uint8_t*>(data)[9] : 0;
}

void mwUmf_ReadPaddingSize(const void* data, int64_t length, uint16_t* padding_size) {
  if (padding_size == nullptr) return;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  *padding_size = d != nullptr && length >= 16 ? static_cast<uint16_t>(d[10] << 8 | d[11]) : 0;
}
