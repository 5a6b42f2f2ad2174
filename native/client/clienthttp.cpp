#include "native/client/clienthttp.h"

// The functions are called through the table below, so curl.h must not
// turn their names into its type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "native/client/clientinternal.h"
#include "native/client/clientpayload.h"
#include "native/log.h"
#include "native/sharedlibrary.h"
#include "native/thread.h"

namespace native::client {

namespace {

enum class Phase { kCreated, kSending, kDone };

struct Request {
  HTTPRequestHandle handle = kInvalidHTTPRequestHandle;
  HTTPMethod method = HTTPMethod::kGet;
  std::string url;
  uint64_t contextValue = 0;
  uint32_t timeoutSeconds = kDefaultHTTPTimeoutSeconds;
  uint32_t absoluteTimeoutMs = 0;  // none
  uint32_t maxResponseBodySize = kMaxHTTPResponseBodySize;
  std::string userAgentInfo;
  std::string contentType;
  std::vector<uint8_t> body;

  // Guarded by the state mutex.
  Phase phase = Phase::kCreated;
  CallHandle call = kInvalidCallHandle;
  HTTPRequestCompleted completion{};
  bool abort = false;
  CURLM* multi = nullptr;  // while the worker drives the transfer
  ThreadHandle* worker = nullptr;

