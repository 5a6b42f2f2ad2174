#pragma once
// Settings of the telemetry client, and the rules its addresses follow.
//
// The base URL is the telemetry server's built-in address (its path ends
// in "/000000/api/"); empty, the default, turns telemetry off: nothing is
// sent, stored or asked. Addresses must be https; plain http is allowed
// only through allowPlainHttp, which tests set for their loopback server
// and nothing else does. An environment URL that the server hands back
// must pass the same rule and name the base URL's host.
//
// Start-up takes the settings from the environment:
//   TAVIS_KPI_BASE_URL    the base URL (must end with "/")
//   TAVIS_KPI_TITLE_CODE  the title code (default "817497")
//   TAVIS_KPI_PLATFORM    the platform value (default 3)
//
// Any thread may read the settings; they are copied out under a lock.

#include <cstdint>
#include <string>

namespace Kpi {

struct Settings {
  static constexpr const char* kDefaultTitleCode = "817497";
  static constexpr int32_t kDefaultPlatform = 3;
  // Longest a waiting telemetry exchange may hold its thread: the whole
  // log-in sequence, or one request on its own.
  static constexpr uint32_t kDefaultSyncBudgetMilliseconds = 10000;
  // Longest one request may take from its send to the last byte of its
  // answer, queued (the sender thread) or waited for.
  static constexpr uint32_t kDefaultRequestLimitMilliseconds = 20000;

  std::string baseUrl;
  std::string titleCode = kDefaultTitleCode;
  int32_t platform = kDefaultPlatform;
  bool allowPlainHttp = false;
  uint32_t syncBudgetMilliseconds = kDefaultSyncBudgetMilliseconds;
  uint32_t requestLimitMilliseconds = kDefaultRequestLimitMilliseconds;
};

Settings GetSettings();
void SetSettings(const Settings& settings);
// The defaults, with the values the environment variables above give. A
// base URL that breaks the address rules is refused with a line and
// leaves telemetry off.
void LoadSettingsFromEnvironment();
// True when a base URL is set.
bool IsTelemetryConfigured();

// The parts of an absolute URL "scheme://host[:port]/path".
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // "" when none is given
  std::string path;    // from the first "/" after the host
};
// False for anything that is not such a URL (no scheme, no host, user
// information, spaces or control characters).
bool ParseUrl(const std::string& url, UrlParts* parts);
// https (or http with allowPlainHttp) and well formed.
bool IsPermittedUrl(const std::string& url);
// An environment URL handed back by the server: permitted, on the base
// URL's host, and ending with "/" so that API paths can follow it.
bool IsPermittedEnvironmentUrl(const std::string& environmentUrl);
// The URL for debug lines: its scheme and the last two parts of its path,
// with the host and the rest replaced ("https://(redacted)/sys/kpi").
std::string RedactUrl(const std::string& url);
// Shown in debug lines instead of user ids and other texts.
inline constexpr const char* kRedacted = "(redacted)";

}  // namespace Kpi
