#include "common/source/system/network/httpimpl.h"

#include <chrono>
#include <string>

#include "native/clock.h"
#include "native/eventwait.h"
#include "native/log.h"

namespace Network {

namespace {

namespace client = native::client;

HttpImpl* g_global = nullptr;

}  // namespace

void HttpImpl::CompletionHook::Run(const void* data, size_t size, bool ioFailure) {
  client::HTTPRequestCompleted completion{};
  if (!client::FromPayload(data, size, &completion)) {
    completion = client::HTTPRequestCompleted{};
    ioFailure = true;
  }
  owner_->OnCompleted(completion, ioFailure);
}

HttpImpl::HttpImpl() = default;

HttpImpl::~HttpImpl() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inFlight_) return;
  if (viaCallbacks_) client::UnregisterCallResult(&hook_, call_);
  if (client::HTTPInterface* http = client::HTTP()) http->ReleaseHTTPRequest(request_);
}

bool HttpImpl::SendPostRequest(const char* url, const char* userAgent, const char* contentType,
                               const void* body, uint32_t bodyLength, bool keepReply) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return false;
  if (inFlight_) {
    native::Log("SendPostRequest() failed. Request has already sent.\n");
    return false;
  }
  client::HTTPInterface* http = client::HTTP();
  const client::HTTPRequestHandle request =
      http ? http->CreateHTTPRequest(client::HTTPMethod::kPost, url)
           : client::kInvalidHTTPRequestHandle;
  if (request == client::kInvalidHTTPRequestHandle) {
    native::Log("CreateHTTPRequest() failed.\n");
    return false;
  }
  const char* failure = nullptr;
  client::CallHandle call = client::kInvalidCallHandle;
  if (!http->SetHTTPRequestNetworkActivityTimeout(request, activityTimeout_))
    failure = "SetHTTPRequestNetworkActivityTimeout() failed.\n";
  else if (!http->SetHTTPRequestAbsoluteTimeoutMS(request, requestLimit_))
    failure = "SetHTTPRequestAbsoluteTimeoutMS() failed.\n";
  else if (!http->SetHTTPRequestMaxResponseBodySize(request, replyLimit_))
    failure = "SetHTTPRequestMaxResponseBodySize() failed.\n";
  else if (!http->SetHTTPRequestUserAgentInfo(request, userAgent))
    failure = "SetHTTPRequestUserAgentInfo() failed.\n";
  else if (!http->SetHTTPRequestRawPostBody(request, contentType, static_cast<const uint8_t*>(body),
                                            bodyLength))
    failure = "SetHTTPRequestRawPostBody() failed.\n";
  else if (!http->SendHTTPRequest(request, &call))
    failure = "SendHTTPRequest() failed.\n";
  if (failure) {
    native::Log("%s", failure);
    http->ReleaseHTTPRequest(request);
    return false;
  }
  // Only the callback thread takes the completion as a call result; on
  // any other thread WaitForCompletion collects it.
  viaCallbacks_ = client::IsCallbackThread();
  if (viaCallbacks_) client::RegisterCallResult(&hook_, call);
  request_ = request;
  call_ = call;
  keepReply_ = keepReply;
  reply_.clear();
  lastStatus_ = 0;
  inFlight_ = true;
  return true;
}

bool HttpImpl::IsInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_;
}

void HttpImpl::OnCompleted(const client::HTTPRequestCompleted& data, bool ioFailure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inFlight_ || data.request != request_) return;
  const bool successful = data.requestSuccessful && !ioFailure;
  native::Log(
      "RequestSuccessful = %s\n",
      successful ? "YES" : "NO (due to timeout, internal error or client side network failure)");
  native::Log("response code = %d\n", static_cast<int>(data.statusCode));
  native::Log("Content-Length = %lu\n", static_cast<unsigned long>(data.bodySize));

  client::HTTPInterface* http = client::HTTP();
  if (successful && keepReply_ && data.statusCode == 200) {
    reply_.resize(data.bodySize);
    if (!http || !http->GetHTTPResponseBodyData(request_, reply_.data(), data.bodySize)) {
      native::Log("GetHTTPResponseBodyData() failed.\n");
      reply_.clear();
    }
  }
  if (successful && data.statusCode >= 500) {
    // The body may echo what the request carried (user ids, session
    // texts): only its length goes to the log.
    native::Log("Error Response Body: %lu bytes (redacted)\n",
                static_cast<unsigned long>(data.bodySize));
  }
  lastStatus_ = successful ? data.statusCode : 0;
  if (http) http->ReleaseHTTPRequest(request_);
  if (viaCallbacks_) client::UnregisterCallResult(&hook_, call_);
  request_ = client::kInvalidHTTPRequestHandle;
  call_ = client::kInvalidCallHandle;
  inFlight_ = false;
}

