#include "common/source/system/telemetry/offlinedatabank.h"

#include <gtest/gtest.h>

#include <string>

#include "native/testsupport/logcapture.h"

namespace {

Kpi::OfflineRecord Record(int32_t id, int32_t priority, int64_t time, size_t payload = 3) {
  Kpi::OfflineRecord r;
  r.interfaceId = id;
  r.priority = priority;
  r.time = time;
  r.payload.assign(payload, static_cast<uint8_t>(time));
  return r;
}

TEST(KpiInterfaceTable, KeysLimitsAndPriorities) {
  EXPECT_EQ(Kpi::GetInterfaceId(7), 22);
  EXPECT_EQ(Kpi::GetOfflinePriority(7), 0);
  EXPECT_STREQ(Kpi::GetInterfaceName(22), "ゲーム言語設定");
  EXPECT_EQ(Kpi::GetInterfaceId(3), 7);
  EXPECT_EQ(Kpi::GetOfflinePriority(3), 100);
  EXPECT_EQ(Kpi::GetInterfaceValue(7), 1024);
  EXPECT_EQ(Kpi::GetInterfaceValue(99), 0);
  EXPECT_EQ(Kpi::GetInterfaceId(24), 0);
}

TEST(OfflineDataBankTest, CompactionKeepsTheNewestWithinLimits) {
  Kpi::OfflineDataBank bank;
  for (int t = 1; t <= 65; ++t) bank.Add(Record(14, 100, t));
  ASSERT_EQ(bank.Count(), 64u);
  EXPECT_EQ(bank.Records().front().time, 65);
  EXPECT_EQ(bank.Records().back().time, 2);  // the oldest went

  // Higher priority first, then higher interface id, then newer; unknown
  // interfaces (limit 0) and ids of 0 or below are dropped.
  bank.Clear();
  bank.Add(Record(14, 100, 5));
  bank.Add(Record(43, 200, 1));
  bank.Add(Record(53, 100, 9));
  bank.Add(Record(0, 300, 1));
  bank.Add(Record(99, 300, 1));
  ASSERT_EQ(bank.Count(), 3u);
  EXPECT_EQ(bank.Records()[0].interfaceId, 43);
  EXPECT_EQ(bank.Records()[1].interfaceId, 53);
  EXPECT_EQ(bank.Records()[2].interfaceId, 14);

  // A, B, C, D taken out come as A, D, C, B.
  bank.Clear();
  for (int t = 4; t >= 1; --t) bank.Add(Record(7, 200, t));
  std::string order;
  while (auto r = bank.TakeRecord()) order += std::to_string(r->time);
  EXPECT_EQ(order, "4123");
  EXPECT_FALSE(bank.TakeRecord().has_value());
}

TEST(OfflineDataBankTest, SizeBudgetDropsFromTheFirstRecordPastIt) {
  Kpi::OfflineDataBank bank;
  // Three 4 MiB records: the third would take the form past 10 MiB.
  for (int t = 3; t >= 1; --t) bank.Add(Record(43, 200, t, 4u << 20));
  ASSERT_EQ(bank.Count(), 2u);
  EXPECT_EQ(bank.Records()[1].time, 2);
}

TEST(OfflineDataBankTest, StoredFormRoundTripAndRefusals) {
  Kpi::OfflineDataBank& bank = Kpi::GetOfflineDataBank();
  bank.Clear();
  bank.Add(Record(7, 200, 0x1122334455667788ll, 5));
  bank.Add(Record(14, 100, 42, 0));
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeTopMenu);
  Kpi::SaveOfflineData(out);
  ASSERT_EQ(out.GetUsed(), 26u + 36 + 5 + 36);
  const uint8_t* b = out.GetBuffer();
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 36);
  EXPECT_EQ(b[6], 2);
  EXPECT_EQ(b[26], 7);         // interface id of the first record
  EXPECT_EQ(b[26 + 8], 0x88);  // time, little-endian
  EXPECT_EQ(b[26 + 16], 5);    // payload length

  std::unique_ptr<uint8_t[]> image = out.Release();
  SaveLoad::SaveStream in;
  in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  bank.Add(Record(53, 100, 1));
  Kpi::LoadOfflineData(in);  // replaces what the store held
  ASSERT_EQ(bank.Count(), 2u);
  EXPECT_EQ(bank.Records()[0].time, 0x1122334455667788ll);
  EXPECT_EQ(bank.Records()[0].payload.size(), 5u);
  EXPECT_EQ(bank.Records()[1].interfaceId, 14);

  struct Case {
    size_t at;
    uint8_t value;
    const char* printed;
  };
  const Case refusals[] = {
      {1, 0, "Header Versioin Error : Data ver1.0 != Current ver1.1\n"},
      {2, 35, "Header Size Error : Data 35 != Current 36\n"},
  };
  for (const Case& c : refusals) {
    const uint8_t saved = image[c.at];
    image[c.at] = c.value;
    in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
    in.SetReading(true);
    native::testing::LogCapture logged;
    Kpi::LoadOfflineData(in);
    EXPECT_EQ(logged.Text(), c.printed);
    EXPECT_EQ(bank.Count(), 0u);
    image[c.at] = saved;
  }

  // A record whose payload would reach past the stream ends the reading;
  // the records before it stay.
  image[26 + 36 + 5 + 16] = 0xFF, image[26 + 36 + 5 + 19] = 0x7F;
  in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  Kpi::LoadOfflineData(in);
  EXPECT_EQ(bank.Count(), 1u);
  bank.Clear();
}

}  // namespace
