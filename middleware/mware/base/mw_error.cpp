#include "middleware/mware/base/mw_error.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_atomic.h"

namespace {

// The callback and its serialising lock. The lock is recursive so that a
// callback may itself report (the report is delivered on the same thread).
std::recursive_mutex& CallbackMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

MwErrCallback g_callback = nullptr;
int32_t g_error_count = 0;
int32_t g_warning_count = 0;

// Per-thread text buffers: id-and-code messages and formatted messages.
thread_local char t_code_message[256];
thread_local char t_formatted_message[512];

}  // namespace

const char* mwErr_GetResultText(int32_t code) {
  switch (code) {
    case 0:
      return "<No Error>";
    case -1:
      return "Some kind of error.";
    case -2:
      return "Invalid parameter.";
    case -3:
      return "Failed to allocate memory.";
    case -4:
      return "Thread-unsafe function has been executed in parallel.";
    case -5:
      return "Function not implemented.";
    case -6:
      return "Initialize the library before calling this function.";
    default:
      return "Unknown Error.";
  }
}

void mwErr_NotifyCore(int32_t level, const char* message, uintptr_t value1, uintptr_t value2,
                      void* extra) {
  mwBase_RecordVersion(MW_BASE_VERSION_BANNER);
  if (level == MW_ERR_LEVEL_WARNING) {
    mwAtomic_FetchAdd(&g_warning_count, 1);
  } else {
    mwAtomic_FetchAdd(&g_error_count, 1);
  }
  std::lock_guard<std::recursive_mutex> lock(CallbackMutex());
  if (g_callback != nullptr) g_callback(message, value1, value2, extra);
}

void mwErr_SetCallback(MwErrCallback callback) {
  mwBase_RecordVersion(MW_BASE_VERSION_BANNER);
  mwBase_RecordVersion(MW_ERROR_VERSION_BANNER);
  std::lock_guard<std::recursive_mutex> lock(CallbackMutex());
  if (g_callback == callback) return;
  if (g_callback != nullptr && callback != nullptr) {
    mwErr_Notify(
        MW_ERR_LEVEL_WARNING,
        "W2016050998:Error callback function was overwritten. This function doesn't receive error "
        "information anymore.");
    g_callback = callback;
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2016050999:Overwrites existing error callback function.");
    return;
  }
  g_callback = callback;
}

int32_t mwErr_IsCallbackSet() {
  std::lock_guard<std::recursive_mutex> lock(CallbackMutex());
  return g_callback != nullptr ? 1 : 0;
}

void mwErr_Notify(int32_t level, const char* text) { mwErr_NotifyCore(level, text, 0, 0, nullptr); }

void mwErr_NotifyFormat(int32_t level, const char* format, uintptr_t value) {
  mwErr_NotifyCore(level, format, value, 0, nullptr);
}

void mwErr_NotifyFormat2(int32_t level, const char* format, uintptr_t value1, uintptr_t value2) {
  mwErr_NotifyCore(level, format, value1, value2, nullptr);
}

void mwErr_NotifyCode(int32_t level, const char* id, int32_t code) {
  snprintf(t_code_message, sizeof t_code_message, "%s:%s", id != nullptr ? id : "",
           mwErr_GetResultText(code));
  mwErr_NotifyCore(level, t_code_message, 0, 0, nullptr);
}

void mwErr_NotifyUnknownError() { mwErr_Notify(MW_ERR_LEVEL_ERROR, "Unknown Error"); }

void mwErr_NotifyUnknownWarning() { mwErr_Notify(MW_ERR_LEVEL_WARNING, "Unknown Warning"); }

int32_t mwErr_GetErrorCount() { return mwAtomic_Load(&g_error_count); }

int32_t mwErr_GetWarningCount() { return mwAtomic_Load(&g_warning_count); }

