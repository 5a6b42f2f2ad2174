#include "common/source/module/tmap/core/data/stagecleartable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using Database::SpecId;

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out->push_back(static_cast<uint8_t>(v >> s));
}

struct RecordSpec {
  int32_t key;
  std::vector<SpecId> items;
};

// A table as the generator writes it: header, records, then each record's
// entries in record order.
std::vector<uint8_t> BuildTable(const std::vector<RecordSpec>& records,
                                uint32_t magic = StageClearTable::kMagic,
                                uint32_t version = StageClearTable::kVersion) {
  std::vector<uint8_t> out;
  Put32(&out, magic);
  Put32(&out, version);
  Put32(&out, static_cast<uint32_t>(records.size()));
  size_t entriesAt = 12 + 12 * records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    Put32(&out, static_cast<uint32_t>(records[i].key));
    Put32(&out, static_cast<uint32_t>(records[i].items.size()));
    Put32(&out, static_cast<uint32_t>(entriesAt - (12 + 12 * i)));
    entriesAt += 8 * records[i].items.size();
  }
  for (const RecordSpec& r : records) {
    for (const SpecId& id : r.items) {
      Put32(&out, id.series);
      Put32(&out, id.second);
    }
  }
  return out;
}

void Set32(std::vector<uint8_t>* image, size_t at, uint32_t v) {
  for (int s = 0; s < 4; ++s)
    (*image)[at + static_cast<size_t>(s)] = static_cast<uint8_t>(v >> (8 * s));
}

const SpecId kItemA{0x00420001, 0x00010057};
const SpecId kItemB{0x00420002, 0x00020057};
const SpecId kItemC{0x00430003, 0x00030043};

TEST(StageClearTableTest, FindsEachStageAndItsItemsWithEmptyEntriesOutsideARecord) {
  StageClearTable table;
  ASSERT_TRUE(table.Load(BuildTable({{-10, {kItemC}}, {10, {kItemA, kItemB}}, {20, {}}})));
  struct Case {
    int32_t key;
    int32_t index;
    SpecId expected;
  };
  for (const Case& c : {Case{10, 0, kItemA}, Case{10, 1, kItemB}, Case{10, 2, SpecId()},
                        Case{10, -1, SpecId()}, Case{-10, 0, kItemC}, Case{20, 0, SpecId()}}) {
    const StageClearTable::Record* record = table.Find(c.key);
    ASSERT_NE(record, nullptr) << c.key;
    EXPECT_EQ(record->GetEntry(c.index), c.expected) << c.key << " " << c.index;
  }
  EXPECT_EQ(table.Find(15), nullptr);
  EXPECT_EQ(table.Find(30), nullptr);
  // A later version of the same major family is read.
  EXPECT_TRUE(table.Load(BuildTable({{10, {kItemA}}}, StageClearTable::kMagic, 0x0100FFFF)));
  EXPECT_NE(table.Find(10), nullptr);
}

TEST(StageClearTableTest, RefusesDamagedOrLyingTablesWithoutReadingPastThem) {
  const std::vector<uint8_t> good = BuildTable({{10, {kItemA, kItemB}}, {20, {kItemC}}});
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", BuildTable({{10, {kItemA}}}, 0x43475453)});
  cases.push_back(
      {"wrong version", BuildTable({{10, {kItemA}}}, StageClearTable::kMagic, 0x02000000)});
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  std::vector<uint8_t> count = good;
  Set32(&count, 8, 0x7FFFFFFF);
  cases.push_back({"record count past the end", count});
  std::vector<uint8_t> entries = good;
  Set32(&entries, 12 + 4, 0x20000000);
  cases.push_back({"entry count past the end", entries});
  std::vector<uint8_t> offset = good;
  Set32(&offset, 12 + 12 + 8, 0xFFFFFFF0);
  cases.push_back({"entry offset past the end", offset});
  std::vector<uint8_t> cut = good;
  cut.resize(cut.size() - 4);
  cases.push_back({"last entry cut", cut});
  cases.push_back({"records out of order", BuildTable({{20, {kItemA}}, {10, {kItemB}}})});
  for (const Case& c : cases) {
    StageClearTable table;
    ASSERT_TRUE(table.Load(good));
    native::testing::LogCapture log;
    EXPECT_FALSE(table.Load(c.image)) << c.name;
    EXPECT_EQ(table.GetRecordCount(), 0u) << c.name;
    EXPECT_EQ(table.Find(10), nullptr) << c.name;
    EXPECT_TRUE(log.Contains("[StageClearTable]")) << c.name;
  }
}

TEST(StageClearTableTest, TheGeneratedSampleTableListsEachStagesUnits) {
  const std::string& root = TMapTest::GeneratedSampleFiles::Root();
  ASSERT_FALSE(root.empty());
  std::ifstream file(root + "/" + StageClearTable::kPath, std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  StageClearTable table;
  ASSERT_TRUE(table.Load(image));
  // The sample's first stage (1011) is found by its base id.
  const StageClearTable::Record* record = table.Find(TMapTest::SampleMapData::kStage / 10 * 10);
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->entries.empty());
  for (const SpecId& item : record->entries) EXPECT_FALSE(item.IsNone());
}

}  // namespace
}  // namespace TMap
