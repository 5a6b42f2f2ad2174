#pragma once
// Localised texts by message id, and the UTF-8 measures used to cut texts
// to a number of characters.
//
// Message ids index the process-wide "messagestring" table of the language
// layer. Layout string ids ("d00130") map to message ids by replacing the
// letter with a digit: w 1, d 2, h 3, k 4, c 5, t 6.

#include <cstddef>
#include <cstdint>

namespace Database {

// The message of that id in "messagestring"; the empty text when the
// table is not loaded or the id is absent. Never null.
const char* GetMessageText(int32_t id);

// GetMessageText of the layout string id's message. Any other first letter
// prints "GetLayStringById error:文字列が見つかりません。[%s]\n" and gives
// the text of message 0.
const char* GetLayStringById(const char* id);

// True for exactly 6 characters: "w", "d", "h" or "k" and five decimal
// digits.
bool IsLayStringId(const char* text);

// Byte length of a UTF-8 character from its lead byte: below 0x80 one,
// 0xC0..0xDF two, 0xE0..0xEF three, 0xF0..0xF7 four, 0xF8..0xFB five,
// 0xFC..0xFD six; any other byte one.
size_t Utf8CharLength(uint8_t lead);

// Number of characters; a stray continuation byte, a control byte or
// 0xFE/0xFF counts as one.
size_t CountUtf8Chars(const char* text);

// Byte length of the longest prefix of the text holding at most maxChars
// characters. Line feeds are not characters; with keepNewlines they belong
// to the prefix (their byte counts), otherwise the prefix ends before the
// first line feed. Other control bytes, stray continuation bytes and
// 0xFE/0xFF count as one-byte characters. The length always ends on a
// character boundary of the text, so copying that many bytes never cuts a
// character. A character cut short by the end of the text ends the prefix.
size_t GetPrefixByteLength(const char* text, size_t maxChars, bool keepNewlines);

// 1 + the number of line feeds (1 for the empty text).
size_t CountTextLines(const char* text);

// Byte length of the first `count` characters, ending early at a line
// feed: before it, or after it with stopAfterNewline. Lone bytes count as
// one-byte characters and a character cut short by the end of the text
// ends the count, as in GetPrefixByteLength, so the length always ends on
// a character boundary.
size_t GetCharsByteLength(const char* text, size_t count, bool stopAfterNewline);

// Byte length of the longest prefix whose drawn width stays below `width`:
// each character is measured alone with a text drawer in the font of the
// language's font slot `fontIndex` (its face and size) and the advances
// add up. A line feed ends the prefix as in GetCharsByteLength; lone bytes
// are characters of one byte and no width, and a character cut short by
// the end of the text ends the prefix, so the length always ends on a
// character boundary. Without the language's fonts, or for a slot outside
// 0..6, prints "FitTextToWidth: no font %d\n" and gives 0.
size_t FitTextToWidth(const char* text, float width, int fontIndex, bool stopAfterNewline);

// Labels by index, each the empty text for an index out of range: the
// five terrain aptitudes (0..4), the six entries of the list header (0..5)
// and the size classes 0..6.
const char* GetListLabelText5(int index);
const char* GetListLabelText6(int index);
const char* GetListLabelText7(int index);

}  // namespace Database
