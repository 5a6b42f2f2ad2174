#include "common/source/module/battle/battlenaming.h"

#include <gtest/gtest.h>

namespace Btl {
namespace {

TEST(BattleNamingTest, SceneNumbersAndMotionSuffixes) {
  EXPECT_EQ(FormatSceneNumber(123405), "#01234_05");
  EXPECT_EQ(FormatSceneNumber(0), "");
  const struct {
    uint32_t kind;
    const char* suffix;
    uint32_t fallback;
  } kinds[] = {{1, "", 1},      {2, "_g", 1},     {16, "_gm", 2},     {32, "_um", 4},
               {128, "_gx", 2}, {512, "_smx", 8}, {1024, "_gmx", 16}, {2048, "_umx", 32},
               {3, "", 1},      {4096, "", 1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    EXPECT_STREQ(MotionSuffix(k.kind), k.suffix);
    EXPECT_EQ(MotionFallback(k.kind), k.fallback);
  }
}

TEST(BattleNamingTest, TheSuffixFollowsTheFallbacksToAKindTheUnitHas) {
  uint8_t bytes[InfoRecord::kSize] = {};
  auto setKinds = [&](uint32_t kinds, uint8_t noG, uint8_t noGm) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(kinds >> (8 * i));
    bytes[125] = noG;
    bytes[126] = noGm;
  };
  const InfoRecord record(bytes, sizeof(bytes));
  const struct {
    uint32_t kinds;
    uint8_t noG;
    uint8_t noGm;
    uint32_t asked;
    int sceneKind;
    const char* suffix;
  } cases[] = {
      {1, 0, 0, 1024, 0, ""},  // 1024, 16, 2, 1
      {1 | 2, 0, 0, 1024, 0, "_g"},
      {1 | 2, 1, 0, 128, 7, ""},    // g barred in scene kind 7: 2 skipped
      {1 | 2, 1, 0, 128, 3, "_g"},  // not barred outside scene kinds 6..10
      {1 | 16, 0, 1, 1024, 6, ""},  // gm barred for the gmx ask
      {1 | 128, 0, 0, 128, 8, "_gx"},
      {1 | 32, 0, 0, 2048, 9, "_um"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kinds << " asked " << c.asked << " in " << c.sceneKind);
    setKinds(c.kinds, c.noG, c.noGm);
    EXPECT_STREQ(ChooseMotionSuffix(record, c.asked, c.sceneKind), c.suffix);
  }
}

}  // namespace
}  // namespace Btl
