#include "middleware/mware/base/mw_lzp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/base/testsupport/lzpreference.h"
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

// ---------------------------------------------------------------------------
// The bare decompressor: a body into an output of exactly its size

// Runs mwLzp_Decompress on exact-size copies of the stream and the output,
// so that AddressSanitizer sees any access outside either; the output, or
// "<fail>".
std::string DecompressBare(const std::vector<uint8_t>& stream, size_t output_length) {
  std::vector<uint8_t> source(stream);
  std::vector<uint8_t> out(output_length, 0xEE);
  const int64_t n = mwLzp_Decompress(
      nullptr, source.empty() ? nullptr : source.data(), static_cast<int64_t>(source.size()),
      out.empty() ? nullptr : out.data(), static_cast<int64_t>(out.size()));
  if (n == 0) return "<fail>";
  EXPECT_EQ(n, static_cast<int64_t>(output_length));
  return std::string(out.begin(), out.end());
}

TEST(MwLzp, BareBodiesFillExactlyTheirOutput) {
  std::string abc_312 = "abc";
  while (abc_312.size() < 312) abc_312 += abc_312[abc_312.size() - 3];
  // A short-distance copy that ends at the output's start: the output ends
  // in "abc", so 100 bytes of it begin "cabc".
  std::string abc_100;
  for (int i = 0; i < 34; ++i) abc_100 += "abc";
  abc_100 = abc_100.substr(2);
  struct Case {
    const char* name;
    void (*tokens)(LzpackStream&);
    size_t output;
    std::string want;  // "<fail>" when refused
  };
  const Case cases[] = {
      {"one literal", [](LzpackStream& s) { s.Literal('q'); }, 1, "q"},
      // Distance field 0 copies from 3 above: length 9 after three
      // literals repeats them three times.
      {"distance 0",
       [](LzpackStream& s) {
         s.Literal('z');
         s.Literal('y');
         s.Literal('x');
         s.Copy(0, 6);
       },
       12, "xyzxyzxyzxyz"},
      // Length fields 3, 7, 31 and 255, 10: 3 + 306 = 309 bytes.
      {"long length",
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
       312, abc_312},
      {"copies down to the start",
       [](LzpackStream& s) {
         s.Literal('c');
         s.Literal('b');
         s.Literal('a');
         s.Copy(0, 94);
       },
       100, abc_100},
      {"far copies down to the start",
       [](LzpackStream& s) {
         for (int i = 0; i < 40; ++i) s.Literal(static_cast<uint8_t>('A' + i));
         s.Copy(37, 37);  // 40 bytes from 40 above
       },
       80, ""},
      {"empty output", [](LzpackStream& s) { s.Literal('q'); }, 0, "<fail>"},
      // Reading stops at the source's start.
      {"stream runs out", [](LzpackStream& s) { s.Literal('q'); }, 2, "<fail>"},
      {"no stream", [](LzpackStream&) {}, 1, "<fail>"},
      // Copies stay inside the output written so far.
      {"copy from above the output", [](LzpackStream& s) { s.Copy(0, 0); }, 10, "<fail>"},
      {"copy past the start",
       [](LzpackStream& s) {
         s.Literal('c');
         s.Literal('b');
         s.Literal('a');
         s.Copy(0, 5);
       },
       5, "<fail>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LzpackStream s;
    c.tokens(s);
    std::string want = c.want;
    if (want.empty())  // the forty letters twice
      for (int k = 0; k < 2; ++k)
        for (int i = 39; i >= 0; --i) want += static_cast<char>('A' + i);
    EXPECT_EQ(DecompressBare(s.Stored(), c.output), want);
  }
  // As the archive readers call it: the data without its stored tail, the
  // output after its first 256 bytes.
  const std::string text = Text(5000);
  const std::vector<uint8_t> packed = LzpackCompress(text);
  std::vector<uint8_t> body(packed.begin(), packed.end() - 256);
  EXPECT_EQ(DecompressBare(body, text.size() - 256), text.substr(256));
  // Bad arguments.
  uint8_t out[4];
  EXPECT_EQ(mwLzp_Decompress(nullptr, nullptr, 5, out, 4), 0);
  EXPECT_EQ(mwLzp_Decompress(nullptr, body.data(), -1, out, 4), 0);
  EXPECT_EQ(mwLzp_Decompress(nullptr, body.data(), 5, nullptr, 4), 0);
}

TEST(MwLzp, BareDecompressionInPlaceAndOfHostileBytesStaysInItsBuffers) {
  // In place as the archive readers do it: compressed data at the buffer's
  // front, the body's output after its first 256 bytes.
  for (const bool compresses : {true, false}) {
    SCOPED_TRACE(compresses);
    const std::string data = compresses ? Text(20000) : Noise(6000);
    const std::vector<uint8_t> packed = LzpackCompress(data);
    std::vector<uint8_t> buffer(std::max(packed.size(), data.size()));
    memcpy(buffer.data(), packed.data(), packed.size());
    const int64_t body = static_cast<int64_t>(data.size()) - 256;
    const int64_t n =
        mwLzp_Decompress(nullptr, buffer.data(), static_cast<int64_t>(packed.size()) - 256,
                         buffer.data() + 256, body);
    if (compresses) {
      ASSERT_EQ(n, body);
      EXPECT_EQ(std::string(buffer.begin() + 256, buffer.begin() + 256 + body), data.substr(256));
    } else {
      EXPECT_EQ(n, 0);  // the output would overwrite input not yet read
    }
  }
  // Random bytes, out of place and in place, at many lengths: any result is
  // 0 or the full output, and nothing outside the buffers is touched.
  uint32_t x = 23121;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  int decoded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> source(1 + next() % 48);
    for (uint8_t& b : source) b = static_cast<uint8_t>(next());
    // Mostly literals and short copies decode further.
    if (trial % 2 == 0)
      for (uint8_t& b : source) b &= 0x7F;
    // Outputs the source could fill, and longer ones.
    const size_t length = 1 + next() % (trial % 4 < 2 ? source.size() : 200);
    std::vector<uint8_t> out(length);
    const int64_t n = mwLzp_Decompress(nullptr, source.data(), static_cast<int64_t>(source.size()),
                                       out.data(), static_cast<int64_t>(length));
    ASSERT_TRUE(n == 0 || n == static_cast<int64_t>(length)) << trial;
    decoded += n > 0 ? 1 : 0;
    std::vector<uint8_t> one(source.size() + length);
    memcpy(one.data(), source.data(), source.size());
    const int64_t m = mwLzp_Decompress(nullptr, one.data(), static_cast<int64_t>(source.size()),
                                       one.data(), static_cast<int64_t>(one.size()));
    ASSERT_TRUE(m == 0 || m == static_cast<int64_t>(one.size())) << trial;
  }
  EXPECT_GT(decoded, 100);  // not all refused at once
}

