#include "common/source/module/battle/battletables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/source/module/battle/voicetable.h"
#include "common/source/system/language/language.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace Btl {
namespace {

// A little-endian file image under construction.
struct Image {
  std::string bytes;

  Image() = default;
  Image(uint32_t magic, uint32_t version, std::vector<uint32_t> counts = {}) {
    U32(magic);
    U32(version);
    for (uint32_t count : counts) U32(count);
  }
  size_t U32(uint32_t v) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    Set32(at, v);
    return at;
  }
  void Set8(size_t at, uint8_t v) { bytes[at] = static_cast<char>(v); }
  void Set16(size_t at, uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  void Set32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  void SetF32(size_t at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    Set32(at, bits);
  }
  // A zeroed record; returns its offset.
  size_t Record(size_t size) {
    const size_t at = bytes.size();
    bytes.resize(at + size, '\0');
    return at;
  }
  // The language string table that follows the records.
  void Strings(const std::vector<std::pair<uint32_t, std::string>>& strings) {
    Image table(0x53545254, 0x10100, {static_cast<uint32_t>(strings.size())});
    size_t offset = 12 + 8 * strings.size();
    for (const auto& [id, text] : strings) {
      table.U32(id);
      table.U32(static_cast<uint32_t>(offset));
      offset += text.size() + 1;
    }
    for (const auto& entry : strings) table.bytes += entry.second + '\0';
    bytes += table.bytes;
  }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(bytes.data()); }
};

constexpr uint32_t kUnit = 130000100u;                 // G1300U00100
constexpr uint32_t kOtherUnit = 130000200u;            // G1300U00200
constexpr uint32_t kPilot = 0x80000000u | 130000100u;  // G1300C00100

// An id-set blob: section A, B and C records (key, sets), and section D
// (key, [(sub-key, sets)]).
using Members = std::vector<std::pair<uint32_t, std::vector<int>>>;
Image IdSetBlob(const Members& a, const Members& b, const Members& c,
                const std::vector<std::pair<uint32_t, Members>>& d) {
  Image image(IdSetTable::kMagic, IdSetTable::kVersion,
              {static_cast<uint32_t>(a.size()), static_cast<uint32_t>(b.size()),
               static_cast<uint32_t>(c.size()), static_cast<uint32_t>(d.size())});
  auto bits = [&image](size_t at, const std::vector<int>& sets) {
    for (int set : sets) {
      const size_t word = at + 4 * static_cast<size_t>((set - 1) / 32);
      uint32_t value = 0;
      std::memcpy(&value, image.bytes.data() + word, 4);
      image.Set32(word, value | 1u << ((set - 1) % 32));
    }
  };
  for (const Members* section : {&a, &b, &c})
    for (const auto& [key, sets] : *section) {
      const size_t at = image.Record(IdSetTable::kRecordSize);
      image.Set32(at, key);
      bits(at + 4, sets);
    }
  uint32_t offset = 0;
  for (const auto& [key, records] : d) {
    image.U32(key);
    image.U32(static_cast<uint32_t>(records.size()));
    image.U32(offset);
    offset += static_cast<uint32_t>(records.size() * IdSetTable::kRecordSize);
  }
  for (const auto& entry : d)
    for (const auto& [subKey, sets] : entry.second) {
      const size_t at = image.Record(IdSetTable::kRecordSize);
      image.Set8(at, static_cast<uint8_t>(subKey));
      bits(at + 4, sets);
    }
  return image;
}

