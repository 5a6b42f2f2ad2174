#include "middleware/mware/base/mw_lzp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "middleware/mware/base/mw_runtime.h"

namespace {

constexpr char kSignature[8] = {'M', 'W', 'L', 'Z', 'P', 'A', 'C', 'K'};
constexpr int64_t kBodySizeOffset = 8;

// Token layout: a flag bit, then 8 literal bits, or 13 distance bits and a
// length extension of 2, 2 + 3, 2 + 3 + 5 or 2 + 3 + 5 + 8n bits.
constexpr int kLiteralTokenBits = 1 + 8;
constexpr int kLiteralBits = 8;
constexpr int kCopyHeadBits = 1 + 13;
constexpr int kDistanceShift = 64 - kCopyHeadBits;
constexpr uint64_t kDistanceMask = 0x1FFF;
constexpr int kExtensionIndexBits = 2 + 3 + 5;
// A token without extension bytes: whole in the buffer after one top-up.
constexpr int kLongestShortToken = kCopyHeadBits + kExtensionIndexBits;
constexpr int kExtensionShift = 64 - kCopyHeadBits - kExtensionIndexBits;
constexpr int kExtensionByteBits = 8;
constexpr uint32_t kLongExtensionBase = 41;
constexpr uint32_t kExtensionByteMore = 255;  // a byte of this value is followed by another
// Copies and distances are stored less this.
constexpr uint64_t kMinCopy = 3;

// The format's reader takes a byte whenever 24 or fewer bits are pending
// (mw_lzp.h), so once it starts a field at bit T it holds T / 8 + 4 bytes
// of the stream (or all of them). In-place decoding checks writes against
// that position, so this reader gives the same answers however far ahead
// it loads.
constexpr uint64_t kFormatReaderLeadBytes = 24 / 8 + 1;
// The format's reader stands at most this many bytes above this one. With
// C bits consumed this reader holds (C + pending) / 8 bytes, at most C / 8
// + 8 (no more than 64 bits pending); the format's reader, once it has
// started a field of up to 8 bits, holds at least (C - 8) / 8 + 4 = C / 8
// + 3 (both rounded down alike). Topped up (56 or more bits pending, or
// the whole stream), this reader holds at least C / 8 + 7 bytes, more than
// the format's reader ever does (C / 8 + 4 at most).
constexpr uintptr_t kFormatReaderGap = 5;

// The length extension of a copy, looked up by the 10 bits that follow the
// distance: the extension (low byte), how many of the 10 bits it uses
// (next byte), and kExtensionMore for a long extension (2 bits 3, 3 bits
// 7, 5 bits 31), which goes on with bytes.
constexpr uint16_t kExtensionMore = 0x8000;

constexpr uint16_t ExtensionCode(uint32_t extension, uint32_t bits) {
  return static_cast<uint16_t>(extension | (bits << 8));
}

constexpr std::array<uint16_t, 1u << kExtensionIndexBits> MakeExtensionCodes() {
  std::array<uint16_t, 1u << kExtensionIndexBits> codes{};
  for (uint32_t i = 0; i < codes.size(); ++i) {
    const uint32_t v = i >> 8, w = (i >> 5) & 7, x = i & 31;
    if (v < 3) {
      codes[i] = ExtensionCode(v, 2);
    } else if (w < 7) {
      codes[i] = ExtensionCode(3 + w, 2 + 3);
    } else if (x < 31) {
      codes[i] = ExtensionCode(10 + x, 2 + 3 + 5);
    } else {
      codes[i] = ExtensionCode(0, 2 + 3 + 5) | kExtensionMore;
    }
  }
  return codes;
}

constexpr std::array<uint16_t, 1u << kExtensionIndexBits> kExtensionCodes = MakeExtensionCodes();

// Width of the last field read by an extension code codeBits wide (or
// kExtensionByteBits after extension bytes).
constexpr int LastFieldBits(int codeBits) {
  return codeBits == 2 ? 2 : codeBits == 2 + 3 ? 3 : codeBits == 2 + 3 + 5 ? 5 : codeBits;
}

uint64_t LoadLE64(const uint8_t* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

void Copy8(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 8); }

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The stream read from its last byte towards its first through a 64-bit
// buffer whose next bit is the topmost. Tokens are at most 24 bits (long
// extensions go on byte by byte), so one top-up serves a token.
class BitStream {
 public:
  BitStream(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end), pos_(end) {}

