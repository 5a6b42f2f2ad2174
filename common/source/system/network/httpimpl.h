#pragma once
// HTTP POST requests through the platform client, for telemetry. A request
// object serves one request at a time. The blocking sends return when the
// platform has answered or given up: every request has a 10-second
// network-activity time-out and a total time limit (kDefaultRequestLimit
// unless set), so a server that answers a few bytes at a time cannot hold
// a request, or a thread waiting for it, for longer than that. Every reply
// body is capped (kMaxReplyBytes unless a smaller cap is set); a longer
// reply fails the request. The body of an error answer (status 500 and
// above) is never written to the log, only its length: it may echo user
// ids or session texts.
//
// Completions are platform call results. On the main thread (the platform
// client's callback thread) a blocking send pumps the platform callbacks
// while it waits, so other handlers keep running. Any other thread never
// dispatches platform callbacks: it waits for its own request directly
// and handles the completion itself.

#include <cstdint>
#include <mutex>
#include <vector>

#include "native/client/clienthttp.h"
#include "native/client/clientpayload.h"
#include "native/client/platformclient.h"

namespace Network {

class HttpImpl {
 public:
  // Seconds without network activity after which a request fails.
  static constexpr uint32_t kNetworkActivityTimeoutSeconds = 10;
  // Milliseconds from the send to the whole answer after which a request
  // fails.
  static constexpr uint32_t kDefaultRequestLimit = 20000;
  // The most reply-body bytes any request accepts.
  static constexpr uint32_t kMaxReplyBytes = 64 * 1024;

  HttpImpl();
  // Abandons a request still in flight.
  ~HttpImpl();
  HttpImpl(const HttpImpl&) = delete;
  HttpImpl& operator=(const HttpImpl&) = delete;

  // Starts an asynchronous POST; false (with a message) when refused. With
  // keepReply the body of a 200 reply is kept (ReplyBody). userAgent may
  // be null. Started on the main thread, the request completes in the
  // platform callbacks of a later frame; started on any other thread, it
  // completes only inside WaitForCompletion on that thread.
  bool SendPostRequest(const char* url, const char* userAgent, const char* contentType,
                       const void* body, uint32_t bodyLength, bool keepReply);
  bool IsInFlight() const;
  // Blocks until no request is in flight (see the top of this file): at
  // most the request's time limit and a short grace, after which a request
  // still in flight is cancelled.
  void WaitForCompletion();
  // The same for at most `timeoutMs`; a request still in flight then is
  // cancelled. True when it completed (successfully or not) in time.
  bool WaitForCompletion(uint32_t timeoutMs);
  // Any thread: aborts the request in flight (the transfer stops at once
  // and no completion follows; a waiter returns) and refuses every later
  // send of this object.
  void Cancel();
  // The most reply-body bytes a later send accepts; a longer reply fails
  // the request. 0, or more than kMaxReplyBytes, gives kMaxReplyBytes.
  void SetReplyLimit(uint32_t maxBytes);
  // The total time limit of a later send in milliseconds; 0 gives
  // kDefaultRequestLimit.
  void SetRequestLimit(uint32_t milliseconds);
  uint32_t GetRequestLimit() const;
  // Seconds without network activity after which a later send fails;
  // kNetworkActivityTimeoutSeconds unless set.
  void SetNetworkActivityTimeout(uint32_t seconds);
  uint32_t GetNetworkActivityTimeout() const;
  // The kept body of the last reply; empty when none was kept. Read it on
  // the thread that sent and waited.
  const std::vector<uint8_t>& ReplyBody() const { return reply_; }
  // HTTP status of the last completed request, 0 when it got no response.
  int32_t LastStatusCode() const { return lastStatus_; }

  // Sends with a request object of its own and blocks until completion;
  // the reply is discarded.
  static void SendPostRequestSync(const char* url, const char* userAgent, const char* contentType,
                                  const void* body, uint32_t bodyLength);
  // Sends with the global object, keeping the reply, blocks until
  // completion and copies the reply body into `reply` (empty unless the
  // status was 200). False only when the send was refused.
  static bool SendPostRequestForReply(const char* url, const char* userAgent,
                                      const char* contentType, const void* body,
                                      uint32_t bodyLength, std::vector<uint8_t>* reply);
  // Makes (once) and frees the global object.
  static bool CreateGlobal();
  static void ReleaseGlobal();
  static HttpImpl* Global();

 private:
  class CompletionHook : public native::client::CallbackBase {
   public:
    explicit CompletionHook(HttpImpl* owner) : owner_(owner) {}
    void Run(const void* data, size_t size, bool ioFailure) override;

   private:
    HttpImpl* owner_;
  };

  void OnCompleted(const native::client::HTTPRequestCompleted& data, bool ioFailure);
  // Ends the request without a completion (the client went away).
  void Abandon();
  // One wait of about a millisecond for the request in flight; false when
  // none is in flight.
  bool WaitStep();

  mutable std::mutex mutex_;  // guards the in-flight state
  native::client::HTTPRequestHandle request_ = native::client::kInvalidHTTPRequestHandle;
  native::client::CallHandle call_ = native::client::kInvalidCallHandle;
  bool inFlight_ = false;
  bool keepReply_ = false;
  bool viaCallbacks_ = false;  // completion bound as a call result
  bool cancelled_ = false;
  uint32_t replyLimit_ = kMaxReplyBytes;
  uint32_t requestLimit_ = kDefaultRequestLimit;
  uint32_t activityTimeout_ = kNetworkActivityTimeoutSeconds;
  int32_t lastStatus_ = 0;
  std::vector<uint8_t> reply_;
  CompletionHook hook_{this};
};

}  // namespace Network
