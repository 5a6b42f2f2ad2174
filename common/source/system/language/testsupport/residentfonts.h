#pragma once
// The language fonts of the sample data for tests that draw text: the
// system's Noto Sans CJK and DejaVu Sans linked under the game's resident
// font file names in the current folder's "data/resident".

#include <filesystem>
#include <string>

#include "engine/font/testsupport/testfonts.h"

namespace LanguageTest {

inline void LinkResidentTestFonts() {
  dav::testing::ExpectTestFonts();
  std::filesystem::create_directories("data/resident");
  for (const char* file : {"qz00.rnm", "qz02.rnm"})
    std::filesystem::create_symlink(dav::testing::kNotoSansCjk,
                                    std::string("data/resident/") + file);
  std::filesystem::create_symlink(dav::testing::kDejaVuSans, "data/resident/qz01.rnm");
}

}  // namespace LanguageTest
