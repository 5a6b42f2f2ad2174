#pragma once
// Common types and result codes of the middleware (file system, audio, movie).
//
// Every middleware entry point returns 0 or one of the negative result codes
// below and reports each failure once through the error module (mw_error.h).
#include <cstddef>
#include <cstdint>

// Result codes (32-bit) shared by all middleware entry points.
enum : int32_t {
  MW_RESULT_OK = 0,
  MW_RESULT_NG = -1,                 // some kind of error
  MW_RESULT_INVALID_PARAMETER = -2,  // invalid parameter
  MW_RESULT_NO_MEMORY = -3,          // failed to allocate memory / work too small
  MW_RESULT_BUSY = -4,               // handle is inside another call (lock word taken)
  MW_RESULT_NOT_IMPLEMENTED = -5,    // function not implemented
  MW_RESULT_NOT_INITIALIZED = -6,    // library not initialised
};

// Report levels for mwErr_Notify*: 1 is a warning, every other level an error.
enum : int32_t {
  MW_ERR_LEVEL_ERROR = 0,
  MW_ERR_LEVEL_WARNING = 1,
};

// Rounds v up to a multiple of a (a power of two).
constexpr size_t mwAlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
// Rounds a pointer up to a multiple of a (a power of two).
inline void* mwAlignPtr(void* p, size_t a) {
  return reinterpret_cast<void*>(mwAlignUp(reinterpret_cast<uintptr_t>(p), a));
}

// Version banners: each module records its banner text the first time it is
// used. Recording the same text pointer twice keeps one entry.
void mwBase_RecordVersion(const char* banner);
// Number of banners recorded so far and the index-th one (null out of range).
int32_t mwBase_GetVersionCount();
const char* mwBase_GetVersion(int32_t index);

// Records the MW Timer's banner (called once by the timer's start).
void mwTimer_RecordVersion();

// Banner texts of the base modules.
extern const char* const MW_BASE_VERSION_BANNER;
extern const char* const MW_ERROR_VERSION_BANNER;
extern const char* const MW_THREAD_VERSION_BANNER;
extern const char* const MW_CS_VERSION_BANNER;
extern const char* const MW_HNMGR_VERSION_BANNER;
extern const char* const MW_UTF_VERSION_BANNER;
extern const char* const MW_TIMER_VERSION_BANNER;