  // Written by the worker only; read by others once the phase is kDone.
  std::vector<uint8_t> response;
  bool overflow = false;
};

struct HttpState {
  std::mutex mutex;
  std::condition_variable done;
  std::map<HTTPRequestHandle, std::shared_ptr<Request>> requests;
  HTTPRequestHandle nextHandle = 1;
  HTTPInterface http;
};

// Never destroyed: request workers still running when exit() runs the
// static destructors keep using it.
HttpState& H() {
  static HttpState* state = new HttpState;
  return *state;
}

// libcurl, loaded by the first request instead of being linked into the
// program: it and the TLS, Kerberos and LDAP libraries it brings are
// mapped only by sessions that send something. Without it every request
// completes unsuccessfully.
struct CurlFunctions {
  decltype(&::curl_global_init) curl_global_init = nullptr;
  decltype(&::curl_easy_init) curl_easy_init = nullptr;
  decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
  decltype(&::curl_multi_init) curl_multi_init = nullptr;
  decltype(&::curl_multi_add_handle) curl_multi_add_handle = nullptr;
  decltype(&::curl_multi_perform) curl_multi_perform = nullptr;
  decltype(&::curl_multi_poll) curl_multi_poll = nullptr;
  decltype(&::curl_multi_info_read) curl_multi_info_read = nullptr;
  decltype(&::curl_multi_remove_handle) curl_multi_remove_handle = nullptr;
  decltype(&::curl_multi_wakeup) curl_multi_wakeup = nullptr;
  decltype(&::curl_multi_cleanup) curl_multi_cleanup = nullptr;
  decltype(&::curl_slist_append) curl_slist_append = nullptr;
  decltype(&::curl_slist_free_all) curl_slist_free_all = nullptr;
};

// The soname of the libcurl the program was built against (read from it
// at configure time).
constexpr const char* kCurlLibrary = TAVIS_CURL_SONAME;

// Null when libcurl cannot be loaded; that is logged once.
const CurlFunctions* Curl() {
  static const CurlFunctions* const functions = []() -> const CurlFunctions* {
    static CurlFunctions loaded;
    std::string error;
    void* library = LoadSharedLibrary(kCurlLibrary, &error);
#define TAVIS_RESOLVE(name) FindSharedLibraryFunction(library, #name, &loaded.name, &error)
    const bool complete = library != nullptr && TAVIS_RESOLVE(curl_global_init) &&
                          TAVIS_RESOLVE(curl_easy_init) && TAVIS_RESOLVE(curl_easy_setopt) &&
                          TAVIS_RESOLVE(curl_easy_getinfo) && TAVIS_RESOLVE(curl_easy_cleanup) &&
                          TAVIS_RESOLVE(curl_multi_init) && TAVIS_RESOLVE(curl_multi_add_handle) &&
                          TAVIS_RESOLVE(curl_multi_perform) && TAVIS_RESOLVE(curl_multi_poll) &&
                          TAVIS_RESOLVE(curl_multi_info_read) &&
                          TAVIS_RESOLVE(curl_multi_remove_handle) &&
                          TAVIS_RESOLVE(curl_multi_wakeup) && TAVIS_RESOLVE(curl_multi_cleanup) &&
                          TAVIS_RESOLVE(curl_slist_append) && TAVIS_RESOLVE(curl_slist_free_all);
#undef TAVIS_RESOLVE
    if (!complete) {
      Log("## HTTP - %s を読み込めません。HTTP リクエストはすべて失敗します (%s)\n", kCurlLibrary,
          error.c_str());
      return nullptr;
    }
    loaded.curl_global_init(CURL_GLOBAL_DEFAULT);
    return &loaded;
  }();
  return functions;
}

void InitCurlOnce() { Curl(); }

// Caller holds the lock.
std::shared_ptr<Request> FindLocked(HTTPRequestHandle handle) {
  auto it = H().requests.find(handle);
  return it == H().requests.end() ? nullptr : it->second;
}

std::shared_ptr<Request> FindUnsent(HTTPRequestHandle handle) {
  std::shared_ptr<Request> r = FindLocked(handle);
  return r && r->phase == Phase::kCreated ? r : nullptr;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Request* r = static_cast<Request*>(user);
  const size_t n = size * count;
  if (n > r->maxResponseBodySize - r->response.size()) {
    r->overflow = true;
    return 0;  // fails the transfer
  }
  r->response.insert(r->response.end(), data, data + n);
  return n;
}

// The body of a request's worker thread.
void Perform(const std::shared_ptr<Request>& r) {
  const CurlFunctions* curl = Curl();
  CURL* easy = curl != nullptr ? curl->curl_easy_init() : nullptr;
  CURLM* multi = curl != nullptr ? curl->curl_multi_init() : nullptr;
  curl_slist* headers = nullptr;
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;

  if (easy && multi) {
    // Appended in place: GCC 12 at -O1 reports a bounds fault in the
    // inlined move of a temporary that "std::string(a) + b + c" makes.
    std::string agent = kHTTPUserAgent;
    if (!r->userAgentInfo.empty()) {
      agent += ' ';
      agent += r->userAgentInfo;
    }
    const long timeout = static_cast<long>(r->timeoutSeconds);
    curl->curl_easy_setopt(easy, CURLOPT_URL, r->url.c_str());
    curl->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Peers are always verified: certificate chain and host name.
    curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl->curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
    curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout);
    if (r->absoluteTimeoutMs != 0)
      curl->curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r->absoluteTimeoutMs));
    curl->curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(r->maxResponseBodySize));
    curl->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl->curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());
    if (r->method == HTTPMethod::kPost) {
      curl->curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r->body.size()));
      curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             r->body.empty() ? "" : reinterpret_cast<const char*>(r->body.data()));
      if (!r->contentType.empty())
        headers = curl->curl_slist_append(headers, ("Content-Type: " + r->contentType).c_str());
      // No "Expect: 100-continue" round trip before larger bodies.
      headers = curl->curl_slist_append(headers, "Expect:");
      curl->curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    } else {
      curl->curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    curl->curl_multi_add_handle(multi, easy);
    bool aborted;
    {
      std::lock_guard<std::mutex> lock(H().mutex);
      r->multi = multi;
      aborted = r->abort;
    }
    int running = 1;
    while (!aborted) {
      if (curl->curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
      curl->curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      std::lock_guard<std::mutex> lock(H().mutex);
      aborted = r->abort;
    }
    {
      std::lock_guard<std::mutex> lock(H().mutex);
      r->multi = nullptr;
    }
    result = aborted ? CURLE_ABORTED_BY_CALLBACK : CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg* msg = curl->curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
    }
    curl->curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl->curl_multi_remove_handle(multi, easy);
  }
  if (headers) curl->curl_slist_free_all(headers);
  if (easy) curl->curl_easy_cleanup(easy);
  if (multi) curl->curl_multi_cleanup(multi);

  const bool successful = result == CURLE_OK && !r->overflow && status > 0;
  if (!successful) r->response.clear();
  HTTPRequestCompleted completion{};
  completion.request = r->handle;
  completion.contextValue = r->contextValue;
  completion.requestSuccessful = successful;
  completion.statusCode = successful ? static_cast<int32_t>(status) : 0;
  completion.bodySize = static_cast<uint32_t>(r->response.size());

  bool post;
  {
    std::lock_guard<std::mutex> lock(H().mutex);
    r->completion = completion;
    r->phase = Phase::kDone;
    post = !r->abort;
  }
  H().done.notify_all();
  if (post) PostCallResult(r->call, ToPayload(completion), false);
}

// Stops a request's transfer and waits for its worker; the request must
// already be out of the table.
void AbortAndJoin(const std::shared_ptr<Request>& r) {
  ThreadHandle* worker;
  {
    std::lock_guard<std::mutex> lock(H().mutex);
    r->abort = true;
    // A transfer runs only with the library loaded.
    if (r->multi) Curl()->curl_multi_wakeup(r->multi);
    worker = r->worker;
    r->worker = nullptr;
  }
  if (worker) JoinThread(worker);
}

}  // namespace

HTTPRequestHandle HTTPInterface::CreateHTTPRequest(HTTPMethod method, const char* absoluteUrl) {
  if (!absoluteUrl || absoluteUrl[0] == '\0' || !IsInitialized()) return kInvalidHTTPRequestHandle;
  InitCurlOnce();
  auto r = std::make_shared<Request>();
  r->method = method;
  r->url = absoluteUrl;
  std::lock_guard<std::mutex> lock(H().mutex);
  r->handle = H().nextHandle++;
  if (H().nextHandle == kInvalidHTTPRequestHandle) H().nextHandle = 1;
  H().requests[r->handle] = r;
  return r->handle;
}

