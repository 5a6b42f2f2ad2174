#pragma once
// Texts of the map windows made from format strings of the message
// tables. A table's text is translated data, not code: it may hold any
// conversion, or more of them than the window has values for. Only the
// integer conversions (d, i, u with their flags, width and length) take
// the values given, in order; "%%" is a percent sign; every other
// conversion, and an integer one past the values given, stays as written.
// Nothing is read beyond the values passed.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace TMap {

// `format` null reads as the empty text. Widths and precisions above 64
// count as 64.
std::string FormatMessageIntegers(const char* format, std::initializer_list<int64_t> values);

}  // namespace TMap
