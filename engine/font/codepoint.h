#pragma once
// Code-point readers for the text the fonts draw: one code point at a time
// from a zero-terminated UTF-8 or UTF-16 string. Text readers stop at code
// point 0, so an invalid UTF-8 lead byte (which yields 0) ends the text.
//
// A UTF-8 sequence is read only as far as its continuation bytes go: a
// sequence cut short by a byte that is not 10xxxxxx (the terminating zero
// among them) yields U+FFFD and advances to that byte, so a truncated
// sequence at the end of a text never reads or skips past the terminator.

#include <cstdint>

namespace dav {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Sequence length from a UTF-8 lead byte: 1 for no leading one bits, 2, 3
// or 4 for that many, 0 for one or five and more (and for 0xFF).
int Utf8SequenceLength(uint8_t lead);
// The code point the sequence at `text` encodes: 0 for a null pointer or an
// invalid lead byte, U+FFFD for a sequence cut short.
uint32_t DecodeUtf8(const char* text);
// Decodes one code point into *codePoint and answers the position after
// it: the same position (and code point 0) for an invalid lead byte; the
// first byte that breaks a cut-short sequence (and U+FFFD).
const char* NextCodePointUtf8(const char* text, uint32_t* codePoint);
// The unit itself and the next position; surrogate pairs are not combined.
const char16_t* NextCodePointUtf16(const char16_t* text, uint32_t* codePoint);

}  // namespace dav
