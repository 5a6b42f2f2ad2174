#pragma once
// Writes MWLZPACK data (format in base/mw_lzp.h) for tests and benchmarks:
// a bit-stream builder for hand-made token sequences, and a small greedy
// LZ77 compressor with hash chains. Header-only so that benchmark programs,
// which do not link the test support, can use it too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace mwfstest {

// Token stream of an MWLZPACK body, in decoding order: the first token
// produces the last bytes of the body.
class LzpackStream {
 public:
  // Appends n bits of value, highest bit first (n <= 32).
  void Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  void Literal(uint8_t byte) {
    Bits(0, 1);
    Bits(byte, 8);
  }
  // Copies extension + 3 bytes from distance + 3 bytes above (distance < 8192).
  void Copy(uint32_t distance, uint64_t extension) {
    Bits(1, 1);
    Bits(distance, 13);
    if (extension < 3) {
      Bits(static_cast<uint32_t>(extension), 2);
    } else if (extension < 10) {
      Bits(3, 2);
      Bits(static_cast<uint32_t>(extension - 3), 3);
    } else if (extension < 41) {
      Bits(3, 2);
      Bits(7, 3);
      Bits(static_cast<uint32_t>(extension - 10), 5);
    } else {
      Bits(3, 2);
      Bits(7, 3);
      Bits(31, 5);
      uint64_t rest = extension - 41;
      while (rest >= 255) {
        Bits(255, 8);
        rest -= 255;
      }
      Bits(static_cast<uint32_t>(rest), 8);
    }
  }
  // The stream as stored: the bytes in reverse, so that the decoder, which
  // reads from the end, meets the first token first.
  std::vector<uint8_t> Stored() const {
    return std::vector<uint8_t>(bytes_.rbegin(), bytes_.rend());
  }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte
};

inline void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// MWLZPACK data from its parts: header, stream, the 256 prefix bytes.
inline std::vector<uint8_t> LzpackAssemble(const LzpackStream& stream, uint32_t body_size,
                                           const uint8_t* prefix /* 256 bytes */) {
  const std::vector<uint8_t> s = stream.Stored();
  std::vector<uint8_t> out(16 + s.size() + 256, 0);
  memcpy(out.data(), "MWLZPACK", 8);
  PutLE32(out, 8, body_size);
  PutLE32(out, 12, static_cast<uint32_t>(s.size()));
  if (!s.empty()) memcpy(out.data() + 16, s.data(), s.size());
  memcpy(out.data() + 16 + s.size(), prefix, 256);
  return out;
}

// Compresses data (at least 257 bytes: the format keeps 256 bytes as they
// are and needs a nonempty body). Greedy parse with hash chains of at most
// max_chain candidates.
inline std::vector<uint8_t> LzpackCompress(const uint8_t* data, size_t size, int max_chain = 48) {
  if (size < 257) throw std::invalid_argument("LzpackCompress: needs at least 257 bytes");
  // The body is produced from its end, so it is parsed reversed: a copy
  // from distance + 3 above the written byte is an ordinary backward
  // reference in the reversed body.
  const size_t n = size - 256;
  std::vector<uint8_t> r(data + 256, data + size);
  std::reverse(r.begin(), r.end());
  constexpr size_t kMaxStep = 8191 + 3;
  constexpr int kHashBits = 15;
  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  std::vector<int64_t> prev(n, -1);
  auto hash = [&](size_t i) {
    const uint32_t v = r[i] | (uint32_t{r[i + 1]} << 8) | (uint32_t{r[i + 2]} << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + 2 >= n) return;
    const uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  LzpackStream stream;
  size_t i = 0;
  while (i < n) {
    size_t best_len = 0;
    size_t best_step = 0;
    if (i + 2 < n) {
      int chain = max_chain;
      for (int64_t j = head[hash(i)]; j >= 0 && chain-- > 0; j = prev[static_cast<size_t>(j)]) {
        const size_t step = i - static_cast<size_t>(j);
        if (step > kMaxStep) break;
        if (step < 3) continue;
        size_t len = 0;
        while (i + len < n && r[static_cast<size_t>(j) + len] == r[i + len]) ++len;
        if (len > best_len) {
          best_len = len;
          best_step = step;
          if (i + len == n) break;
        }
      }
    }
    if (best_len >= 3) {
      stream.Copy(static_cast<uint32_t>(best_step - 3), best_len - 3);
      for (size_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      stream.Literal(r[i]);
      insert(i);
      ++i;
    }
  }
  return LzpackAssemble(stream, static_cast<uint32_t>(n), data);
}

inline std::vector<uint8_t> LzpackCompress(const std::string& s, int max_chain = 48) {
  return LzpackCompress(reinterpret_cast<const uint8_t*>(s.data()), s.size(), max_chain);
}

}  // namespace mwfstest
