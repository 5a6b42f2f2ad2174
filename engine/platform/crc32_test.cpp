#include "engine/platform/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dav {
namespace {

TEST(Crc32Test, StandardCheckValues) {
  struct Case {
    std::string data;
    uint32_t crc;
  };
  const std::vector<Case> cases = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(Crc32::Instance().Compute(c.data.data(), c.data.size()), c.crc);
  }
}

TEST(Crc32Test, EveryCallStartsAfresh) {
  const Crc32 crc;
  const char digits[] = "123456789";
  EXPECT_EQ(crc.Compute(digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc.Compute(digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc.Compute(digits, 0), 0u);
}

}  // namespace
}  // namespace dav