TEST(IdSetTableTest, MembershipIsAnsweredBySectionSubKeyAndTheBlobOfTheSetNumber) {
  // Set 300 is set for the unit in the first blob too: it must be looked
  // up in the second only.
  Image first =
      IdSetBlob({{kOtherUnit, {2}}, {kUnit, {1, 32, 33, 299, 300}}}, {{kPilot, {5}}},
                {{1010, {64}}}, {{kOtherUnit, {{3, {9}}}}, {kUnit, {{3, {7}}, {4, {8}}}}});
  Image second = IdSetBlob({{kUnit, {301, 512}}}, {}, {}, {});
  IdSetTable table;
  ASSERT_TRUE(table.SetData(first.Data(), first.bytes.size(), second.Data(), second.bytes.size()));
  struct Case {
    const char* what;
    bool found;
    bool expected;
  };
  const Case cases[] = {
      {"unit, set 1", table.InUnitSet(kUnit, 0, 1), true},
      {"warship kind reads section A", table.InUnitSet(kUnit, 1, 32), true},
      {"set 33 is bit 0 of the second word", table.InUnitSet(kUnit, 0, 33), true},
      {"set 299 is the first blob's last", table.InUnitSet(kUnit, 0, 299), true},
      {"set 2 is another unit's", table.InUnitSet(kUnit, 0, 2), false},
      {"set 300 is in the second blob", table.InUnitSet(kUnit, 0, 300), false},
      {"set 301", table.InUnitSet(kUnit, 0, 301), true},
      {"set 512", table.InUnitSet(kUnit, 0, 512), true},
      {"set 0", table.InUnitSet(kUnit, 0, 0), false},
      {"set 513", table.InUnitSet(kUnit, 0, 513), false},
      {"character kinds read section B", table.InUnitSet(kPilot, 2, 5), true},
      {"generic characters too", table.InUnitSet(kPilot, 3, 5), true},
      {"a unit is not looked up among characters", table.InUnitSet(kUnit, 2, 1), false},
      {"kind 4", table.InUnitSet(kUnit, 4, 1), false},
      {"other ids", table.InIdSet(1010, 64), true},
      {"other ids, another set", table.InIdSet(1010, 63), false},
      {"a unit is not an other id", table.InIdSet(kUnit, 1), false},
      {"sub-key 4 of the unit", table.InSubKeySet(kUnit, 4, 8), true},
      {"sub-key 3 of the unit, not the other's", table.InSubKeySet(kUnit, 3, 9), false},
      {"sub-key 3 of the unit", table.InSubKeySet(kUnit, 3, 7), true},
      {"a missing sub-key", table.InSubKeySet(kUnit, 5, 7), false},
      {"a negative sub-key", table.InSubKeySet(kUnit, -253, 7), false},
      {"a missing key", table.InSubKeySet(kPilot, 3, 7), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
}

TEST(IdSetTableTest, AMissingOrDamagedBlobIsLeftOutAndTheOtherKept) {
  Image first = IdSetBlob({{kUnit, {1}}}, {}, {}, {});
  Image second = IdSetBlob({{kUnit, {300}}}, {}, {}, {{kUnit, {{1, {300}}}}});
  Image damaged = second;
  damaged.Set32(IdSetTable::kHeaderSize + IdSetTable::kRecordSize + 8, 4);  // data past the end
  IdSetTable table;
  {
    native::testing::LogCapture log;
    EXPECT_FALSE(table.SetData(first.Data(), first.bytes.size(), nullptr, 0));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>({"## IdSetTable::setData - nullptr data\n"}));
  }
  EXPECT_TRUE(table.InUnitSet(kUnit, 0, 1));
  EXPECT_FALSE(table.InUnitSet(kUnit, 0, 300));
  {
    native::testing::LogCapture log;
    EXPECT_FALSE(table.SetData(nullptr, 0, damaged.Data(), damaged.bytes.size()));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>({"## IdSetTable::setData - nullptr data\n",
                                        "## IdSetTable::setData - size error (172)\n"}));
  }
  EXPECT_FALSE(table.HasBlob(0));
  EXPECT_FALSE(table.HasBlob(1));
  EXPECT_FALSE(table.InUnitSet(kUnit, 0, 1));
  ASSERT_TRUE(table.SetData(first.Data(), first.bytes.size(), second.Data(), second.bytes.size()));
  EXPECT_TRUE(table.InSubKeySet(kUnit, 1, 300));
}

// Text ids used by the record fixtures.
const std::vector<std::pair<uint32_t, std::string>> kTexts = {
    {1, "name00"},       {2, "name21"},        {10, "cockpit_low"}, {11, "cockpit"},
    {20, "dest_other"},  {21, "dest_g"},       {22, "dest_gm"},     {30, "result_g_2"},
    {31, "result_g_0"},  {32, "evasion2"},     {40, "act_last"},    {41, "act_first"},
    {50, "weapon_name"}, {51, "bullet_model"},
};

