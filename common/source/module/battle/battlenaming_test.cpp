#include "common/source/module/battle/battlenaming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Btl {
namespace {

TEST(BattleNamingTest, SceneNumbersAndMotionSuffixes) {
  EXPECT_EQ(FormatSceneNumber(123405), "#01234_05");
  EXPECT_EQ(FormatSceneNumber(0), "");
  const struct {
    uint32_t kind;
    const char* suffix;
    uint32_t fallback;
  } kinds[] = {{1, "", 1},      {2, "_g", 1},     {16, "_gm", 2},     {32, "_um", 4},
               {128, "_gx", 2}, {512, "_smx", 8}, {1024, "_gmx", 16}, {2048, "_umx", 32},
               {3, "", 1},      {4096, "", 1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    EXPECT_STREQ(MotionSuffix(k.kind), k.suffix);
    EXPECT_EQ(MotionFallback(k.kind), k.fallback);
  }
}

TEST(BattleNamingTest, TheSuffixFollowsTheFallbacksToAKindTheUnitHas) {
  uint8_t bytes[InfoRecord::kSize] = {};
  auto setKinds = [&](uint32_t kinds, uint8_t noG, uint8_t noGm) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(kinds >> (8 * i));
    bytes[125] = noG;
    bytes[126] = noGm;
  };
  const InfoRecord record(bytes, sizeof(bytes));
  const struct {
    uint32_t kinds;
    uint8_t noG;
    uint8_t noGm;
    uint32_t asked;
    int sceneKind;
    const char* suffix;
  } cases[] = {
      {1, 0, 0, 1024, 0, ""},  // 1024, 16, 2, 1
      {1 | 2, 0, 0, 1024, 0, "_g"},
      {1 | 2, 1, 0, 128, 7, ""},    // g barred in scene kind 7: 2 skipped
      {1 | 2, 1, 0, 128, 3, "_g"},  // not barred outside scene kinds 6..10
      {1 | 16, 0, 1, 1024, 6, ""},  // gm barred for the gmx ask
      {1 | 128, 0, 0, 128, 8, "_gx"},
      {1 | 32, 0, 0, 2048, 9, "_um"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kinds << " asked " << c.asked << " in " << c.sceneKind);
    setKinds(c.kinds, c.noG, c.noGm);
    EXPECT_STREQ(ChooseMotionSuffix(record, c.asked, c.sceneKind), c.suffix);
  }
}

// An information table of one unit whose action codes are given as
// (layer, ability class, support, position, text); text ids count from 1.
struct ActionImage {
  std::string bytes;
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  void Add32(uint32_t v) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes.size() - 4, v);
  }
};

struct Code {
  int layer, abilityClass, support, position;
  const char* text;
};

std::string InformationWithCodes(const std::vector<Code>& codes, bool forceG) {
  ActionImage image;
  image.Add32(InfomationTable::kMagic);
  image.Add32(InfomationTable::kVersion);
  image.Add32(1);
  const size_t at = image.bytes.size();
  image.bytes.resize(at + InfoRecord::kSize, '\0');
  image.Put32(at, 130000100u);
  image.bytes[at + 1401] = forceG ? 1 : 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const Code& c = codes[i];
    const size_t slot = static_cast<size_t>(
        ((c.layer * 4 + c.abilityClass) * 2 + c.support) * kActionPositions + c.position);
    image.Put32(at + 248 + 4 * slot, static_cast<uint32_t>(i + 1));
  }
  // The language string table after the record (offsets from its start).
  image.Add32(0x53545254);
  image.Add32(0x10100);
  image.Add32(static_cast<uint32_t>(codes.size()));
  uint32_t offset = static_cast<uint32_t>(12 + 8 * codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    image.Add32(static_cast<uint32_t>(i + 1));
    image.Add32(offset);
    offset += static_cast<uint32_t>(std::string(codes[i].text).size() + 1);
  }
  for (const Code& c : codes) image.bytes += std::string(c.text) + '\0';
  return image.bytes;
}

// The base codes of layer 0 come first; the ability class and, outside
// scene kind 4, layer 1 (base class, then the ability class) lay their
// non-empty codes over them; a unit forced to g actions starts every code
// with g in scene kinds 6, 8 and 9.
TEST(BattleNamingTest, ActionCodesLayTheClassAndSecondLayerOverTheBase) {
  const std::vector<Code> codes = {
      {0, 0, 0, 0, "a0"},    {0, 0, 0, 1, "b0"},   {0, 0, 0, 2, "c0"}, {0, 2, 0, 1, "b2"},
      {0, 2, 0, 2, ""},      {1, 0, 0, 2, "c1"},   {1, 2, 0, 0, "a3"}, {0, 0, 1, 0, "sup"},
      {1, 0, 1, 17, "last"}, {0, 0, 0, 3, "long"},
  };
  const struct {
    int sceneKind;
    bool support;
    int abilityClass;
    bool forceG;
    std::vector<std::string> first4;
    std::string last;
  } cases[] = {
      {4, false, 0, false, {"a0", "b0", "c0", "long"}, ""},
      {4, false, 2, false, {"a0", "b2", "c0", "long"}, ""},
      {3, false, 0, false, {"a0", "b0", "c1", "long"}, ""},
      {3, false, 2, false, {"a3", "b2", "c1", "long"}, ""},
      {3, true, 0, false, {"sup", "", "", ""}, "last"},
      {6, false, 2, true, {"g3", "g2", "g1", "gong"}, ""},
      {7, false, 2, true, {"a3", "b2", "c1", "long"}, ""},
      {4, true, 0, true, {"sup", "", "", ""}, ""},
  };
  // The shared table points into these images only while the test runs.
  struct ClearTable {
    ~ClearTable() { GetInfomationTable().Clear(); }
  } clearTable;
  std::string bytes = InformationWithCodes(codes, false);
  std::string forced = InformationWithCodes(codes, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scene kind " << c.sceneKind << " support " << c.support
                                    << " class " << c.abilityClass << " g " << c.forceG);
    std::string& image = c.forceG ? forced : bytes;
    InfomationTable& table = GetInfomationTable();
    ASSERT_TRUE(table.SetData(reinterpret_cast<uint8_t*>(image.data()), image.size()));
    const InfoRecord record = table.Find(130000100u);
    ASSERT_TRUE(record);
    ActionCodes out;
    std::memset(out, 'x', sizeof(out));
    FillActionCodes(out, record, c.sceneKind, c.support, c.abilityClass);
    for (int p = 0; p < 4; ++p) EXPECT_STREQ(out[p], c.first4[p].c_str()) << "position " << p;
    for (int p = 4; p < kActionPositions - 1; ++p) EXPECT_STREQ(out[p], "") << "position " << p;
    EXPECT_STREQ(out[kActionPositions - 1], c.last.c_str());
  }
  // Without a record every code is empty.
  ActionCodes out;
  std::memset(out, 'x', sizeof(out));
  FillActionCodes(out, InfoRecord(), 3, false, 2);
  for (const auto& entry : out) EXPECT_STREQ(entry, "");
}

}  // namespace
}  // namespace Btl
