#pragma once
// One telemetry request: the header fields, the body packed as
// [header, parameters], and its post through the platform HTTP client,
// either waiting on the calling thread for the answer or queued on the
// sender thread. Addresses must pass the address rule of kpisettings.h;
// reply bodies longer than 64 KiB fail the request.

#include <msgpack.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/source/system/telemetry/kpiwebapi.h"

namespace Kpi {

class NetHttp {
 public:
  // Longest reply body accepted (the cap of every request,
  // Network::HttpImpl::kMaxReplyBytes).
  static constexpr uint32_t kMaxReplyBytes = 64 * 1024;

  NetHttp() = default;
  NetHttp(const NetHttp&) = delete;
  NetHttp& operator=(const NetHttp&) = delete;

  // The four header entries; "platform" is an integer, the rest strings.
  void SetHeader(const std::string& titleCode, const std::string& userId,
                 const std::string& session, int32_t platform);
  // [header, the message's decoded parameters].
  Bytes PackRequest(const NetMessage& message) const;
  // Posts and waits at most `timeoutMs` for the answer; the decoded
  // response, owned by this object until its next request, or null after
  // a refused address, a platform failure, a status other than 200, an
  // empty or oversized body, a time-out or a body that does not decode.
  const NetMessage* SendPostRequest(const std::string& url, const NetMessage& message,
                                    uint32_t timeoutMs);
  // Queues the post on the sender thread and returns at once.
  void PostAsync(const std::string& url, const NetMessage& message);

 private:
  std::string titleCode_;
  msgpack::zone zone_{kZoneChunkSize};
  std::map<std::string, msgpack::object> header_;
  std::unique_ptr<NetMessage> response_;
};

}  // namespace Kpi