TEST(MwLzp, DecompressedSizeNeedsTheWholeField) {
  std::vector<uint8_t> full(16, 0);
  memcpy(full.data(), "MWLZPACK", 8);
  full[8] = 0x78;
  full[9] = 0x56;
  full[10] = 0x34;
  full[11] = 0x92;
  for (int64_t length = 0; length <= 13; ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> exact(full.begin(), full.begin() + length);  // ASan sees reads past it
    int64_t size = 7;
    const int32_t r = mwLzp_GetDecompressedSize(exact.data(), length, &size);
    EXPECT_EQ(r, length >= 12 ? 0 : -1);
    EXPECT_EQ(size, length >= 12 ? int64_t{0x92345678} : -1);
  }
  int64_t size = 7;
  EXPECT_EQ(mwLzp_GetDecompressedSize(nullptr, 16, &size), -1);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(mwLzp_GetDecompressedSize(full.data(), 16, nullptr), 0);
}

// ---------------------------------------------------------------------------
// The decoder against the plain reference decoder

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Appends a copy of a random extension class among the first `classes`
// (2-bit, 5-bit, 10-bit, long, and long ending on 255 then 0) from a
// distance near or far; within the bytes produced so far unless
// anyDistance.
void RandomCopy(LzpackStream& s, uint32_t& r, uint64_t& produced, bool anyDistance,
                uint32_t classes = 5) {
  const uint64_t reach = anyDistance ? 8192 : std::min<uint64_t>(produced - 2, 8192);
  const uint32_t distance =
      static_cast<uint32_t>(NextRandom(r) % 8 == 0 ? NextRandom(r) % reach
                                                   : NextRandom(r) % std::min<uint64_t>(reach, 24));
  uint64_t extension = 0;
  switch (NextRandom(r) % classes) {
    case 0:
      extension = NextRandom(r) % 3;
      break;
    case 1:
      extension = 3 + NextRandom(r) % 7;
      break;
    case 2:
      extension = 10 + NextRandom(r) % 31;
      break;
    case 3:
      extension = 41 + NextRandom(r) % 300;
      break;
    default:
      extension = 41 + 255 * (NextRandom(r) % 4);
      break;
  }
  s.Copy(distance, extension);
  produced += extension + 3;
}

