// Effect files and identities: the names the effect system loads and the
// packed identities the battle core hands to effect nodes.

#include "common/source/module/battle/scene/effectnames.h"

#include <gtest/gtest.h>

#include <climits>

namespace Scene {
namespace {

TEST(EffectNamesTest, EffectPathsGetThePackageExtensionAndStayInTheDataFolder) {
  const struct {
    const char* path;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"battle/effects/fire.eff", "data/battle/effects/fire.fgv"},
      {"battle\\fx.v2/smoke", "data/battle/fx.v2/smoke.fgv"},  // a dot in a folder stays
      {"spark.a.b", "data/spark.a.fgv"},
      {"spark", "data/spark.fgv"},
      {"", nullptr},
      {"../save/x.eff", nullptr},
      {"/etc/x.eff", nullptr},
      {"battle/.eff", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> file = EffectPackagePath(c.path);
    if (c.file == nullptr) {
      EXPECT_FALSE(file) << c.path;
    } else {
      EXPECT_EQ(file.value_or("(none)"), c.file) << c.path;
    }
  }
}

TEST(EffectNamesTest, SwitchingEffectsNameTheirFileAndPackTheirIdentity) {
  EXPECT_EQ(SwitchingEffectPath({3, 12, 1}, 5), "data/battle/effects/03/03_12_005_01.fgv");
  EXPECT_EQ(SwitchingEffectPath({123, 4, 56}, 7890), "data/battle/effects/123/123_04_7890_56.fgv");
  EXPECT_EQ(SwitchingEffectPath({INT_MIN, INT_MIN, INT_MIN}, INT_MIN),
            "data/battle/effects/-2147483648/"
            "-2147483648_-2147483648_-2147483648_-2147483648.fgv")
      << "the widest numbers fit";

  // The type is not part of the identity; decoding uses the low 27 bits.
  EXPECT_EQ(SwitchingEffectIdentity({3, 12, 1}), 3120100u);
  const struct {
    uint32_t identity;
    SwitchingEffectNumbers numbers;
  } decoded[] = {
      {3120100u, {3, 12, 1}},
      {3120100u | 7u << 27, {3, 12, 1}},
      {99999999u, {99, 99, 99}},
      {134217727u, {134, 21, 77}},  // 2^27 - 1
  };
  for (const auto& c : decoded) {
    const SwitchingEffectNumbers n = DecodeSwitchingEffectIdentity(c.identity);
    EXPECT_EQ(n.group, c.numbers.group) << c.identity;
    EXPECT_EQ(n.number, c.numbers.number) << c.identity;
    EXPECT_EQ(n.variation, c.numbers.variation) << c.identity;
  }
}

TEST(EffectNamesTest, BulletsNameTheirFileByLetterAndAdjustedType) {
  const struct {
    int32_t type;
    bool failsCapability;
    bool alternativeForm;
    int32_t adjusted;
  } types[] = {
      {3, false, false, 3},    {3, true, false, 5},     {4, true, true, 6},
      {5, true, false, 5},     {1, false, true, 101},   {2, true, true, 102},
      {201, false, true, 101}, {202, false, true, 102}, {202, false, false, 202},
      {101, false, true, 101},
  };
  for (const auto& c : types)
    EXPECT_EQ(AdjustedBulletType(c.type, c.failsCapability, c.alternativeForm), c.adjusted)
        << c.type << " " << c.failsCapability << c.alternativeForm;

  EXPECT_EQ(BulletEffectPath({2, 5, 7, 3}, 101).value_or(""),
            "data/battle/effects/99_bullet/c05_07_101_03.fgv");
  EXPECT_EQ(BulletEffectPath({5, 0, 0, 0}, 0).value_or(""),
            "data/battle/effects/99_bullet/f00_00_000_00.fgv");
  EXPECT_FALSE(BulletEffectPath({6, 0, 0, 0}, 0));
  EXPECT_FALSE(BulletEffectPath({-1, 0, 0, 0}, 0));

  const uint32_t identity = BulletIdentity({2, 5, 7, 3});
  EXPECT_EQ(identity, 3u << 27 | 5070300u);
  const BulletEffectNumbers back = DecodeBulletIdentity(identity);
  EXPECT_EQ(back.letterIndex, 2);
  EXPECT_EQ(back.group, 5);
  EXPECT_EQ(back.number, 7);
  EXPECT_EQ(back.variation, 3);
  // Without letter bits the letter reads as a, like letter bits of 1.
  EXPECT_EQ(DecodeBulletIdentity(5070300u).letterIndex, 0);
  EXPECT_EQ(DecodeBulletIdentity(1u << 27 | 5070300u).letterIndex, 0);
  EXPECT_EQ(DecodeBulletIdentity(0xFFFFFFFFu).letterIndex, 30);
}

}  // namespace
}  // namespace Scene
