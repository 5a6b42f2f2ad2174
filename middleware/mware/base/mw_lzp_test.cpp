#include "middleware/mware/base/mw_lzp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/fs/testsupport/lzpackwriter.h"

namespace {

using mwfstest::LzpackAssemble;
using mwfstest::LzpackCompress;
using mwfstest::LzpackStream;

std::vector<uint8_t> Prefix() {
  std::vector<uint8_t> p(256);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
  return p;
}

// Decodes out of place into a buffer of exactly the decoded size and returns the body (the bytes
// after the prefix);
// "<fail>" when the decoder refuses.
std::string DecodeBody(const std::vector<uint8_t>& data) {
  const int64_t size = mwLzp_GetDecodedSize(data.data(), static_cast<int64_t>(data.size()));
  std::vector<uint8_t> out(static_cast<size_t>(size > 0 ? size : 512));
  uint8_t save[256];
  const int64_t n = mwLzp_Decode(save, data.data(), static_cast<int64_t>(data.size()), out.data(),
                                 static_cast<int64_t>(out.size()));
  if (n == 0) return "<fail>";
  EXPECT_EQ(n, size);
  EXPECT_EQ(memcmp(out.data(), Prefix().data(), 256), 0);
  return std::string(out.begin() + 256, out.begin() + n);
}

std::string Text(size_t n) {
  static const char* const kWords[] = {
      "pilot ",  "machine ", "beam rifle ", "shield ",      "stage ",  "\n",    "HP 4200 ",
      "EN 180 ", "carrier ", "launch ",     "mobile suit ", "attack ", "evade "};
  std::string s;
  uint32_t x = 99;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  s.resize(n);
  return s;
}

std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(MwLzp, SignatureAndSizeReadOnlyWhatTheBufferHolds) {
  std::vector<uint8_t> full(300, 0);
  memcpy(full.data(), "MWLZPACK", 8);
  full[8] = 0x34;
  full[9] = 0x12;  // body of 0x1234 bytes
  struct Case {
    const char* name;
    int64_t length;
    int32_t signature;
    int64_t decoded;
  };
  const Case cases[] = {
      {"seven bytes", 7, 0, -1},  // the first seven letters are not enough
      {"eight bytes", 8, 1, -1},  // signature, but no size field
      {"three bytes", 3, 0, -1},
      {"size field only", 12, 1, -1},  // no room for the stored prefix
      {"one byte short", 271, 1, -1},
      {"smallest data", 272, 1, 256 + 0x1234},
      {"more", 300, 1, 256 + 0x1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copy into an exact-size buffer so that ASan sees any read past it.
    std::vector<uint8_t> exact(full.begin(), full.begin() + c.length);
    EXPECT_EQ(mwLzp_IsSignature(exact.data(), c.length), c.signature);
    EXPECT_EQ(mwLzp_GetDecodedSize(exact.data(), c.length), c.decoded);
  }
  std::vector<uint8_t> wrong = full;
  wrong[7] = 'X';
  EXPECT_EQ(mwLzp_IsSignature(wrong.data(), 300), 0);
  EXPECT_EQ(mwLzp_GetDecodedSize(wrong.data(), 300), -1);
}

TEST(MwLzp, HandMadeStreamsDecode) {
  const std::vector<uint8_t> prefix = Prefix();
  std::string abc_309 = "abc";
  while (abc_309.size() < 312) abc_309 += abc_309[abc_309.size() - 3];
  struct Case {
    const char* name;
    void (*tokens)(LzpackStream&);
    uint32_t body_size;
    std::string body;  // "<fail>" when the decoder must refuse
  };
  const Case cases[] = {
      {"literals",
       [](LzpackStream& s) {
         for (char c : std::string("cba")) s.Literal(static_cast<uint8_t>(c));
       },
       3, "abc"},
      // Distance 0 repeats the byte three above: a 3-byte pattern from one copy.
      {"distance 0",
       [](LzpackStream& s) {
         s.Literal('z');
         s.Literal('y');
         s.Literal('x');
         s.Copy(0, 3);
       },
       9, "xyzxyzxyz"},
      {"longer distance",
       [](LzpackStream& s) {
         for (char c : std::string("edcba")) s.Literal(static_cast<uint8_t>(c));
         s.Copy(2, 0);  // 3 bytes from 5 above
       },
       8, "cdeabcde"},
      // 2 bits 3, 3 bits 7, 5 bits 31, then bytes 255 and 10: e = 306, 309 bytes.
      {"long extension",
       [](LzpackStream& s) {
         s.Literal('c');
         s.Literal('b');
         s.Literal('a');
         s.Bits(1, 1);
         s.Bits(0, 13);
         s.Bits(3, 2);
         s.Bits(7, 3);
         s.Bits(31, 5);
         s.Bits(255, 8);
         s.Bits(10, 8);
       },
       312, abc_309},
      {"empty body", [](LzpackStream&) {}, 0, "<fail>"},
      {"stream ends early", [](LzpackStream& s) { s.Literal('a'); }, 10, "<fail>"},
      {"copy reads above the output", [](LzpackStream& s) { s.Copy(0, 0); }, 10, "<fail>"},
      {"copy runs past the start",
       [](LzpackStream& s) {
         s.Literal('c');
         s.Literal('b');
         s.Literal('a');
         s.Copy(0, 5);  // 8 bytes where 2 are left
       },
       5, "<fail>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LzpackStream s;
    c.tokens(s);
    const std::vector<uint8_t> data = LzpackAssemble(s, c.body_size, prefix.data());
    EXPECT_EQ(DecodeBody(data), c.body);
  }
}

TEST(MwLzp, RefusesWhatItCannotDecode) {
  const std::vector<uint8_t> data = LzpackCompress(Text(4000));
  uint8_t save[256];
  std::vector<uint8_t> out(4000);
  EXPECT_EQ(mwLzp_Decode(save, data.data(), static_cast<int64_t>(data.size()), out.data(), 3999),
            0);
  EXPECT_EQ(mwLzp_Decode(nullptr, data.data(), static_cast<int64_t>(data.size()), out.data(), 4000),
            0);
  EXPECT_EQ(mwLzp_Decode(save, data.data(), 271, out.data(), 4000), 0);
  std::vector<uint8_t> unsigned_data = data;
  unsigned_data[0] = 'm';
  EXPECT_EQ(
      mwLzp_Decode(save, unsigned_data.data(), static_cast<int64_t>(data.size()), out.data(), 4000),
      0);
  // A larger destination is fine: the decoded size comes from the header.
  std::vector<uint8_t> big(5000, 0xEE);
  EXPECT_EQ(mwLzp_Decode(save, data.data(), static_cast<int64_t>(data.size()), big.data(), 5000),
            4000);
  EXPECT_EQ(big[4000], 0xEE);
}

TEST(MwLzp, CompressedDataRoundTripsOutOfPlaceAndInPlace) {
  struct Case {
    const char* name;
    std::string data;
    bool in_place;  // decodes in its own buffer
  };
  std::string image;  // 24-bit pixels: flat tiles with an outlined sprite repeated across the sheet
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const bool sprite = (x % 16 - 8) * (x % 16 - 8) + (y % 16 - 8) * (y % 16 - 8) < 30;
      const int tile = (x / 16 + y / 16) % 3;
      image += static_cast<char>(sprite ? 250 : 40 * tile);
      image += static_cast<char>(sprite ? 180 : 90);
      image += static_cast<char>(sprite ? x % 16 * 8 : 20 + tile);
    }
  }
  const Case cases[] = {
      {"text", Text(20000), true},
      {"image", image, true},
      {"just over the prefix", Text(257), true},  // the output lies above the whole stream
      {"noise", Noise(6000), false},              // grows: in place it would overwrite its input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> packed = LzpackCompress(c.data);
    const int64_t size = static_cast<int64_t>(c.data.size());
    ASSERT_EQ(mwLzp_GetDecodedSize(packed.data(), static_cast<int64_t>(packed.size())), size);
    uint8_t save[256];
    std::vector<uint8_t> out(c.data.size());
    ASSERT_EQ(
        mwLzp_Decode(save, packed.data(), static_cast<int64_t>(packed.size()), out.data(), size),
        size);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.data);

    std::vector<uint8_t> buffer(std::max(packed.size(), c.data.size()), 0);
    memcpy(buffer.data(), packed.data(), packed.size());
    const int64_t in_place = mwLzp_Decode(save, buffer.data(), static_cast<int64_t>(packed.size()),
                                          buffer.data(), static_cast<int64_t>(buffer.size()));
    if (c.in_place) {
      ASSERT_EQ(in_place, size);
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), c.data);
    } else {
      EXPECT_EQ(in_place, 0);
    }
  }
}

}  // namespace
