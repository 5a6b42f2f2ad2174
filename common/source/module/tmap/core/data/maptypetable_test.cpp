#include "common/source/module/tmap/core/data/maptypetable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace TMap {
namespace {

// A table image built byte by byte: header, records, then raw bytes.
class MapTypeImage {
 public:
  MapTypeImage(uint32_t version, uint32_t magic, int32_t count) {
    U32(version);
    U32(magic);
    U32(static_cast<uint32_t>(count));
  }
  MapTypeImage& Record(uint16_t classes, uint16_t t1, uint16_t t2, uint16_t t3, uint16_t flags,
                       uint8_t id) {
    for (uint16_t v : {classes, t1, t2, t3, flags}) {
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    bytes.push_back(id);
    bytes.push_back(0);
    return *this;
  }
  MapTypeImage& Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
  }
  std::unique_ptr<MapTypeTable> Check() const {
    return MapTypeTable::Check(bytes.data(), bytes.size());
  }

  std::vector<uint8_t> bytes;

 private:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

TEST(MapTypeTableTest, RecordsAnswerLayerClassesFlagsAndTerrainTexts) {
  // Three records at 12, 24 and 36, the texts after them at 48 ("sky")
  // and 52 ("sea").
  MapTypeImage image(0x01050002u, MapTypeTable::kMagic, 3);
  image.Record(0x0114, 36, 40, 36, 0x0211, 4)
      .Record(0x03FF, 0, 0, 0, 0x1FE0, 9)
      .Record(0x0001, 0, 0, 0, 0, 4)
      .Text("sky")
      .Text("sea");
  const auto table = image.Check();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetCount(), 3u);
  const MapTypeRecord* water = table->Find(4);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->GetLayerClasses(), 0x0114) << "the first of two records with id 4";
  const int expected[] = {0, 1, 1, 0, 1, 0, 0};
  for (int layer = 0; layer < 7; ++layer)
    EXPECT_EQ(water->GetLayerClass(layer), expected[layer]) << layer;
  EXPECT_EQ(water->GetLayerClass(-1), 0);
  EXPECT_EQ(water->GetTerrainText(1), "sky");
  EXPECT_EQ(water->GetTerrainText(2), "sea");
  EXPECT_EQ(water->GetTerrainText(3), "sky");
  EXPECT_EQ(water->GetTerrainText(0), "");
  EXPECT_EQ(water->GetTerrainText(4), "");
  EXPECT_TRUE(water->HasLayerFlag(0));
  EXPECT_FALSE(water->HasLayerFlag(1));
  EXPECT_TRUE(water->HasLayerFlag(4));
  EXPECT_FALSE(water->HasLayerFlag(9)) << "bit 9 is no layer flag";
  EXPECT_TRUE(water->HasNoLayerDistinction());
  EXPECT_TRUE(water->IsWaterMap());

  const MapTypeRecord* other = table->Find(9);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetLayerClass(4), 3);
  EXPECT_EQ(other->GetLayerClass(5), 0) << "whatever the word holds";
  EXPECT_TRUE(other->ShowsPiecePart(0));
  EXPECT_TRUE(other->ShowsPiecePart(7));
  EXPECT_FALSE(other->ShowsPiecePart(8));
  EXPECT_FALSE(other->IsWaterMap());
  EXPECT_EQ(table->Find(7), nullptr);

  for (int part = 0; part < 12; ++part)
    EXPECT_EQ(IsDefaultPiecePart(part), part == 0 || part == 1 || part == 6 || part == 7) << part;
}

