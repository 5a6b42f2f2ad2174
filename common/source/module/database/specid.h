#pragma once
// The identifier of every master-data entry: two little-endian 32-bit
// words, in memory and in every file in this order.
//
//   series word  bits 16-31 series letter (ASCII, either case)
//                bits 0-15  series number 0..9999
//   second word  bits 0-7   kind letter: 'U' unit, 'W' warship,
//                           'C' character, 'N' generic character
//                bits 8-15  variant 0..99
//                bits 16-31 number 0..999
//
// The text form has 11 characters, "%c%04d" then "%c%03d%02d" (series
// letter and number, kind letter, number, variant): "G1300U03300". The
// first five are the series code. The all-zero identifier means none.
// Identifiers order by the series word, then by the second word.

#include <cstdint>
#include <string>

namespace Database {

struct SpecId {
  uint32_t series = 0;
  uint32_t second = 0;

  static constexpr uint32_t kVariantMask = 0x0000FF00u;
  static constexpr size_t kTextLength = 11;
  static constexpr size_t kSeriesCodeLength = 5;

  constexpr char GetSeriesLetter() const { return static_cast<char>(series >> 16); }
  constexpr uint16_t GetSeriesNumber() const { return static_cast<uint16_t>(series & 0xFFFF); }
  constexpr char GetKind() const { return static_cast<char>(second & 0xFF); }
  constexpr uint8_t GetVariant() const { return static_cast<uint8_t>((second >> 8) & 0xFF); }
  constexpr uint16_t GetNumber() const { return static_cast<uint16_t>(second >> 16); }
  constexpr bool IsNone() const { return series == 0 && second == 0; }

  friend constexpr bool operator==(const SpecId&, const SpecId&) = default;
};

// The shared all-zero identifier that lookups answer when there is none.
inline constexpr SpecId kNoSpecId{};

// The order of every keyed table and list: by series word, then by second
// word (number, then variant, then kind letter). <0, 0 or >0.
int compareSpecId(const SpecId& a, const SpecId& b);
// The same with the variant byte masked out of both second words.
int compareSpecIdIgnoringVariant(const SpecId& a, const SpecId& b);

// "%c%04d" of letter = word >> 16 and number = word & 0xFFFF.
std::string formatSeriesCode(uint32_t seriesWord);
std::string formatSpecIdSeries(const SpecId& id);
// The 11-character text. A series number above 9999 or a number above 999
// prints wider and no longer parses back.
std::string formatSpecId(const SpecId& id);

// A letter (either case) and four decimal digits: letter x 65536 + the
// digits' value; 0 for a null, short or malformed text. Without
// allowLonger the text must end after the fifth character; with it, any
// further characters are ignored.
uint32_t parseSeriesCode(const char* text, bool allowLonger);

// Parses an 11-character text into `id`. A text that is null or not
// exactly 11 characters long leaves `id` unchanged. Otherwise the series
// word becomes parseSeriesCode(text, true) (even 0); when that is 0 or the
// kind letter is not an upper-case ASCII letter, or a number or variant
// character is not a digit, the second word stays as it was; otherwise it
// becomes number x 65536 + variant x 256 + kind letter. Callers that look
// something up start from kNoSpecId, so a bad text finds nothing.
void parseSpecId(const char* text, SpecId* id);
// parseSpecId into a fresh all-zero identifier.
SpecId ParseSpecId(const char* text);

// An identifier from a text known at compile time (fixed identifiers held
// as constants); a malformed text gives the all-zero identifier.
constexpr SpecId MakeSpecId(const char (&text)[SpecId::kTextLength + 1]) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char letter = text[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  for (int i = 1; i <= 4; ++i)
    if (!digit(text[i])) return SpecId{};
  for (int i = 6; i <= 10; ++i)
    if (!digit(text[i])) return SpecId{};
  if (!isLetter || text[5] < 'A' || text[5] > 'Z') return SpecId{};
  const uint32_t seriesNumber = static_cast<uint32_t>(
      (text[1] - '0') * 1000 + (text[2] - '0') * 100 + (text[3] - '0') * 10 + (text[4] - '0'));
  const uint32_t number =
      static_cast<uint32_t>((text[6] - '0') * 100 + (text[7] - '0') * 10 + (text[8] - '0'));
  const uint32_t variant = static_cast<uint32_t>((text[9] - '0') * 10 + (text[10] - '0'));
  return SpecId{static_cast<uint32_t>(static_cast<uint8_t>(letter)) << 16 | seriesNumber,
                number << 16 | variant << 8 | static_cast<uint8_t>(text[5])};
}

// Reads the identifier at a byte offset of a little-endian image.
SpecId ReadSpecId(const uint8_t* p, size_t at);

}  // namespace Database
