#include "common/source/system/language/languagefonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/font/fontcache.h"
#include "engine/font/fontdescription.h"
#include "engine/font/textlayout.h"
#include "native/fontsystem.h"
#include "native/testsupport/logcapture.h"

namespace Language {
namespace {

class LanguageFontsTest : public ::testing::Test {
 protected:
  void SetUp() override { dav::FontCache::ClearRegistry(); }
  void TearDown() override {
    ReleaseFonts();
    dav::FontCache::ClearRegistry();
  }

  static std::vector<uint32_t> Ids(const uint32_t* ids) {
    return ids != nullptr ? std::vector<uint32_t>(ids, ids + kFontSlotCount)
                          : std::vector<uint32_t>();
  }
  static std::vector<dav::FontCache*> ResidentCaches() {
    std::vector<dav::FontCache*> resident;
    for (const auto& cache : dav::FontCache::GetRegistry()) {
      if (cache->IsResident()) resident.push_back(cache.get());
    }
    return resident;
  }
};

TEST_F(LanguageFontsTest, RegistersSevenSlotsAndTheirAlternates) {
  SetupFonts(0);
  ASSERT_NE(GetMainFontIds(), nullptr);
  ASSERT_NE(GetAlternateFontIds(), nullptr);
  struct Slot {
    int height;
    uint16_t weight;
    const char* face;
  };
  const Slot slots[kFontSlotCount] = {
      {22, 1, "data/resident/qz02.rnm"}, {32, 1, "data/resident/qz02.rnm"},
      {48, 1, "data/resident/qz02.rnm"}, {22, 1, "data/resident/qz01.rnm"},
      {32, 1, "data/resident/qz01.rnm"}, {48, 1, "data/resident/qz01.rnm"},
      {22, 2, "data/resident/qz02.rnm"},
  };
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    const dav::FontDescription& main =
        dav::GetFontDescription(static_cast<int>(GetMainFontId(slot)));
    EXPECT_EQ(main.face, slots[slot].face);
    EXPECT_EQ(main.faceHash, dav::Fnv1a32(slots[slot].face));
    EXPECT_EQ(main.height, slots[slot].height * 256);
    EXPECT_EQ(main.flags, slots[slot].weight);
    EXPECT_EQ(main.charsetName, "");
    const dav::FontDescription& alternate =
        dav::GetFontDescription(static_cast<int>(GetAlternateFontId(slot)));
    EXPECT_EQ(alternate.face, "data/resident/qz00.rnm");
    EXPECT_EQ(alternate.height, main.height);
    EXPECT_EQ(alternate.flags, main.flags);
  }
  EXPECT_EQ(GetMainFontId(7), 0u);
  EXPECT_EQ(GetMainFontId(-1), 0u);

  // English uses the Japanese file: the same ids. Another language changes
  // the language slots only.
  const std::vector<uint32_t> japanese = Ids(GetMainFontIds());
  const std::vector<uint32_t> alternates = Ids(GetAlternateFontIds());
  const size_t tableSize = dav::GetFontTable().size();
  SetupFonts(5);
  EXPECT_EQ(Ids(GetMainFontIds()), japanese);
  EXPECT_EQ(Ids(GetAlternateFontIds()), alternates);
  EXPECT_EQ(dav::GetFontTable().size(), tableSize);
  SetupFonts(4);
  const std::vector<uint32_t> korean = Ids(GetMainFontIds());
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    const bool common = slot >= 3 && slot <= 5;
    EXPECT_EQ(korean[slot] == japanese[slot], common) << slot;
  }
  EXPECT_EQ(dav::GetFontDescription(static_cast<int>(korean[0])).face, "data/resident/qz06.rnm");
  EXPECT_EQ(Ids(GetAlternateFontIds()), alternates);
  EXPECT_STREQ(GetLanguageFontFile(3), "data/resident/qz05.rnm");
  EXPECT_EQ(GetLanguageFontFile(6), nullptr);
}

