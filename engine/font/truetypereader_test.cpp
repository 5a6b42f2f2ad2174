#include "engine/font/truetypereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/testsupport/testfonts.h"
#include "engine/platform/filesystem/file.h"

namespace dav {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
void Set32(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

struct Segment {
  uint16_t start, end;
};
struct Name {
  uint16_t platform, encoding, language, id;
  std::u16string text;
};

// A format-4 subtable covering the segments (deltas and range offsets 0).
Bytes Format4(const std::vector<Segment>& segments) {
  Bytes out;
  const uint16_t count = static_cast<uint16_t>(segments.size());
  Put16(out, 4);
  Put16(out, 16 + 8 * count);
  Put16(out, 0);
  Put16(out, count * 2);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  for (const Segment& s : segments) Put16(out, s.end);
  Put16(out, 0);
  for (const Segment& s : segments) Put16(out, s.start);
  for (size_t i = 0; i < 2u * count; ++i) Put16(out, 0);
  return out;
}

// A cmap table of (platform, encoding, subtable) entries.
Bytes Cmap(const std::vector<std::pair<std::pair<uint16_t, uint16_t>, Bytes>>& subtables) {
  Bytes out;
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(subtables.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
  for (const auto& [ids, body] : subtables) {
    Put16(out, ids.first);
    Put16(out, ids.second);
    Put32(out, offset);
    offset += static_cast<uint32_t>(body.size());
  }
  for (const auto& entry : subtables)
    out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

Bytes NameTable(const std::vector<Name>& names) {
  Bytes out, storage;
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(names.size()));
  Put16(out, static_cast<uint16_t>(6 + 12 * names.size()));
  for (const Name& n : names) {
    Put16(out, n.platform);
    Put16(out, n.encoding);
    Put16(out, n.language);
    Put16(out, n.id);
    Put16(out, static_cast<uint16_t>(n.text.size() * 2));
    Put16(out, static_cast<uint16_t>(storage.size()));
    for (char16_t unit : n.text) Put16(storage, unit);
  }
  out.insert(out.end(), storage.begin(), storage.end());
  return out;
}

// An sfnt file with the tables in the given order.
Bytes Font(const std::vector<std::pair<std::string, Bytes>>& tables, uint32_t base = 0) {
  Bytes out;
  Put32(out, 0x00010000);
  Put16(out, static_cast<uint16_t>(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  uint32_t offset = base + 12 + 16 * static_cast<uint32_t>(tables.size());
  for (const auto& [tag, body] : tables) {
    for (char c : tag) out.push_back(static_cast<uint8_t>(c));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<uint32_t>(body.size()));
    offset += static_cast<uint32_t>(body.size());
  }
  for (const auto& entry : tables) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

Bytes SampleFont() {
  return Font({
      {"head", Bytes(54, 0)},
      {"cmap", Cmap({{{3, 1}, Format4({{0x20, 0x7E}, {0x3041, 0x3093}, {0xFFFF, 0xFFFF}})},
                     {{1, 0}, Bytes{0, 6, 0, 0}}})},
      {"name", NameTable({{3, 1, 0x0409, 4, u"Sample Font"},
                          {3, 10, 0x0411, 4, u"見本フォント"},
                          {1, 0, 0, 4, u"Mac Name"},
                          {3, 1, 0x0404, 1, u"樣本"},
                          {3, 1, 0x0409, 1, u"Sample"}})},
  });
}

TEST(TrueTypeReaderTest, ReadsDirectoryCharacterMapsAndNames) {
  const Bytes font = SampleFont();
  TrueTypeReader reader(font.data(), font.size());
  ASSERT_TRUE(reader.IsValid());
  ASSERT_EQ(reader.GetTables().size(), 3u);
  EXPECT_EQ(reader.GetTables()[1].tag, 0x636D6170u);  // 'cmap'
  ASSERT_EQ(reader.GetCmapSubtables().size(), 2u);
  EXPECT_EQ(reader.GetCmapSubtables()[0].segCountX2, 6);
  EXPECT_EQ(reader.GetCmapSubtables()[1].format, 6);

  struct Case {
    uint32_t codePoint;
    bool has;
  };
  for (const Case& c :
       {Case{0x1F, false}, Case{0x20, true}, Case{'A', true}, Case{0x7E, true}, Case{0x7F, false},
        Case{0x3042, true}, Case{0x3094, false}, Case{0xFFFF, true}, Case{0x1FFFF, false}}) {
    EXPECT_EQ(reader.HasCharacter(c.codePoint), c.has) << std::hex << c.codePoint;
  }

  // Japanese first (whatever the encoding), then US English, then
  // Traditional Chinese; other platforms keep no text.
  EXPECT_EQ(reader.GetName(4), "見本フォント");
  EXPECT_EQ(reader.GetName(1), "Sample");
  EXPECT_EQ(reader.FindName(1, 3, 0x0404), "樣本");
  EXPECT_EQ(reader.GetName(2), "");
  EXPECT_EQ(reader.FindName(4, 1, 0), "");
  EXPECT_EQ(reader.GetNameRecords().size(), 5u);
}

TEST(TrueTypeReaderTest, MissingOrEmptyCharacterMapsMatchNothing) {
  const Bytes noCmap = Font({{"name", NameTable({{3, 1, 0x0409, 4, u"X"}})}});
  TrueTypeReader reader(noCmap.data(), noCmap.size());
  EXPECT_TRUE(reader.IsValid());
  EXPECT_FALSE(reader.HasCmap());
  EXPECT_FALSE(reader.HasCharacter('A'));

  // A format-4 subtable with segCountX2 of 0 or 1 is not searched.
  for (uint16_t segCountX2 : {0, 1}) {
    Bytes subtable = Format4({{0x20, 0x7E}});
    subtable[6] = 0;
    subtable[7] = static_cast<uint8_t>(segCountX2);
    const Bytes font = Font({{"cmap", Cmap({{{3, 1}, subtable}})}});
    TrueTypeReader r(font.data(), font.size());
    EXPECT_FALSE(r.HasCharacter('A')) << segCountX2;
  }
}

// Offsets and counts that point outside the file or the table are never
// followed; what lies inside is still read.
TEST(TrueTypeReaderTest, BoundsEveryOffsetAndCount) {
  // A table record beyond the end of the file.
  {
    Bytes font = SampleFont();
    Set32(font, 12 + 16 + 8, 0xFFFFFFF0u);  // cmap offset
    TrueTypeReader reader(font.data(), font.size());
    EXPECT_FALSE(reader.HasCmap());
    EXPECT_EQ(reader.GetName(4), "見本フォント");
  }
  // A table whose length runs past the end of the file.
  {
    Bytes font = SampleFont();
    Set32(font, 12 + 16 * 2 + 12, 0x7FFFFFFFu);  // name length
    TrueTypeReader reader(font.data(), font.size());
    EXPECT_TRUE(reader.GetNameRecords().empty());
    EXPECT_TRUE(reader.HasCharacter('A'));
  }
  // A subtable offset outside the cmap table; arrays longer than the table.
  {
    Bytes bad = Format4({{0x20, 0x7E}});
    bad[6] = 0xFF;
    bad[7] = 0xFE;  // 32767 segments
    Bytes cmap = Cmap({{{3, 1}, bad}, {{3, 1}, Format4({{0x3041, 0x3093}})}, {{0, 3}, {}}});
    Set32(cmap, 4 + 16 + 4, 0x00100000u);  // third subtable far outside
    const Bytes font = Font({{"cmap", cmap}});
    TrueTypeReader reader(font.data(), font.size());
    ASSERT_EQ(reader.GetCmapSubtables().size(), 2u);
    EXPECT_EQ(reader.GetCmapSubtables()[0].segCountX2, 0);
    EXPECT_FALSE(reader.HasCharacter('A'));
    EXPECT_TRUE(reader.HasCharacter(0x3042));
  }
  // A name string outside the table stays empty.
  {
    Bytes names = NameTable({{3, 1, 0x0409, 4, u"Outside"}, {3, 1, 0x0409, 1, u"Inside"}});
    names[6 + 10] = 0x7F;  // first record's string offset
    const Bytes font = Font({{"name", names}});
    TrueTypeReader reader(font.data(), font.size());
    EXPECT_EQ(reader.GetName(4), "");
    EXPECT_EQ(reader.GetName(1), "Inside");
  }
  // Every prefix of a file parses without reading past its end (each copy
  // has exactly its own size, so the sanitizer sees any overrun).
  const Bytes font = SampleFont();
  for (size_t size = 0; size <= font.size(); ++size) {
    const Bytes prefix(font.begin(), font.begin() + static_cast<long>(size));
    TrueTypeReader reader(prefix.data(), prefix.size());
    EXPECT_EQ(reader.IsValid(), size >= 12) << size;
    EXPECT_EQ(reader.HasCharacter(0x3042), reader.HasCmap()) << size;
  }
  TrueTypeReader none(nullptr, 0);
  EXPECT_FALSE(none.IsValid());
}

TEST(TrueTypeReaderTest, ReadsTheFirstFontOfACollection) {
  Bytes collection;
  Put32(collection, 0x74746366);  // 'ttcf'
  Put32(collection, 0x00010000);
  Put32(collection, 2);
  Put32(collection, 20);  // first font right after the header
  Put32(collection, 0);   // second font (not read)
  const Bytes font = Font({{"cmap", Cmap({{{3, 1}, Format4({{0x41, 0x41}})}})},
                           {"name", NameTable({{3, 1, 0x0409, 4, u"First"}})}},
                          static_cast<uint32_t>(collection.size()));
  collection.insert(collection.end(), font.begin(), font.end());
  TrueTypeReader reader(collection.data(), collection.size());
  ASSERT_TRUE(reader.IsValid());
  EXPECT_EQ(reader.GetName(4), "First");
  EXPECT_TRUE(reader.HasCharacter('A'));
  EXPECT_FALSE(reader.HasCharacter('B'));

  Bytes broken = collection;
  Set32(broken, 12, 0xFFFFFF00u);
  EXPECT_FALSE(TrueTypeReader(broken.data(), broken.size()).IsValid());
}

TEST(TrueTypeReaderTest, ReadsInstalledFonts) {
  testing::ExpectTestFonts();
  struct Case {
    const char* path;
    const char* fullName;
    uint32_t has, lacks;
  };
  for (const Case& c : {Case{testing::kDejaVuSans, "DejaVu Sans", 'A', 0x3042},
                        Case{testing::kNotoSansCjk, "Noto Sans CJK JP", 0x3042, 0x10000}}) {
    SCOPED_TRACE(c.path);
    auto image = filesystem::ReadWholeFile(c.path);
    ASSERT_TRUE(image);
    TrueTypeReader reader(image->data(), image->size());
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetName(4), c.fullName);
    EXPECT_TRUE(reader.HasCharacter(c.has));
    EXPECT_TRUE(reader.HasCharacter(' '));
    EXPECT_FALSE(reader.HasCharacter(c.lacks));
  }
}

}  // namespace
}  // namespace dav
