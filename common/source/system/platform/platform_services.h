#pragma once
// Small platform services of the application layer: the window title from
// any thread, the platform client's UI language and time.

#include <cstdint>
#include <ctime>
#include <string>

// Sets the game window's title (UTF-8). May be called from any thread: the
// title is set by a main-thread job; the caller does not wait.
void SetWindowTitle(const std::string& utf8Title);

// The game's language index for the platform client's UI language:
// exactly "japanese" 0, "tchinese" 1, "schinese" 3, "koreana" 4, anything
// else 5 (index 2 is never produced).
int GetSteamLanguage();

namespace Platform {

// The platform client's server time in seconds (a 32-bit value with a zero
// high half); always true.
bool GetServerTime(int64_t* seconds);

// Converts a broken-down time as universal time; always true.
bool MakeUtcTime(const std::tm& time, int64_t* seconds);

}  // namespace Platform
