#pragma once
// Three service objects the dispatch screens, the management menu and the
// top menu ask about the world outside a screen, each one instance made on
// first use and reached through its interface:
//   item observer     the player's stock of time-shortening items (the
//                     12-byte item counters of the campaign block: int32
//                     held 0..999, int32 used in total 0..99,999) and
//                     spending them;
//   state observer    the current time and, for each of the four groups,
//                     whether it is out, has returned or needs how long;
//   network observer  whether the player is logged on to the platform.
// Nothing refreshes them on its own: users call Refresh when they need
// fresh values. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace GroupDispatch {

// Dispatch states of a group.
enum DispatchState : int32_t {
  kNotDispatched = 0,  // the dispatch record's mission id is 0
  kOut = 1,            // dispatched; no time known yet, or the return time is not before now
  kReturned = 2,       // dispatched and the return time is before now: results wait
};

class IItemObserver {
 public:
  virtual ~IItemObserver() = default;
  // The stock takes the record's held count.
  virtual void Refresh() = 0;
  // Spends n items: false (with a log line, nothing changed) when n is
  // negative or above the stock; otherwise held = stock - n, the used
  // total grows by n (at most 99,999) and the stock follows.
  virtual bool Consume(int32_t n) = 0;
  virtual int32_t GetStock() const = 0;
  // Held = clamp(held + n, 0, 999), then Refresh.
  virtual void AddItems(int32_t n) = 0;
};

class IStateObserver {
 public:
  // The remaining time shown while no current time is known: 999 hours.
  static constexpr int64_t kUnknownRemaining = 3596400;

  virtual ~IStateObserver() = default;
  // Now takes the clock's reading (an unavailable time empties it).
  virtual void Refresh() = 0;
  virtual std::optional<int64_t> GetNow() const = 0;
  // DispatchState of group 0..3 (0 for any other index). The comparison
  // is signed 64-bit: a return time equal to now is still out.
  virtual int32_t GetState(int group) const = 0;
  // Seconds: 0 for a group that is not dispatched, kUnknownRemaining
  // while now is empty, else max(0, return time - now).
  virtual int64_t GetRemaining(int group) const = 0;
  // The remaining time as the screens show it: 0 for a group that is not
  // dispatched, empty while now is empty, else the remaining seconds.
  virtual std::optional<int64_t> GetShownRemaining(int group) const = 0;
  // GetShownRemaining as the full-width text the screens show.
  std::string FormatRemaining(int group) const;
  // How many groups have returned.
  virtual int32_t CountReturned() const = 0;
  virtual bool HasReturned() const = 0;
  // The first group (ascending) in that state; empty when none.
  virtual std::optional<int32_t> FindInState(int32_t state) const = 0;
  virtual int32_t CountInState(int32_t state) const = 0;
};

class INetworkObserver {
 public:
  virtual ~INetworkObserver() = default;
  // The platform reports the player logged on (never without a platform
  // client).
  virtual bool IsOnline() const = 0;
};

class ItemObserver final : public IItemObserver {
 public:
  static constexpr const char* kConsumeFailed = "時短アイテム消費処理に失敗しました。\n";

  void Refresh() override;
  bool Consume(int32_t n) override;
  int32_t GetStock() const override { return stock_; }
  void AddItems(int32_t n) override;

 private:
  int32_t stock_ = 0;
};

class StateObserver final : public IStateObserver {
 public:
  // Where now comes from: seconds since 1970-01-01 UTC, or empty when no
  // time is available.
  using Clock = std::function<std::optional<int64_t>()>;

  // Reads the platform's server time.
  StateObserver();
  // A null clock reads the platform's server time again.
  void SetClock(Clock clock);

  void Refresh() override;
  // The clock's reading now, without storing it.
  std::optional<int64_t> ReadClock() const { return clock_(); }
  std::optional<int64_t> GetNow() const override { return now_; }
  int32_t GetState(int group) const override;
  int64_t GetRemaining(int group) const override;
  std::optional<int64_t> GetShownRemaining(int group) const override;
  int32_t CountReturned() const override { return CountInState(kReturned); }
  bool HasReturned() const override { return FindInState(kReturned).has_value(); }
  std::optional<int32_t> FindInState(int32_t state) const override;
  int32_t CountInState(int32_t state) const override;

 private:
  Clock clock_;
  std::optional<int64_t> now_;
};

class NetworkObserver final : public INetworkObserver {
 public:
  bool IsOnline() const override;
};

IItemObserver& GetItemObserver();
IStateObserver& GetStateObserver();
INetworkObserver& GetNetworkObserver();
// The current time: the shared state observer's clock (the platform's
// server time, seconds since 1970-01-01 UTC), read afresh; empty when the
// platform gives none.
std::optional<int64_t> GetCurrentTime();
// Replaces the clock of the shared state observer (null: the platform's
// server time again); now keeps its value until the next Refresh.
void SetStateObserverClock(StateObserver::Clock clock);

}  // namespace GroupDispatch