TEST(MapTypeTableTest, ForeignOutdatedAndDamagedTablesAreRefusedWithoutReadingPastTheImage) {
  struct Case {
    const char* what;
    MapTypeImage image;
    bool accepted;
    const char* logged;
  };
  const Case cases[] = {
      {"any minor version", MapTypeImage(0x0105FFFFu, MapTypeTable::kMagic, 0), true, nullptr},
      {"newer major version", MapTypeImage(0x01060002u, MapTypeTable::kMagic, 0), false, nullptr},
      {"older major version", MapTypeImage(0x01040002u, MapTypeTable::kMagic, 0), false, nullptr},
      {"magic first, as other tables", MapTypeImage(MapTypeTable::kMagic, 0x01050002u, 0), false,
       nullptr},
      {"count beyond the image",
       MapTypeImage(0x01050002u, MapTypeTable::kMagic, 2).Record(0, 0, 0, 0, 0, 1), false,
       "[TMapMapTypeTable] レコード数が不正です。(2, 24 bytes)\n"},
      {"negative count", MapTypeImage(0x01050002u, MapTypeTable::kMagic, -1), false,
       "[TMapMapTypeTable] レコード数が不正です。(-1, 12 bytes)\n"},
      {"huge count", MapTypeImage(0x01050002u, MapTypeTable::kMagic, 0x7FFFFFFF), false,
       "[TMapMapTypeTable]"},
  };
  for (const Case& c : cases) {
    native::testing::LogCapture log;
    EXPECT_EQ(c.image.Check() != nullptr, c.accepted) << c.what;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
    } else {
      EXPECT_EQ(log.Text(), "") << c.what;
    }
  }
  // Cut inside the header: the count is missing.
  MapTypeImage header(0x01050002u, MapTypeTable::kMagic, 0);
  header.bytes.resize(10);
  EXPECT_EQ(header.Check(), nullptr);
  EXPECT_EQ(MapTypeTable::Check(nullptr, 0), nullptr);

  // Texts pointing outside the image, or running to its end without a
  // terminator, read as empty; the record itself stays usable.
  MapTypeImage texts(0x01050002u, MapTypeTable::kMagic, 1);
  texts.Record(0x0015, 0xFFFF, 12, 13, 0, 2).Text("ok");
  texts.bytes.push_back('x');  // an unterminated text at the end
  const auto table = texts.Check();
  ASSERT_NE(table, nullptr);
  const MapTypeRecord* record = table->Find(2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetTerrainText(1), "");
  EXPECT_EQ(record->GetTerrainText(2), "ok");
  EXPECT_EQ(record->GetTerrainText(3), "k");
  texts.bytes[16] = 15;  // the class-2 text now starts at the unterminated 'x'
  EXPECT_EQ(texts.Check()->Find(2)->GetTerrainText(2), "");
}

// The sample data's generator writes the table, and the map constants
// script beside the other resident scripts, under the names the game reads.
TEST(MapTypeTableTest, TheSampleDataTableAndMapConstantsReadBack) {
  ScriptTest::DataFolder folder;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import tmapdata, scripts; tmapdata.build('.'); scripts.build('.')",
      &generated))
      << generated;
  Script::DataBuffer file;
  ASSERT_TRUE(Script::ReadDataFile(MapTypeTable::kPath, &file));
  const auto table = MapTypeTable::Check(file.Data(), file.Size());
  ASSERT_NE(table, nullptr);
  for (uint8_t id = 0; id <= 6; ++id) EXPECT_NE(table->Find(id), nullptr) << int{id};
  const MapTypeRecord* sea = table->Find(4);
  EXPECT_TRUE(sea->IsWaterMap());
  EXPECT_EQ(sea->GetLayerClass(4), 3);
  EXPECT_EQ(sea->GetTerrainText(sea->GetLayerClass(4)), "undersea");
  EXPECT_TRUE(table->Find(3)->HasNoLayerDistinction());
  // The battle terrain text of a unit: by its layer's class, a machine
  // passing the set-up's test on the ground of map type 1 taking the
  // class-1 text there only.
  struct TextCase {
    uint8_t type;
    int32_t layer;
    bool passes;
    const char* text;
  };
  for (const TextCase& c :
       {TextCase{1, 2, false, "ground"}, TextCase{1, 2, true, "air"}, TextCase{2, 2, true, "city"},
        TextCase{1, 1, true, "air"}, TextCase{4, 4, true, "undersea"}, TextCase{1, 0, false, ""},
        TextCase{1, 5, true, ""}})
    EXPECT_EQ(table->Find(c.type)->GetBattleTerrainText(c.layer, c.passes), c.text)
        << int{c.type} << "/" << c.layer << "/" << c.passes;
  EXPECT_EQ(table->Find(6)->GetLayerClass(0), 0) << "no space layer on that map";

  ResetMapConstants();
  EXPECT_TRUE(LoadMapConstants());
  EXPECT_GT(GetMapConstants().gridSize, 0.0f);
  ResetMapConstants();
}

}  // namespace
}  // namespace TMap
