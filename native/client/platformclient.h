#pragma once
// The platform client: an offline local back end behind the interface the
// game expects of a game-distribution client (initialisation, per-frame
// callback dispatch, versioned interfaces). Settings come from the
// environment:
//   TAVIS_CLIENT_AVAILABLE  "0" makes initialisation fail (client absent)
//   TAVIS_UI_LANGUAGE       the client's UI language word ("japanese", ...)
//   otherwise the UI language follows LANG / LC_ALL / LC_MESSAGES.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native::client {

// ---- Library lifetime ----------------------------------------------------
bool Init();
void Shutdown();
bool IsInitialized();

// Runs every due callback and call result on the calling thread, in the
// order they were posted. Handlers may register, unregister or post more;
// what they post runs at the next call. Only the callback thread (the one
// that called Init) dispatches: on any other thread this does nothing, so
// worker threads never run the main thread's handlers.
void RunCallbacks();
// True on the thread that called Init, while the client is initialised.
bool IsCallbackThread();

// ---- Callbacks ---------------------------------------------------------
class CallbackBase {
 public:
  virtual ~CallbackBase() = default;
  // data/size: the callback's payload; ioFailure: a call result whose call
  // failed.
  virtual void Run(const void* data, size_t size, bool ioFailure) = 0;
};

using CallHandle = uint64_t;
inline constexpr CallHandle kInvalidCallHandle = 0;

// Broadcast callbacks by id (every registered object of that id runs).
void RegisterCallback(CallbackBase* callback, int callbackId);
void UnregisterCallback(CallbackBase* callback);
// Call results: one handler per call handle.
void RegisterCallResult(CallbackBase* callback, CallHandle handle);
void UnregisterCallResult(CallbackBase* callback, CallHandle handle);

// Back-end side, any thread: queue a broadcast callback or a call result.
void PostCallback(int callbackId, std::vector<uint8_t> data);
CallHandle NewCallHandle();
void PostCallResult(CallHandle handle, std::vector<uint8_t> data, bool ioFailure);

// ---- Interfaces --------------------------------------------------------
class InputInterface {
 public:
  bool Init();
  bool Shutdown();
  bool IsInitialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

class UtilsInterface {
 public:
  uint32_t GetAppID() const;
  // Seconds since 1970 (UTC), 32-bit like the original.
  uint32_t GetServerRealTime() const;
  // Lower-case language word: "japanese", "tchinese", "schinese",
  // "koreana", "english", ...
  std::string GetSteamUILanguage() const;
  bool IsSteamInBigPictureMode() const;
};

// Null before Init and after Shutdown.
InputInterface* Input();
UtilsInterface* Utils();

}  // namespace native::client