TEST_F(LanguageFontsTest, KeepsExactlyTheTwoSymbolCachesResident) {
  EXPECT_EQ(std::string(kSymbolCharacters).size(), 10u);
  SetupFonts(0);
  const std::vector<uint32_t> main0 = Ids(GetMainFontIds());
  const std::vector<uint32_t> alt = Ids(GetAlternateFontIds());

  // New text drawers take the alternate 32-pixel font for the symbols.
  EXPECT_EQ(dav::GetTextDrawerDefaults().secondaryKey, alt[1]);
  EXPECT_EQ(dav::GetTextDrawerDefaults().secondaryCharacters, kSymbolCharacters);
  EXPECT_EQ(dav::GetTextDrawerDefaults().fontKey, 0u);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const size_t tableSize = dav::GetFontTable().size();
    if (pass == 1) SetupFonts(0);  // again: nothing new, still two caches
    EXPECT_EQ(dav::GetFontTable().size(), tableSize);
    const std::vector<dav::FontCache*> resident = ResidentCaches();
    ASSERT_EQ(resident.size(), 2u);
    EXPECT_EQ(resident[0]->GetKey(), main0[0]);
    EXPECT_EQ(resident[0]->GetSecondaryKey(), alt[0]);
    EXPECT_EQ(resident[1]->GetKey(), main0[6]);
    EXPECT_EQ(resident[1]->GetSecondaryKey(), alt[6]);
    for (dav::FontCache* cache : resident) {
      EXPECT_EQ(cache->GetSecondaryCharacters(), kSymbolCharacters);
      for (uint32_t symbol : {0xA9u, 0xAEu, 0x24C7u, 0x2122u})
        EXPECT_TRUE(cache->IsSecondaryCharacter(symbol));
    }
    ASSERT_EQ(GetSymbolCaches().size(), 2u);
  }

  // Another language: its two caches replace the old ones, and every cache
  // nobody marked resident is dropped.
  dav::FontCache::GetByKey(main0[1]);
  dav::FontCache::GetByKey(main0[4])->SetResident(true);  // resident by someone else
  SetupFonts(1);
  const std::vector<uint32_t> main1 = Ids(GetMainFontIds());
  std::vector<uint32_t> keys;
  for (const auto& cache : dav::FontCache::GetRegistry()) keys.push_back(cache->GetKey());
  EXPECT_EQ(keys, (std::vector<uint32_t>{main0[4], main1[0], main1[6]}));
  EXPECT_EQ(GetSymbolCaches().size(), 2u);
  EXPECT_EQ(GetSymbolCaches()[0].mainId, main1[0]);
}

TEST_F(LanguageFontsTest, UnsupportedLanguageChangesNothing) {
  SetupFonts(3);
  const uint32_t* main = GetMainFontIds();
  const std::vector<uint32_t> ids = Ids(main);
  const size_t caches = dav::FontCache::GetRegistry().size();
  native::testing::LogCapture logged;
  SetupFonts(6);
  EXPECT_EQ(logged.Text(), "error: Unsupported Language::Type\n");
  EXPECT_EQ(GetMainFontIds(), main);
  EXPECT_EQ(Ids(GetMainFontIds()), ids);
  EXPECT_EQ(dav::FontCache::GetRegistry().size(), caches);

  ReleaseFonts();
  EXPECT_EQ(GetMainFontIds(), nullptr);
  EXPECT_EQ(GetAlternateFontIds(), nullptr);
  EXPECT_EQ(GetAlternateFontId(0), 0u);
}

// With the font files of the data folder in place (the Debian fonts the
// sample data ships), the language fonts draw Japanese, Latin and the
// symbols, each from its own file, installed only while used.
TEST_F(LanguageFontsTest, DrawsFromTheDataFolderFontFiles) {
  const char* noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(noto) && std::filesystem::exists(dejavu))
      << "run tools/install-deps.sh";
  char pattern[] = "/tmp/languagefonts-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "data/resident");
  for (int i = 0; i <= 6; ++i) {
    std::filesystem::create_symlink(i == 1 ? dejavu : noto,
                                    root / ("data/resident/qz0" + std::to_string(i) + ".rnm"));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root);

  SetupFonts(0);
  EXPECT_EQ(native::GetPrivateFontFileCount("data/resident/qz02.rnm"), 1);
  EXPECT_EQ(native::GetPrivateFontFileCount("data/resident/qz00.rnm"), 1);
  dav::FontCache* symbols =
      dav::FontCache::Get(GetMainFontId(0), GetAlternateFontId(0), kSymbolCharacters,
                          std::string(kSymbolCharacters).size());
  ASSERT_TRUE(symbols->IsResident());
  dav::FontCache::Glyph kana, circledR, latinA;
  EXPECT_TRUE(symbols->GetGlyph(0x3042, &kana));
  EXPECT_TRUE(symbols->GetGlyph(0x24C7, &circledR));
  EXPECT_TRUE(symbols->GetGlyph('A', &latinA));
  // Drawn by the language file's face, full width.
  const native::Font* face = symbols->GetPrimaryRenderer().GetSystemFont();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFilePath(), "data/resident/qz02.rnm");
  EXPECT_NEAR(kana.advance, face->GetPixelsPerEm(), 1.0f);
  EXPECT_EQ(symbols->GetSecondaryRenderer().GetSystemFont()->GetFilePath(),
            "data/resident/qz00.rnm");
  EXPECT_GT(symbols->GetLineHeight(0x24C7), 0.0f);

  // The common font is the Latin file: it has no kana.
  dav::FontCache* common = dav::FontCache::GetByKey(GetMainFontId(4));
  EXPECT_TRUE(common->GetGlyph('A', nullptr));
  EXPECT_FALSE(common->GetGlyph(0x3042, nullptr));
  EXPECT_EQ(native::GetPrivateFontFileCount("data/resident/qz01.rnm"), 1);

  // Once no cache uses them, the files leave the private font table.
  ReleaseFonts();
  dav::FontCache::ClearRegistry();
  for (const char* file :
       {"data/resident/qz00.rnm", "data/resident/qz01.rnm", "data/resident/qz02.rnm"}) {
    EXPECT_EQ(native::GetPrivateFontFileCount(file), 0) << file;
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace Language
