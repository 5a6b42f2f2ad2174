#pragma once
// Links between the parts of the offline platform client, and its helpers
// that are checked on their own; not for game code.

#include <string>

namespace native::client::internal {

// Called by Shutdown before the callback queue is emptied: aborts and
// joins every HTTP request still running (no worker posts afterwards).
void ShutdownHttp();
// Forgets the loaded achievements; the next RequestCurrentStats reads the
// store file again.
void ShutdownUserStats();
// Forgets the cached local user id.
void ShutdownUser();

// Maps a POSIX locale name ("ja_JP.UTF-8") to a UI language word.
std::string LanguageFromLocale(const std::string& locale);

}  // namespace native::client::internal
