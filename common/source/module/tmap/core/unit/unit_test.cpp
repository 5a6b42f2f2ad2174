#include "common/source/module/tmap/core/unit/unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using RulesTest::kPilot;
using RulesTest::kUnit;

class MapUnitRecordTest : public RulesTest::RulesFixture {
 protected:
  // Every saved field set to a value of its own.
  static void FillSavedFields(Unit* u) {
    u->cell = {7, 9};
    u->settings.mapIndex = 2;
    u->settings.cellX = 7;
    u->settings.cellY = 9;
    u->settings.name = "Alpha";
    u->settings.label = "spevaro";
    u->settings.value60 = 60;
    u->settings.tag = 61;
    u->settings.value64 = 64;
    u->settings.byte66 = 66;
    u->settings.byte67 = 67;
    u->settings.byte68 = 68;
    u->settings.carrierSlot = 3;
    u->settings.value72 = 72;
    u->settings.value76 = 76;
    u->settings.flags = 0x1080;
    u->auxWord = 0xA1B2C3D4;
    u->restrictions = 0x108;
    for (size_t i = 0; i < u->overridesA.size(); ++i)
      u->overridesA[i] = static_cast<uint8_t>(i + 1);
    u->sealedWeapons = 0x00050003;
    for (size_t i = 0; i < 26; ++i) u->overridesB[i] = static_cast<uint8_t>(0x20 + i);
    for (size_t i = 0; i < u->overridesC.size(); ++i)
      u->overridesC[i] = static_cast<uint8_t>(0x40 + i);
    // Aptitude overrides: layer 3 keeps the machine's own (2), layer 1
    // is overridden to 5.
    for (size_t layer = 0; layer < 5; ++layer) u->overridesC[44 + layer] = 6;
    u->overridesC[45] = 5;
    for (size_t i = 0; i < u->overridesD.size(); ++i)
      u->overridesD[i] = static_cast<uint8_t>(0x80 + i);
    u->weaponUpgrades = {{2, -300, 15, 4}, {5, 200, 0, 0}};
    u->placement = Unit::kNeverAboard;
    u->state = Unit::kStateStatusMarker | Unit::kStateAltWeapons | (2u << 19);
    u->hp = 1000;  // below half of the machine's 3000: the spark shows
    u->value16A = -16;
    u->en = 55;
    u->perTurnCount = 3;
    u->battleTotal = 999999;
    u->value32B = 0xDEADBEEF;
    u->value16C = -12;
    u->skillUseCount = 4;
    for (size_t i = 0; i < 5; ++i) u->extraAbilities[i] = static_cast<uint16_t>(100 * (i + 1));
    u->baseSpec = kPilot;
    u->pilotPictureSpec = kUnit;
    u->randomSeed = 123456789;
    u->moveOverride = 6;
    u->specSlots[1] = kPilot;
    u->specSlots[5] = kUnit;
    u->sealedAbilities = {40, 50, 0, 0, 0};
    u->sealedCrewSkills = 0x15;
    u->value16E = 14;
    u->value16F = -15;
    u->pictureSpec = kPilot;
    u->nameTextId = 4242;
    u->unitNumber = 12;
    u->terrainLayer = 3;
    u->direction = 2;
    u->pieceVariant = 11;
    // MP through its rule, so the tension bits of the state agree with it
    // as they do in a real save.
    u->SetMp(321);
  }

  static std::vector<uint8_t> SaveBytes(const Unit& u) {
    SaveLoad::SaveStream out;
    out.Create(SaveLoad::kSaveTypeMap);
    EXPECT_TRUE(u.SaveRecord(out));
    return {out.GetBuffer(), out.GetBuffer() + out.GetUsed()};
  }

  // A reading stream over `bytes` that holds only them.
  struct ReadStream {
    explicit ReadStream(const std::vector<uint8_t>& bytes) {
      buffer = SaveLoad::MakeSaveBuffer(SaveLoad::kMainDataCapacity);
      if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
      stream.Begin(buffer.get(), SaveLoad::kSaveTypeMap);
      stream.SetReading(true);
      stream.SetReadableLength(bytes.size());
    }
    SaveLoad::SaveBuffer buffer;
    SaveLoad::SaveStream stream;
  };
};

