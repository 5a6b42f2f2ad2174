#pragma once
// Font files of the Debian packages fonts-dejavu-core and fonts-noto-cjk
// (installed by tools/install-deps.sh), used by the font tests as real
// fonts, and font table ids for them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/font/fontdescription.h"

namespace dav::testing {

inline constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char kDejaVuSansMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr char kNotoSansCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline void ExpectTestFonts() {
  for (const char* path : {kDejaVuSans, kDejaVuSansMono, kNotoSansCjk}) {
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " missing: run tools/install-deps.sh";
  }
}

inline FontDescription MakeFontDescription(const std::string& face, int pixels,
                                           uint16_t flags = kFontWeightNormal) {
  FontDescription description;
  description.SetFace(face);
  description.height = static_cast<uint16_t>(pixels * 256);
  description.flags = flags;
  return description;
}

// The font table id of a font file at a pixel height.
inline int RegisterTestFont(const std::string& face, int pixels,
                            uint16_t flags = kFontWeightNormal) {
  return RegisterFontDescription(MakeFontDescription(face, pixels, flags));
}

}  // namespace dav::testing
