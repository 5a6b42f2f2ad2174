#pragma once
// The telemetry web service's calls, as the telemetry service makes them.
// Each call makes its own message and request objects and is done with
// them when it returns. The waiting calls block their thread for at most
// `timeoutMs`; "sys/kpi" is queued on the sender thread.
//
// "sys/get_env" goes to the built-in base URL of the settings; every other
// call goes to the base it is given. The header carries the settings'
// title code and platform value, an empty session, and the user id given
// ("" for the environment, log-in and creation calls).

#include <cstdint>
#include <optional>
#include <string>

#include "common/source/system/telemetry/kpievent.h"
#include "common/source/system/telemetry/kpiwebapi.h"

namespace Kpi {

// The player's platform id as unsigned decimal text; "" without one.
std::string GetPlatformUserId();

std::optional<GetEnvResponse> RequestGetEnv(uint32_t timeoutMs);
std::optional<UserResponse> RequestUserLogin(const std::string& base, uint32_t timeoutMs);
std::optional<UserResponse> RequestUserCreate(const std::string& base, uint32_t timeoutMs);
std::optional<int64_t> RequestAgreeKpi(const std::string& base, const std::string& userId,
                                       bool consent, uint32_t timeoutMs);
// Queued on the sender thread; not confirmed.
void RequestKpi(const std::string& base, const std::string& userId, const Bytes& params);
void RequestKpi(const std::string& base, const std::string& userId, KpiEventList events);
// Posts one stored offline payload and waits; true when the server
// answered with status 0 (the record may then be forgotten).
bool RequestOfflineKpi(const std::string& base, const std::string& userId, const Bytes& payload,
                       uint32_t timeoutMs);

}  // namespace Kpi
