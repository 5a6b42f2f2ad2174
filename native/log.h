#pragma once
// The one diagnostic output of the program. Every message goes through
// Log with its text exactly as the caller formats it (prefixes such as
// "## ", ">> " or "[Btl] " are part of the caller's text; nothing is
// added). The default sink writes to standard output; tests and tools
// replace it to record or redirect messages.
//
// Log may be called from any thread. Sinks run one at a time under the
// log's own lock, so a sink must not call Log itself.

#include <cstdarg>
#include <functional>
#include <string_view>

namespace native {

using LogSink = std::function<void(std::string_view message)>;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Installs `sink` and returns the one it replaces. An empty sink restores
// the standard-output sink.
LogSink SetLogSink(LogSink sink);

}  // namespace native
