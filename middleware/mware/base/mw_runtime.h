#pragma once
// Small runtime helpers of the middleware.
#include <cstdarg>

#include "middleware/mware/base/mw_types.h"

// Formatted print into a bounded buffer (always terminated when size > 0);
// returns the length the full text would have.
int32_t mwRt_Snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t mwRt_Vsnprintf(char* buffer, size_t size, const char* format, va_list args);
// Copies at most size-1 bytes and terminates (when size > 0).
void mwRt_Strncpy(char* dst, size_t size, const char* src);
// Length of a string (0 for null).
size_t mwRt_Strlen(const char* s);
// Checked copy: on a null argument (errno 22) or a destination too small
// (errno 34) clears the destination (when possible), sets errno, calls the
// invalid-parameter handler and returns that code; 0 on success.
int32_t mwRt_StrcpyS(char* dst, size_t size, const char* src);
using MwInvalidParameterHandler = void (*)(int32_t error_code);
// Installs the handler called by the checked copy (null: none is called).
void mwRt_SetInvalidParameterHandler(MwInvalidParameterHandler handler);

// Reads at any alignment.
uint32_t mwRt_ReadUint32Unaligned(const void* p);  // native (little-endian) order
uint16_t mwRt_ReadUint16BE(const void* p);
uint32_t mwRt_ReadUint32BE(const void* p);
uint64_t mwRt_ReadUint64BE(const void* p);
uint16_t mwRt_ReadUint16LE(const void* p);
uint32_t mwRt_ReadUint32LE(const void* p);
uint64_t mwRt_ReadUint64LE(const void* p);

// Memory helpers of the MW base.
// Fills size bytes with zero.
void mwCrw_ClearMemory(void* buffer, size_t size);
// Fills size bytes with the low byte of value.
void mwCrw_MemSet(void* buffer, int32_t value, size_t size);
// Copies min(size, destination_size) bytes (the regions may overlap) and
// answers destination; a null destination or source copies nothing.
void* mwCrw_MemCpy(void* destination, size_t destination_size, const void* source, size_t size);