Image InformationImage() {
  Image image(InfomationTable::kMagic, InfomationTable::kVersion, {2});
  const size_t other = image.Record(InfoRecord::kSize);
  image.Set32(other, kOtherUnit);
  const size_t at = image.Record(InfoRecord::kSize);
  image.Set32(at, kUnit);
  image.Set32(at + 4, 0x83);
  image.SetF32(at + 8 + 8, 1.5f);    // g row, third role
  image.SetF32(at + 20, 7.25f);      // plain row, first role: the height
  image.SetF32(at + 32 + 4, -2.0f);  // special row, second role
  image.Set32(at + 48, 4801);        // reaction key of the g class
  image.Set8(at + 59, 9);            // category of um
  image.Set32(at + 60 + 44, 0xC0DE);
  image.Set32(at + 108, kOtherUnit);
  image.Set8(at + 125, 1);
  image.Set8(at + 127, 3);  // cockpit tension
  image.Set32(at + 128, 10);
  image.Set32(at + 132, 11);
  image.Set32(at + 140, 20);
  image.Set32(at + 144, 21);
  image.Set32(at + 148, 22);
  image.Set32(at + 164, 30);  // g class, result state 2
  image.Set32(at + 172, 31);  // g class, result state 0
  image.Set32(at + 196, 32);
  image.Set16(at + 204, 0x8003);
  image.Set8(at + 208, 6);
  image.Set32(at + 212, 1);
  image.Set32(at + 212 + 24 + 4, 2);
  image.Set32(at + 248, 41);
  image.Set32(at + 1396, 40);  // index 1, class 3, support, position 17
  image.Set8(at + 1401, 1);
  image.Set32(at + 1416, 1299);
  image.Set32(at + 1420, 1400);
  image.Set8(at + 1428, 0xFF);
  image.Set32(at + 1432, 51);
  image.Set32(at + 1436 + 12 + 8, 50);
  image.Strings(kTexts);
  return image;
}

