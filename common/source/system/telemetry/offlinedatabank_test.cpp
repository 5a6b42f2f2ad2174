#include "common/source/system/telemetry/offlinedatabank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

  SaveLoad::SaveBuffer image = out.Release();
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
  {
    native::testing::LogCapture logged;
    Kpi::LoadOfflineData(in);
    EXPECT_EQ(logged.Text(),
              "## Kpi::OfflineDataBank::Serialize - record 1 of 2 is damaged (payload length "
              "2130706687); the rest is not read\n");
  }
  EXPECT_EQ(bank.Count(), 1u);

  // A count far beyond what the bytes can hold is cut to what they can
  // before anything is reserved; the records present are read.
  image[6] = 0xFF, image[7] = 0xFF, image[8] = 0xFF, image[9] = 0x7F;
  image[26 + 36 + 5 + 16] = 0, image[26 + 36 + 5 + 19] = 0;
  in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  {
    native::testing::LogCapture logged;
    Kpi::LoadOfflineData(in);
    EXPECT_EQ(logged.Messages().front(),
              "## Kpi::OfflineDataBank::Serialize - record count 2147483647 exceeds what the "
              "data can hold; reading at most 4096\n");
  }
  const std::vector<Kpi::OfflineRecord> read = bank.Records();
  ASSERT_EQ(read.size(), 4096u);  // the zero bytes after them read as empty records
  EXPECT_EQ(read[0].interfaceId, 7);
  EXPECT_EQ(read[1].interfaceId, 14);

  // Over a stream limited to the file's length, as the save back end reads
  // it, the count is checked against the file: only its records are read.
  in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  in.SetReadableLength(26 + 36 + 5 + 36);
  {
    native::testing::LogCapture logged;
    Kpi::LoadOfflineData(in);
    EXPECT_EQ(logged.Text(),
              "## Kpi::OfflineDataBank::Serialize - record count 2147483647 exceeds what the "
              "data can hold; reading at most 2\n");
  }
  ASSERT_EQ(bank.Count(), 2u);
  EXPECT_EQ(bank.Records()[1].interfaceId, 14);
  bank.Clear();
}

// The save stream of "kpi.dat" holds about 2 MB: the store is cut to what
// fits instead of failing the save.
TEST(OfflineDataBankTest, SavingCutsTheStoreToTheRoomOfTheStream) {
  Kpi::OfflineDataBank& bank = Kpi::GetOfflineDataBank();
  bank.Clear();
  for (int t = 1; t <= 3; ++t) bank.Add(Record(43, 200, t, 900000));
  ASSERT_EQ(bank.Count(), 3u);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeTopMenu);
  Kpi::SaveOfflineData(out);
  EXPECT_FALSE(out.HasOverflowed());
  EXPECT_EQ(out.GetUsed(), 26u + 2 * (36 + 900000));
  const std::vector<Kpi::OfflineRecord> kept = bank.Records();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].time, 3);
  EXPECT_EQ(kept[1].time, 2);
  bank.Clear();
}

// The main thread stores events while a save worker uploads and writes.
TEST(OfflineDataBankTest, StoringTakingAndWritingFromTwoThreads) {
  Kpi::OfflineDataBank bank;
  constexpr int kAdds = 400;
  std::atomic<bool> done{false};
  int taken = 0;
  std::thread worker([&] {
    SaveLoad::SaveStream out;
    out.Create(SaveLoad::kSaveTypeTopMenu);
    while (!done.load() || bank.Count() > 0) {
      if (bank.TakeRecord()) ++taken;
      out.Rewind();
      bank.Write(out);
    }
  });
  for (int i = 0; i < kAdds; ++i) bank.Add(Record(7, 200, i, 16));
  done = true;
  worker.join();
  EXPECT_EQ(taken, kAdds);  // the limit of interface 7 (1024) drops none
  EXPECT_EQ(bank.Count(), 0u);
}

}  // namespace