  // Tops the buffer up: while 8 or more bytes are left, with one 8-byte
  // load to 56..63 pending bits; near the start of the stream, a byte at a
  // time to more than 56 bits or every bit left. The bits below the pending
  // ones are zero or the very stream bits a later top-up ORs in again, and
  // once the stream is used up they are all zero.
  void Refill() {
    if (pos_ - begin_ >= 8) {
      bits_ |= LoadLE64(pos_ - 8) >> count_;
      const int taken = (63 - count_) >> 3;
      pos_ -= taken;
      count_ += taken * 8;
      return;
    }
    while (count_ <= 56 && pos_ > begin_) {
      bits_ |= uint64_t{*--pos_} << (56 - count_);
      count_ += 8;
    }
  }

  uint64_t Bits() const { return bits_; }
  int Count() const { return count_; }
  void Consume(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  // Bytes from here to the end of the stream are in the buffer and never
  // read again.
  const uint8_t* Pos() const { return pos_; }

  // Whether a write at `at` lands on input the format's reader had taken
  // once it started the field just consumed, fieldBits wide. That reader
  // stands at most kFormatReaderGap bytes above this one, so only a write
  // that close to this reader's position needs the exact answer. Such a
  // write may lie above the format reader's position but below this one's
  // (when few bits are pending): the buffer is then topped up first, so
  // that the bytes written are never read again.
  bool WriteAllowed(uintptr_t at, int fieldBits) {
    return at >= Addr(pos_) + kFormatReaderGap || CloseWriteAllowed(at, fieldBits);
  }

  // WriteAllowed for a write close to this reader's position: rare, and
  // kept out of the decoding loop.
  __attribute__((noinline, cold)) bool CloseWriteAllowed(uintptr_t at, int fieldBits) {
    if (at < FormatReaderPos(fieldBits)) return false;
    Refill();
    return true;
  }

  // Where the format's reader would stand after starting a field whose
  // last bit is the last one consumed, fieldBits wide.
  uintptr_t FormatReaderPos(int fieldBits) const {
    const uint64_t consumed = static_cast<uint64_t>(end_ - pos_) * 8 - count_;
    const uint64_t start = consumed - static_cast<uint64_t>(fieldBits);
    const uint64_t held = std::min<uint64_t>(start / 8 + kFormatReaderLeadBytes,
                                             static_cast<uint64_t>(end_ - begin_));
    return Addr(end_) - held;
  }

 private:
  const uint8_t* begin_;
  const uint8_t* end_;
  const uint8_t* pos_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

void Copy16(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 16); }

// The largest multiple of each short pattern length (3 to 7) that fits in
// 8 bytes.
constexpr uint8_t kPatternStride[8] = {0, 0, 0, 6, 8, 5, 6, 7};

// Bytes below a copy that CopyDownWithRoom may overwrite.
constexpr uintptr_t kCopyRoom = 64;
static_assert(MW_LZP_PREFIX_SIZE >= static_cast<int64_t>(kCopyRoom),
              "out of place, the stored prefix's place below the body is the room");
static_assert(kCopyRoom >= kFormatReaderGap, "room above this reader implies a write allowed");

// Copies o[-1], o[-2], ... down to low, each from step bytes above it
// (step >= 3; a byte may come from this copy itself), in whole chunks that
// may also overwrite up to kCopyRoom bytes below low: output that later
// tokens (or the stored prefix) write again. No chunk is loaded from bytes
// the chunk before has only just stored, which would stall, except for
// steps from 8 to 15.
inline void CopyDownWithRoom(uint8_t* o, uint8_t* const low, uint64_t step) {
  if (step >= 32) {
    // Whole chunks over the room cover every copy of up to kCopyRoom bytes
    // without a branch.
    for (uintptr_t k = 16; k <= kCopyRoom; k += 16) Copy16(o - k, o - k + step);
    o -= kCopyRoom;
    while (o > low) {
      o -= 16;
      Copy16(o, o + step);
    }
    return;
  }
  if (step >= 8) {
    do {
      o -= 8;
      Copy8(o, o + step);
    } while (o > low);
    return;
  }
  // A run of a short pattern: its first 8 bytes one at a time, then those
  // 8 bytes stored again and again, moving down by the largest multiple of
  // the pattern length that fits in 8.
  uint8_t* const first = o - std::min<uint64_t>(8, static_cast<uint64_t>(o - low));
  while (o > first) {
    --o;
    *o = o[step];
  }
  if (o == low) return;
  uint64_t pattern;
  memcpy(&pattern, o, sizeof pattern);
  const uint64_t stride = kPatternStride[step];
  while (o > low) {
    o -= stride;
    memcpy(o, &pattern, sizeof pattern);
  }
}

// The same, writing nothing below low; for copies close to the read
// position of an in-place decode, which are rare.
__attribute__((noinline, cold)) void CopyDownExact(uint8_t* o, uint8_t* const low, uint64_t step) {
  if (step >= 8) {
    while (o - low >= 8) {
      o -= 8;
      Copy8(o, o + step);
    }
  }
  while (o > low) {
    --o;
    *o = o[step];
  }
}

// One token: a literal, or the copy's distance and length read in full.
struct Token {
  bool literal;
  uint8_t byte;
  uint64_t step;   // copy: the source lies this far above each byte written
  uint64_t count;  // copy: bytes
  // The token's last field: a literal's 8 bits, or for a copy the width
  // of its extension code (2, 5 or 10 bits; LastFieldBits gives the last
  // field's) or kExtensionByteBits after extension bytes.
  int lastField;
};

// Reads the next token; false when the stream runs out within it.
inline bool ReadToken(BitStream& in, Token* token) {
  if (in.Count() < kLongestShortToken) in.Refill();
  const uint64_t bits = in.Bits();
  if ((bits >> 63) == 0) {
    if (in.Count() < kLiteralTokenBits) return false;
    in.Consume(kLiteralTokenBits);
    *token = {true, static_cast<uint8_t>(bits >> (64 - kLiteralTokenBits)), 0, 0, kLiteralBits};
    return true;
  }
  const uint32_t code = kExtensionCodes[(bits >> kExtensionShift) & 0x3FF];
  const int codeBits = static_cast<int>((code >> 8) & 0xF);
  const int used = kCopyHeadBits + codeBits;
  if (used > in.Count()) return false;
  in.Consume(used);
  uint64_t extension = code & 0xFF;
  int lastField = codeBits;  // as the extension code's width; see LastFieldBits
  if (code & kExtensionMore) {
    extension = kLongExtensionBase;
    uint32_t byte = 0;
    do {
      in.Refill();
      if (in.Count() < kExtensionByteBits) return false;
      byte = static_cast<uint32_t>(in.Bits() >> (64 - kExtensionByteBits));
      in.Consume(kExtensionByteBits);
      extension += byte;
    } while (byte == kExtensionByteMore);
    lastField = kExtensionByteBits;
  }
  *token = {false, 0, ((bits >> kDistanceShift) & kDistanceMask) + kMinCopy, extension + kMinCopy,
            lastField};
  return true;
}

// A copy stays inside the output: it ends no lower than the output's start
// and reads only bytes already written above it. (A floor above o, as the
// unchecked path's can be near the start of a bare output, fails.)
inline bool CopyFits(const Token& t, const uint8_t* o, const uint8_t* out_begin,
                     const uint8_t* out_end) {
  return o >= out_begin && t.count <= static_cast<uint64_t>(o - out_begin) &&
         t.step <= static_cast<uint64_t>(out_end - o);
}

// In place, a token written close to the read position: each write is
// checked against the format reader's position (and then lands at or above
// this reader's own), and a copy writes nothing below itself. Returns the
// new write position, or null when the write is refused. Rare, and kept
// out of the decoding loop; it works on a copy of the reader so that the
// loop's reader and write position can stay in registers.
__attribute__((noinline, cold)) uint8_t* WriteCloseToReader(BitStream* in, Token t, uint8_t* o,
                                                            const uint8_t* out_begin,
                                                            const uint8_t* out_end) {
  if (t.literal) {
    --o;
    if (!in->WriteAllowed(Addr(o), t.lastField)) return nullptr;
    *o = t.byte;
    return o;
  }
  if (!CopyFits(t, o, out_begin, out_end)) return nullptr;
  uint8_t* const low = o - t.count;
  if (!in->WriteAllowed(Addr(low), LastFieldBits(t.lastField))) return nullptr;
  CopyDownExact(o, low, t.step);
  return low;
}

// Expands the body from out_end down to out_begin. Output from free down
// is written without checks: out of place all of it, in place whatever
// lies kCopyRoom or more above this reader's position (and so also above
// the format reader's), where copies may also overwrite the room below
// them. The reader only moves down, so that stays true as it goes on;
// below free, tokens go through WriteCloseToReader. kRoomBelow: the
// kCopyRoom bytes below out_begin may be overwritten (the stored prefix's
// place); without it free stays kCopyRoom above out_begin, and copies below
// it are written exactly.
template <bool kInPlace, bool kRoomBelow>
bool DecodeBody(const uint8_t* stream_begin, const uint8_t* stream_end, uint8_t* const out_begin,
                uint8_t* const out_end) {
  BitStream in(stream_begin, stream_end);
  uint8_t* const room_floor =
      kRoomBelow
          ? out_begin
          : out_begin + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(kCopyRoom), out_end - out_begin);
  auto freeFloor = [&] {
    return kInPlace ? std::max(room_floor, const_cast<uint8_t*>(in.Pos()) + kCopyRoom) : room_floor;
  };
  uint8_t* o = out_end;
  uint8_t* free = freeFloor();
  while (o > out_begin) {
    Token t;
    if (kInPlace && o <= free) {
      free = freeFloor();
      if (o <= free) {
        if (!ReadToken(in, &t)) return false;
        BitStream reader = in;
        o = WriteCloseToReader(&reader, t, o, out_begin, out_end);
        in = reader;
        if (o == nullptr) return false;
        continue;
      }
    }
    if (!ReadToken(in, &t)) return false;
    if (t.literal) {
      *--o = t.byte;
      continue;
    }
    if (!CopyFits(t, o, free, out_end)) {
      if (!kInPlace) {
        // Close to the output's start without room below it.
        if (kRoomBelow || !CopyFits(t, o, out_begin, out_end)) return false;
        uint8_t* const low = o - t.count;
        CopyDownExact(o, low, t.step);
        o = low;
        continue;
      }
      BitStream reader = in;
      o = WriteCloseToReader(&reader, t, o, out_begin, out_end);
      in = reader;
      if (o == nullptr) return false;
      continue;
    }
    uint8_t* const low = o - t.count;
    CopyDownWithRoom(o, low, t.step);
    o = low;
  }
  return true;
}

}  // namespace

