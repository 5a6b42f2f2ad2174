#include "native/fontfacenames.h"
#include "native/testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace native {
namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void ExpectSameFaces(const std::string& path) {
  const std::vector<FontFileFace> direct = ReadFontFileFaces(path);
  const std::vector<FontFileFace> freeType = ReadFontFileFacesWithFreeType(path);
  ASSERT_EQ(direct.size(), freeType.size()) << path;
  for (size_t i = 0; i < direct.size(); ++i) {
    SCOPED_TRACE(path + " face " + std::to_string(i));
    EXPECT_EQ(direct[i].faceIndex, freeType[i].faceIndex);
    EXPECT_EQ(direct[i].names, freeType[i].names);
    EXPECT_EQ(direct[i].weight, freeType[i].weight);
    EXPECT_EQ(direct[i].italic, freeType[i].italic);
  }
}

TEST(FontFaceNamesTest, EveryInstalledFontGivesTheFacesFreeTypeGives) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (extension != ".ttf" && extension != ".otf" && extension != ".ttc")) {
      continue;
    }
    ++files;
    ExpectSameFaces(entry.path().string());
  }
  EXPECT_GT(files, 0) << "install fonts-dejavu-core and fonts-noto-cjk";
  const std::vector<FontFileFace> collection =
      ReadFontFileFaces("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  ASSERT_EQ(collection.size(), 10u);
  EXPECT_EQ(collection[1].names[0], "noto sans cjk kr");
}

// Big-endian edits of a copy of DejaVu Sans's name, OS/2 and table
// directory: records are found by platform and name ID.
class FontBytes {
 public:
  FontBytes() {
    static const std::string original = [] {
      std::ifstream in(kDejaVuSans, std::ios::binary);
      std::string bytes(std::filesystem::file_size(kDejaVuSans), '\0');
      in.read(bytes.data(), std::streamsize(bytes.size()));
      return bytes;
    }();
    bytes_ = original;
  }
  uint16_t Get(size_t at) const {
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes_[at]) << 8) |
                                 static_cast<uint8_t>(bytes_[at + 1]));
  }
  void Set(size_t at, uint16_t value) {
    bytes_[at] = static_cast<char>(value >> 8);
    bytes_[at + 1] = static_cast<char>(value & 0xFF);
  }
  // The table's directory entry.
  size_t Entry(const char* tag) const {
    for (size_t i = 0; i < Get(4); ++i) {
      if (bytes_.compare(12 + i * 16, 4, tag) == 0) return 12 + i * 16;
    }
    ADD_FAILURE() << tag;
    return 0;
  }
  size_t TableAt(const char* tag) const {
    const size_t entry = Entry(tag);
    return (size_t{Get(entry + 8)} << 16) | Get(entry + 10);
  }
  // The record's position in the name table.
  size_t Record(uint16_t platform, uint16_t id) const {
    const size_t name = TableAt("name");
    for (size_t i = 0; i < Get(name + 2); ++i) {
      const size_t at = name + 6 + i * 12;
      if (Get(at) == platform && Get(at + 6) == id) return at;
    }
    ADD_FAILURE() << platform << " " << id;
    return 0;
  }
  // Where the record's string starts.
  size_t StringOf(size_t record) const {
    const size_t name = TableAt("name");
    return name + Get(name + 4) + Get(record + 10);
  }
  void SetAllLanguages(uint16_t platform, uint16_t language) {
    const size_t name = TableAt("name");
    for (size_t i = 0; i < Get(name + 2); ++i) {
      const size_t at = name + 6 + i * 12;
      if (Get(at) == platform) Set(at + 4, language);
    }
  }
  std::string Write(const std::string& path) const {
    std::ofstream(path, std::ios::binary).write(bytes_.data(), std::streamsize(bytes_.size()));
    return path;
  }

  std::string bytes_;
};

TEST(FontFaceNamesTest, EditedNameAndStyleTablesGiveWhatFreeTypeGives) {
  constexpr uint16_t kMac = 1, kWindows = 3;
  const native::testsupport::TempFolder temp;
  const std::string path = temp / "fontfacenames-edited.ttf";
  const struct {
    const char* what;
    std::function<void(FontBytes&)> edit;
  } kCases[] = {
      {"as shipped", [](FontBytes&) {}},
      {"a non-ASCII Macintosh family with English Windows names",
       [](FontBytes& f) { f.bytes_[f.StringOf(f.Record(kMac, 16))] = '\xC9'; }},
      {"a non-ASCII Macintosh family with Japanese Windows names",
       [](FontBytes& f) {
         f.bytes_[f.StringOf(f.Record(kMac, 16))] = '\xC9';
         f.SetAllLanguages(kWindows, 0x0411);
       }},
      {"a non-ASCII Windows family",
       [](FontBytes& f) { f.Set(f.StringOf(f.Record(kWindows, 16)), 0x00C9); }},
      {"a Windows family cut short by a zero",
       [](FontBytes& f) { f.Set(f.StringOf(f.Record(kWindows, 16)) + 6, 0); }},
      {"a typographic family outside the strings",
       [](FontBytes& f) {
         f.Set(f.Record(kWindows, 16) + 10, 0xFFF0);
         f.Set(f.Record(kMac, 16) + 10, 0xFFF0);
       }},
      {"strings said to start at the records",
       [](FontBytes& f) { f.Set(f.TableAt("name") + 4, 0); }},
      {"a second name table format", [](FontBytes& f) { f.Set(f.TableAt("name"), 1); }},
      {"an empty family record", [](FontBytes& f) { f.Set(f.Record(kWindows, 16) + 8, 0); }},
      {"the oblique style bit", [](FontBytes& f) { f.Set(f.TableAt("OS/2") + 62, 0x200); }},
      {"a zero weight class and the bold style bit",
       [](FontBytes& f) {
         f.Set(f.TableAt("OS/2") + 4, 0);
         f.Set(f.TableAt("OS/2") + 62, 0x20);
       }},
      {"the weight-width-slope bit", [](FontBytes& f) { f.Set(f.TableAt("OS/2") + 62, 0x100); }},
      {"an OS/2 table too short for its version",
       [](FontBytes& f) { f.Set(f.Entry("OS/2") + 14, 80); }},
      {"a name table running past the file",
       [](FontBytes& f) { f.Set(f.Entry("name") + 12, 0x7FFF); }},
      {"more name records than the table holds",
       [](FontBytes& f) { f.Set(f.TableAt("name") + 2, 0x7FFF); }},
      {"too many tables", [](FontBytes& f) { f.Set(4, 0xFFFF); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FontBytes font;
    ASSERT_GT(font.bytes_.size(), 1000u) << "install fonts-dejavu-core";
    c.edit(font);
    ExpectSameFaces(font.Write(path));
  }
  // A file cut anywhere is read without a fault (FreeType decides what
  // is left of it).
  for (size_t length : {size_t{0}, size_t{11}, size_t{300}, size_t{4096}}) {
    FontBytes font;
    font.bytes_.resize(length);
    ExpectSameFaces(font.Write(path));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace native
