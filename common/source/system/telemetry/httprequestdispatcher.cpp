#include "common/source/system/telemetry/httprequestdispatcher.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "common/source/system/network/httpimpl.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/thread/thread.h"
#include "engine/platform/criticalsection.h"
#include "native/log.h"

namespace HttpRequestDispatcher {
namespace {

struct Dispatcher {
  dav::CriticalSection lock;  // guards the queue and inFlight
  std::deque<Kpi::HttpRequest> queue;
  Network::HttpImpl* inFlight = nullptr;  // the worker's request while it posts
  std::atomic<bool> running{false};
  dav::Thread* thread = nullptr;
};

// Never destroyed: the sender thread reads the queue until it is stopped,
// which exit() does not wait for.
Dispatcher& D() {
  static Dispatcher* dispatcher = new Dispatcher;
  return *dispatcher;
}

void ThreadMain(void*) {
  Dispatcher& d = D();
  while (d.running.load()) {
    bool any = false;
    Kpi::HttpRequest request;
    Network::HttpImpl post;
    {
      dav::ScopedCriticalSection hold(d.lock);
      // Checked again under the lock: once Stop has looked for a post in
      // flight, nothing new starts.
      if (d.running.load() && !d.queue.empty()) {
        request = std::move(d.queue.front());
        d.queue.pop_front();
        any = true;
        d.inFlight = &post;  // from here Stop can abort it
      }
    }
    if (any) {
      // The lock is never held while posting; the answer is not read. A
      // Stop before or during the send cancels it. The request's total
      // limit ends a server that answers too slowly, so the later events
      // are not held up behind it.
      post.SetRequestLimit(Kpi::GetSettings().requestLimitMilliseconds);
      if (post.SendPostRequest(request.url.c_str(), request.userAgent.c_str(),
                               request.contentType.c_str(), request.body.data(),
                               static_cast<uint32_t>(request.body.size()), false))
        post.WaitForCompletion();
      dav::ScopedCriticalSection hold(d.lock);
      d.inFlight = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPassMilliseconds));
  }
}

}  // namespace

void Initialize() {
  Start();
  Network::HttpImpl::CreateGlobal();
}

void Start() {
  Dispatcher& d = D();
  if (d.running.load()) return;
  {
    dav::ScopedCriticalSection hold(d.lock);
    d.queue.clear();
  }
  d.running = true;
  Platform::ThreadDesc desc;
  desc.name = kThreadName;
  desc.priorityClass = kPriorityClass;
  desc.stackSize = kStackSize;
  desc.entry = ThreadMain;
  d.thread = Platform::Thread::Create(desc);
}

void Post(const char* url, const char* userAgent, const char* contentType, const void* body,
          uint32_t bodyLength) {
  Dispatcher& d = D();
  if (!d.running.load()) return;
  Kpi::HttpRequest request;
  request.url = url ? url : "";
  request.userAgent = userAgent ? userAgent : "";
  request.contentType = contentType ? contentType : "";
  if (body != nullptr && bodyLength > 0) {
    const auto* bytes = static_cast<const uint8_t*>(body);
    request.body.assign(bytes, bytes + bodyLength);
  }
  dav::ScopedCriticalSection hold(d.lock);
  if (d.queue.size() >= kMaxQueuedRequests) {
    native::Log(
        "## HttpRequestDispatcher::Post - the queue is full (%zu); the request is dropped\n",
        kMaxQueuedRequests);
    return;
  }
  d.queue.push_back(std::move(request));
}

void Stop() {
  Dispatcher& d = D();
  if (d.running.exchange(false)) {
    {
      dav::ScopedCriticalSection hold(d.lock);
      if (d.inFlight) d.inFlight->Cancel();
    }
    Platform::Thread::Join(d.thread);
    Platform::Thread::Destroy(d.thread);
    d.thread = nullptr;
  }
  Network::HttpImpl::ReleaseGlobal();
}

bool IsRunning() { return D().running.load(); }

size_t QueuedCount() {
  Dispatcher& d = D();
  dav::ScopedCriticalSection hold(d.lock);
  return d.queue.size();
}

}  // namespace HttpRequestDispatcher
