#include "native/client/platformclient.h"

#include "native/client/clientinput.h"
#include "native/client/clientinternal.h"
#include "native/client/clienttext.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace native::client {
namespace {

struct Pending {
  bool isCallResult;
  int callbackId;
  CallHandle handle;
  std::vector<uint8_t> data;
  bool ioFailure;
};

struct State {
  std::mutex mutex;
  bool initialized = false;
  std::thread::id callbackThread;
  std::deque<Pending> queue;
  std::vector<std::pair<int, CallbackBase*>> callbacks;
  std::multimap<CallHandle, CallbackBase*> callResults;
  std::atomic<CallHandle> nextHandle{1};
  InputInterface input;
  UtilsInterface utils;
};

State& S() {
  static State state;
  return state;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

bool Init() {
  if (Env("TAVIS_CLIENT_AVAILABLE") == "0") return false;
  std::lock_guard<std::mutex> lock(S().mutex);
  S().initialized = true;
  S().callbackThread = std::this_thread::get_id();
  return true;
}

void Shutdown() {
  // Request workers post into the queue: stop them before it is emptied.
  internal::ShutdownHttp();
  internal::ShutdownUserStats();
  internal::ShutdownUser();
  std::lock_guard<std::mutex> lock(S().mutex);
  S().initialized = false;
  S().callbackThread = std::thread::id();
  S().queue.clear();
  S().callbacks.clear();
  S().callResults.clear();
  S().input = InputInterface{};
}

bool IsInitialized() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().initialized;
}

bool IsCallbackThread() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().initialized && S().callbackThread == std::this_thread::get_id();
}

void RunCallbacks() {
  std::deque<Pending> due;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!S().initialized || S().callbackThread != std::this_thread::get_id()) return;
    due.swap(S().queue);
  }
  for (Pending& p : due) {
    std::vector<CallbackBase*> targets;
    {
      std::lock_guard<std::mutex> lock(S().mutex);
      if (p.isCallResult) {
        auto range = S().callResults.equal_range(p.handle);
        for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
        S().callResults.erase(range.first, range.second);  // a call result runs once
      } else {
        for (auto& [id, cb] : S().callbacks)
          if (id == p.callbackId) targets.push_back(cb);
      }
    }
    for (CallbackBase* cb : targets) {
      // A handler run earlier in this batch may have unregistered this one.
      bool stillRegistered = true;
      if (!p.isCallResult) {
        std::lock_guard<std::mutex> lock(S().mutex);
        stillRegistered =
            std::any_of(S().callbacks.begin(), S().callbacks.end(),
                        [&](const auto& e) { return e.second == cb && e.first == p.callbackId; });
      }
      if (stillRegistered) cb->Run(p.data.data(), p.data.size(), p.ioFailure);
    }
  }
}

void RegisterCallback(CallbackBase* callback, int callbackId) {
  if (!callback) return;
  std::lock_guard<std::mutex> lock(S().mutex);
  S().callbacks.emplace_back(callbackId, callback);
}

void UnregisterCallback(CallbackBase* callback) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto& v = S().callbacks;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.second == callback; }),
          v.end());
}

void RegisterCallResult(CallbackBase* callback, CallHandle handle) {
  if (!callback || handle == kInvalidCallHandle) return;
  std::lock_guard<std::mutex> lock(S().mutex);
  S().callResults.emplace(handle, callback);
}

void UnregisterCallResult(CallbackBase* callback, CallHandle handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto range = S().callResults.equal_range(handle);
  for (auto it = range.first; it != range.second;) {
    if (it->second == callback)
      it = S().callResults.erase(it);
    else
      ++it;
  }
}

void PostCallback(int callbackId, std::vector<uint8_t> data) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().queue.push_back(Pending{false, callbackId, kInvalidCallHandle, std::move(data), false});
}

CallHandle NewCallHandle() { return S().nextHandle.fetch_add(1); }

void PostCallResult(CallHandle handle, std::vector<uint8_t> data, bool ioFailure) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().queue.push_back(Pending{true, 0, handle, std::move(data), ioFailure});
}

bool InputInterface::Init() {
  initialized_ = true;
  return true;
}

bool InputInterface::Shutdown() {
  CloseControllers();
  initialized_ = false;
  return true;
}

uint32_t UtilsInterface::GetAppID() const { return 0; }

uint32_t UtilsInterface::GetServerRealTime() const {
  return static_cast<uint32_t>(std::time(nullptr));
}

std::string UtilsInterface::GetSteamUILanguage() const {
  std::string forced = Env("TAVIS_UI_LANGUAGE");
  if (!forced.empty()) return forced;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = Env(var);
    if (!v.empty()) return internal::LanguageFromLocale(v);
  }
  return "english";
}

std::string internal::LanguageFromLocale(const std::string& locale) {
  auto starts = [&](const char* p) { return locale.rfind(p, 0) == 0; };
  if (starts("ja")) return "japanese";
  if (starts("zh_TW") || starts("zh_HK") || starts("zh_MO")) return "tchinese";
  if (starts("zh")) return "schinese";
  if (starts("ko")) return "koreana";
  return "english";
}

InputInterface* Input() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().initialized ? &S().input : nullptr;
}

UtilsInterface* Utils() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().initialized ? &S().utils : nullptr;
}

}  // namespace native::client

namespace native::client {
bool UtilsInterface::IsSteamInBigPictureMode() const { return IsBigPictureMode(); }
}  // namespace native::client
