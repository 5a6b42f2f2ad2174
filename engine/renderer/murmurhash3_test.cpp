#include "engine/renderer/murmurhash3.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/renderer/vertexlayout.h"

namespace dav {
namespace {

// Published check values of MurmurHash3_x86_32: every tail length, zero
// and non-zero seeds, bytes with the high bit set.
TEST(MurmurHash3Test, PublishedCheckValues) {
  struct Case {
    std::string data;
    uint32_t seed;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string("\0\0\0\0", 4), 0, 0x2362F9DE},
      {std::string("\0\0\0", 3), 0, 0x85F0B427},
      {std::string("\0\0", 2), 0, 0x30F4C306},
      {std::string("\0", 1), 0, 0x514E28B7},
      {"\xFF\xFF\xFF\xFF", 0, 0x76293B50},
      {"\x21\x43\x65\x87", 0, 0xF55B516B},
      {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
      {"\x21\x43\x65", 0, 0x7E4A8634},
      {"\x21\x43", 0, 0xA0F7B07A},
      {"\x21", 0, 0x72661CF4},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"aaa", 0x9747B28C, 0x283E0130},
      {"aa", 0x9747B28C, 0x5D211726},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"ab", 0x9747B28C, 0x74875592},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MurmurHash3(c.seed).Hash(c.data.data(), c.data.size()), c.hash)
        << "\"" << c.data << "\" seed " << c.seed;
  }
  EXPECT_EQ(MurmurHash3().GetSeed(), 0u);
  EXPECT_EQ(MurmurHash3().Hash("abc"), MurmurHash3(0).Hash("abc", 3));
}

// A vertex layout's hash is the hash of its attribute words in use, as
// little-endian bytes.
TEST(MurmurHash3Test, VertexLayoutHashesItsWords) {
  VertexLayout layout;
  layout.AddAttribute(3, kVertexElementFloat, 0);
  layout.AddAttribute(2, kVertexElementFloat, 8);
  const uint8_t words[] = {3, 0, 6, 0, 2, 12, 6, 8};
  EXPECT_EQ(layout.hash, MurmurHash3().Hash(words, sizeof(words)));
}

}  // namespace
}  // namespace dav
