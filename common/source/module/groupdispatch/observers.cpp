#include "common/source/module/groupdispatch/observers.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/network/platformidentity.h"
#include "common/source/system/platform/platform_services.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr int64_t kUsedMax = 99999;

std::optional<int64_t> PlatformNow() {
  int64_t seconds = 0;
  if (!Platform::GetServerTime(&seconds)) return std::nullopt;
  return seconds;
}

StateObserver& SharedStateObserver() {
  static StateObserver observer;
  return observer;
}

}  // namespace

// ---- Items ---------------------------------------------------------------------

void ItemObserver::Refresh() { stock_ = Briefing::GetTimeItems(); }

bool ItemObserver::Consume(int32_t n) {
  if (n < 0 || n > stock_) {
    native::Log("%s", kConsumeFailed);
    return false;
  }
  Briefing::SetTimeItems(stock_ - n);
  const int64_t used = std::clamp<int64_t>(int64_t{Briefing::GetTimeItemsUsed()} + n, 0, kUsedMax);
  Briefing::SetTimeItemsUsed(static_cast<int32_t>(used));
  stock_ = Briefing::GetTimeItems();
  return true;
}

void ItemObserver::AddItems(int32_t n) {
  Briefing::AddTimeItems(n);
  Refresh();
}

// ---- States --------------------------------------------------------------------

StateObserver::StateObserver() : clock_(PlatformNow) {}

void StateObserver::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(PlatformNow);
}

void StateObserver::Refresh() { now_ = clock_(); }

int32_t StateObserver::GetState(int group) const {
  if (!IsGroupDispatched(group)) return kNotDispatched;
  if (!now_.has_value() || GetDispatchReturnTime(group) >= *now_) return kOut;
  return kReturned;
}

int64_t StateObserver::GetRemaining(int group) const {
  if (!IsGroupDispatched(group)) return 0;
  if (!now_.has_value()) return kUnknownRemaining;
  // Both are seconds since 1970 read from 64-bit fields; a damaged return
  // time must not overflow the difference.
  const int64_t returnTime = GetDispatchReturnTime(group);
  if (returnTime <= *now_) return 0;
  int64_t remaining = 0;
  if (__builtin_sub_overflow(returnTime, *now_, &remaining)) return INT64_MAX;
  return remaining;
}

std::string IStateObserver::FormatRemaining(int group) const {
  return ::GroupDispatch::FormatRemaining(GetShownRemaining(group));
}

std::optional<int64_t> StateObserver::GetShownRemaining(int group) const {
  if (!IsGroupDispatched(group)) return 0;
  if (!now_.has_value()) return std::nullopt;
  return GetRemaining(group);
}

std::optional<int32_t> StateObserver::FindInState(int32_t state) const {
  for (int group = 0; group < kGroupCount; ++group)
    if (GetState(group) == state) return group;
  return std::nullopt;
}

int32_t StateObserver::CountInState(int32_t state) const {
  int32_t count = 0;
  for (int group = 0; group < kGroupCount; ++group)
    if (GetState(group) == state) ++count;
  return count;
}

// ---- Network -------------------------------------------------------------------

bool NetworkObserver::IsOnline() const { return Network::IsSteamLoggedOn(); }

// ---- Instances -----------------------------------------------------------------

IItemObserver& GetItemObserver() {
  static ItemObserver observer;
  return observer;
}

IStateObserver& GetStateObserver() { return SharedStateObserver(); }

INetworkObserver& GetNetworkObserver() {
  static NetworkObserver observer;
  return observer;
}

std::optional<int64_t> GetCurrentTime() { return SharedStateObserver().ReadClock(); }

void SetStateObserverClock(StateObserver::Clock clock) {
  SharedStateObserver().SetClock(std::move(clock));
}

}  // namespace GroupDispatch
