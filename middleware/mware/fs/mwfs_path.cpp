#include "middleware/mware/fs/mwfs_path.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies src at dst (room bytes available, terminator included) with '/'
// replaced by '\'; false (nothing written) when it does not fit.
bool CopyConverted(char* dst, size_t room, const char* src) {
  const size_t length = strlen(src);
  if (length + 1 > room) return false;
  for (size_t i = 0; i < length; ++i) dst[i] = src[i] == '/' ? '\\' : src[i];
  dst[length] = '\0';
  return true;
}

}  // namespace

int32_t mwFsPath_Compare(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  for (size_t i = 0;; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i] == '/' ? '\\' : a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i] == '/' ? '\\' : b[i]);
    if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    if (ca == '\0') return 0;
  }
}

int32_t mwFsPath_Copy(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return 0;
  if (src == nullptr || !CopyConverted(dst, size, src)) {
    dst[0] = '\0';
    return 0;
  }
  return 1;
}

void mwFsPath_Join(char* dst, size_t size, const char* directory, const char* name) {
  if (dst == nullptr || size == 0) return;
  if (!mwFsPath_Copy(dst, size, directory != nullptr ? directory : "")) return;
  size_t length = strlen(dst);
  if (length > 0 && !IsSeparator(dst[length - 1]) && length + 2 <= size) {
    dst[length++] = '\\';
    dst[length] = '\0';
  }
  if (name == nullptr) return;
  if (length > 0 && IsSeparator(dst[length - 1])) {
    while (IsSeparator(*name)) ++name;
  }
  CopyConverted(dst + length, size - length, name);
}

int32_t mwFsPath_Hash(const char* path) {
  if (path == nullptr) return 0;
  uint32_t sum = 0;
  bool trail = false;
  for (uint32_t position = 1; path[position - 1] != '\0'; ++position) {
    const char c = path[position - 1];
    const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    if (trail) {
      // The second byte of a two-byte character counts even when it has a
      // separator's code.
      sum += position * value;
      trail = false;
    } else if (!IsSeparator(c)) {
      sum += position * value;
      trail = static_cast<unsigned char>(c) > 0x7F;
    }
  }
  return static_cast<int32_t>(sum);
}

int32_t mwFsPath_ToNative(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return 0;
  const size_t length = src != nullptr ? strlen(src) : 0;
  if (src == nullptr || length + 1 > size) {
    dst[0] = '\0';
    return 0;
  }
  for (size_t i = 0; i < length; ++i) dst[i] = src[i] == '\\' ? '/' : src[i];
  dst[length] = '\0';
  return 1;
}
