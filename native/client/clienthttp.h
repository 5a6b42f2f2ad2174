#pragma once
// HTTP requests through the platform client, carried out with libcurl.
// A sent request runs on a worker thread of its own; its completion is
// queued as the call result HTTPRequestCompleted for the call handle that
// SendHTTPRequest gave, and so runs only inside RunCallbacks on the
// client's callback thread. A thread that must not dispatch callbacks
// waits for its own request with WaitForHTTPRequest instead.
//
// The reply body is kept up to kMaxHTTPResponseBodySize bytes, or the
// smaller limit a request sets; a longer reply fails the request (it is
// never cut short and reported as a success). TLS peers are always
// verified (certificate chain and host name); only http and https URLs
// are taken; redirects are not followed.

#include <cstdint>

#include "native/client/platformclient.h"

namespace native::client {

using HTTPRequestHandle = uint32_t;
inline constexpr HTTPRequestHandle kInvalidHTTPRequestHandle = 0;

enum class HTTPMethod { kGet, kPost };

inline constexpr uint32_t kMaxHTTPResponseBodySize = 4u * 1024u * 1024u;
// Network-activity time-out of a request that sets none.
inline constexpr uint32_t kDefaultHTTPTimeoutSeconds = 60;
// Always at the start of the User-Agent header; SetHTTPRequestUserAgentInfo
// appends to it.
inline constexpr const char* kHTTPUserAgent = "TAVIS-client/1.0";

struct HTTPRequestCompleted {
  static constexpr int kCallbackId = 2101;
  HTTPRequestHandle request;
  uint64_t contextValue;
  // True when a whole response arrived (any status code); false for a
  // time-out, a refused or broken connection, a TLS failure, a reply over
  // the size limit or an abort.
  bool requestSuccessful;
  int32_t statusCode;  // HTTP status, 0 without a response
  uint32_t bodySize;   // bytes received, 0 when not successful
};

class HTTPInterface {
 public:
  // 0 for a null or empty URL.
  HTTPRequestHandle CreateHTTPRequest(HTTPMethod method, const char* absoluteUrl);
  // Setters answer false for an unknown request or one already sent.
  bool SetHTTPRequestContextValue(HTTPRequestHandle request, uint64_t contextValue);
  // The request fails when connecting, or receiving, stalls for this many
  // seconds (0 keeps the default).
  bool SetHTTPRequestNetworkActivityTimeout(HTTPRequestHandle request, uint32_t timeoutSeconds);
  // The request fails when it has not completed this many milliseconds
  // after it was sent, however steadily the answer trickles in (0: no
  // limit but the network-activity one, the default).
  bool SetHTTPRequestAbsoluteTimeoutMS(HTTPRequestHandle request, uint32_t milliseconds);
  // The most reply-body bytes this request accepts (0, or more than
  // kMaxHTTPResponseBodySize, keeps that limit).
  bool SetHTTPRequestMaxResponseBodySize(HTTPRequestHandle request, uint32_t maxBytes);
  // Appended to kHTTPUserAgent after a space; null or empty adds nothing.
  bool SetHTTPRequestUserAgentInfo(HTTPRequestHandle request, const char* userAgentInfo);
  // The body is copied. POST requests only.
  bool SetHTTPRequestRawPostBody(HTTPRequestHandle request, const char* contentType,
                                 const uint8_t* body, uint32_t bodyLength);
  // Starts the request; *callHandle receives the handle its completion is
  // posted for.
  bool SendHTTPRequest(HTTPRequestHandle request, CallHandle* callHandle);
  // After completion with a response.
  bool GetHTTPResponseBodySize(HTTPRequestHandle request, uint32_t* bodySize);
  // Copies the whole body; false before a successful completion or when
  // bufferSize is smaller than the body.
  bool GetHTTPResponseBodyData(HTTPRequestHandle request, uint8_t* buffer, uint32_t bufferSize);
  // Forgets the request, aborting it (and waiting for its worker) when it
  // is still running; an aborted request posts no completion.
  bool ReleaseHTTPRequest(HTTPRequestHandle request);
  // Waits up to `milliseconds` for the sent request to complete; true with
  // its completion record when it has. A request that is unknown (released,
  // or dropped by Shutdown) or was never sent counts as completed without
  // success, so a waiter never waits for nothing. Safe on any thread; does
  // not dispatch callbacks.
  bool WaitForHTTPRequest(HTTPRequestHandle request, uint32_t milliseconds,
                          HTTPRequestCompleted* completion);
};

// Null before Init and after Shutdown.
HTTPInterface* HTTP();

}  // namespace native::client
