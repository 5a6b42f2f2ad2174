#include "middleware/mware/mp4/mwaac_mp4.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_runtime.h"

namespace {

// ---------------------------------------------------------------------------
// Content keystream
//
// A 16-bit linear congruential generator whose multiplier and increment are
// derived from the key and renewed every 64 KiB; each byte is XORed with the
// high 8 bits of the state. All arithmetic is modulo 65,536; products are
// formed in 32-bit unsigned values so no signed overflow can occur.

constexpr size_t kKeystreamBlock = 0x10000;

struct Keystream {
  uint32_t a, b, c, d;  // values derived from the key
  uint32_t multiplier;
  uint32_t increment;
  uint32_t state;

  explicit Keystream(const MwAacContentKey& key) {
    a = ~uint32_t{key.words[3]} & 0xFFFFu;
    b = key.words[2] ^ a;
    c = key.words[1] ^ b;
    d = key.words[0] ^ c;
    multiplier = (4 * c + 1) & 0xFFFFu;
    increment = (2 * a + 1) & 0xFFFFu;
    state = increment;
  }

  // Renews the multiplier and increment; done before byte 0 and before
  // every byte whose position is a multiple of 65,536.
  void Renew() {
    const uint32_t m = ((((multiplier & 0xFFFCu) * d + 4 * c) & 0xFFFDu) | 1u) & 0xFFFFu;
    const uint32_t i = ((((increment & 0xFFFEu) * b + 2 * a) | 1u)) & 0xFFFFu;
    multiplier = m;
    increment = i;
  }