bool HTTPInterface::SetHTTPRequestContextValue(HTTPRequestHandle request, uint64_t contextValue) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->contextValue = contextValue;
  return true;
}

bool HTTPInterface::SetHTTPRequestNetworkActivityTimeout(HTTPRequestHandle request,
                                                         uint32_t timeoutSeconds) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->timeoutSeconds = timeoutSeconds == 0 ? kDefaultHTTPTimeoutSeconds : timeoutSeconds;
  return true;
}

bool HTTPInterface::SetHTTPRequestAbsoluteTimeoutMS(HTTPRequestHandle request,
                                                    uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->absoluteTimeoutMs = milliseconds;
  return true;
}

bool HTTPInterface::SetHTTPRequestMaxResponseBodySize(HTTPRequestHandle request,
                                                      uint32_t maxBytes) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->maxResponseBodySize =
      maxBytes == 0 || maxBytes > kMaxHTTPResponseBodySize ? kMaxHTTPResponseBodySize : maxBytes;
  return true;
}

bool HTTPInterface::SetHTTPRequestUserAgentInfo(HTTPRequestHandle request,
                                                const char* userAgentInfo) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->userAgentInfo = userAgentInfo ? userAgentInfo : "";
  return true;
}

bool HTTPInterface::SetHTTPRequestRawPostBody(HTTPRequestHandle request, const char* contentType,
                                              const uint8_t* body, uint32_t bodyLength) {
  if (bodyLength > 0 && !body) return false;
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r || r->method != HTTPMethod::kPost) return false;
  r->contentType = contentType ? contentType : "";
  r->body.assign(body, body + bodyLength);
  return true;
}

bool HTTPInterface::SendHTTPRequest(HTTPRequestHandle request, CallHandle* callHandle) {
  if (!IsInitialized()) return false;
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindUnsent(request);
  if (!r) return false;
  r->call = NewCallHandle();
  r->phase = Phase::kSending;
  ThreadOptions options;
  options.name = "ClientHttp";
  r->worker = StartThread(options, [r] { Perform(r); });
  if (!r->worker) {
    r->phase = Phase::kCreated;
    r->call = kInvalidCallHandle;
    return false;
  }
  if (callHandle) *callHandle = r->call;
  return true;
}

bool HTTPInterface::GetHTTPResponseBodySize(HTTPRequestHandle request, uint32_t* bodySize) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindLocked(request);
  if (!r || r->phase != Phase::kDone || !r->completion.requestSuccessful) return false;
  if (bodySize) *bodySize = static_cast<uint32_t>(r->response.size());
  return true;
}

bool HTTPInterface::GetHTTPResponseBodyData(HTTPRequestHandle request, uint8_t* buffer,
                                            uint32_t bufferSize) {
  std::lock_guard<std::mutex> lock(H().mutex);
  std::shared_ptr<Request> r = FindLocked(request);
  if (!r || r->phase != Phase::kDone || !r->completion.requestSuccessful) return false;
  if (bufferSize < r->response.size() || (!buffer && !r->response.empty())) return false;
  if (!r->response.empty()) std::copy(r->response.begin(), r->response.end(), buffer);
  return true;
}

bool HTTPInterface::ReleaseHTTPRequest(HTTPRequestHandle request) {
  std::shared_ptr<Request> r;
  {
    std::lock_guard<std::mutex> lock(H().mutex);
    auto it = H().requests.find(request);
    if (it == H().requests.end()) return false;
    r = it->second;
    H().requests.erase(it);
  }
  AbortAndJoin(r);
  return true;
}

bool HTTPInterface::WaitForHTTPRequest(HTTPRequestHandle request, uint32_t milliseconds,
                                       HTTPRequestCompleted* completion) {
  std::unique_lock<std::mutex> lock(H().mutex);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    std::shared_ptr<Request> r = FindLocked(request);
    if (!r || r->phase == Phase::kCreated) {
      if (completion)
        *completion = HTTPRequestCompleted{request, r ? r->contextValue : 0, false, 0, 0};
      return true;
    }
    if (r->phase == Phase::kDone) {
      if (completion) *completion = r->completion;
      return true;
    }
    if (H().done.wait_until(lock, until) == std::cv_status::timeout) return false;
  }
}

HTTPInterface* HTTP() { return IsInitialized() ? &H().http : nullptr; }

namespace internal {

void ShutdownHttp() {
  std::map<HTTPRequestHandle, std::shared_ptr<Request>> requests;
  {
    std::lock_guard<std::mutex> lock(H().mutex);
    requests.swap(H().requests);
  }
  for (auto& [handle, r] : requests) AbortAndJoin(r);
}

}  // namespace internal

}  // namespace native::client
