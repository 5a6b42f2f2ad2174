// Roster sorting by the keys that read the master data beyond the
// machine and character stats: option parts by their effect category
// (with chosen categories first), captures by grade (a machine's spec
// strength with its own ability bonuses, an option part's grade bits).

#include "common/source/module/database/rostersort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"

namespace {

using namespace Briefing;
using Database::MakeSpecId;
using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

// Option parts: ability id, the effect bits of its description, its grade
// bits.
struct Part {
  uint16_t id;
  uint16_t effectBits;
  uint8_t grade;
};
// Categories: 5 has 256 and 128 (256 comes first), 11 none (128), 12 has
// 2 and 8 (2), 14 64, 15 8, 16 1.
constexpr Part kParts[] = {{5, 256 | 128, 0}, {11, 0, 1}, {12, 2 | 8, 3},
                           {14, 64, 0},       {15, 8, 0}, {16, 1, 0}};
constexpr size_t kPartCount = std::size(kParts);
constexpr uint16_t kHpAbility = 500;  // machine ability: HP +50 %

const SpecId kSturdy = MakeSpecId("G1300U00100");   // grade 185
const SpecId kBoosted = MakeSpecId("G1300U00200");  // 175, with its ability's HP 195
const SpecId kCarrier = MakeSpecId("G1300U00300");  // an SFS: 155, 455 with attack

std::string Abilities() {
  const size_t abilitiesAt = 48 + 8;
  const size_t descriptionsAt = abilitiesAt + 40 * kPartCount;
  Image t = TableHeader(Database::kAbilitySpecList, 48);
  t.S32(8, 1).S32(12, static_cast<int32_t>(kPartCount)).S32(16, 0).S32(20, 0);
  t.S32(24, static_cast<int32_t>(kPartCount + 1)).S32(28, static_cast<int32_t>(kPartCount));
  t.U32(32, static_cast<uint32_t>(abilitiesAt));
  for (size_t at : {36, 40, 44}) t.U32(at, static_cast<uint32_t>(descriptionsAt));
  t.U16(48, kHpAbility).U16(48 + 4, static_cast<uint16_t>(kPartCount)).U8(48 + 6, 1);
  for (size_t i = 0; i < kPartCount; ++i) {
    const size_t at = abilitiesAt + 40 * i;
    t.U16(at, kParts[i].id).U16(at + 4, static_cast<uint16_t>(i)).U8(at + 6, 1);
    t.U16(at + 36, static_cast<uint16_t>(kParts[i].grade << 6));
    t.U16(descriptionsAt + 132 * i + 98, kParts[i].effectBits);
  }
  t.U16(descriptionsAt + 132 * kPartCount + 2, 50);
  t.U8(descriptionsAt + 132 * (kPartCount + 1) - 1, 0);
  return t.Bytes();
}

std::string Machines() {
  struct Unit {
    SpecId id;
    int32_t hp;
    int16_t attack;
    uint8_t flags106;
    uint16_t ability;
  };
  const Unit units[] = {
      {kSturdy, 5000, 10, 0, 0xFFFF}, {kBoosted, 4000, 10, 0, 0}, {kCarrier, 5000, 100, 2, 0xFFFF}};
  const size_t capacityAt = 32 + 108 * std::size(units);
  Image t = TableHeader(Database::kMachineSpecList, capacityAt + 4);
  t.S32(8, static_cast<int32_t>(std::size(units))).S32(16, static_cast<int32_t>(std::size(units)));
  t.U32(24, static_cast<uint32_t>(capacityAt)).U32(28, static_cast<uint32_t>(capacityAt));
  for (size_t i = 0; i < std::size(units); ++i) {
    const size_t at = 32 + 108 * i;
    const Unit& u = units[i];
    t.Id(at, u.id).Id(at + 16, u.id).S32(at + 24, u.hp).U16(at + 28, static_cast<uint16_t>(i));
    // EN 100, attack, defense and mobility, move 5.
    t.U16(at + 62, 100).U16(at + 64, static_cast<uint16_t>(u.attack));
    t.U16(at + 66, static_cast<uint16_t>(u.attack)).U16(at + 68, static_cast<uint16_t>(u.attack));
    t.U8(at + 94, 5).U8(at + 106, u.flags106);
    t.U16(at + 80, u.ability);
    for (size_t a = 1; a < 5; ++a) t.U16(at + 80 + 2 * a, 0xFFFF);
  }
  return t.Bytes();
}

class RosterSortTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(kSystemConstantsPath,
                  "OParts_ListMax = 20 Capture_ListMax = 10 "
                  "CorrectionHP_Max = 99999");
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kAbilitySpecList, Abilities()},
                                               {Database::kMachineSpecList, Machines()}});
    ASSERT_TRUE(Database::loadResidentData());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }

  std::vector<uint16_t> PartOrder() {
    std::vector<uint16_t> ids;
    for (int slot = 0; slot < BBOPartsList::kCount && BBOPartsList::IsUsed(slot); ++slot)
      ids.push_back(BBOPartsList::GetOptionPart(slot)->getAbilityId());
    return ids;
  }
};

