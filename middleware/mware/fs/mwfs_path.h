#pragma once
// Path helpers of the file system (used by the binder and the loaders).
//
// Stored paths use '\' as the separator; '/' is accepted everywhere and
// counts as equal to '\'. Letter case always counts.
#include "middleware/mware/base/mw_types.h"

// Compares two paths character by character with '\' and '/' equal; the
// difference of the first differing characters (as unsigned bytes, a
// separator counting as '\'), 0 when equal.
int32_t mwFsPath_Compare(const char* a, const char* b);
// Copies src into dst (size bytes) with every '/' replaced by '\'. Nothing is
// copied (dst becomes empty) when src with its terminator does not fit.
// 1 when copied, 0 when not.
int32_t mwFsPath_Copy(char* dst, size_t size, const char* src);
// Joins a directory and a name into dst (size bytes), both copied with '/'
// replaced by '\': the directory; a '\' when it is not empty, does not end in
// a separator and two more bytes fit; when the result ends in a separator,
// the name without its leading separators. The name is left out when it does
// not fit.
void mwFsPath_Join(char* dst, size_t size, const char* directory, const char* name);
// 32-bit wrapping sum over the bytes of (1-based position x byte value as a
// signed char), separators counting 0; a byte above 0x7F that is not itself
// a trail byte makes the next byte a trail byte, added with its own value.
int32_t mwFsPath_Hash(const char* path);
// Copies a path for the operating system: '\' becomes '/'. Nothing is copied
// when it does not fit; 1 when copied.
int32_t mwFsPath_ToNative(char* dst, size_t size, const char* src);
