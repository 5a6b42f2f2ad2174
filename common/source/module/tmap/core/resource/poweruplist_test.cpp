#include "common/source/module/tmap/core/resource/poweruplist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/source/module/tmap/testsupport/powerupfile.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using TMapTest::PowerUpFile;
using TMapTest::PutRecord;

// ---- Power-up list ---------------------------------------------------------------

TEST(PowerUpListTest, ParsesRecordsAndRefusesAForeignOrCutImage) {
  const std::string image = PowerUpFile(
      [](std::string* out) {
        PutRecord(out, 1010, 0, "G1400C00100", 0, 1000);
        PutRecord(out, 1010, 1, "", 0, 1001);
        PutRecord(out, 1020, 0, "G1400C00200", 7, 1002);
      },
      3);
  PowerUpList list;
  ASSERT_TRUE(list.Parse(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  ASSERT_EQ(list.GetRecords().size(), 3u);
  const PowerUpRecord& first = list.GetRecords()[0];
  EXPECT_EQ(first.stage, 1010u);
  EXPECT_EQ(first.specText, "G1400C00100");
  EXPECT_EQ(first.unitKey, "E0001");
  EXPECT_EQ(first.hpBonus, 500u);
  EXPECT_EQ(first.statBonus[4], 4);
  EXPECT_EQ(first.tension, 4);
  EXPECT_TRUE(first.flag0);
  EXPECT_EQ(first.extraA, 1000);
  EXPECT_EQ(list.Find(1010, 1).size(), 1u);
  EXPECT_EQ(list.Find(1020, 0)[0].specValue, 7u);
  EXPECT_TRUE(list.Find(1030, 0).empty());

  native::testing::LogCapture logged;
  std::string foreign = image;
  foreign[0] = 'X';
  EXPECT_FALSE(list.Parse(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size()));
  EXPECT_TRUE(logged.Contains("[TMapPowerUpList] 違うタイプのデータです。(FourCC = 50554C58)\n"))
      << logged.Text();
  EXPECT_EQ(list.GetRecords().size(), 3u) << "a foreign image leaves the records";
  // A count larger than the records the image holds: no read past its end.
  const std::string cut = PowerUpFile(
      [](std::string* out) { PutRecord(out, 1010, 0, "G1400C00100", 0, 1000); }, 1000000);
  EXPECT_FALSE(list.Parse(reinterpret_cast<const uint8_t*>(cut.data()), cut.size() - 3));
  EXPECT_TRUE(list.GetRecords().empty());
}

TEST(PowerUpListTest, TensionCodesBecomeTensionLevels) {
  const struct {
    uint8_t code;
    uint8_t tension;
  } cases[] = {{10, 3}, {20, 4}, {30, 5}, {15, 6}, {0, 6}};
  for (const auto& c : cases) {
    std::string image = PowerUpFile([](std::string* out) { PutRecord(out, 1010, 0, "", 0, 1); }, 1);
    // The tension byte: after the header (8), stage, level, an empty spec
    // text, spec value, unit key "E0001", HP, machine, stats and terrain.
    image[8 + 4 + 1 + 1 + 4 + 6 + 4 + 2 + 10 + 5] = static_cast<char>(c.code);
    PowerUpList list;
    ASSERT_TRUE(list.Parse(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    EXPECT_EQ(list.GetRecords()[0].tension, c.tension) << int{c.code};
  }
}

TEST(PowerUpListTest, LoadsFromItsFileAndAMissingFileCountsAsLoadedAndEmpty) {
  ScriptTest::DataFolder folder;
  folder.Write(PowerUpList::kPath,
               PowerUpFile([](std::string* out) { PutRecord(out, 2010, 2, "C", 0, 5); }, 1));
  for (const bool present : {true, false}) {
    PowerUpList list;
    native::testing::LogCapture logged;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!list.IsLoaded() && std::chrono::steady_clock::now() < deadline) {
      list.Load(present ? PowerUpList::kPath : "data/tmap/resident/none.dat");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(list.IsLoaded()) << present;
    EXPECT_EQ(list.GetRecords().size(), present ? 1u : 0u);
    // An optional file that is not there is no error.
    EXPECT_EQ(logged.Text(), "") << present;
  }
}

}  // namespace
}  // namespace TMap
