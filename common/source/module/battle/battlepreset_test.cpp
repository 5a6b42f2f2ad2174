#include "common/source/module/battle/battlepreset.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/records.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace Btl {
namespace {

using UnitSlot = BattlePreset::UnitSlot;

std::string Block(size_t size, uint32_t magic) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < 4 && i < size; ++i) bytes[i] = static_cast<char>(magic >> (8 * i));
  return bytes;
}

TEST(BattlePresetTest, APresetFileMustHaveTheBlocksSizeAndMagic) {
  ScriptTest::DataFolder folder;
  std::string good = Block(BattlePreset::kSize, BattlePreset::kMagic);
  good[BattlePreset::kStageNoAt] = 7;
  folder.Write("data/tmap/battlePreset/good.bvp", good);
  folder.Write("data/tmap/battlePreset/short.bvp",
               Block(BattlePreset::kSize - 1, BattlePreset::kMagic));
  folder.Write("data/tmap/battlePreset/long.bvp",
               Block(BattlePreset::kSize + 4, BattlePreset::kMagic));
  folder.Write("data/tmap/battlePreset/magic.bvp", Block(BattlePreset::kSize, 0x42565004));
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"good", true}, {"short", false}, {"long", false}, {"magic", false}, {"none", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BattlePreset preset;
    preset.Put32(BattlePreset::kStageNoAt, 99);
    native::testing::LogCapture log;
    EXPECT_EQ(LoadPresetFile(PresetPath(c.name).c_str(), &preset), c.ok);
    EXPECT_EQ(preset.U32(BattlePreset::kStageNoAt), c.ok ? 7u : 99u) << "untouched on failure";
    EXPECT_EQ(log.Text().find("## Btl::BattlePreset") != std::string::npos, !c.ok) << log.Text();
  }
  EXPECT_EQ(PresetPath("good"), "data/tmap/battlePreset/good.bvp");
}

TEST(BattlePresetTest, ClearClampAndBoundedFields) {
  BattlePreset preset;
  EXPECT_EQ(preset.U32(0), BattlePreset::kMagic);
  const struct {
    int side;
    int slot;
    int32_t hits;
    int32_t clamped;
  } cases[] = {{0, 0, -3, 0}, {0, 9, 5, 5}, {1, 4, -1, 0}, {1, 9, 0, 0}};
  for (const auto& c : cases) preset.Slot(c.side, c.slot).PutS32(UnitSlot::kHitCount, c.hits);
  preset.ClampSlotValues();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << "/" << c.slot);
    EXPECT_EQ(preset.Slot(c.side, c.slot).S32(UnitSlot::kHitCount), c.clamped);
  }
  // An index past the last slot stays on it instead of reaching the
  // battle kind behind the slots.
  preset.Put32(BattlePreset::kBattleKindAt, 2);
  preset.Slot(1, 12).Put32(UnitSlot::kInUse, 0xFFFFFFFFu);
  preset.Slot(1, 12).Put32(UnitSlot::kColor + 76, 0xFFFFFFFFu);
  EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), 2u);
  EXPECT_EQ(preset.Slot(1, 9).U32(UnitSlot::kInUse), 0xFFFFFFFFu);
  // A background name that fills its field without a terminator reads
  // seven characters.
  preset.Slot(0, 0).SetBgName("bg_space_long");
  EXPECT_EQ(preset.Slot(0, 0).BgName(), "bg_spac");
  preset.Clear();
  EXPECT_EQ(preset.Slot(1, 9).U32(UnitSlot::kInUse), 0u);
  EXPECT_EQ(preset.U32(BattlePreset::kBattleKindAt), 0u);
}

TEST(BattlePresetTest, TerrainTextsAndAbilityRanks) {
  const struct {
    const char* code;
    uint32_t flags;
  } terrains[] = {{"s", 1}, {"g", 2}, {"um", 32}, {"sx", 64}, {"gx", 128}, {"u", 1}, {"", 1}};
  for (const auto& t : terrains) EXPECT_EQ(TerrainCodeToFlags(t.code), t.flags) << t.code;
  EXPECT_EQ(TerrainCodeToFlags(nullptr), 1u);
  const struct {
    uint16_t ability;
    uint8_t attack;
    uint8_t guard;
  } abilities[] = {{160, 1, 0}, {370, 23, 0}, {130, 27, 0}, {1200, 32, 0},
                   {190, 4, 1}, {240, 9, 6},  {110, 0, 0},  {9999, 0, 0}};
  for (const auto& a : abilities) {
    SCOPED_TRACE(a.ability);
    EXPECT_EQ(AttackAbilityCode(a.ability), a.attack);
    EXPECT_EQ(GuardAbilityCode(a.ability), a.guard);
    if (a.attack != 0) {
      EXPECT_EQ(AttackAbilityOfCode(a.attack), a.ability);
    }
  }
  EXPECT_EQ(AttackAbilityOfCode(0), 0);
  EXPECT_EQ(AttackAbilityOfCode(33), 0);
}

// An attack's used ability entries rank into the slot's ability bytes:
// the strongest attack rank with the record's flag, the strongest guard
// rank among the entries marked as guards, and the two field abilities.
TEST(BattlePresetTest, UsedAbilitiesRankByTheirCodesAndTheGuardMark) {
  struct Entry {
    uint16_t id;
    bool guard;
  };
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool flagged;
    std::array<uint8_t, 4> fx;
  } cases[] = {
      {"rank 27 outranks 23", {{370, false}, {130, false}}, true, {27, 0, 0, 1}},
      {"in either order", {{130, false}, {370, false}}, false, {27, 0, 0, 0}},
      {"a marked 190 is a guard", {{190, true}}, true, {0, 1, 0, 0}},
      {"an unmarked 190 is an attack", {{190, false}}, true, {4, 0, 0, 1}},
      {"the strongest guard", {{240, true}, {200, true}, {160, false}}, false, {1, 6, 0, 0}},
      {"field abilities", {{110, false}}, false, {0, 0, 1, 0}},
      {"the second field", {{110, false}, {120, false}}, false, {0, 0, 2, 0}},
      {"a marked field has no guard rank", {{120, true}}, true, {0, 0, 0, 0}},
      {"an unranked ability", {{9999, false}}, true, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 40-byte ability records: the id, and flag bit 0 as the guard mark.
    std::vector<std::array<uint8_t, 40>> specs(c.entries.size());
    std::vector<Military::OptionPart> parts(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      specs[i].fill(0);
      specs[i][0] = static_cast<uint8_t>(c.entries[i].id);
      specs[i][1] = static_cast<uint8_t>(c.entries[i].id >> 8);
      specs[i][6] = c.entries[i].guard ? 1 : 0;
      parts[i].spec = Database::AbilityRecord(specs[i].data());
    }
    std::array<uint8_t, 4> fx{};
    RankAbilityEntries(parts, c.flagged, fx.data());
    EXPECT_EQ(fx, c.fx);
  }
}

}  // namespace
}  // namespace Btl