// Token streams drawn at random: literals and copies of every extension
// class, distances near and far (some reaching above the output), with a
// body size that matches what the tokens produce or misses it.
std::vector<uint8_t> RandomTokens(uint32_t seed) {
  uint32_t r = seed;
  LzpackStream s;
  uint64_t produced = 0;
  // Most streams copy only from bytes already written; the rest may reach
  // above the output.
  const bool anyDistance = NextRandom(r) % 4 == 0;
  const int tokens = 1 + static_cast<int>(NextRandom(r) % 400);
  for (int i = 0; i < tokens; ++i) {
    if (produced < 3 || NextRandom(r) % 2 == 0) {
      s.Literal(static_cast<uint8_t>(NextRandom(r)));
      ++produced;
    } else {
      RandomCopy(s, r, produced, anyDistance);
    }
  }
  uint64_t body = produced;
  switch (NextRandom(r) % 8) {
    case 0:  // the stream runs out
      body = produced + 1 + NextRandom(r) % 5;
      break;
    case 1:  // the last token reaches past the start of the output
      body = produced - 1;
      break;
    default:
      break;
  }
  const std::vector<uint8_t> prefix = Prefix();
  return LzpackAssemble(s, static_cast<uint32_t>(body), prefix.data());
}

// Well-formed streams that decode in place only while the input starts
// low enough, and whose tightest spot lies inside the stream: copies
// first (the write position runs towards the read position), then a
// stretch of literals (which take more input than they give output).
std::vector<uint8_t> CopiesThenLiterals(uint32_t seed) {
  // Some seeds draw copies of the shorter extension classes only.
  const uint32_t classes = 1 + seed % 5;
  uint32_t r = seed;
  LzpackStream s;
  uint64_t produced = 0;
  while (produced < 3) {
    s.Literal(static_cast<uint8_t>(NextRandom(r)));
    ++produced;
  }
  const int copies = 200 + static_cast<int>(NextRandom(r) % 300);
  for (int i = 0; i < copies; ++i) {
    if (NextRandom(r) % 3 == 0) {
      s.Literal(static_cast<uint8_t>(NextRandom(r)));
      ++produced;
    } else {
      RandomCopy(s, r, produced, false, classes);
    }
  }
  const int literals = 800 + static_cast<int>(NextRandom(r) % 1200);
  for (int i = 0; i < literals; ++i) {
    s.Literal(static_cast<uint8_t>(NextRandom(r)));
    ++produced;
  }
  const std::vector<uint8_t> prefix = Prefix();
  return LzpackAssemble(s, static_cast<uint32_t>(produced), prefix.data());
}

