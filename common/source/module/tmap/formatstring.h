#pragma once
// printf-style formatting into a new string, the tactical map's way of
// building names and texts from numbers (icon names such as "sk%04d",
// message texts with values).

#include <cstdarg>
#include <string>

namespace TMap {

// The formatted text; empty for a null or empty format. Any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace TMap
