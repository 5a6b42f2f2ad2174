#include "middleware/mware/base/mw_runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
MwInvalidParameterHandler g_invalid_parameter_handler = nullptr;
}

int32_t mwRt_Vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0 || format == nullptr) return 0;
  return vsnprintf(buffer, size, format, args);
}

int32_t mwRt_Snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = mwRt_Vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

void mwRt_Strncpy(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return;
  if (src == nullptr) {
    dst[0] = '\0';
    return;
  }
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

size_t mwRt_Strlen(const char* s) { return s == nullptr ? 0 : strlen(s); }

void mwRt_SetInvalidParameterHandler(MwInvalidParameterHandler handler) {
  g_invalid_parameter_handler = handler;
}

int32_t mwRt_StrcpyS(char* dst, size_t size, const char* src) {
  int32_t code = 0;
  if (dst == nullptr || size == 0 || src == nullptr) {
    if (dst != nullptr && size > 0) dst[0] = '\0';
    code = EINVAL;  // 22
  } else {
    size_t n = strnlen(src, size);
    if (n >= size) {
      dst[0] = '\0';
      code = ERANGE;  // 34
    } else {
      memcpy(dst, src, n + 1);
      return 0;
    }
  }
  errno = code;
  if (g_invalid_parameter_handler != nullptr) g_invalid_parameter_handler(code);
  return code;
}

uint32_t mwRt_ReadUint32Unaligned(const void* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

uint16_t mwRt_ReadUint16BE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t mwRt_ReadUint32BE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

uint64_t mwRt_ReadUint64BE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (uint64_t{mwRt_ReadUint32BE(b)} << 32) | mwRt_ReadUint32BE(b + 4);
}

uint16_t mwRt_ReadUint16LE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t mwRt_ReadUint32LE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint64_t mwRt_ReadUint64LE(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint64_t{mwRt_ReadUint32LE(b)} | (uint64_t{mwRt_ReadUint32LE(b + 4)} << 32);
}

void mwCrw_ClearMemory(void* buffer, size_t size) {
  if (buffer != nullptr) memset(buffer, 0, size);
}

void mwCrw_MemSet(void* buffer, int32_t value, size_t size) {
  if (buffer != nullptr) memset(buffer, value & 0xFF, size);
}

void* mwCrw_MemCpy(void* destination, size_t destination_size, const void* source, size_t size) {
  if (destination == nullptr || source == nullptr) return destination;
  memmove(destination, source, size < destination_size ? size : destination_size);
  return destination;
}
