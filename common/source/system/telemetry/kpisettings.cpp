#include "common/source/system/telemetry/kpisettings.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "native/log.h"

namespace Kpi {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsPlainUrlCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F;
}

}  // namespace

Settings GetSettings() {
  std::lock_guard<std::mutex> hold(SettingsMutex());
  return CurrentSettings();
}

void SetSettings(const Settings& settings) {
  std::lock_guard<std::mutex> hold(SettingsMutex());
  CurrentSettings() = settings;
}

void LoadSettingsFromEnvironment() {
  Settings settings;
  if (const char* code = std::getenv("TAVIS_KPI_TITLE_CODE"); code && *code)
    settings.titleCode = code;
  if (const char* platform = std::getenv("TAVIS_KPI_PLATFORM"); platform && *platform) {
    char* end = nullptr;
    const long value = std::strtol(platform, &end, 10);
    if (end && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX)
      settings.platform = static_cast<int32_t>(value);
  }
  SetSettings(settings);  // the address rule below reads allowPlainHttp
  if (const char* url = std::getenv("TAVIS_KPI_BASE_URL"); url && *url) {
    if (IsPermittedUrl(url) && std::string(url).back() == '/') {
      settings.baseUrl = url;
      SetSettings(settings);
    } else {
      native::Log(
          "## Kpi::LoadSettingsFromEnvironment - the base URL is not an https address ending "
          "with \"/\"; telemetry stays off\n");
    }
  }
}

bool IsTelemetryConfigured() { return !GetSettings().baseUrl.empty(); }

bool ParseUrl(const std::string& url, UrlParts* parts) {
  for (char c : url) {
    if (!IsPlainUrlCharacter(c)) return false;
  }
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  const size_t hostStart = schemeEnd + 3;
  size_t authorityEnd = url.find_first_of("/?#", hostStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  const std::string authority = url.substr(hostStart, authorityEnd - hostStart);
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  std::string host = authority;
  std::string port;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  if (host.empty()) return false;
  if (parts) {
    parts->scheme = Lower(url.substr(0, schemeEnd));
    parts->host = Lower(host);
    parts->port = port;
    parts->path = url.substr(authorityEnd);
  }
  return true;
}

bool IsPermittedUrl(const std::string& url) {
  UrlParts parts;
  if (!ParseUrl(url, &parts)) return false;
  if (parts.scheme == "https") return true;
  return parts.scheme == "http" && GetSettings().allowPlainHttp;
}

bool IsPermittedEnvironmentUrl(const std::string& environmentUrl) {
  UrlParts base, environment;
  if (!IsPermittedUrl(environmentUrl) || environmentUrl.back() != '/') return false;
  if (!ParseUrl(GetSettings().baseUrl, &base) || !ParseUrl(environmentUrl, &environment))
    return false;
  return base.host == environment.host;
}

std::string RedactUrl(const std::string& url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return kRedacted;
  size_t pathStart = url.find('/', schemeEnd + 3);
  std::string path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
  // Keep the last two parts: the API path ("sys/kpi", "user/login").
  size_t cut = path.size();
  for (int parts = 0; parts < 2 && cut != std::string::npos && cut > 0; ++parts)
    cut = path.rfind('/', cut - 1);
  std::string tail = cut == std::string::npos ? path : path.substr(cut);
  return url.substr(0, schemeEnd) + "://" + kRedacted + tail;
}

}  // namespace Kpi