int32_t mwLzp_IsSignature(const void* data, int64_t length) {
  return data != nullptr && length > 7 && memcmp(data, kSignature, sizeof kSignature) == 0 ? 1 : 0;
}

int64_t mwLzp_GetDecodedSize(const void* data, int64_t length) {
  // The size field lies inside the header, and data shorter than header and
  // stored prefix cannot be MWLZPACK data at all.
  if (length < MW_LZP_MIN_SIZE || !mwLzp_IsSignature(data, length)) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return MW_LZP_PREFIX_SIZE + static_cast<int64_t>(mwRt_ReadUint32LE(bytes + kBodySizeOffset));
}

int64_t mwLzp_Decode(uint8_t* save, const void* source, int64_t length, void* destination,
                     int64_t capacity) {
  const int64_t decoded = mwLzp_GetDecodedSize(source, length);
  // An empty body counts as a failure.
  if (decoded <= MW_LZP_PREFIX_SIZE || save == nullptr || destination == nullptr ||
      capacity < decoded)
    return 0;
  const uint8_t* const s = static_cast<const uint8_t*>(source);
  uint8_t* const d = static_cast<uint8_t*>(destination);
  // The stored prefix is saved before the body can overwrite it.
  memcpy(save, s + length - MW_LZP_PREFIX_SIZE, MW_LZP_PREFIX_SIZE);

  const uint8_t* const stream_begin = s + MW_LZP_HEADER_SIZE;
  const uint8_t* const stream_end = s + length - MW_LZP_PREFIX_SIZE;
  uint8_t* const out_begin = d + MW_LZP_PREFIX_SIZE;
  uint8_t* const out_end = d + decoded;
  // Input and output in one buffer: a write must land on consumed input.
  const bool overlap = Addr(s) < Addr(out_end) && Addr(d) < Addr(s + length);
  // The stored prefix's place below the body is room for the copies.
  const bool expanded = overlap
                            ? DecodeBody<true, true>(stream_begin, stream_end, out_begin, out_end)
                            : DecodeBody<false, true>(stream_begin, stream_end, out_begin, out_end);
  if (!expanded) return 0;
  memcpy(d, save, MW_LZP_PREFIX_SIZE);
  return decoded;
}