TEST(InfomationTableTest, AUnitsRecordAnswersItsFieldsAndTexts) {
  Image image = InformationImage();
  InfomationTable table;
  ASSERT_TRUE(table.SetData(image.Data(), image.bytes.size()));
  EXPECT_EQ(table.Count(), 2u);
  const InfoRecord record = table.Find(kUnit);
  ASSERT_TRUE(record);
  EXPECT_FALSE(table.Find(kPilot));
  EXPECT_EQ(record.MotionKinds(), 0x83u);
  EXPECT_FLOAT_EQ(record.YOffset(0, 2), 1.5f);
  EXPECT_FLOAT_EQ(record.YOffset(1, 0), 7.25f);
  EXPECT_FLOAT_EQ(record.YOffset(2, 1), -2.0f);
  EXPECT_FLOAT_EQ(record.YOffset(3, 0), 0.0f);
  EXPECT_FLOAT_EQ(record.Height(), 7.25f);
  EXPECT_EQ(record.ReactionKey(128), 4801u);
  EXPECT_EQ(record.ReactionKey(1), 0u);
  EXPECT_EQ(record.Category(3), 9);
  EXPECT_EQ(record.EffectCode(11), 0xC0DEu);
  EXPECT_EQ(record.AliasUnitId(), kOtherUnit);
  EXPECT_TRUE(record.NoGMotionInScenes());
  EXPECT_FALSE(record.NoGmMotionInScenes());
  EXPECT_EQ(record.EvasionWeaponCond(2), 0x8003);
  EXPECT_EQ(record.EvasionMinTension(2), 6);
  EXPECT_TRUE(record.ForceGAction());
  EXPECT_EQ(record.SceneKey(3), 1299u);
  EXPECT_EQ(record.TargetSceneKey(), 1400u);
  EXPECT_EQ(record.BulletCount(), -1);

  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"name group 0, name 0", table.NameText(record, 0, 0), "name00"},
      {"name group 2, name 1", table.NameText(record, 2, 1), "name21"},
      {"name group 3", table.NameText(record, 3, 0), ""},
      {"weapon name group 1, name 2", table.WeaponNameText(record, 1, 2), "weapon_name"},
      {"cockpit at tension 4 (below 3 + 2)", table.CockpitName(record, 4), "cockpit_low"},
      {"cockpit at tension 5", table.CockpitName(record, 5), "cockpit"},
      {"destruction, plain motion", table.DestructionName(record, 1), "dest_other"},
      {"destruction, gx", table.DestructionName(record, 128), "dest_g"},
      {"destruction, gmx", table.DestructionName(record, 1024), "dest_gm"},
      {"result state 2 of the g class", table.ResultName(record, 2, 2), "result_g_2"},
      {"result state 0 of the g class", table.ResultName(record, 2, 0), "result_g_0"},
      {"result state 1 (text id 0)", table.ResultName(record, 2, 1), ""},
      {"result state 3", table.ResultName(record, 2, 3), ""},
      {"evasion 2", table.EvasionName(record, 2), "evasion2"},
      {"first action code", table.ActionCode(record, 0, 0, false, 0), "act_first"},
      {"last action code", table.ActionCode(record, 17, 1, true, 3), "act_last"},
      {"position 18", table.ActionCode(record, 18, 1, true, 3), ""},
      {"bullet model", table.WeaponText(record), "bullet_model"},
      {"an unknown text id", table.Text(999), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// A weapon table: units with their records (weapon number, auto pick,
// link key, name text id at group 0 name 0).
struct WeaponSpec {
  uint8_t weaponNo;
  bool autoPick = false;
  uint16_t linkKey = 0;
  uint32_t nameId = 0;
};
Image WeaponImage(const std::vector<std::pair<uint32_t, std::vector<WeaponSpec>>>& units) {
  uint32_t records = 0;
  for (const auto& unit : units) records += static_cast<uint32_t>(unit.second.size());
  Image image(WeaponTable::kMagic, WeaponTable::kVersion,
              {records, static_cast<uint32_t>(units.size())});
  uint32_t first = 0;
  for (const auto& [unit, weapons] : units) {
    image.U32(unit);
    image.U32(static_cast<uint32_t>(weapons.size()));
    image.U32(first);
    first += static_cast<uint32_t>(weapons.size());
  }
  for (const auto& unit : units)
    for (const WeaponSpec& weapon : unit.second) {
      const size_t at = image.Record(WeaponRecord::kSize);
      image.Set8(at, weapon.weaponNo);
      image.Set16(at + 2, weapon.linkKey);
      image.Set8(at + 16, weapon.autoPick ? 1 : 0);
      image.Set32(at + 44, weapon.nameId);
    }
  image.Strings(kTexts);
  return image;
}

TEST(WeaponTableTest, WeaponsAreFoundByNumberPickedAtRandomAndFollowedByLink) {
  Image image = WeaponImage({
      {kOtherUnit, {{1, true, 0x8000 | 0x405}}},
      {kUnit,
       {{1},
        {2, true, 0x0005, 50},
        {3},
        {4, true},
        {2, false, 0x8005},
        {5, true},
        {6, false, 0x0405}}},
  });
  WeaponTable table;
  ASSERT_TRUE(table.SetData(image.Data(), image.bytes.size()));
  const WeaponRecord second = table.Find(kUnit, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.LinkKey(), 0x0005) << "the first record with the number";
  EXPECT_STREQ(table.NameText(second, 0, 0), "weapon_name");
  EXPECT_FALSE(table.Find(kUnit, 7));
  EXPECT_FALSE(table.Find(kPilot, 1));

  // The pick is drawn over the unit's automatic weapons, in record order.
  const std::vector<int> automatic = {2, 4, 5};
  MersenneTwister::Seed(GetSharedRandom(), 77);
  MersenneTwister expected(77);
  for (int draw = 0; draw < 8; ++draw) {
    const int index = MersenneTwister::NextInt(expected, 0, 2);
    EXPECT_EQ(table.PickRandom(kUnit).WeaponNo(), automatic[static_cast<size_t>(index)]);
  }
  EXPECT_FALSE(table.PickRandom(kPilot));

  // Links: the other unit's record comes first in unit order; a key that is
  // itself a link finds nothing.
  const auto [unit, linked] = table.FindLinked(0x0005);
  EXPECT_EQ(unit, kOtherUnit);
  EXPECT_EQ(linked, table.Find(kOtherUnit, 1));
  EXPECT_EQ(table.FindLinked(0x0405).first, kOtherUnit);
  EXPECT_EQ(table.FindLinked(0x0006).first, 0u);
  EXPECT_FALSE(table.FindLinked(0x8005).second);
}

Image AnimationImage(const std::vector<uint32_t>& keys) {
  Image image(AnimationTable::kMagic, AnimationTable::kVersion,
              {static_cast<uint32_t>(keys.size())});
  for (uint32_t key : keys) {
    const size_t at = image.Record(SceneConditionRecord::kSize);
    image.Set32(at, key);
    image.Set32(at + 24 + 20, 2);
  }
  image.Strings(kTexts);
  return image;
}

TEST(AnimationTableTest, ScenesAreFoundByKeyOrSceneGroupAndCountTheirPlays) {
  Image image = AnimationImage({123401, 7700, 123400, 123499, 123500, 12340});
  AnimationTable table;
  ASSERT_TRUE(table.SetData(image.Data(), image.bytes.size()));
  auto keys = [](const std::vector<SceneConditionRecord>& records) {
    std::vector<uint32_t> out;
    for (const SceneConditionRecord& record : records) out.push_back(record.Key());
    return out;
  };
  EXPECT_EQ(keys(table.FindGroup(123400)), std::vector<uint32_t>({123401, 123400, 123499}));
  EXPECT_EQ(keys(table.FindGroup(123401)), std::vector<uint32_t>({123401}));
  EXPECT_TRUE(table.FindGroup(123402).empty());
  EXPECT_TRUE(table.FindGroup(0).empty());
  EXPECT_EQ(table.Count(), 6u);
  EXPECT_EQ(table.GetByIndex(5).Key(), 12340u);
  EXPECT_FALSE(table.GetByIndex(6));
  EXPECT_STREQ(table.NameText(table.Find(7700), 5), "name21");

  const SceneConditionRecord record = table.Find(123499);
  table.AddUse(record);
  table.AddUse(record);
  EXPECT_EQ(record.UseCount(), 2u);
  EXPECT_EQ(table.Find(123400).UseCount(), 0u);

  const SceneConditionRecord fallback = table.Default();
  table.AddUse(fallback);
  std::vector<uint8_t> expected(SceneConditionRecord::kSize, 0);
  expected[140] = 2;
  expected[142] = 32;
  expected[146] = 32;
  for (size_t c = 0; c < 6; ++c) {
    expected[148 + 5 * c] = 1;
    expected[150 + 5 * c] = 32;
    expected[152 + 5 * c] = 32;
  }
  EXPECT_EQ(std::vector<uint8_t>(fallback.Bytes(), fallback.Bytes() + SceneConditionRecord::kSize),
            expected);
}

TEST(CutinTableTest, CutinsAreListedByOwnerAndAliasesMapped) {
  Image cutins(CutinTable::kMagic, CutinTable::kVersion, {3});
  for (auto [owner, name, army] :
       {std::tuple{kPilot, 1u, 2}, {kOtherUnit, 2u, 3}, {kPilot, 11u, 4}}) {
    const size_t at = cutins.Record(CutinRecord::kSize);
    cutins.Set32(at, name);
    cutins.Set8(at + 7, static_cast<uint8_t>(army));
    cutins.Set16(at + 10, 0x8001);
    cutins.Set32(at + 12, owner);
    cutins.Set32(at + 24, 1010);
  }
  cutins.Strings(kTexts);
  CutinTable table;
  ASSERT_TRUE(table.SetData(cutins.Data(), cutins.bytes.size()));
  const std::vector<CutinRecord> own = table.FindAll(kPilot);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_STREQ(table.GetName(own[0]), "name00");
  EXPECT_STREQ(table.GetName(own[1]), "cockpit");
  EXPECT_EQ(own[1].Army(), 4);
  EXPECT_EQ(own[1].WeaponCond(), 0x8001);
  EXPECT_EQ(own[1].StageCond(), 1010u);
  EXPECT_TRUE(table.FindAll(kUnit).empty());

  Image same(CutinSameTable::kMagic, CutinSameTable::kVersion, {3});
  for (uint32_t v : {5u, 50u, 6u, 60u, 5u, 500u}) same.U32(v);
  CutinSameTable aliases;
  ASSERT_TRUE(aliases.SetData(same.Data(), same.bytes.size()));
  EXPECT_EQ(aliases.Map(5), 50u);
  EXPECT_EQ(aliases.Map(6), 60u);
  EXPECT_EQ(aliases.Map(7), 7u);
}

TEST(BattleTablesTest, EveryTableRefusesDamagedDataWithItsOwnMessageAndFindsNothing) {
  InfomationTable information;
  WeaponTable weapon;
  AnimationTable animation;
  CutinTable cutin;
  CutinSameTable same;
  using Setter = std::function<bool(uint8_t*, size_t)>;
  const Setter setInformation = [&](uint8_t* d, size_t s) { return information.SetData(d, s); };
  const Setter setWeapon = [&](uint8_t* d, size_t s) { return weapon.SetData(d, s); };
  const Setter setAnimation = [&](uint8_t* d, size_t s) { return animation.SetData(d, s); };
  const Setter setCutin = [&](uint8_t* d, size_t s) { return cutin.SetData(d, s); };
  const Setter setSame = [&](uint8_t* d, size_t s) { return same.SetData(d, s); };
  auto nothingFound = [&] {
    return !information.Find(kUnit) && !weapon.Find(kUnit, 1) && animation.Count() == 0 &&
           cutin.FindAll(kPilot).empty() && same.Map(5) == 5;
  };

  Image weaponPastRecords = WeaponImage({{kUnit, {{1}}}});
  weaponPastRecords.Set32(16 + 8, 1);  // the unit's first record is the second of one
  Image manyInformation = InformationImage();
  manyInformation.Set32(8, 0x00FFFFFF);
  Image cutShortAnimation = AnimationImage({7700});
  cutShortAnimation.bytes.resize(12 + 300);
  Image sameMagic(0x4353414E, CutinSameTable::kVersion, {0});
  Image cutinVersion(CutinTable::kMagic, 0x10200, {0});
  struct Case {
    const char* what;
    Setter set;
    std::string image;
    std::string message;
  };
  auto sizeError = [](const char* table, const Image& image) {
    return std::string("## ") + table + "::setData - size error (" +
           std::to_string(image.bytes.size()) + ")\n";
  };
  const Case cases[] = {
      {"information: too many records", setInformation, manyInformation.bytes,
       sizeError("InfomationTable", manyInformation)},
      {"weapon: records outside the table", setWeapon, weaponPastRecords.bytes,
       sizeError("WeaponTable", weaponPastRecords)},
      {"weapon: a cut header", setWeapon, weaponPastRecords.bytes.substr(0, 14),
       "## WeaponTable::setData - size error (14)\n"},
      {"animation: a cut record", setAnimation, cutShortAnimation.bytes,
       "## AnimationTable::setData - size error (312)\n"},
      {"animation: version 0x20600", setAnimation,
       Image(AnimationTable::kMagic, 0x20600, {0}).bytes,
       "## AnimationTable::setData - version error (20600 != 20500)\n"},
      {"cut-in: another version", setCutin, cutinVersion.bytes,
       "## CutinTable::setData - version error (10200 != 10100)\n"},
      {"cut-in same: another magic", setSame, sameMagic.bytes,
       "## CutinSameTable::SetData - signature error (0x4353414E != 0x4353414D)\n"},
      {"cut-in same: pairs past the end", setSame,
       Image(CutinSameTable::kMagic, CutinSameTable::kVersion, {2, 5, 50}).bytes,
       "## CutinSameTable::SetData - size error (20)\n"},
      {"cut-in same: no data", setSame, std::string(),
       "## CutinSameTable::SetData - nullptr data\n"},
  };
  // Load good tables first: a refusal must also drop what was there.
  Image goodInformation = InformationImage();
  Image goodWeapon = WeaponImage({{kUnit, {{1}}}});
  Image goodAnimation = AnimationImage({7700});
  Image goodSame(CutinSameTable::kMagic, CutinSameTable::kVersion, {1, 5, 50});
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(information.SetData(goodInformation.Data(), goodInformation.bytes.size()));
    ASSERT_TRUE(weapon.SetData(goodWeapon.Data(), goodWeapon.bytes.size()));
    ASSERT_TRUE(animation.SetData(goodAnimation.Data(), goodAnimation.bytes.size()));
    ASSERT_TRUE(same.SetData(goodSame.Data(), goodSame.bytes.size()));
    native::testing::LogCapture log;
    uint8_t* data = c.image.empty() ? nullptr : reinterpret_cast<uint8_t*>(c.image.data());
    EXPECT_FALSE(c.set(data, c.image.size()));
    EXPECT_EQ(log.Messages(), std::vector<std::string>({c.message}));
    information.Clear();
    weapon.Clear();
    animation.Clear();
    same.Clear();
    c.set(data, c.image.size());
    EXPECT_TRUE(nothingFound());
  }
  Image lowByte = AnimationImage({7700});
  lowByte.Set32(4, 0x205FF);
  EXPECT_TRUE(animation.SetData(lowByte.Data(), lowByte.bytes.size()));
}

