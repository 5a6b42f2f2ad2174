#include "common/source/module/battle/voicetable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace Btl {
namespace {

// One line of a table image: code, length, text id, and the byte offset
// of one condition field set to 1 (0: none).
struct LineSpec {
  const char* code;
  float length = 1.0f;
  uint32_t textId = 0;
  size_t condition = 0;
};

void Put32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}

// A table image with the speakers and their lines.
std::string BuildTable(const std::vector<std::pair<uint32_t, std::vector<LineSpec>>>& speakers,
                       uint32_t version = VoiceTable::kVersion) {
  std::string image(VoiceTable::kHeaderSize + 4 * speakers.size(), '\0');
  Put32(&image, 0, VoiceTable::kMagic);
  Put32(&image, 4, version);
  Put32(&image, 8, static_cast<uint32_t>(speakers.size()));
  for (size_t s = 0; s < speakers.size(); ++s) {
    Put32(&image, VoiceTable::kHeaderSize + 4 * s, static_cast<uint32_t>(image.size()));
    const size_t block = image.size();
    image.resize(block + 8 + VoiceTable::kLineSize * speakers[s].second.size(), '\0');
    Put32(&image, block, speakers[s].first);
    Put32(&image, block + 4, static_cast<uint32_t>(speakers[s].second.size()));
    for (size_t l = 0; l < speakers[s].second.size(); ++l) {
      const LineSpec& spec = speakers[s].second[l];
      const size_t at = block + 8 + VoiceTable::kLineSize * l;
      uint32_t code = 0;
      EXPECT_TRUE(VoiceCode::Parse(spec.code, &code)) << spec.code;
      Put32(&image, at, code);
      uint32_t bits = 0;
      std::memcpy(&bits, &spec.length, 4);
      Put32(&image, at + 4, bits);
      Put32(&image, at + 12, spec.textId);
      if (spec.condition != 0) image[at + spec.condition] = 1;
    }
  }
  return image;
}

uint32_t Code(const char* text) {
  uint32_t code = 0;
  VoiceCode::Parse(text, &code);
  return code;
}

constexpr uint32_t kHero = 0x80000000u | 130000100u;  // G1300C00100
constexpr uint32_t kRival = 0x80000000u | 130000200u;

TEST(VoiceCodeTest, TextsAndNumbersConvertBothWays) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {{"A0102", true, 0x410102}, {"z9999", true, 0x5A6363}, {"A010", false, 0},
                        {"A01023", false, 0},      {"10102", false, 0},       {"A01x2", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 7;
    EXPECT_EQ(VoiceCode::Parse(c.text, &value), c.ok);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(VoiceCode::ToString(0x410102), "A0102");
  EXPECT_EQ(VoiceCode::ToString(0x5A6363), "Z9999");
  EXPECT_EQ(VoiceCode::ToString(0), "");
}

TEST(VoiceTableTest, PlainLinesAreTheCategoryALinesWithoutAnyCondition) {
  // Every condition field in turn makes its line not plain.
  std::vector<LineSpec> lines = {{"A0001"}, {"B0001"}, {"A0002"}};
  for (size_t at : {8, 18, 20, 24, 28, 32, 36, 40, 42}) lines.push_back({"A0100", 1.0f, 0, at});
  lines.push_back({"A0003", 1.0f, 0, 41});  // the B preference does not count
  std::string image = BuildTable({{kRival, {{"A0009"}}}, {kHero, lines}});
  VoiceTable table;
  ASSERT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(image.data()), image.size()));
  EXPECT_EQ(table.SpeakerCount(), 2u);
  EXPECT_EQ(table.ListPlainLines(kHero),
            std::vector<uint32_t>({Code("A0001"), Code("A0002"), Code("A0003")}));
  EXPECT_EQ(table.ListPlainLines(kRival), std::vector<uint32_t>({Code("A0009")}));
  EXPECT_TRUE(table.ListPlainLines(12345).empty());
}

