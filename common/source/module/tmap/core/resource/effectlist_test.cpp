#include "common/source/module/tmap/core/resource/effectlist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/source/module/tmap/testsupport/listbytes.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using TMapTest::ListBytes;

constexpr const char* kMissingEffectLine =
    "[TMapEffectList] 指定されたエフェクトID (%d) が見つかりません。\n";

std::string MissingEffect(int number) {
  char line[128];
  std::snprintf(line, sizeof line, kMissingEffectLine, number);
  return line;
}

ListBytes EffectFile() {
  ListBytes b;
  b.Magic("TMEL").U32(3);
  b.U32(10).Text("hit_s").U32(20).Text("hit_m").U32(0x80000000u).Text("big");
  b.U32(2).U32(5).Text("ssa_in").U32(7).Text("ssa_out");
  return b;
}

ListBytes MapWeaponFile() {
  ListBytes b;
  b.Magic("TMMW").U32(3);
  b.Text("G0001U00100")
      .Text("mw_beam")
      .Text("G0001U00200")
      .Text("")
      .Text("G0002U00100")
      .Text("mw_bomb");
  b.U8(1).U8(0).U8(2);                                        // piece-animation flags
  b.U8(2).U8(3).U8(250).U8(1).U8(0).U8(0).U8(4).U8(9).U8(1);  // kind, y, x
  return b;
}

TEST(EffectListTest, EffectNumbersAreFoundByBisectionAndMissingOnesReported) {
  EffectList list;
  const ListBytes file = EffectFile();
  ASSERT_TRUE(list.ReadEffectList(file.Data(), file.Size()));
  native::testing::LogCapture logged;
  EXPECT_EQ(list.GetEffectName(10), "hit_s") << "smallest";
  EXPECT_EQ(list.GetEffectName(0x80000000u), "big") << "largest, compared unsigned";
  EXPECT_EQ(list.GetSsaEffectName(7), "ssa_out");
  EXPECT_EQ(logged.Text(), "");
  EXPECT_EQ(list.GetEffectName(15), "") << "between two numbers";
  EXPECT_EQ(list.GetSsaEffectName(10), "") << "the first table's number is not an SSA one";
  EXPECT_EQ(logged.Text(), MissingEffect(15) + MissingEffect(10));
}

TEST(EffectListTest, MapWeaponEntriesAnswerByUnitKey) {
  EffectList list;
  const ListBytes file = MapWeaponFile();
  ASSERT_TRUE(list.ReadMapWeaponList(file.Data(), file.Size()));
  native::testing::LogCapture logged;
  EXPECT_EQ(list.GetMapWeaponEffectName("G0002U00100"), "mw_bomb");
  EXPECT_EQ(list.GetMapWeaponKind("G0001U00100"), 2);
  EXPECT_EQ(list.GetMapWeaponOffset("G0001U00100"), (CellPos{250, 3})) << "x third, y second";
  EXPECT_TRUE(list.IsMapWeaponKomaAnime("G0002U00100"));
  EXPECT_FALSE(list.IsMapWeaponKomaAnime("G0001U00200"));
  EXPECT_EQ(logged.Text(), "");
  // An entry whose effect name is empty is reported like a missing key.
  EXPECT_EQ(list.GetMapWeaponEffectName("G0001U00200"), "");
  EXPECT_TRUE(
      logged.Contains("[TMapEffectList] 指定されたユニットID (G0001U00200) "
                      "に対応するマップ兵器が見つかりません。\n"));
  EXPECT_EQ(list.GetMapWeaponKind("none"), 1);
  EXPECT_EQ(list.GetMapWeaponOffset("none"), (CellPos{0, 0}));
  EXPECT_FALSE(list.IsMapWeaponKomaAnime("none"));
  EXPECT_EQ(list.GetMapWeaponKind("g0002u00100"), 1) << "keys compare exactly";
}

// Foreign, cut and hostile images: the list's message, nothing read past
// the end, only whole entries kept, and no effect name that leaves its
// folder.
TEST(EffectListTest, DamagedFilesKeepWholeEntriesAndRefuseUnsafeNames) {
  const std::string effect = EffectFile().Get();
  const std::string weapon = MapWeaponFile().Get();
  const struct {
    const char* what;
    bool weaponFile;
    std::string image;
    size_t entries;
    const char* line;
  } cases[] = {
      {"foreign", false, "XMEL" + effect.substr(4), 0,
       "[TMapEffectList] 違うタイプのデータです。(FourCC = 4C454D58)\n"},
      {"empty", false, "", 0, "[TMapEffectList] 違うタイプのデータです。(FourCC = 0)\n"},
      {"cut in the first table", false, effect.substr(0, 20), 1,
       "[TMapEffectList] データが途中で切れています。(1 / 3)\n"},
      {"count beyond the image", false,
       ListBytes().Magic("TMEL").U32(0xFFFFFFFFu).U32(1).Text("a").Get(), 1, "(1 / 4294967295)"},
      {"weapon foreign", true, effect, 0, "(FourCC = 544D454C)"},
      {"weapon cut in the kinds", true, weapon.substr(0, weapon.size() - 2), 2,
       "[TMapEffectList] データが途中で切れています。(2 / 3)\n"},
  };
  for (const auto& c : cases) {
    EffectList list;
    native::testing::LogCapture logged;
    const auto* data = reinterpret_cast<const uint8_t*>(c.image.data());
    EXPECT_FALSE(c.weaponFile ? list.ReadMapWeaponList(data, c.image.size())
                              : list.ReadEffectList(data, c.image.size()))
        << c.what;
    EXPECT_EQ(c.weaponFile ? list.GetMapWeaponCount() : list.GetEffectCount(), c.entries) << c.what;
    EXPECT_TRUE(logged.Contains(c.line)) << c.what << ": " << logged.Text();
  }

  ListBytes hostile;
  hostile.Magic("TMEL").U32(3).U32(3).Text("../../save").U32(1).Text("a/b").U32(2).Text("ok");
  hostile.U32(0);
  EffectList list;
  native::testing::LogCapture logged;
  ASSERT_TRUE(list.ReadEffectList(hostile.Data(), hostile.Size()));
  EXPECT_EQ(list.GetEffectName(3), "");
  EXPECT_EQ(list.GetEffectName(1), "");
  EXPECT_EQ(list.GetEffectName(2), "ok") << "out-of-order numbers are put in order";
  EXPECT_TRUE(logged.Contains("[TMapEffectList] 使えないエフェクト名です。(ID = 3)\n"))
      << logged.Text();
}

}  // namespace
}  // namespace TMap
