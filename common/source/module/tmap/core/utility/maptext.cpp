#include "common/source/module/tmap/core/utility/maptext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace TMap {

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

int32_t ParseInt(const char* text) {
  if (text == nullptr) return INT32_MIN;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace TMap