// Decodes the data with both decoders in one layout and expects the same
// result, and the same bytes when they succeed. inputAt/outputAt place the
// data and the destination in one buffer when inPlace, else they get
// buffers of their own.
void ExpectSameResult(const std::vector<uint8_t>& data, bool inPlace, size_t inputAt,
                      size_t outputAt) {
  const int64_t length = static_cast<int64_t>(data.size());
  const int64_t decoded = mwLzp_GetDecodedSize(data.data(), length);
  const size_t capacity = decoded > 0 ? static_cast<size_t>(decoded) : 300;
  std::vector<uint8_t> results[2];
  int64_t answers[2];
  for (int which = 0; which < 2; ++which) {
    uint8_t save[256];
    std::vector<uint8_t> input;
    std::vector<uint8_t>& output = results[which];
    uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    if (inPlace) {
      output.assign(std::max(inputAt + data.size(), outputAt + capacity), 0xA5);
      memcpy(output.data() + inputAt, data.data(), data.size());
      src = output.data() + inputAt;
      dst = output.data() + outputAt;
    } else {
      input = data;  // exact sizes, so that ASan sees a read past either
      output.assign(capacity, 0xA5);
      src = input.data();
      dst = output.data();
    }
    answers[which] =
        which == 0
            ? mwLzp_Decode(save, src, length, dst, static_cast<int64_t>(capacity))
            : mwtest::LzpReferenceDecode(save, src, length, dst, static_cast<int64_t>(capacity));
    // Only the decoded bytes are defined.
    if (answers[which] > 0) {
      output = std::vector<uint8_t>(dst, dst + answers[which]);
    } else {
      output.clear();
    }
  }
  ASSERT_EQ(answers[0], answers[1]);
  ASSERT_EQ(results[0], results[1]);
}

void ExpectSameResultInEveryLayout(const std::vector<uint8_t>& data) {
  ExpectSameResult(data, false, 0, 0);
  // The loader's layout: data at the start of the buffer it decodes into;
  // then the data a little further in (the output starts below it), and
  // the output a little further in (its end moves away from the input).
  for (size_t at : {0, 1, 7, 64, 300}) ExpectSameResult(data, true, at, 0);
  for (size_t at : {1, 5, 8, 33}) ExpectSameResult(data, true, 0, at);
}

TEST(MwLzp, DecodesLikeThePlainDecoderOnVariedAndDamagedInputs) {
  std::vector<std::vector<uint8_t>> inputs;
  // Real compressed data of different kinds and sizes.
  std::string runs;  // long runs of 1- to 7-byte patterns: near copies of every length class
  for (int i = 0; runs.size() < 30000; ++i) {
    const std::string unit = Text(1 + i % 7);
    for (int k = 0; k < 1 + (i * 37) % 900; ++k) runs += unit;
  }
  for (size_t size : {257, 258, 300, 1000, 4099, 20000}) {
    inputs.push_back(LzpackCompress(Text(size)));
    inputs.push_back(LzpackCompress(Noise(size)));
    inputs.push_back(LzpackCompress(runs.substr(0, size)));
    inputs.push_back(LzpackCompress(Text(size / 2) + Noise(size - size / 2), 4));
  }
  // Hand-made token streams, well-formed or not, whole and with the first
  // stream byte (the last one decoded) cut off, which leaves the last token
  // anywhere from one to eight bits short.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    inputs.push_back(RandomTokens(seed));
    std::vector<uint8_t> cut = inputs.back();
    if (cut.size() > 272) {
      cut.erase(cut.begin() + 16);
      inputs.push_back(cut);
    }
  }
  // Damage to real data: the stream cut at its far end (where decoding
  // finishes) or at its near end, bits flipped, and random bytes.
  const std::vector<uint8_t> text = LzpackCompress(Text(6000));
  const size_t stream = text.size() - 272;
  uint32_t r = 77;
  for (int i = 0; i < 60; ++i) {
    const size_t cut = 1 + NextRandom(r) % stream;
    std::vector<uint8_t> far = text;
    far.erase(far.begin() + 16, far.begin() + 16 + static_cast<std::ptrdiff_t>(cut));
    inputs.push_back(far);
    // Built from the two kept pieces: an erase that moves the last 256
    // bytes down trips GCC 12's bogus -Wstringop-overflow at -O2.
    std::vector<uint8_t> near(text.begin(), text.end() - 256 - static_cast<std::ptrdiff_t>(cut));
    near.insert(near.end(), text.end() - 256, text.end());
    inputs.push_back(near);
    std::vector<uint8_t> flipped = text;
    for (int k = 0; k < 1 + i % 4; ++k) {
      flipped[16 + NextRandom(r) % stream] ^= static_cast<uint8_t>(1u << (NextRandom(r) % 8));
    }
    inputs.push_back(flipped);
    std::vector<uint8_t> random(272 + NextRandom(r) % 2000);
    for (uint8_t& b : random) b = static_cast<uint8_t>(NextRandom(r));
    memcpy(random.data(), "MWLZPACK", 8);
    mwfstest::PutLE32(random, 8, NextRandom(r) % 20000);
    inputs.push_back(random);
  }

  int succeeded = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "input " << i << " of " << inputs[i].size() << " bytes");
    ExpectSameResultInEveryLayout(inputs[i]);
    if (HasFatalFailure()) return;
    uint8_t save[256];
    std::vector<uint8_t> out(std::max<int64_t>(
        mwLzp_GetDecodedSize(inputs[i].data(), static_cast<int64_t>(inputs[i].size())), 300));
    succeeded += mwLzp_Decode(save, inputs[i].data(), static_cast<int64_t>(inputs[i].size()),
                              out.data(), static_cast<int64_t>(out.size())) > 0;
  }
  // Both outcomes are well represented.
  EXPECT_GT(succeeded, 100);
  EXPECT_LT(succeeded, static_cast<int>(inputs.size()) - 100);
}

