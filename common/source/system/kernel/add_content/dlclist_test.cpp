#include "common/source/system/kernel/add_content/dlclist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/source/system/kernel/add_content/DlcList.pb.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace {

// Wire-format pieces for images written byte by byte.
std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out.push_back(static_cast<char>(value != 0 ? byte | 0x80 : byte));
  } while (value != 0);
  return out;
}
std::string Tag(uint32_t field, uint32_t wireType) { return Varint(field << 3 | wireType); }
std::string VarintField(uint32_t field, uint64_t value) { return Tag(field, 0) + Varint(value); }
std::string LengthField(uint32_t field, const std::string& body) {
  return Tag(field, 2) + Varint(body.size()) + body;
}

const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

bool LoadImage(const std::string& image) {
  return DlcList::LoadFromImage(Bytes(image), image.size());
}

std::string TableOfIds(int first, int last) {
  DlcTableProto::DlcTable table;
  for (int id = first; id <= last; ++id) table.add_dlc()->set_id(id);
  return table.SerializeAsString();
}

using native::testing::SourceDir;

class DlcListTest : public testing::Test {
 protected:
  void TearDown() override { DlcList::Release(); }
};

TEST_F(DlcListTest, ListsPacksOfABuiltTableInFileOrder) {
  DlcTableProto::DlcTable table;
  table.set_value(7);
  struct Pack {
    int32_t id;
    int type;  // -1: field absent
  };
  const Pack packs[] = {{5, 1}, {2, 0}, {5, 0}, {9, -1}, {127, 1}};
  for (const Pack& p : packs) {
    DlcTableProto::Dlc* dlc = table.add_dlc();
    dlc->set_id(p.id);
    dlc->set_value(p.id * 10);
    if (p.type >= 0) dlc->set_type(static_cast<uint32_t>(p.type));
  }
  ASSERT_TRUE(LoadImage(table.SerializeAsString()));

  ASSERT_EQ(DlcList::GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DlcList::GetEntry(i)->id(), packs[i].id) << i;
  EXPECT_EQ(DlcList::GetEntry(5), nullptr);
  EXPECT_EQ(DlcList::GetEntry(-1), nullptr);
  EXPECT_EQ(DlcList::GetTable()->value(), 7u);

  // Two packs numbered 5: the first one in file order is found.
  DlcTableProto::Dlc* const* five = DlcList::Find(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(*five, DlcList::GetEntry(0));
  EXPECT_EQ(DlcList::GetType(five), 1u);
  EXPECT_EQ((*five)->value(), 50);
  // A pack without field 3 is of kind 0.
  DlcTableProto::Dlc* const* nine = DlcList::Find(9);
  ASSERT_NE(nine, nullptr);
  EXPECT_FALSE((*nine)->has_type());
  EXPECT_EQ(DlcList::GetType(nine), 0u);
  EXPECT_EQ(DlcList::GetType(DlcList::Find(127)), 1u);
  EXPECT_EQ(DlcList::GetType(DlcList::Find(2)), 0u);
  // No pack 0, no pack 3.
  EXPECT_EQ(DlcList::Find(0), nullptr);
  EXPECT_EQ(DlcList::Find(3), nullptr);
  EXPECT_EQ(DlcList::GetType(nullptr), 0u);

  // A second load replaces the list; Release empties it.
  ASSERT_TRUE(LoadImage(TableOfIds(40, 41)));
  EXPECT_EQ(DlcList::GetCount(), 2);
  EXPECT_EQ(DlcList::Find(5), nullptr);
  EXPECT_NE(DlcList::Find(41), nullptr);
  DlcList::Release();
  EXPECT_EQ(DlcList::GetCount(), 0);
  EXPECT_EQ(DlcList::GetTable(), nullptr);
  EXPECT_EQ(DlcList::Find(40), nullptr);
}

TEST_F(DlcListTest, HandEncodedImageKeepsUnknownFields) {
  // Known fields first and in number order, unknown ones after them, so
  // the parsed table serialises back to the very same bytes.
  const std::string fixed32 = Tag(10, 5) + std::string("\x01\x02\x03\x04", 4);
  const std::string fixed64 = Tag(11, 1) + std::string(8, '\x7F');
  const std::string packA = VarintField(1, 4) + VarintField(3, 1) + VarintField(9, 77) + fixed32;
  const std::string packB =
      VarintField(1, 120) + VarintField(2, static_cast<uint64_t>(int64_t{-1})) + fixed64;
  const std::string group = Tag(20, 3) + VarintField(1, 5) + Tag(20, 4);
  const std::string image = VarintField(1, 3) + LengthField(2, packA) + LengthField(2, packB) +
                            LengthField(15, "xyz") + group;

  ASSERT_TRUE(LoadImage(image));
  ASSERT_EQ(DlcList::GetCount(), 2);
  EXPECT_EQ(DlcList::GetTable()->value(), 3u);
  const DlcTableProto::Dlc* a = DlcList::GetEntry(0);
  EXPECT_EQ(a->id(), 4);
  EXPECT_FALSE(a->has_value());
  EXPECT_EQ(DlcList::GetType(DlcList::Find(4)), 1u);
  EXPECT_EQ(a->unknown_fields(), VarintField(9, 77) + fixed32);
  const DlcTableProto::Dlc* b = DlcList::GetEntry(1);
  EXPECT_EQ(b->id(), 120);
  EXPECT_EQ(b->value(), -1);  // ten-byte varint of a negative int32
  EXPECT_EQ(DlcList::GetType(DlcList::Find(120)), 0u);
  EXPECT_EQ(DlcList::GetTable()->unknown_fields(), LengthField(15, "xyz") + group);
  EXPECT_EQ(DlcList::GetTable()->SerializeAsString(), image);
}

TEST_F(DlcListTest, ListsAtMost128Packs) {
  struct Case {
    int packs;
    int listed;
    bool message;
  };
  for (const Case& c : {Case{128, 128, false}, Case{131, 128, true}}) {
    SCOPED_TRACE(c.packs);
    native::testing::LogCapture logged;
    ASSERT_TRUE(LoadImage(TableOfIds(1, c.packs)));
    const std::string out = logged.Text();
    EXPECT_EQ(DlcList::GetCount(), c.listed);
    EXPECT_EQ(DlcList::GetTable()->dlc_size(), c.packs);
    EXPECT_NE(DlcList::Find(128), nullptr);
    EXPECT_EQ(DlcList::Find(129), nullptr);
    EXPECT_EQ(DlcList::GetEntry(127)->id(), 128);
    if (c.message) {
      EXPECT_EQ(
          out, "## DlcList::Load - 131 packs in the content list; only the first 128 are listed\n");
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(DlcListTest, DamagedImagesAreRefused) {
  const std::string good = LengthField(2, VarintField(1, 1));
  struct Case {
    const char* name;
    std::string image;
    std::string message;  // text after "damaged at byte "
  };
  const Case cases[] = {
      {"truncated varint", VarintField(1, 3) + "\x08\x80", "3 (truncated varint)"},
      {"truncated varint inside a pack", good + Tag(2, 2) + "\x02\x08\x80", "7 (truncated varint)"},
      {"varint of eleven bytes", "\x08" + std::string(10, '\x80') + "\x01",
       "1 (varint longer than 10 bytes)"},
      {"packs field as varint", good + VarintField(2, 1),
       "4 (field of the wrong wire type: field 2, wire type 0)"},
      {"pack kind as bytes", LengthField(2, VarintField(1, 1) + LengthField(3, "a")),
       "4 (field of the wrong wire type: field 3, wire type 2)"},
      {"pack number as fixed32", LengthField(2, Tag(1, 5) + std::string(4, '\0')),
       "2 (field of the wrong wire type: field 1, wire type 5)"},
      {"table value as fixed64", Tag(1, 1) + std::string(8, '\0'),
       "0 (field of the wrong wire type: field 1, wire type 1)"},
      {"wire type 7", good + Tag(30, 7), "4 (invalid wire type)"},
      {"field number 0", good + std::string(2, '\0'), "4 (invalid tag)"},
      {"length past the end", good + Tag(2, 2) + "\x05\x08\x01", "5 (length past the end)"},
      {"truncated fixed32", good + Tag(30, 5) + "\x01\x02", "6 (truncated fixed32)"},
      {"unmatched end of group", good + Tag(30, 4), "4 (unmatched end of group)"},
      {"group without its end", good + Tag(30, 3) + VarintField(1, 1), "8 (group without its end)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadImage(TableOfIds(1, 3)));
    native::testing::LogCapture logged;
    EXPECT_FALSE(LoadImage(c.image));
    const std::string out = logged.Text();
    EXPECT_EQ(out, "## DlcList::Load - the content list is damaged at byte " + c.message +
                       "; no packs are listed\n");
    EXPECT_EQ(DlcList::GetCount(), 0);
    EXPECT_EQ(DlcList::Find(1), nullptr);
    EXPECT_EQ(DlcList::GetTable()->dlc_size(), 0);
  }
  // An empty image is an empty table, not damage.
  native::testing::LogCapture logged;
  EXPECT_TRUE(DlcList::LoadFromImage(nullptr, 0));
  EXPECT_EQ(logged.Text(), "");
  EXPECT_EQ(DlcList::GetCount(), 0);
}

class DlcListFileTest : public DlcListTest {
 protected:
  ScriptTest::DataFolder folder_;
};

TEST_F(DlcListFileTest, MissingFileLeavesTheListEmpty) {
  ASSERT_TRUE(LoadImage(TableOfIds(1, 2)));
  native::testing::LogCapture logged;
  DlcList::Load();
  EXPECT_EQ(DlcList::GetCount(), 0);
  EXPECT_EQ(DlcList::Find(1), nullptr);

  // The same for an empty file, and a damaged one is refused.
  folder_.Write(DlcList::kPath, "");
  DlcList::Load();
  EXPECT_EQ(DlcList::GetCount(), 0);
  folder_.Write(DlcList::kPath, TableOfIds(1, 2) + "\x10\x01");
  logged.Clear();
  DlcList::Load();
  EXPECT_NE(logged.Text().find("damaged at byte 8"), std::string::npos);
  EXPECT_EQ(DlcList::GetCount(), 0);
}

TEST_F(DlcListFileTest, SampleDataLoadsAndMatchesProtoc) {
  const std::string tools = SourceDir() + "/tools/sampledata";
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(folder_.Root(),
                                                  "import dlclist; dlclist.build('.')", &generated))
      << generated;
  // The sample tool's encoder against protoc's own encoding of the source.
  const std::string encode = "protoc --proto_path='" + SourceDir() +
                             "' --encode=DlcTableProto.DlcTable "
                             "common/source/system/kernel/add_content/DlcList.proto < '" +
                             tools + "/dlc/DlcList.txt' > '" + folder_.Absolute("protoc.dat") + "'";
  ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string sample = read(folder_.Absolute(DlcList::kPath));
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(sample, read(folder_.Absolute("protoc.dat")));

  DlcList::Load();
  ASSERT_GT(DlcList::GetCount(), 0);
  EXPECT_EQ(DlcList::GetTable()->SerializeAsString(), sample);
  std::set<int32_t> ids;
  std::set<uint32_t> kinds;
  for (int i = 0; i < DlcList::GetCount(); ++i) {
    const DlcTableProto::Dlc* dlc = DlcList::GetEntry(i);
    EXPECT_GE(dlc->id(), 1);
    EXPECT_LE(dlc->id(), 127);
    EXPECT_TRUE(ids.insert(dlc->id()).second) << "pack " << dlc->id() << " twice";
    EXPECT_EQ(*DlcList::Find(dlc->id()), dlc);
    kinds.insert(DlcList::GetType(DlcList::Find(dlc->id())));
  }
  // Both kinds occur, so the screens that tell them apart have data.
  EXPECT_EQ(kinds, (std::set<uint32_t>{0, 1}));
}

}  // namespace

namespace {

// The pack flags go to the saves as 128-bit sets, least significant bit
// first; indices outside 0..127 and notice sets other than 0 and 1 are
// ignored.
TEST(DlcPackFlags, PackLeastSignificantBitFirstAndIgnoreBadIndices) {
  DlcList::ResetPackFlags();
  EXPECT_TRUE(DlcList::IsCampaignPack(0));  // the base game
  uint8_t packed[DlcList::kPackedFlagBytes];
  DlcList::PackCampaignFlags(packed);
  EXPECT_EQ(packed[0], 0x01);

  for (int i : {9, 127, 128, -1}) DlcList::SetCampaignPack(i, true);
  DlcList::SetNoticeFlag(1, 3, true);
  DlcList::SetNoticeFlag(2, 3, true);
  DlcList::PackCampaignFlags(packed);
  const std::vector<uint8_t> campaign(packed, packed + sizeof(packed));
  std::vector<uint8_t> expected(16, 0);
  expected[0] = 0x01, expected[1] = 0x02, expected[15] = 0x80;
  EXPECT_EQ(campaign, expected);
  DlcList::PackNoticeFlags(0, packed);
  EXPECT_EQ(std::vector<uint8_t>(packed, packed + 16), std::vector<uint8_t>(16, 0));
  DlcList::PackNoticeFlags(1, packed);
  EXPECT_EQ(packed[0], 0x08);
  EXPECT_FALSE(DlcList::GetNoticeFlag(2, 3));
  EXPECT_FALSE(DlcList::IsCampaignPack(128));

  // Unpacking replaces every flag of the set.
  uint8_t loaded[16] = {};
  loaded[2] = 0x10;  // pack 20
  DlcList::UnpackCampaignFlags(loaded);
  EXPECT_FALSE(DlcList::IsCampaignPack(0));
  EXPECT_FALSE(DlcList::IsCampaignPack(9));
  EXPECT_TRUE(DlcList::IsCampaignPack(20));
  DlcList::UnpackNoticeFlags(1, loaded);
  EXPECT_FALSE(DlcList::GetNoticeFlag(1, 3));
  EXPECT_TRUE(DlcList::GetNoticeFlag(1, 20));

  DlcList::ResetPackFlags();
  EXPECT_TRUE(DlcList::IsCampaignPack(0));
  EXPECT_FALSE(DlcList::IsCampaignPack(20));
  EXPECT_FALSE(DlcList::GetNoticeFlag(1, 20));
}

}  // namespace
