#include "common/source/module/tmap/window/menu/messageformat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace TMap {

namespace {

constexpr int kMaxWidth = 64;

int ReadCount(const char** p) {
  int n = 0;
  while (**p >= '0' && **p <= '9') n = std::min(n * 10 + (*(*p)++ - '0'), kMaxWidth);
  return n;
}

}  // namespace

std::string FormatMessageIntegers(const char* format, std::initializer_list<int64_t> values) {
  std::string out;
  if (format == nullptr) return out;
  const int64_t* next = values.begin();
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p != '\0' && std::strchr("-+ 0#", *p) != nullptr) {
      if (flags.find(*p) == std::string::npos) flags += *p;
      ++p;
    }
    const int width = ReadCount(&p);
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = ReadCount(&p);
    }
    while (*p != '\0' && std::strchr("hlqjzt", *p) != nullptr) ++p;
    const char conversion = *p;
    if (conversion == '\0' || std::strchr("diu", conversion) == nullptr || next == values.end()) {
      // Not ours to fill: kept as written (the conversion letter too).
      if (conversion != '\0') ++p;
      out.append(start, static_cast<size_t>(p - start));
      continue;
    }
    ++p;
    const int64_t value = *next++;
    std::string pattern = "%" + flags + (width > 0 ? std::to_string(width) : std::string());
    if (precision >= 0) pattern += "." + std::to_string(precision);
    pattern += conversion == 'u' ? PRIu64 : PRId64;
    char buffer[kMaxWidth * 2 + 32];
    if (conversion == 'u') {
      std::snprintf(buffer, sizeof(buffer), pattern.c_str(), static_cast<uint64_t>(value));
    } else {
      std::snprintf(buffer, sizeof(buffer), pattern.c_str(), value);
    }
    out += buffer;
  }
  return out;
}

}  // namespace TMap
