#include "common/source/module/telemetry/kpiservice.h"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/network/platformidentity.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpirequest.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "engine/platform/clock.h"
#include "native/log.h"

namespace Kpi {
namespace {

// The offline upload stops after the first post that ends past this.
constexpr uint32_t kOfflineUploadMilliseconds = 5000;

using SteadyClock = std::chrono::steady_clock;

struct ServiceState {
  std::mutex mutex;
  bool initialized = false;
  bool loggedIn = false;
  bool consent = false;
  std::optional<std::string> environmentUrl;
  std::optional<std::string> userId;
};

ServiceState& S() {
  static ServiceState state;
  return state;
}

// What a request needs of the state, copied out under the lock.
struct Snapshot {
  bool initialized;
  bool loggedIn;
  bool consent;
  std::string base;    // the environment URL, or ""
  std::string userId;  // or ""
};

Snapshot Take() {
  ServiceState& s = S();
  std::lock_guard<std::mutex> hold(s.mutex);
  return Snapshot{s.initialized, s.loggedIn, s.consent, s.environmentUrl.value_or(""),
                  s.userId.value_or("")};
}

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

// Milliseconds left before the deadline; 0 once it has passed.
uint32_t Remaining(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

SteadyClock::time_point NewDeadline() {
  return SteadyClock::now() + std::chrono::milliseconds(GetSettings().syncBudgetMilliseconds);
}

// False, with a line, once the deadline has passed.
bool HasTimeLeft(SteadyClock::time_point deadline) {
  if (Remaining(deadline) > 0) return true;
  native::Log("KPIサービス：通信の待ち時間の上限に達したため中断します。\n");
  return false;
}

void FetchEnvironment(SteadyClock::time_point deadline) {
  if (Take().base.size() > 0 || !HasTimeLeft(deadline)) return;
  const std::optional<GetEnvResponse> response = RequestGetEnv(Remaining(deadline));
  if (!response || response->status != kStatusSuccess) return;
  // The address the server hands back is used for every later request,
  // so it must be an https address of the server's own host.
  if (!IsPermittedEnvironmentUrl(response->url)) {
    native::Log(
        "## Kpi::FetchEnvironment - the environment URL is empty or not an address of the "
        "server's host; it is not used\n");
    return;
  }
  std::lock_guard<std::mutex> hold(S().mutex);
  S().environmentUrl = response->url;
}

void CreateOrLoginUser(SteadyClock::time_point deadline) {
  const std::string base = Take().base;
  if (base.empty() || !HasTimeLeft(deadline)) return;
  const std::optional<UserResponse> login = RequestUserLogin(base, Remaining(deadline));
  if (!login) return;
  std::optional<std::string> userId;
  if (login->status == kStatusSuccess) {
    userId = login->userId;
  } else if (login->status == kStatusUnknownUser && HasTimeLeft(deadline)) {
    const std::optional<UserResponse> created = RequestUserCreate(base, Remaining(deadline));
    if (created && created->status == kStatusSuccess) userId = created->userId;
  }
  // An empty user id would log in as nobody: it counts as none.
  if (userId && userId->empty()) userId.reset();
  std::lock_guard<std::mutex> hold(S().mutex);
  S().userId = userId;
  S().loggedIn = userId.has_value();
}

void SendAgreementWithin(bool consent, SteadyClock::time_point deadline) {
  const Snapshot state = Take();
  if (state.loggedIn) {
    native::Log("KPIサービス：データ使用に関する同意の同期送信を実行します。\n");
    if (HasTimeLeft(deadline))
      RequestAgreeKpi(state.base, state.userId, consent, Remaining(deadline));
  }
  if (!consent) {
    native::Log("KPIサービス：オフライン蓄積データをクリアします。\n");
    GetOfflineDataBank().Clear();
  }
  {
    std::lock_guard<std::mutex> hold(S().mutex);
    S().consent = consent;
  }
  native::Log("KPIサービス：データ使用に関する同意：%s\n", consent ? "ON" : "OFF");
}

}  // namespace

void Initialize() {
  ServiceState& s = S();
  std::lock_guard<std::mutex> hold(s.mutex);
  native::Log("KPIサービス：初期化実行 -> %s\n",
              s.initialized ? "初期化済みのためスキップ" : "初期化処理開始");
  if (!s.initialized) {
    s.consent = Agreement::GetSystemParameter().IsAnalyticsConsent();
    s.initialized = true;
  }
  native::Log("KPIサービス：初期化実行 -> %s\n", "OK");
}

void Login() {
  const Snapshot state = Take();
  if (!state.initialized) {
    native::Log("KPIサービス：ログイン実行 -> 失敗：KPIサービスが初期化されていません。\n");
    return;
  }
  native::Log("KPIサービス：ログイン実行 -> %s\n",
              state.loggedIn ? "ログイン済みのためスキップ" : "ログイン処理開始");
  if (state.loggedIn) {
    native::Log("KPIサービス：ログイン実行 -> %s\n", "OK");
    return;
  }
  if (!IsTelemetryConfigured()) {
    native::Log("KPIサービス：ログイン実行 -> 送信先が設定されていないためスキップ\n");
    return;
  }
  const bool consent = Agreement::GetSystemParameter().IsAnalyticsConsent();
  if (!consent) {
    native::Log("KPIサービス：ログイン実行 -> データ使用に関する同意が無いためスキップ\n");
    return;
  }
  const SteadyClock::time_point deadline = NewDeadline();
  FetchEnvironment(deadline);
  CreateOrLoginUser(deadline);
  SendAgreementWithin(consent, deadline);
  native::Log("KPIサービス：ログイン実行 -> %s\n", IsLoggedIn() ? "OK" : "NG");
}

void SyncAgreement() {
  const bool consent = Agreement::GetSystemParameter().IsAnalyticsConsent();
  if (IsLoggedIn()) {
    SendAgreement(consent);
  } else if (consent) {
    native::Log("KPIサービス：データ使用に関する同意の同期送信のためログイン実行します。\n");
    Login();
  } else {
    SendAgreement(false);  // logged out: nothing to report, the store is emptied
  }
}

void SendAgreement(bool consent) { SendAgreementWithin(consent, NewDeadline()); }

DispatchMode ChooseDispatchMode() {
  const Snapshot state = Take();
  if (!state.consent || !IsTelemetryConfigured()) return DispatchMode::kDrop;
  if (state.loggedIn && Network::IsSteamLoggedOn()) return DispatchMode::kSend;
  return DispatchMode::kStore;
}

namespace {

// Priority of the key for mode 2; 0 (with the line) when its events never
// wait offline.
int32_t OfflinePriorityOrReport(int32_t eventKey) {
  const int32_t priority = GetOfflinePriority(eventKey);
  if (priority == 0) {
    const int32_t id = GetInterfaceId(eventKey);
    native::Log("KPI_IF %d %s : オフラインデータ蓄積非対応のKPIです。\n", id, GetInterfaceName(id));
  }
  return priority;
}

}  // namespace

void DispatchKpi(DispatchMode mode, int32_t eventKey, const EventBuilder& builder) {
  if (mode == DispatchMode::kSend) {
    if (std::optional<KpiNoColumnData> event = builder()) SendKpi(std::move(*event));
  } else if (mode == DispatchMode::kStore) {
    const int32_t priority = OfflinePriorityOrReport(eventKey);
    if (priority == 0) return;
    if (std::optional<KpiNoColumnData> event = builder()) StoreOffline(std::move(*event), priority);
  }
}

void DispatchKpi(DispatchMode mode, int32_t eventKey, const EventListBuilder& builder) {
  if (mode == DispatchMode::kSend) {
    std::optional<KpiEventList> events = builder();
    if (events && !events->empty()) SendKpi(std::move(*events));
  } else if (mode == DispatchMode::kStore) {
    const int32_t priority = OfflinePriorityOrReport(eventKey);
    if (priority == 0) return;
    std::optional<KpiEventList> events = builder();
    if (events && !events->empty()) StoreOffline(std::move(*events), priority);
  }
}

void SendKpi(KpiEventList events) {
  const Snapshot state = Take();
  RequestKpi(state.base, state.userId, std::move(events));
  native::Log("KPIデータ送信\n");
}

void SendKpi(KpiNoColumnData event) {
  KpiEventList events;
  events.push_back(std::move(event));
  SendKpi(std::move(events));
}

void StoreOffline(KpiEventList events, int32_t priority) {
  if (events.empty()) return;
  const int32_t interfaceId = events.front().interfaceId;
  if (interfaceId <= 0) return;
  for (const KpiNoColumnData& event : events) {
    if (event.interfaceId != interfaceId) return;
  }
  const int64_t now = GetSteamServerTime();
  const std::string timeText = FormatUtcTime(now);
  for (KpiNoColumnData& event : events) StampEvent(event, timeText);
  OfflineRecord record;
  record.interfaceId = interfaceId;
  record.priority = priority;
  record.time = now;
  record.payload = PackKpiParams(events);
  GetOfflineDataBank().Add(std::move(record));
  native::Log("オフラインKPIデータ蓄積\n");
}

void StoreOffline(KpiNoColumnData event, int32_t priority) {
  KpiEventList events;
  events.push_back(std::move(event));
  StoreOffline(std::move(events), priority);
}

bool SendOfflineData() {
  OfflineDataBank& bank = GetOfflineDataBank();
  const size_t before = bank.Count();
  native::Log("KPIサービス：オフラインデータ送信実行 -> %s\n",
              before == 0 ? "蓄積データが無いので送信しません。" : "蓄積データを送信します。");
  if (before == 0) return false;
  const Snapshot state = Take();
  const bool online = Network::IsSteamLoggedOn();
  if (!(state.loggedIn && state.consent && online)) {
    native::Log(
        "KPIサービス：オフラインデータ送信実行 -> "
        "ログイン状態などの理由から送信できない状況のため送信しませんでした。\n");
    native::Log("KPIサービス：ログイン済み %s データ使用に関する同意済み %s オンライン %s\n",
                YesNo(state.loggedIn), YesNo(state.consent), YesNo(online));
    return false;
  }
  const uint64_t start = dav::GetTimeMilliseconds();
  const uint32_t postBudget = GetSettings().syncBudgetMilliseconds;
  while (std::optional<OfflineRecord> record = bank.TakeRecord()) {
    // The file may have been damaged or tampered with: only a well-formed
    // batch of the record's own interface goes out.
    if (!IsValidOfflinePayload(record->payload, record->interfaceId)) {
      native::Log(
          "## Kpi::SendOfflineData - a stored record of interface %d is not a valid event batch; "
          "it is dropped\n",
          record->interfaceId);
      continue;
    }
    if (!RequestOfflineKpi(state.base, state.userId, record->payload, postBudget)) {
      native::Log(
          "KPIサービス：オフライン蓄積データの送信に失敗したため、残りは次回に送信します。\n");
      bank.Add(std::move(*record));
      break;
    }
    // The millisecond clock is 32 bits wide: the difference wraps with it.
    const uint32_t elapsed = static_cast<uint32_t>(dav::GetTimeMilliseconds() - start);
    if (elapsed > kOfflineUploadMilliseconds) {
      native::Log(
          "KPIサービス：オフライン蓄積データのアプリケーション側で実装したタイムアウト: timeout "
          "%d[ms]\n",
          static_cast<int>(kOfflineUploadMilliseconds));
      break;
    }
  }
  const size_t after = bank.Count();
  native::Log(
      "KPIサービス：オフラインデータ送信実行 -> オフライン蓄積データ数 : 送信前 %d 送信後 %d "
      "送信完了 %d\n",
      static_cast<int>(before), static_cast<int>(after),
      static_cast<int>(before) - static_cast<int>(after));
  return true;
}

bool IsInitialized() { return Take().initialized; }
bool IsLoggedIn() { return Take().loggedIn; }
bool HasConsent() { return Take().consent; }

void ResetServiceState() {
  ServiceState& s = S();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.initialized = false;
  s.loggedIn = false;
  s.consent = false;
  s.environmentUrl.reset();
  s.userId.reset();
}

}  // namespace Kpi
