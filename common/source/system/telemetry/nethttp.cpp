#include "common/source/system/telemetry/nethttp.h"

#include "common/source/system/network/httpimpl.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "native/log.h"

namespace Kpi {
namespace {

constexpr int32_t kHttpOk = 200;
static_assert(NetHttp::kMaxReplyBytes == Network::HttpImpl::kMaxReplyBytes,
              "the telemetry reply cap is the cap of every request");

}  // namespace

void NetHttp::SetHeader(const std::string& titleCode, const std::string& userId,
                        const std::string& session, int32_t platform) {
  titleCode_ = titleCode;
  header_["titleCd"] = msgpack::object(titleCode_, zone_);
  header_["userId"] = msgpack::object(userId, zone_);
  header_["session"] = msgpack::object(session, zone_);
  header_["platform"] = msgpack::object(platform, zone_);
}

Bytes NetHttp::PackRequest(const NetMessage& message) const {
  msgpack::sbuffer buffer(kZoneChunkSize);
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_array(2);
  pk.pack_map(static_cast<uint32_t>(header_.size()));
  for (const auto& [key, value] : header_) {
    pk.pack(key);
    pk.pack(value);
  }
  pk.pack(message.Common().Root());
  const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
  return Bytes(data, data + buffer.size());
}

const NetMessage* NetHttp::SendPostRequest(const std::string& url, const NetMessage& message,
                                           uint32_t timeoutMs) {
  native::Log("NetHttp::SendPostRequest : %s (UTC) : %s\n", GetUtcTimeText().c_str(),
              RedactUrl(url).c_str());
  response_.reset();
  if (!IsPermittedUrl(url)) {
    native::Log("## Kpi::NetHttp::SendPostRequest - refused an address that is not https\n");
    return nullptr;
  }
  const Bytes body = PackRequest(message);
  Network::HttpImpl post;
  post.SetReplyLimit(kMaxReplyBytes);
  // The wait below ends at timeoutMs and cancels the request; the total
  // limit bounds the request itself however the caller waits.
  post.SetRequestLimit(GetSettings().requestLimitMilliseconds);
  if (!post.SendPostRequest(url.c_str(), nullptr, kContentType, body.data(),
                            static_cast<uint32_t>(body.size()), true))
    return nullptr;
  if (!post.WaitForCompletion(timeoutMs)) {
    native::Log("## Kpi::NetHttp::SendPostRequest - no answer within %u ms\n", timeoutMs);
    return nullptr;
  }
  if (post.LastStatusCode() != kHttpOk || post.ReplyBody().empty()) return nullptr;
  auto response = std::make_unique<NetMessage>();
  if (!response->Common().Unpack(post.ReplyBody().data(), post.ReplyBody().size())) return nullptr;
  response_ = std::move(response);
  return response_.get();
}

void NetHttp::PostAsync(const std::string& url, const NetMessage& message) {
  if (!IsPermittedUrl(url)) {
    native::Log("## Kpi::NetHttp::PostAsync - refused an address that is not https\n");
    return;
  }
  const Bytes body = PackRequest(message);
  HttpRequestDispatcher::Post(url.c_str(), nullptr, kContentType, body.data(),
                              static_cast<uint32_t>(body.size()));
}

}  // namespace Kpi