TEST_F(MapUnitRecordTest, ConstructionLinksTheMemberAndStartsFromItsMaxima) {
  Military::Member* member = NewMember(kUnit, kPilot);
  auto first = std::make_unique<Unit>(member);
  EXPECT_EQ(member->unit, first.get());
  EXPECT_EQ(first->GetMember(), member);
  EXPECT_EQ(first->kind, MapObject::kUnit);
  EXPECT_EQ(first->hp, 3000);
  EXPECT_EQ(first->en, 100);
  EXPECT_EQ(first->mp, Military::Character::kTensionMax / 2);
  EXPECT_EQ(first->terrainLayer, Unit::kLayerNone);
  EXPECT_EQ(first->direction, 0);
  EXPECT_EQ(first->cell, CellPos::None());
  EXPECT_EQ(first->explosionCell, CellPos::None());
  EXPECT_EQ(first->unitNumber, 50);
  EXPECT_EQ(first->drawFlags, 0x07);
  EXPECT_EQ(first->pieceFlags & Unit::kPieceDropVariant, Unit::kPieceDropVariant);
  EXPECT_EQ(first->tintFlags, Unit::kTintLayerMark);
  EXPECT_EQ(first->overridesA[4], 0x04);
  for (int layer = 0; layer < 5; ++layer) {
    EXPECT_EQ(first->GetAptitudeOverride(layer), GameState::kNoAptitudeOverride);
  }
  EXPECT_LE(first->randomSeed, 2147483647u);
  EXPECT_TRUE(first->HasOccupiedRenderer());
  EXPECT_FALSE(first->IsReady());

  // A second unit takes the link over; the first loses its member.
  auto second = std::make_unique<Unit>(member);
  EXPECT_EQ(member->unit, second.get());
  EXPECT_EQ(first->GetMember(), nullptr);
  // Destroying the old unit leaves the new link alone; destroying the new
  // one cuts it from both sides.
  first.reset();
  EXPECT_EQ(member->unit, second.get());
  second.reset();
  EXPECT_EQ(member->unit, nullptr);
}

TEST_F(MapUnitRecordTest, SetCellTellsOnlyChangesAndDropsTheMarkerOffTheMap) {
  Unit unit(NewMember(kUnit, kPilot));
  unit.SetCell(3, 4);
  unit.SetStatusMarker(true);
  EXPECT_TRUE(unit.HasStatusMarker());
  unit.SetCell(3, 4);
  EXPECT_TRUE(unit.HasStatusMarker());
  EXPECT_EQ(unit.GetPlanePosition(false).x, unit.GetWorldPosition(false).x);
  unit.SetCell(-1, -1);
  EXPECT_FALSE(unit.HasStatusMarker());
  // The state bit stays: the marker comes back with the state.
  EXPECT_NE(unit.state & Unit::kStateStatusMarker, 0u);

  // A unit whose marker is never shown keeps its state bit as it is.
  unit.restrictions |= Unit::kRestrictNoStatusMarker;
  unit.SetStatusMarker(false);
  EXPECT_NE(unit.state & Unit::kStateStatusMarker, 0u);
}

TEST_F(MapUnitRecordTest, SaveReadsBackByteForByteAndRestoresMarkerAndSpark) {
  Unit written(NewMember(kUnit, kPilot));
  FillSavedFields(&written);
  const std::vector<uint8_t> bytes = SaveBytes(written);
  // 421 fixed bytes, the two texts' 12 bytes and two upgrade entries.
  EXPECT_EQ(bytes.size(), 421u + 12u);

  Unit read(NewMember(kUnit, kPilot));
  ReadStream in(bytes);
  ASSERT_TRUE(read.LoadRecord(in.stream));
  EXPECT_EQ(in.stream.GetUsed(), bytes.size());
  EXPECT_EQ(SaveBytes(read), bytes);

  EXPECT_EQ(read.cell, (CellPos{7, 9}));
  EXPECT_EQ(read.settings.name, "Alpha");
  EXPECT_EQ(read.settings.label, "spevaro");
  EXPECT_EQ(read.settings.carrierSlot, 3);
  EXPECT_EQ(read.weaponUpgrades.size(), 2u);
  EXPECT_EQ(read.weaponUpgrades[0].powerBonus, -300);
  EXPECT_EQ(read.extraAbilities, written.extraAbilities);
  EXPECT_EQ(read.specSlots, written.specSlots);
  EXPECT_EQ(read.direction, 2);
  EXPECT_EQ(read.mp, 321);
  EXPECT_EQ(read.pieceVariant, 11);
  EXPECT_TRUE(read.HasStatusMarker());
  EXPECT_TRUE(read.HasSparkEffect());

  // Crew skill seals travel in the saved seal word.
  Unit staged(NewMember(kUnit, kPilot));
  staged.SetCrewSkillSealed(2, 2, true);
  ASSERT_TRUE(staged.IsInnateSkillSuppressed(2, 2));
  ASSERT_FALSE(staged.IsInnateSkillSuppressed(1, 2));
  ReadStream sealed(SaveBytes(staged));
  Unit restored(NewMember(kUnit, kPilot));
  ASSERT_TRUE(restored.LoadRecord(sealed.stream));
  EXPECT_EQ(restored.sealedCrewSkills, 1u << 8);
  EXPECT_TRUE(restored.IsInnateSkillSuppressed(2, 2));
  EXPECT_FALSE(restored.IsInnateSkillSuppressed(2, 1));
}

