#include "common/source/system/telemetry/kpirequest.h"

#include "common/source/system/network/platformidentity.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/nethttp.h"

namespace Kpi {
namespace {

// The header of every request: the settings' title code and platform, an
// empty session.
void SetHeader(NetHttp& http, const Settings& settings, const std::string& userId) {
  http.SetHeader(settings.titleCode, userId, "", settings.platform);
}

// Posts a waiting call and parses its answer with `parse`; prints the
// call's response dump on success.
template <typename Result, typename Parse>
std::optional<Result> Exchange(const ProtocolMessage& message, const std::string& url,
                               const std::string& userId, uint32_t timeoutMs, Parse parse) {
  NetHttp http;
  SetHeader(http, GetSettings(), userId);
  const NetMessage* response = http.SendPostRequest(url, message, timeoutMs);
  if (!response) return std::nullopt;
  Result result;
  if (!parse(*response, &result)) return std::nullopt;
  message.DumpResponse(*response);
  return result;
}

}  // namespace

std::string GetPlatformUserId() {
  const std::optional<uint64_t> id = Network::GetSteamId();
  return id ? std::to_string(*id) : std::string();
}

std::optional<GetEnvResponse> RequestGetEnv(uint32_t timeoutMs) {
  const uint16_t issueId = Network::GetIssureId().value_or(Network::kIssueIdRelease);
  GetEnv message;
  if (!message.SetParams(PackGetEnvParams(issueId, ""))) return std::nullopt;
  return Exchange<GetEnvResponse>(message, GetSettings().baseUrl + kPathGetEnv, "", timeoutMs,
                                  ParseGetEnvResponse);
}

std::optional<UserResponse> RequestUserLogin(const std::string& base, uint32_t timeoutMs) {
  UserLogin message;
  if (!message.SetParams(PackUserLoginParams(GetPlatformUserId(), "", 0))) return std::nullopt;
  return Exchange<UserResponse>(message, base + kPathUserLogin, "", timeoutMs, ParseUserResponse);
}

std::optional<UserResponse> RequestUserCreate(const std::string& base, uint32_t timeoutMs) {
  UserCreate message;
  if (!message.SetParams(PackUserCreateParams(GetPlatformUserId(), 0))) return std::nullopt;
  return Exchange<UserResponse>(message, base + kPathUserCreate, "", timeoutMs, ParseUserResponse);
}

std::optional<int64_t> RequestAgreeKpi(const std::string& base, const std::string& userId,
                                       bool consent, uint32_t timeoutMs) {
  AgreeKPI message;
  if (!message.SetParams(PackAgreeKpiParams(consent ? 1 : 0))) return std::nullopt;
  const std::optional<StatusResponse> response = Exchange<StatusResponse>(
      message, base + kPathAgreeKpi, userId, timeoutMs, ParseAgreeKpiResponse);
  if (!response) return std::nullopt;
  return response->status;
}

void RequestKpi(const std::string& base, const std::string& userId, const Bytes& params) {
  KPI message;
  if (!message.SetParams(params)) return;
  NetHttp http;
  SetHeader(http, GetSettings(), userId);
  http.PostAsync(base + kPathKpi, message);
}

void RequestKpi(const std::string& base, const std::string& userId, KpiEventList events) {
  RequestKpi(base, userId, PackEvents(std::move(events)));
}

bool RequestOfflineKpi(const std::string& base, const std::string& userId, const Bytes& payload,
                       uint32_t timeoutMs) {
  KPI message;
  if (!message.SetParams(payload)) return false;
  NetHttp http;
  SetHeader(http, GetSettings(), userId);
  const NetMessage* response = http.SendPostRequest(base + kPathOfflineKpi, message, timeoutMs);
  StatusResponse parsed;
  return response && ParseAgreeKpiResponse(*response, &parsed) && parsed.status == kStatusSuccess;
}

}  // namespace Kpi
