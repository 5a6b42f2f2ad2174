#include "tools/mpv1enc/mpv1writer.h"

#include <gtest/gtest.h>

namespace {

std::string Mpv1BitString(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 7; i >= 0; --i) s += ((b >> i) & 1) ? '1' : '0';
  return s;
}

TEST(Mpv1Writer, IncrementsAndEscapesUseTheStandardCodes) {
  struct Case {
    uint32_t increment;
    int stuffing;
    std::string bits;
  };
  const Case cases[] = {
      {1, 0, "1"},
      {8, 0, "0000111"},
      {33, 0, "00000011000"},
      {35, 1,
       "00000001111"
       "00000001000"
       "011"},
  };
  for (const Case& c : cases) {
    Mpv1Enc::Mpv1Writer w;
    w.AddressIncrement(c.increment, c.stuffing);
    EXPECT_EQ(Mpv1BitString(w.data()).substr(0, c.bits.size()), c.bits) << c.increment;
    EXPECT_EQ(w.data().size(), (c.bits.size() + 7) / 8);
  }
  struct Escape {
    uint32_t run;
    int32_t level;
    std::string bits;
  };
  const Escape escapes[] = {
      {3, -1,
       "000001"
       "000011"
       "11111111"},
      {0, 200,
       "000001"
       "000000"
       "00000000"
       "11001000"},
      {63, -200,
       "000001"
       "111111"
       "10000000"
       "00111000"},
  };
  for (const Escape& e : escapes) {
    Mpv1Enc::Mpv1Writer w;
    w.DctEscape(e.run, e.level);
    EXPECT_EQ(Mpv1BitString(w.data()).substr(0, e.bits.size()), e.bits) << e.level;
  }
}

TEST(Mpv1Writer, StartCodesBeginOnByteBoundaries) {
  Mpv1Enc::Mpv1Writer w;
  w.Bits(5, 3);
  w.StartCode(0xB8);
  EXPECT_EQ(w.data(), (std::vector<uint8_t>{0xA0, 0x00, 0x00, 0x01, 0xB8}));
}

}  // namespace