TEST(VoiceTableTest, LinesAreFoundByCodeAndMarkedOncePerArmy) {
  std::string image =
      BuildTable({{kHero, {{"A0001", 2.5f, 40}, {"B0102", 1.5f, 41}, {"C0001", 3.0f, 42}}}});
  VoiceTable table;
  ASSERT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(image.data()), image.size()));
  VoiceTable::Line line;
  ASSERT_TRUE(table.FindLine(kHero, Code("B0102"), &line));
  EXPECT_FLOAT_EQ(line.length, 1.5f);
  EXPECT_EQ(line.textId, 41u);
  // The lookup by line ignores the bits above the code; the subtitle's
  // does not.
  EXPECT_TRUE(table.FindLine(kHero, Code("B0102") | 0x01000000u, nullptr));
  EXPECT_EQ(table.GetSubtitle(kHero, Code("B0102") | 0x01000000u),
            (std::pair<int32_t, float>(-1, 0.0f)));
  EXPECT_EQ(table.GetSubtitle(kHero, Code("C0001")), (std::pair<int32_t, float>(42, 3.0f)));
  EXPECT_FALSE(table.FindLine(kRival, Code("A0001"), nullptr));

  EXPECT_FALSE(table.MarkUsed(2, kHero, Code("A0001")));
  EXPECT_TRUE(table.MarkUsed(2, kHero, Code("A0001")));
  EXPECT_FALSE(table.MarkUsed(3, kHero, Code("A0001")));
  EXPECT_FALSE(table.MarkUsed(7, kHero, Code("A0001"))) << "armies are 0..6";
  EXPECT_FALSE(table.MarkUsed(0, kHero, Code("A0077"))) << "no such line";
  ASSERT_TRUE(table.FindLine(kHero, Code("A0001"), &line));
  EXPECT_EQ(line.useCount, 2);
  EXPECT_EQ(line.usedByArmy, 0xCu);
  table.ResetUse();
  ASSERT_TRUE(table.FindLine(kHero, Code("A0001"), &line));
  EXPECT_EQ(line.usedByArmy, 0u);
  EXPECT_EQ(line.useCount, 2) << "the count stays";
  EXPECT_FALSE(table.MarkUsed(2, kHero, Code("A0001")));
}

// The scene-loading thread reads the lines' counters while the main
// thread's voice player marks lines used: every read sees a count the marks
// reached, and the marks all count.
TEST(VoiceTableTest, CountersReadOnAnotherThreadWhileLinesAreMarked) {
  std::string image = BuildTable({{kHero, {{"A0001", 2.5f, 40}, {"A0002", 1.5f, 41}}}});
  VoiceTable table;
  ASSERT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(image.data()), image.size()));
  constexpr int kRounds = 300;
  bool ordered = true;
  std::thread reader([&] {
    uint16_t last = 0;
    for (int i = 0; i < 4 * kRounds; ++i) {
      const std::vector<VoiceTable::Record> lines = table.GetLines(kHero);
      if (lines.size() != 2 || lines[0].useCount < last || lines[0].useCount > kRounds) {
        ordered = false;
        return;
      }
      last = lines[0].useCount;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_FALSE(table.MarkUsed(1, kHero, Code("A0001")));
    table.ResetUse();
  }
  reader.join();
  EXPECT_TRUE(ordered);
  VoiceTable::Line line;
  ASSERT_TRUE(table.FindLine(kHero, Code("A0001"), &line));
  EXPECT_EQ(line.useCount, kRounds);
}

TEST(VoiceTableTest, LinesAreFoundAndMarkedByTheTextFormsOfSpeakerAndCode) {
  std::string image =
      BuildTable({{kRival, {{"A0001", 9.0f}}}, {kHero, {{"A0001", 2.5f}, {"B0102", 1.5f}}}});
  VoiceTable table;
  ASSERT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(image.data()), image.size()));
  struct Case {
    const char* speaker;
    const char* code;
    float length;
  };
  const Case cases[] = {
      {"G1300C00100", "A0001", 2.5f}, {"X1300c00100", "b0102", 1.5f},
      {"G1300C00200", "A0001", 9.0f}, {"G1300U00100", "A0001", 0.0f},
      {"G1300Q00100", "A0001", 0.0f}, {"G1300C00100", "A001", 0.0f},
      {"G1300C00100", "A0002", 0.0f}, {"G1300C", "A0001", 0.0f},
      {nullptr, "A0001", 0.0f},       {"G1300C00100", nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.speaker ? c.speaker : "(null)") + " " +
                 (c.code ? c.code : "(null)"));
    EXPECT_FLOAT_EQ(table.GetLength(c.speaker, c.code), c.length);
  }
  EXPECT_FALSE(table.MarkUsed(6, "G1300C00100", "b0102"));
  EXPECT_TRUE(table.MarkUsed(6, "G1300C00100", "B0102"));
  EXPECT_FALSE(table.MarkUsed(6, "G1300C00100", "B0103")) << "no such line";
  EXPECT_FALSE(table.MarkUsed(6, "G1300Q00100", "B0102")) << "not a spec id";
  VoiceTable::Line line;
  ASSERT_TRUE(table.FindLine(kHero, Code("B0102"), &line));
  EXPECT_EQ(line.useCount, 1);
  EXPECT_EQ(line.usedByArmy, 0x40u);
}

