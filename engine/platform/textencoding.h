#pragma once
// Conversions between UTF-8 (the program's text encoding) and UTF-16 (the
// encoding of wide system strings and some data files).
//
// Malformed input never fails a conversion: every ill-formed UTF-8
// subsequence and every unpaired UTF-16 surrogate becomes one U+FFFD
// replacement character, and nothing past the given length is read.

#include <string>
#include <string_view>

namespace dav {

// UTF-16 to UTF-8. The pointer form reads up to the terminating zero; a
// null pointer gives an empty string.
std::string ToUtf8(const char16_t* text);
std::string ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. The pointer form reads up to the terminating zero; a
// null pointer gives an empty string.
std::u16string ToUtf16(const char* text);
std::u16string ToUtf16(std::string_view text);

// The same conversion as ToUtf16 for a C string.
std::u16string Utf8ToWide(const char* text);

// A string holding the text of a C string; empty for a null pointer.
std::string MakeString(const char* text);

}  // namespace dav