TEST_F(RosterSortTest, OptionPartsSortByEffectCategoryWithTheChosenCategoriesFirst) {
  // Entered in id order, with free entries between them.
  for (size_t i = 0; i < kPartCount; ++i)
    ASSERT_EQ(BBOPartsList::CreateAddList(Database::FindAbilitySpec(kParts[i].id),
                                          static_cast<int32_t>(2 * i)),
              static_cast<int32_t>(2 * i));

  struct Case {
    std::vector<uint32_t> keys;
    bool ascending;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      // By category, 128 (no bit) before 256.
      {{107240}, true, {16, 12, 15, 14, 11, 5}},
      {{107240}, false, {5, 11, 14, 15, 12, 16}},
      // Category 8 chosen: only the part whose category is 8 moves up.
      {{107066}, true, {15, 16, 12, 14, 11, 5}},
      // Then category 128 (the parts with no category bit).
      {{107066, 102710}, true, {15, 11, 16, 12, 14, 5}},
      {{107063, 107069}, true, {16, 14, 12, 15, 11, 5}},
      // A chosen category no part has: the plain category order.
      {{107067}, true, {16, 12, 15, 14, 11, 5}},
      // Type first (every part ties on it): the category chosen in slot 1
      // still moves up.
      {{107230, 107064}, true, {12, 16, 15, 14, 11, 5}},
  };
  for (const Case& c : cases) {
    SortOPartsList(c.keys, c.ascending);
    EXPECT_EQ(PartOrder(), c.order) << c.keys.front() << " " << c.ascending;
  }
}

TEST_F(RosterSortTest, CapturesSortByGradeMachinesFirst) {
  const SpecId entries[] = {SpecId{0, 11}, kCarrier, kSturdy, SpecId{0, 12}, kBoosted};
  for (const SpecId& id : entries) ASSERT_GE(BBCaptureList::AddList(id), 0);
  const uint32_t byGrade[] = {107071};

  // Larger first under ascending: the boosted unit's ability HP lifts it
  // above the sturdy one; the platform's attack does not count.
  SortCaptureList(byGrade, true);
  const SpecId ascending[] = {kBoosted, kSturdy, kCarrier, SpecId{0, 12}, SpecId{0, 11}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BBCaptureList::GetEntry(i), ascending[i]) << i;
  EXPECT_TRUE(BBCaptureList::GetEntry(5).IsNone());

  SortCaptureList(byGrade, false);
  const SpecId descending[] = {kCarrier, kSturdy, kBoosted, SpecId{0, 11}, SpecId{0, 12}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BBCaptureList::GetEntry(i), descending[i]) << i;
}

}  // namespace
