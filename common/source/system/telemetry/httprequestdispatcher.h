#pragma once
// The telemetry sender: a queue of HTTP POST requests that any thread
// fills without waiting, and one worker thread, "HttpRequestDispatcher"
// (1 MiB stack, lowest priority), that posts them one after the other
// through the platform HTTP client and discards the answers. At most one
// request leaves per pass, and passes are at least 16 ms apart.
//
// Every post ends within the settings' request limit (kpisettings.h), so a
// server that answers slowly holds the thread no longer than that.
//
// Start-up calls Initialize, shutdown Stop. Requests posted while the
// dispatcher is not running are dropped, and so are requests beyond the
// queue's cap (with a line). Stop aborts the post in flight; requests
// still queued at Stop are never sent.

#include <cstdint>
#include <string>
#include <vector>

namespace Kpi {

// One queued request.
struct HttpRequest {
  std::string url;
  std::string userAgent;    // empty for telemetry posts
  std::string contentType;  // "application/x-msgpack" for telemetry posts
  std::vector<uint8_t> body;
};

}  // namespace Kpi

namespace HttpRequestDispatcher {

inline constexpr const char* kThreadName = "HttpRequestDispatcher";
inline constexpr size_t kStackSize = 1024 * 1024;
inline constexpr int kPriorityClass = 4;  // lowest
inline constexpr int kPassMilliseconds = 16;
// Most requests waiting at once. Telemetry events come a few per screen;
// a queue this long means the server has stopped answering.
inline constexpr size_t kMaxQueuedRequests = 256;

// Start, then the platform HTTP client's global request object.
void Initialize();
// Empties the queue, sets the running flag and starts the thread.
// Nothing when it runs already.
void Start();
// Queues a copy of the request (null texts become empty) while running
// and the queue has room; drops it otherwise. Any thread.
void Post(const char* url, const char* userAgent, const char* contentType, const void* body,
          uint32_t bodyLength);
// Clears the running flag, aborts the post in flight and joins the
// thread, then releases the platform HTTP client's global request object
// in every case. Safe when never started.
void Stop();
bool IsRunning();
// Requests waiting in the queue.
size_t QueuedCount();

}  // namespace HttpRequestDispatcher
