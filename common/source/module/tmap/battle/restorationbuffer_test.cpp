#include "common/source/module/tmap/battle/restorationbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

BriefingRestorationBuffer FilledBuffer() {
  BriefingRestorationBuffer b;
  BriefingRestorationBuffer::MachineSnapshot m;
  m.machineIndex = 7;
  m.spec = Database::MakeSpecId("G1300U01200");
  m.level = 12;
  m.hp = 3000;
  m.values = {1, 2, 3};
  m.growth = {4, 5, 6, 7, 8};
  b.machines = {m, m};
  b.characters = {{3, 20, 999, {1, 2, 3, 4, 5, 6}}};
  b.captureSpecIds[199] = Database::MakeSpecId("G0980U08600");
  b.captureFlags[0] = 1;
  b.achievedQuests = {10, 11, 10};
  b.updatedQuests = {10, 12};
  b.gaugePoints = {{Database::MakeSpecId("G0980U08800"), 150}};
  b.abilityStock = {{740, 2}};
  b.startScore = -5;
  b.conditionFlag = true;
  b.backlogImage = {9, 8, 7};
  return b;
}

// Writes the buffer after a marker byte; returns the bytes.
std::vector<uint8_t> Saved(const BriefingRestorationBuffer& b) {
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  out.WriteValue<uint8_t>(0xAB);
  b.Write(out);
  return {out.GetBuffer(), out.GetBuffer() + out.GetUsed()};
}

// Reads a buffer back from the bytes (the marker skipped).
bool ReadBack(std::vector<uint8_t> bytes, BriefingRestorationBuffer* into, size_t* used = nullptr) {
  SaveLoad::SaveStream in;
  in.Create(SaveLoad::kSaveTypeMap);
  std::memcpy(in.GetBuffer(), bytes.data(), bytes.size());
  in.SetReading(true);
  in.SetReadableLength(bytes.size());
  in.Skip(1);
  into->Serialize(in);
  if (used != nullptr) *used = in.GetUsed();
  return !into->IsLoadFailed();
}

TEST(RestorationBufferTest, TheSavedFormComesBackWithoutTheCaptureBytes) {
  const BriefingRestorationBuffer b = FilledBuffer();
  const std::vector<uint8_t> bytes = Saved(b);
  // Machines 4 + 128, characters 4 + 20, capture 4 + 1600, quests 4 + 6
  // and 4 + 4, gauges 4 + 12, stock 4 + 4, score 4, flag 1, log 4 + 4 + 3.
  EXPECT_EQ(bytes.size(), 1u + 132 + 24 + 1604 + 10 + 8 + 16 + 8 + 4 + 1 + 11);
  BriefingRestorationBuffer back;
  size_t used = 0;
  ASSERT_TRUE(ReadBack(bytes, &back, &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(back.machines, b.machines);
  EXPECT_EQ(back.characters, b.characters);
  EXPECT_EQ(back.captureSpecIds, b.captureSpecIds);
  EXPECT_EQ(back.captureFlags[0], 0) << "the capture bytes are not saved";
  EXPECT_EQ(back.achievedQuests, b.achievedQuests);
  EXPECT_EQ(back.updatedQuests, b.updatedQuests);
  EXPECT_EQ(back.gaugePoints, b.gaugePoints);
  EXPECT_EQ(back.abilityStock, b.abilityStock);
  EXPECT_EQ(back.startScore, -5);
  EXPECT_TRUE(back.conditionFlag);
  EXPECT_EQ(back.backlogImage, b.backlogImage);

  // Write on a reading stream moves past the form and changes nothing.
  BriefingRestorationBuffer untouched;
  SaveLoad::SaveStream in;
  in.Create(SaveLoad::kSaveTypeMap);
  std::memcpy(in.GetBuffer(), bytes.data(), bytes.size());
  in.SetReading(true);
  in.SetReadableLength(bytes.size());
  in.Skip(1);
  untouched.Write(in);
  EXPECT_EQ(in.GetUsed(), bytes.size());
  EXPECT_TRUE(untouched.machines.empty());
}

TEST(RestorationBufferTest, ADamagedFormFailsAndLeavesTheBufferAsItWas) {
  const std::vector<uint8_t> good = Saved(FilledBuffer());
  const auto at = [](size_t offset, uint32_t value) {
    return [=](std::vector<uint8_t>& b) {
      for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
  };
  const size_t logSizeAt = good.size() - 11;
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"a machine count beyond the bytes", at(1, 1000)},
      {"a machine count beyond any pool", at(1, 0xFFFFFFFF)},
      {"a log length that disagrees with its size", at(logSizeAt + 4, 2)},
      {"a log size beyond the bytes",
       [&](std::vector<uint8_t>& b) {
         at(logSizeAt, 0x7FFFFFFF)(b);
         at(logSizeAt + 4, 0x7FFFFFFF)(b);
       }},
      {"a form cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    BriefingRestorationBuffer b;
    b.startScore = 77;
    native::testing::LogCapture logged;
    EXPECT_FALSE(ReadBack(bytes, &b)) << c.what;
    EXPECT_EQ(b.startScore, 77) << c.what;
    EXPECT_NE(logged.Text().find("[TMapRestorationBuffer]"), std::string::npos) << c.what;
  }
}

TEST(RestorationBufferTest, QuestIdsGaugesAndStockFollowTheirRules) {
  BriefingRestorationBuffer b = FilledBuffer();
  b.RemoveId(10);
  EXPECT_EQ(b.achievedQuests, (std::vector<uint16_t>{11}));
  EXPECT_EQ(b.updatedQuests, (std::vector<uint16_t>{12}));
  const Database::SpecId kell = Database::MakeSpecId("G0980U08800");
  b.KeepGaugePoint(kell, 999);  // already noted: the first points stay
  b.KeepGaugePoint(Database::MakeSpecId("G1300U01200"), 5);
  ASSERT_EQ(b.gaugePoints.size(), 2u);
  EXPECT_EQ(b.gaugePoints[0].points, 150);
  EXPECT_EQ(b.gaugePoints[1].points, 5);
  b.CountAbilityStock(740);
  b.CountAbilityStock(750);
  EXPECT_EQ(b.abilityStock,
            (std::vector<BriefingRestorationBuffer::StockEntry>{{740, 3}, {750, 1}}));
}

}  // namespace
}  // namespace TMap