void HttpImpl::Abandon() {
  client::HTTPRequestCompleted failed{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed.request = request_;
  }
  OnCompleted(failed, true);
}

bool HttpImpl::WaitStep() {
  client::HTTPRequestHandle request;
  bool viaCallbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inFlight_) return false;
    request = request_;
    viaCallbacks = viaCallbacks_;
  }
  if (!client::IsInitialized()) {
    Abandon();  // the client is gone, and with it the request
  } else if (viaCallbacks) {
    if (client::IsCallbackThread()) {
      native::WaitForEvents(1);
      client::RunCallbacks();
    } else {
      native::SleepMicroseconds(1000);  // the callback thread delivers it
    }
  } else {
    client::HTTPInterface* http = client::HTTP();
    client::HTTPRequestCompleted completion{};
    if (!http)
      Abandon();
    else if (http->WaitForHTTPRequest(request, 1, &completion))
      OnCompleted(completion, false);
  }
  return true;
}

void HttpImpl::WaitForCompletion() {
  // The platform ends the request at its limit; the grace covers the
  // completion's way back, and a platform that does not end it.
  constexpr uint32_t kGraceMilliseconds = 2000;
  WaitForCompletion(GetRequestLimit() + kGraceMilliseconds);
}

bool HttpImpl::WaitForCompletion(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (IsInFlight()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Cancel();
      return false;
    }
    WaitStep();
  }
  return true;
}

void HttpImpl::Cancel() {
  client::HTTPRequestHandle request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    if (!inFlight_) return;
    if (viaCallbacks_) client::UnregisterCallResult(&hook_, call_);
    request = request_;
    request_ = client::kInvalidHTTPRequestHandle;
    call_ = client::kInvalidCallHandle;
    inFlight_ = false;
    lastStatus_ = 0;
    reply_.clear();
  }
  // Outside the lock: releasing waits for the transfer's worker to stop.
  if (client::HTTPInterface* http = client::HTTP()) http->ReleaseHTTPRequest(request);
}

void HttpImpl::SetReplyLimit(uint32_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  replyLimit_ = maxBytes == 0 || maxBytes > kMaxReplyBytes ? kMaxReplyBytes : maxBytes;
}

void HttpImpl::SetRequestLimit(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  requestLimit_ = milliseconds == 0 ? kDefaultRequestLimit : milliseconds;
}

uint32_t HttpImpl::GetRequestLimit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestLimit_;
}

void HttpImpl::SetNetworkActivityTimeout(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  activityTimeout_ = seconds;
}

uint32_t HttpImpl::GetNetworkActivityTimeout() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return activityTimeout_;
}

void HttpImpl::SendPostRequestSync(const char* url, const char* userAgent, const char* contentType,
                                   const void* body, uint32_t bodyLength) {
  HttpImpl request;
  if (request.SendPostRequest(url, userAgent, contentType, body, bodyLength, false))
    request.WaitForCompletion();
}

bool HttpImpl::SendPostRequestForReply(const char* url, const char* userAgent,
                                       const char* contentType, const void* body,
                                       uint32_t bodyLength, std::vector<uint8_t>* reply) {
  if (reply) reply->clear();
  HttpImpl* global = g_global;
  if (!global) {
    native::Log("## Network::HttpImpl::SendPostRequestForReply - no global request object\n");
    return false;
  }
  if (!global->SendPostRequest(url, userAgent, contentType, body, bodyLength, true)) return false;
  global->WaitForCompletion();
  if (reply) {
    std::lock_guard<std::mutex> lock(global->mutex_);
    *reply = global->reply_;
  }
  return true;
}

bool HttpImpl::CreateGlobal() {
  if (!g_global) g_global = new HttpImpl();
  return true;
}

void HttpImpl::ReleaseGlobal() {
  delete g_global;
  g_global = nullptr;
}

HttpImpl* HttpImpl::Global() { return g_global; }

}  // namespace Network