  // XORs the next `n` keystream bytes (n <= 65,536, starting on a block
  // boundary) over p.
  void ApplyBlock(uint8_t* p, size_t n) {
    Renew();
    for (size_t i = 0; i < n; ++i) {
      state = (state * multiplier + increment) & 0xFFFFu;
      p[i] ^= static_cast<uint8_t>(state >> 8);
    }
  }
};

void ApplyKeystream(const MwAacContentKey& key, uint8_t* p, size_t length) {
  Keystream ks(key);
  for (size_t pos = 0; pos < length; pos += kKeystreamBlock) {
    const size_t n = length - pos < kKeystreamBlock ? length - pos : kKeystreamBlock;
    ks.ApplyBlock(p + pos, n);
  }
}

// ---------------------------------------------------------------------------
// Atom walk

constexpr size_t kAtomHeaderSize = 8;
constexpr size_t kStsdEntriesOffset = 16;  // after header, version/flags, entry count
constexpr size_t kMp4aChannelsOffset = 24;
constexpr size_t kMp4aRateOffset = 30;  // reserved word + integer part of the 16.16 rate
constexpr size_t kMp4aMinSize = kMp4aRateOffset + 4;
constexpr size_t kMwixSize = 24;

// The container whose children are being walked.
enum class Level { kFile, kMoov, kUdta, kTrak, kMdia, kMinf, kStbl, kStsd };

// What the walk found; written to the record only when the whole walk is
// sound.
struct Found {
  bool audio = false;
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  bool index = false;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t start_offset = 0;
  uint32_t num_samples = 0;
};

bool IsType(const uint8_t* atom, const char (&type)[5]) { return memcmp(atom + 4, type, 4) == 0; }

bool WalkChildren(const uint8_t* container, size_t container_size, size_t first, Level level,
                  Found* found);

// Acts on one child atom of a container at `level`. The atom's whole
// [atom, atom + size) range is known to lie inside its container, and
// size >= 8. Returns false when the file is malformed.
bool VisitChild(Level level, const uint8_t* atom, size_t size, Found* found) {
  switch (level) {
    case Level::kFile:
      if (IsType(atom, "moov"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kMoov, found);
      break;
    case Level::kMoov:
      if (IsType(atom, "udta"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kUdta, found);
      if (IsType(atom, "trak"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kTrak, found);
      break;
    case Level::kUdta:
      if (IsType(atom, "mwix")) {
        if (size < kMwixSize) return false;
        found->index = true;
        found->loop_start = mwRt_ReadUint32BE(atom + 8);
        found->loop_end = mwRt_ReadUint32BE(atom + 12);
        found->start_offset = mwRt_ReadUint32BE(atom + 16);
        found->num_samples = mwRt_ReadUint32BE(atom + 20);
      }
      break;
    case Level::kTrak:
      if (IsType(atom, "mdia"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kMdia, found);
      break;
    case Level::kMdia:
      if (IsType(atom, "minf"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kMinf, found);
      break;
    case Level::kMinf:
      if (IsType(atom, "stbl"))
        return WalkChildren(atom, size, kAtomHeaderSize, Level::kStbl, found);
      break;
    case Level::kStbl:
      if (IsType(atom, "stsd"))
        return WalkChildren(atom, size, kStsdEntriesOffset, Level::kStsd, found);
      break;
    case Level::kStsd:
      if (IsType(atom, "mp4a")) {
        if (size < kMp4aMinSize) return false;
        found->audio = true;
        found->channels = mwRt_ReadUint16BE(atom + kMp4aChannelsOffset);
        found->sample_rate = mwRt_ReadUint32BE(atom + kMp4aRateOffset);
      }
      break;
  }
  return true;
}

// Walks the children of `container` (container_size bytes, all inside the
// data) from offset `first`. A child is examined while its start lies before
// the container's last 8 bytes, so its 8-byte header is always readable.
// Returns false when a child's size is below 8 or reaches past the container
// (positions are size_t, so a huge size cannot wrap back either).
bool WalkChildren(const uint8_t* container, size_t container_size, size_t first, Level level,
                  Found* found) {
  if (container_size <= kAtomHeaderSize) return true;
  const size_t bound = container_size - kAtomHeaderSize;
  for (size_t pos = first; pos < bound;) {
    const uint8_t* child = container + pos;
    const size_t child_size = mwRt_ReadUint32BE(child);
    if (child_size < kAtomHeaderSize || child_size > container_size - pos) return false;
    if (!VisitChild(level, child, child_size, found)) return false;
    pos += child_size;
  }
  return true;
}

}  // namespace

int32_t mwAacMp4_CheckKind(const MwAacContentKey* key, const void* data, size_t size) {
  if (data == nullptr || size < kAtomHeaderSize) return MW_AAC_MP4_UNKNOWN;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (IsType(bytes, "ftyp")) return MW_AAC_MP4_PLAIN;
  if (key == nullptr) return MW_AAC_MP4_UNKNOWN;
  uint8_t head[kAtomHeaderSize];
  memcpy(head, bytes, sizeof head);
  ApplyKeystream(*key, head, sizeof head);
  return IsType(head, "ftyp") ? MW_AAC_MP4_SCRAMBLED : MW_AAC_MP4_UNKNOWN;
}

void mwAacMp4_ApplyKeystream(const MwAacContentKey* key, void* buffer, size_t length) {
  if (key == nullptr || buffer == nullptr) return;
  ApplyKeystream(*key, static_cast<uint8_t*>(buffer), length);
}

int32_t mwAacMp4_ReadHeader(const void* data, size_t size, MwAacHeaderInfo* info) {
  if (info == nullptr || (data == nullptr && size != 0)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121501", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  info->words[MW_AAC_HEADER_TAG] = MW_AAC_HEADER_TAG_VALUE;
  if (size == 0) return MW_RESULT_OK;

  Found found;
  if (!WalkChildren(static_cast<const uint8_t*>(data), size, 0, Level::kFile, &found))
    return MW_RESULT_OK;

  if (found.audio) {
    info->words[MW_AAC_HEADER_CHANNELS] = static_cast<int32_t>(found.channels);
    info->words[MW_AAC_HEADER_SAMPLE_RATE] = static_cast<int32_t>(found.sample_rate);
  }
  if (found.index) {
    info->words[MW_AAC_HEADER_LOOP_START] = static_cast<int32_t>(found.loop_start);
    info->words[MW_AAC_HEADER_LOOP_END] = static_cast<int32_t>(found.loop_end);
    info->words[MW_AAC_HEADER_START_OFFSET] = static_cast<int32_t>(found.start_offset);
    info->words[MW_AAC_HEADER_NUM_SAMPLES] = static_cast<int32_t>(found.num_samples);
  }
  return MW_RESULT_OK;
}