// In place, a write must land on input the format's reader has already
// taken. Moving the input up the buffer byte by byte finds where decoding
// in place stops working; the decoder must agree with the plain one on
// both sides of that edge, for data whose edge falls on literals and on
// copies.
TEST(MwLzp, InPlaceDecodingStopsWorkingExactlyWhereThePlainDecoderDoes) {
  std::string runs;
  for (int i = 0; runs.size() < 12000; ++i) runs += std::string(1 + (i * 13) % 200, "xyz"[i % 3]);
  std::vector<std::vector<uint8_t>> inputs = {
      LzpackCompress(Text(12000)),
      LzpackCompress(runs),
      LzpackCompress(Noise(1800) + Text(6000)),  // the edge comes after a stretch of literals
      LzpackCompress(Text(3000) + Noise(500) + runs.substr(0, 5000)),
  };
  for (uint32_t seed = 1; seed <= 250; ++seed) inputs.push_back(CopiesThenLiterals(seed));

  int edges = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t>& data = inputs[i];
    const int64_t length = static_cast<int64_t>(data.size());
    const int64_t size = mwLzp_GetDecodedSize(data.data(), length);
    // Decodes with the input at offset `at` of a buffer that the output
    // fills from its start; the decoded bytes go to out.
    auto decodeAt = [&](int64_t at, bool reference, std::vector<uint8_t>* out) {
      std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, at + length)), 0);
      memcpy(buffer.data() + at, data.data(), data.size());
      uint8_t save[256];
      const int64_t n =
          reference ? mwtest::LzpReferenceDecode(save, buffer.data() + at, length, buffer.data(),
                                                 static_cast<int64_t>(buffer.size()))
                    : mwLzp_Decode(save, buffer.data() + at, length, buffer.data(),
                                   static_cast<int64_t>(buffer.size()));
      if (out != nullptr && n > 0) out->assign(buffer.begin(), buffer.begin() + n);
      return n;
    };
    // Streams that cannot decode in place at all have no edge.
    if (size <= 256 || decodeAt(0, true, nullptr) == 0) continue;
    // The largest offset the plain decoder still manages: it manages 0,
    // and fails once the input starts just below the output's end (the
    // input lies above the write position from the start).
    int64_t good = 0, bad = size - 1;
    ASSERT_EQ(decodeAt(bad, true, nullptr), 0);
    while (bad - good > 1) {
      const int64_t mid = (good + bad) / 2;
      (decodeAt(mid, true, nullptr) > 0 ? good : bad) = mid;
    }
    std::vector<uint8_t> expected, out;
    ASSERT_EQ(decodeAt(good, true, &expected), size);
    EXPECT_EQ(decodeAt(good, false, &out), size);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(decodeAt(good + 1, false, nullptr), 0);
    ++edges;
  }
  EXPECT_GT(edges, 100);
}

}  // namespace