TEST(BattleTablesTest, AllTablesAreReadTogetherAndTheMenusReadOnlyTheVoiceLines) {
  ScriptTest::DataFolder folder;
  Language::SetCurrentLanguage(Language::kEnglish);
  Image voice(VoiceTable::kMagic, VoiceTable::kVersion, {1, 0, 0, 24, kPilot, 1});
  const size_t line = voice.Record(VoiceTable::kLineSize);
  voice.Set32(line, 0x410001);  // A0001
  voice.SetF32(line + 4, 2.5f);
  voice.Set32(line + 12, 41);
  Image texts;
  texts.Strings({{41, "subtitle"}});
  Image voiceSets = IdSetBlob({{kUnit, {300}}}, {}, {}, {});
  Image sets = IdSetBlob({{kUnit, {1}}}, {}, {}, {});
  Image cutins(CutinTable::kMagic, CutinTable::kVersion, {1});
  cutins.Set32(cutins.Record(CutinRecord::kSize) + 12, kPilot);
  cutins.Strings(kTexts);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"data/sound/voice/btl/voice_table.tbl", voice.bytes},
      {"data/sound/voice/btl/idset.tbl", voiceSets.bytes},
      {"data/sound/voice/btl/text/english/text.tbl", texts.bytes},
      {"data/battle/table/information.tbl", InformationImage().bytes},
      {"data/battle/table/weapon.tbl", WeaponImage({{kUnit, {{3}}}}).bytes},
      {"data/battle/table/animation.tbl", AnimationImage({7700}).bytes},
      {"data/battle/table/idset.tbl", sets.bytes},
      {"data/battle/table/cutin.tbl", cutins.bytes},
      {"data/battle/table/cutin_same.tbl",
       Image(CutinSameTable::kMagic, CutinSameTable::kVersion, {1, 5, 50}).bytes},
  };
  for (const auto& [path, bytes] : files) folder.Write(path, bytes);
  auto everyTableAnswers = [] {
    return GetVoiceTable().GetLength("G1300C00100", "A0001") == 2.5f &&
           GetVoiceTexts().Find(41) != nullptr && GetInfomationTable().Find(kUnit) &&
           GetWeaponTable().Find(kUnit, 3) && GetAnimationTable().Find(7700) &&
           GetIdSetTable().InUnitSet(kUnit, 0, 1) && GetIdSetTable().InUnitSet(kUnit, 0, 300) &&
           GetCutinTable().FindAll(kPilot).size() == 1 && GetCutinSameTable().Map(5) == 50;
  };
  auto noTableAnswers = [] {
    return GetVoiceTable().SpeakerCount() == 0 && !GetVoiceTexts().HasData() &&
           !GetInfomationTable().Find(kUnit) && !GetWeaponTable().Find(kUnit, 3) &&
           GetAnimationTable().Count() == 0 && !GetIdSetTable().HasBlob(0) &&
           !GetIdSetTable().HasBlob(1) && GetCutinTable().FindAll(kPilot).empty() &&
           GetCutinSameTable().Map(5) == 5;
  };

  {
    native::testing::LogCapture log;
    RequestBattleTables();
    EXPECT_FALSE(AdoptBattleTables(true));
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
  }
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_TRUE(everyTableAnswers());
  EXPECT_FALSE(RequestVoiceTableAndTexts()) << "loaded already";
  RequestBattleTables();  // loaded: nothing happens
  EXPECT_FALSE(AdoptBattleTables(false));
  EXPECT_TRUE(everyTableAnswers());
  ResetBattleTables();
  EXPECT_FALSE(AreBattleTablesLoaded());
  EXPECT_TRUE(noTableAnswers());

  // The menus that play voice lines read the lines and their subtitles only.
  ASSERT_TRUE(RequestVoiceTableAndTexts());
  EXPECT_FALSE(AdoptBattleTables(true));
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_STREQ(GetVoiceTexts().Find(GetVoiceTable().GetSubtitle(kPilot, 0x410001).first),
               "subtitle");
  EXPECT_FALSE(GetInfomationTable().Find(kUnit));
  ResetBattleTables();

  // Missing files leave their tables unset; the others load.
  std::filesystem::remove(folder.Root() + "/data/battle/table/weapon.tbl");
  std::filesystem::remove(folder.Root() + "/data/sound/voice/btl/voice_table.tbl");
  RequestBattleTables();
  EXPECT_FALSE(AdoptBattleTables(true));
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_EQ(GetVoiceTable().SpeakerCount(), 0u);
  EXPECT_FALSE(GetWeaponTable().Find(kUnit, 3));
  EXPECT_TRUE(GetAnimationTable().Find(7700));
  ResetBattleTables();

  // The voice player's spelling of the voice folder ("BTL", where the
  // sample data keeps it) serves the voice tables when "btl" lacks them.
  folder.Write("data/sound/voice/BTL/voice_table.tbl", voice.bytes);
  RequestBattleTables();
  EXPECT_FALSE(AdoptBattleTables(true));
  EXPECT_EQ(GetVoiceTable().GetLength("G1300C00100", "A0001"), 2.5f);
  EXPECT_NE(GetVoiceTexts().Find(41), nullptr) << "still read from \"btl\"";
  ResetBattleTables();
  Language::SetCurrentLanguage(Language::kJapanese);
}

