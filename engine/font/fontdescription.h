#pragma once
// The identity of a font: a charset name, a face (an installed face name or
// the path of a font file), a cell height in 1/256 pixel and style flags,
// with 32-bit FNV-1a hashes of both strings. Two descriptions are the same
// font when both hashes and the height-and-flags word are equal; the
// strings themselves are not compared.
//
// The font table is the process-wide list of descriptions that text users
// refer to by a 1-based index (a font id); index 0, a negative index or one
// past the end stands for the default description.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

// The published 32-bit FNV-1a hash of the bytes.
constexpr uint32_t kFnv1aOffsetBasis = 0x811C9DC5u;
uint32_t Fnv1a32(std::string_view bytes);

// Windows charset value of a charset name ("SHIFTJIS_CHARSET" is 128); the
// comparison is exact and case-sensitive, and an unknown or empty name
// gives 1 (DEFAULT_CHARSET).
int CharsetFromName(const std::string& name);

// Weight codes in the low four bits of FontDescription::flags.
constexpr uint16_t kFontWeightThin = 0;
constexpr uint16_t kFontWeightNormal = 1;
constexpr uint16_t kFontWeightBold = 2;
constexpr uint16_t kFontWeightMask = 0x000F;
constexpr uint16_t kFontItalic = 1u << 4;
constexpr uint16_t kFontUnderline = 1u << 5;
constexpr uint16_t kFontStrikeOut = 1u << 6;

struct FontDescription {
  std::string charsetName;                   // Windows charset name; may be empty
  std::string face;                          // face name or font file path (UTF-8)
  uint32_t charsetHash = kFnv1aOffsetBasis;  // Fnv1a32(charsetName)
  uint32_t faceHash = kFnv1aOffsetBasis;     // Fnv1a32(face)
  uint16_t height = 4096;                    // cell height, 8.8 fixed-point pixels
  uint16_t flags = kFontWeightNormal;        // weight code, italic, underline, strike-out

  // Set a string together with its hash.
  void SetCharsetName(std::string name);
  void SetFace(std::string name);

  // Height and flags as one word (height in the low half).
  uint32_t SizeAndFlags() const { return uint32_t{height} | (uint32_t{flags} << 16); }
  // Whether both describe the same font (hashes and size-and-flags word).
  bool SameFont(const FontDescription& other) const {
    return charsetHash == other.charsetHash && faceHash == other.faceHash &&
           SizeAndFlags() == other.SizeAndFlags();
  }
  // Cell height in whole pixels (the fraction is dropped).
  int CellHeight() const { return height / 256; }
  uint16_t WeightCode() const { return flags & kFontWeightMask; }
  bool IsItalic() const { return (flags & kFontItalic) != 0; }
  bool IsUnderline() const { return (flags & kFontUnderline) != 0; }
  bool IsStrikeOut() const { return (flags & kFontStrikeOut) != 0; }
};

// The process-wide font table.
std::vector<FontDescription>& GetFontTable();
// The process-wide default description (empty strings, height 4096,
// flags 1).
const FontDescription& GetDefaultFontDescription();
// The table entry of a 1-based font id; the default description for 0, a
// negative id or one past the end.
const FontDescription& GetFontDescription(int fontId);
// The id of an entry describing the same font, appending the description
// when there is none.
int RegisterFontDescription(const FontDescription& description);

}  // namespace dav
