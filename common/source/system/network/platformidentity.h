#pragma once
// Small questions about the player and the build, answered by the platform
// client: the player's platform id, the logged-on state, the issue id of
// the build branch and the platform language number for telemetry.

#include <cstdint>
#include <optional>
#include <string>

namespace Network {

// Issue ids: the released build, and any other beta branch.
inline constexpr uint16_t kIssueIdRelease = 256;
inline constexpr uint16_t kIssueIdBeta = 1;
inline constexpr const char* kReleaseBranchName = "production-release";

// The player's 64-bit platform id; empty while the platform client is not
// running.
std::optional<uint64_t> GetSteamId();
// Whether the player is logged on to the platform (false without a client).
bool IsSteamLoggedOn();
// 256 on the default branch or the branch "production-release", 1 on any
// other beta branch; always present. Prints the branch it found.
std::optional<uint16_t> GetIssureId();
// The platform UI language's number in the telemetry language numbering
// ("arabic" 0 ... "vietnamese" 32); empty for a language not in the table
// or without a client.
std::optional<int> GetPlatformLanguageIndex();
// The table lookup on its own.
std::optional<int> PlatformLanguageNumber(const std::string& uiLanguage);

}  // namespace Network