TEST(BattleTablesTest, TheSampleDataTablesLoadCleanlyAndAnswer) {
  ScriptTest::DataFolder folder;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import battletables; battletables.build('.')", &generated))
      << generated;
  ASSERT_TRUE(native::testing::CopyBuiltSampleData(folder.Root(), "sound"))
      << "the build writes the sample data (target sampledata)";
  Language::SetCurrentLanguage(Language::kKorean);
  {
    native::testing::LogCapture log;
    RequestBattleTables();
    EXPECT_FALSE(AdoptBattleTables(true));
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
  }
  Language::SetCurrentLanguage(Language::kJapanese);
  EXPECT_STREQ(GetVoiceTexts().Find(GetVoiceTable().GetSubtitle(kPilot, 0x410002).first),
               "行くぞ！");
  EXPECT_FLOAT_EQ(GetVoiceTable().GetLength("G1300C00100", "A0002"), 2.0f);
  const InfoRecord unit = GetInfomationTable().Find(kUnit);
  ASSERT_TRUE(unit);
  EXPECT_FLOAT_EQ(unit.Height(), 12.0f);
  EXPECT_STREQ(GetInfomationTable().CockpitName(unit, 3), "cockpit_g1300u00100");
  EXPECT_TRUE(GetWeaponTable().PickRandom(kUnit));
  EXPECT_STREQ(GetWeaponTable().NameText(GetWeaponTable().Find(kUnit, 2), 0, 0),
               "weapon_beam_rifle");
  EXPECT_EQ(GetAnimationTable().FindGroup(100100).size(), 2u);
  EXPECT_TRUE(GetIdSetTable().InUnitSet(kUnit, 0, 1));
  EXPECT_TRUE(GetIdSetTable().InUnitSet(kPilot, 2, 2));
  EXPECT_TRUE(GetIdSetTable().InIdSet(1010, 3));
  EXPECT_TRUE(GetIdSetTable().InSubKeySet(kUnit, 1, 4));
  EXPECT_TRUE(GetIdSetTable().InUnitSet(kUnit, 0, 300));
  ASSERT_EQ(GetCutinTable().FindAll(kPilot).size(), 1u);
  EXPECT_STREQ(GetCutinTable().GetName(GetCutinTable().FindAll(kPilot)[0]), "c01");
  EXPECT_EQ(GetCutinSameTable().Map(0x80000000u | 130000101u), kPilot);
  ResetBattleTables();
}

}  // namespace
}  // namespace Btl