TEST_F(MapUnitRecordTest, LengthWordsAreWrittenFixedAndSkippedOnReading) {
  Unit written(NewMember(kUnit, kPilot));
  FillSavedFields(&written);
  std::vector<uint8_t> bytes = SaveBytes(written);
  // The words sit right before the 48 spec-slot bytes and the 10 sealed
  // ability bytes; from the end: 2+2+8+4+1+1+1+2+1 = 22 bytes of tail,
  // 4 sealed skills, 10 + 4, 48 + 4.
  const size_t sealedWord = bytes.size() - 22 - 4 - 10 - 4;
  const size_t slotsWord = sealedWord - 48 - 4;
  auto word = [&bytes](size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 bytes[at + 3] << 24);
  };
  EXPECT_EQ(word(slotsWord), 48u);
  EXPECT_EQ(word(sealedWord), 10u);
  bytes[slotsWord] = 0xFF;
  bytes[sealedWord + 2] = 0x7F;
  Unit read(NewMember(kUnit, kPilot));
  ReadStream in(bytes);
  ASSERT_TRUE(read.LoadRecord(in.stream));
  EXPECT_EQ(read.specSlots, written.specSlots);
  EXPECT_EQ(read.sealedAbilities, written.sealedAbilities);
}

TEST_F(MapUnitRecordTest, DamagedRecordsFailWithoutTouchingTheUnit) {
  Unit written(NewMember(kUnit, kPilot));
  FillSavedFields(&written);
  const std::vector<uint8_t> good = SaveBytes(written);
  // The name's length word is at offset 9, the weapon upgrade count after
  // the fixed blocks.
  const size_t nameLength = 9;
  const size_t upgradeCount = 4 + 1 + 4 + 13 + 15 + 6 + 4 + 12 + 4 + 4 + 8 + 4 + 26 + 52 + 44;
  auto with = [&good](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* diagnostic;
  };
  std::vector<Case> cases = {
      {"name longer than any text", with(nameLength, 100000), "a text length is invalid"},
      {"name longer than the bytes left", with(nameLength, 200), "a text length is invalid"},
      {"upgrade count beyond the bytes", with(upgradeCount, 1000), "weapon upgrade count"},
      {"upgrade count beyond any list", with(upgradeCount, 0x7FFFFFFF), "weapon upgrade count"},
  };
  cases[1].bytes.resize(60);
  // Cuts all through the record, including the empty one.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.bytes.size()));
    Unit read(NewMember(kUnit, kPilot));
    read.settings.name = "kept";
    read.hp = 77;
    const std::vector<uint8_t> before = SaveBytes(read);
    native::testing::LogCapture log;
    ReadStream in(c.bytes);
    EXPECT_FALSE(read.LoadRecord(in.stream));
    EXPECT_EQ(in.stream.GetUsed(), 0u);
    EXPECT_NE(log.Text().find("[TMapUnit]"), std::string::npos);
    EXPECT_NE(log.Text().find(c.diagnostic), std::string::npos) << log.Text();
    EXPECT_EQ(SaveBytes(read), before);
  }
}

TEST_F(MapUnitRecordTest, WriteSkipsTheRecordOnAReadingStream) {
  Unit written(NewMember(kUnit, kPilot));
  FillSavedFields(&written);
  std::vector<uint8_t> bytes = SaveBytes(written);
  bytes.push_back(0xAB);
  Unit other(NewMember(kUnit, kPilot));
  ReadStream in(bytes);
  other.Write(in.stream);
  EXPECT_EQ(in.stream.GetUsed(), bytes.size() - 1);
  EXPECT_EQ(other.settings.name, "");
  // Serialize on a writing stream saves.
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  written.Serialize(out);
  EXPECT_EQ(out.GetUsed(), bytes.size() - 1);

  // A record that could not be read back is not written: the stream
  // stays where it was.
  written.settings.label.assign(Unit::kMaxSavedTextLength + 1, 'x');
  native::testing::LogCapture log;
  EXPECT_FALSE(written.SaveRecord(out));
  EXPECT_EQ(out.GetUsed(), bytes.size() - 1);
  EXPECT_NE(log.Text().find("[TMapUnit] the unit cannot be saved"), std::string::npos);
}

TEST_F(MapUnitRecordTest, SparkFollowsHalfHpUnlessForced) {
  Unit unit(NewMember(kUnit, kPilot));
  struct Case {
    int32_t hp;
    bool spark;
  };
  for (const Case& c : {Case{1500, false}, Case{1499, true}, Case{1, true}, Case{0, false},
                        Case{3000, false}, Case{-5, false}}) {
    unit.SetHp(c.hp);
    EXPECT_EQ(unit.HasSparkEffect(), c.spark) << c.hp;
  }
  unit.SetSparkForced(true);
  unit.SetHp(3000);
  EXPECT_TRUE(unit.HasSparkEffect());
  unit.SetSparkForced(false);
  EXPECT_FALSE(unit.HasSparkEffect());
}

}  // namespace
}  // namespace TMap