int64_t mwLzp_Decompress(void* /*context*/, const void* source, int64_t source_length, void* output,
                         int64_t output_length) {
  if (source_length < 0 || output_length < 0 || (output_length > 0 && output == nullptr) ||
      (source_length > 0 && source == nullptr))
    return 0;
  if (output_length == 0) return 0;
  const uint8_t* const s = static_cast<const uint8_t*>(source);
  uint8_t* const out_begin = static_cast<uint8_t*>(output);
  uint8_t* const out_end = out_begin + output_length;
  const uint8_t* const stream_end = s + source_length;
  const bool overlap = Addr(s) < Addr(out_end) && Addr(out_begin) < Addr(stream_end);
  // Nothing below the output may be written.
  const bool expanded = overlap ? DecodeBody<true, false>(s, stream_end, out_begin, out_end)
                                : DecodeBody<false, false>(s, stream_end, out_begin, out_end);
  return expanded ? output_length : 0;
}

int32_t mwLzp_GetDecompressedSize(const void* block, int64_t length, int64_t* size) {
  // The field ends at byte 12: a shorter block does not hold it.
  if (block == nullptr || length < kBodySizeOffset + 4) {
    if (size != nullptr) *size = -1;
    return -1;
  }
  const int64_t value =
      static_cast<int64_t>(mwRt_ReadUint32LE(static_cast<const uint8_t*>(block) + kBodySizeOffset));
  if (size != nullptr) *size = value;
  return 0;
}
