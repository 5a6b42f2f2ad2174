#pragma once
// Error module: every middleware failure is reported here by id and text and
// handed to one user callback. Usable at any time; without a callback a report
// is only counted. Reports may come from any thread; the callback calls are
// serialised and run on the reporting thread.
//
// Messages begin with an id, "E..." for errors and "W..." for warnings,
// usually followed by ':' and a text. A message may be a printf-style format
// taking up to two values (value 1, value 2); values that carry pointers
// (e.g. a path for "%s") are passed as uintptr_t.
#include "middleware/mware/base/mw_types.h"

// The user callback: (message or format, value 1, value 2, extra). Turn the
// three first arguments into text with mwErr_GetMessage. extra is null for
// the middleware's reports, except where a report names an object it cannot
// print (the voice pools' search warnings carry the pool there).
using MwErrCallback = void (*)(const char* message, uintptr_t value1, uintptr_t value2,
                               void* extra);

// Installs the callback (null uninstalls). Replacing a different callback
// reports W2016050998 to the old one and W2016050999 to the new one;
// installing the same callback again reports nothing.
void mwErr_SetCallback(MwErrCallback callback);
// 1 when a callback is installed, else 0.
int32_t mwErr_IsCallbackSet();

// The reporting core: counts the message (level 1 warning, else error) and
// calls the callback, if any, with (message, value1, value2, extra).
void mwErr_NotifyCore(int32_t level, const char* message, uintptr_t value1, uintptr_t value2,
                      void* extra);
// Reports a plain message.
void mwErr_Notify(int32_t level, const char* text);
// Reports a format with one or two values.
void mwErr_NotifyFormat(int32_t level, const char* format, uintptr_t value);
void mwErr_NotifyFormat2(int32_t level, const char* format, uintptr_t value1, uintptr_t value2);
// Reports "<id>:<text of code>", e.g. ("E2008071630", -2) gives
// "E2008071630:Invalid parameter.".
void mwErr_NotifyCode(int32_t level, const char* id, int32_t code);
// Reports "Unknown Error" (error) / "Unknown Warning" (warning).
void mwErr_NotifyUnknownError();
void mwErr_NotifyUnknownWarning();

// The message formatted with its two values, in a 512-byte buffer owned by
// the calling thread (valid until that thread's next call). Each conversion
// takes its value with the type the conversion names (%d int, %u/%x unsigned,
// %s string, %p pointer, with l/ll/z/j modifiers); a null string prints
// "(null)"; conversions past the second value take 0.
const char* mwErr_GetMessage(const char* format, uintptr_t value1, uintptr_t value2);

// Text of a result code: 0 "<No Error>", -1 "Some kind of error.", ...,
// anything else "Unknown Error.".
const char* mwErr_GetResultText(int32_t code);

// Reports counted since start-up (warnings: level 1; errors: other levels).
int32_t mwErr_GetErrorCount();
int32_t mwErr_GetWarningCount();