// Formats each conversion on its own with the value converted to the type the
// conversion names, so that values carried as uintptr_t never meet a varargs
// type mismatch.
const char* mwErr_GetMessage(const char* format, uintptr_t value1, uintptr_t value2) {
  char* out = t_formatted_message;
  const size_t cap = sizeof t_formatted_message;
  size_t len = 0;
  out[0] = '\0';
  if (format == nullptr) return out;
  const uintptr_t values[2] = {value1, value2};
  int next = 0;
  auto take = [&]() -> uintptr_t { return next < 2 ? values[next++] : (next++, uintptr_t{0}); };
  auto append = [&](const char* s, size_t n) {
    if (len + 1 >= cap) return;
    size_t room = cap - 1 - len;
    if (n > room) n = room;
    memcpy(out + len, s, n);
    len += n;
    out[len] = '\0';
  };

  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* q = strchr(p, '%');
      size_t n = q != nullptr ? static_cast<size_t>(q - p) : strlen(p);
      append(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      append("%", 1);
      p += 2;
      continue;
    }
    // Collect one conversion: %[flags][width][.precision][length]conversion.
    char conv_text[32];
    size_t sn = 0;
    conv_text[sn++] = '%';
    const char* q = p + 1;
    int star_value = 0;
    bool has_star = false;
    while (*q != '\0' && strchr("-+ #0", *q) != nullptr && sn < 20) conv_text[sn++] = *q++;
    if (*q == '*') {
      has_star = true;
      star_value = static_cast<int>(static_cast<intptr_t>(take()));
      conv_text[sn++] = '*';
      ++q;
    }
    while (*q >= '0' && *q <= '9' && sn < 20) conv_text[sn++] = *q++;
    if (*q == '.') {
      conv_text[sn++] = *q++;
      while (*q >= '0' && *q <= '9' && sn < 24) conv_text[sn++] = *q++;
    }
    int longness = 0;  // 0 int, 1 long, 2 long long / size / intmax
    bool is_short = false;
    while (*q != '\0' && strchr("hlLqjzt", *q) != nullptr) {
      if (*q == 'h')
        is_short = true;
      else
        longness = (*q == 'l' && longness == 0) ? 1 : 2;
      ++q;
    }
    const char conv = *q;
    if (conv == '\0') {
      append(p, strlen(p));
      break;
    }
    ++q;
    char piece[512];
    piece[0] = '\0';
    switch (conv) {
      case 'd':
      case 'i': {
        conv_text[sn++] = 'l';
        conv_text[sn++] = 'l';
        conv_text[sn++] = 'd';
        conv_text[sn] = '\0';
        uintptr_t v = take();
        long long x = longness == 2   ? static_cast<long long>(static_cast<intptr_t>(v))
                      : longness == 1 ? static_cast<long long>(static_cast<long>(v))
                                      : static_cast<long long>(static_cast<int>(v));
        if (is_short && longness == 0) x = static_cast<short>(x);
        has_star ? snprintf(piece, sizeof piece, conv_text, star_value, x)
                 : snprintf(piece, sizeof piece, conv_text, x);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        conv_text[sn++] = 'l';
        conv_text[sn++] = 'l';
        conv_text[sn++] = conv;
        conv_text[sn] = '\0';
        uintptr_t v = take();
        unsigned long long x = longness == 2 ? static_cast<unsigned long long>(v)
                               : longness == 1
                                   ? static_cast<unsigned long long>(static_cast<unsigned long>(v))
                                   : static_cast<unsigned long long>(static_cast<unsigned int>(v));
        if (is_short && longness == 0) x = static_cast<unsigned short>(x);
        has_star ? snprintf(piece, sizeof piece, conv_text, star_value, x)
                 : snprintf(piece, sizeof piece, conv_text, x);
        break;
      }
      case 'c': {
        conv_text[sn++] = 'c';
        conv_text[sn] = '\0';
        int x = static_cast<int>(take());
        has_star ? snprintf(piece, sizeof piece, conv_text, star_value, x)
                 : snprintf(piece, sizeof piece, conv_text, x);
        break;
      }
      case 's': {
        conv_text[sn++] = 's';
        conv_text[sn] = '\0';
        const char* s = reinterpret_cast<const char*>(take());
        if (s == nullptr) s = "(null)";
        has_star ? snprintf(piece, sizeof piece, conv_text, star_value, s)
                 : snprintf(piece, sizeof piece, conv_text, s);
        break;
      }
      case 'p': {
        conv_text[sn++] = 'p';
        conv_text[sn] = '\0';
        void* x = reinterpret_cast<void*>(take());
        has_star ? snprintf(piece, sizeof piece, conv_text, star_value, x)
                 : snprintf(piece, sizeof piece, conv_text, x);
        break;
      }
      case 'n':
        take();  // never written through
        break;
      default:
        // Floating-point and unknown conversions cannot be carried by the
        // integer values: the conversion text is kept as it is.
        if (conv == 'f' || conv == 'F' || conv == 'e' || conv == 'E' || conv == 'g' ||
            conv == 'G' || conv == 'a' || conv == 'A') {
          take();
        }
        append(p, static_cast<size_t>(q - p));
        p = q;
        continue;
    }
    append(piece, strlen(piece));
    p = q;
  }
  return out;
}