TEST(VoiceTableTest, DamagedDataIsRefusedWithItsMessageAndFindsNothing) {
  const std::string good = BuildTable({{kHero, {{"A0001"}, {"A0002"}}}});
  struct Case {
    const char* what;
    std::string image;
    const char* message;
  };
  std::string magic = good;
  magic[0] = 'X';
  std::string farBlock = good;
  Put32(&farBlock, VoiceTable::kHeaderSize, 0x7FFFFFF0u);
  std::string manyLines = good;
  Put32(&manyLines, VoiceTable::kHeaderSize + 4 + 4, 0xFFFFFFFFu);
  std::string manySpeakers = good;
  Put32(&manySpeakers, 8, 0x40000000u);
  const Case cases[] = {
      {"another magic", magic,
       "## VoiceTable::setData - signature error (0x42564F58 != 0x42564F54)\n"},
      {"another version", BuildTable({{kHero, {{"A0001"}}}}, 0x20500),
       "## VoiceTable::setData - version error (20500 != 20400)\n"},
      {"a block past the end", farBlock, "## VoiceTable::setData - block error (0)\n"},
      {"lines past the end", manyLines, "## VoiceTable::setData - block error (0)\n"},
      {"offsets past the end", manySpeakers, "## VoiceTable::setData - size error (136)\n"},
      {"a cut header", good.substr(0, 12), "## VoiceTable::setData - size error (12)\n"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    VoiceTable table;
    EXPECT_FALSE(table.SetData(reinterpret_cast<uint8_t*>(c.image.data()), c.image.size()));
    EXPECT_EQ(log.Messages(), std::vector<std::string>({c.message}));
    EXPECT_EQ(table.SpeakerCount(), 0u);
    EXPECT_TRUE(table.ListPlainLines(kHero).empty());
  }
  native::testing::LogCapture log;
  VoiceTable table;
  EXPECT_FALSE(table.SetData(nullptr, 0));
  EXPECT_EQ(log.Messages(), std::vector<std::string>({"## VoiceTable::setData - nullptr data\n"}));
  std::string low = BuildTable({{kHero, {{"A0001"}}}}, 0x204FF);
  EXPECT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(low.data()), low.size()))
      << "the low byte of the version is free";
}

TEST(VoiceTableTest, TheTableIsReadFromItsFileOnceAndReleasedOnReset) {
  ScriptTest::DataFolder folder;
  folder.Write("data/sound/voice/btl/voice_table.tbl", BuildTable({{kHero, {{"A0001"}}}}));
  EXPECT_FALSE(AreBattleTablesLoaded());
  ASSERT_TRUE(RequestVoiceTable());
  EXPECT_FALSE(AdoptBattleTables(true));
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_EQ(GetVoiceTable().ListPlainLines(kHero), std::vector<uint32_t>({Code("A0001")}));
  EXPECT_FALSE(RequestVoiceTable()) << "already loaded";
  ResetBattleTables();
  EXPECT_FALSE(AreBattleTablesLoaded());
  EXPECT_EQ(GetVoiceTable().SpeakerCount(), 0u);

  // A missing file leaves the table empty, but the tables count as loaded.
  std::filesystem::remove(folder.Root() + "/data/sound/voice/btl/voice_table.tbl");
  ASSERT_TRUE(RequestVoiceTable());
  EXPECT_FALSE(AdoptBattleTables(true));
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_EQ(GetVoiceTable().SpeakerCount(), 0u);
  ResetBattleTables();
}

}  // namespace
}  // namespace Btl
