#pragma once
// The telemetry web service's wire format: every request and response
// body is one msgpack value.
//
// Request body: [header, parameters]. The header is a map with the
// string keys "platform" (integer), "session" (always empty), "titleCd"
// and "userId", held ordered by key so they are always packed in that
// order. The parameters are an array, different per call:
//   "sys/get_env"     [issue id, ""]
//   "user/login"      [platform user id, token (""), 0]
//   "user/create"     [platform user id, 0]
//   "sys/agree_kpi"   [consent (1 or 0)]
//   "sys/kpi"         [[event, ...]]
//   "sys/offlinekpi"  a stored payload: [[event, ...]], events stamped
// Response body: [header map, [status, text]]; status 0 is success, and
// 201 of "user/login" asks for "user/create". Missing trailing elements
// leave their fields at 0 or "".
//
// Decoding runs under size limits (arrays, maps, strings, nesting), so a
// hostile body cannot make the decoder allocate without bound, and fails
// with a line: "type_error exception occurred. (...)" for a value of the
// wrong type, "unknown exception occurred." for anything else.
//
// Debug dumps never show text values: user ids, tokens and URLs appear
// as "(redacted)".

#include <msgpack.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/source/system/telemetry/kpievent.h"

namespace Kpi {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kContentType = "application/x-msgpack";
inline constexpr size_t kZoneChunkSize = 8192;
// Statuses of a response.
inline constexpr int64_t kStatusSuccess = 0;
inline constexpr int64_t kStatusUnknownUser = 201;

// API paths, joined directly to a base URL that ends with "/".
inline constexpr const char* kPathGetEnv = "sys/get_env";
inline constexpr const char* kPathUserLogin = "user/login";
inline constexpr const char* kPathUserCreate = "user/create";
inline constexpr const char* kPathAgreeKpi = "sys/agree_kpi";
inline constexpr const char* kPathKpi = "sys/kpi";
inline constexpr const char* kPathOfflineKpi = "sys/offlinekpi";

// ---- Packing ----------------------------------------------------------------

Bytes PackGetEnvParams(int64_t issueId, const std::string& token);
Bytes PackUserLoginParams(const std::string& platformUserId, const std::string& token,
                          int64_t flag);
Bytes PackUserCreateParams(const std::string& platformUserId, int64_t flag);
Bytes PackAgreeKpiParams(int64_t consent);
// [[event, ...]], each event [interface id, [[name, type], ...], [[text, ...], ...]].
Bytes PackKpiParams(const KpiEventList& events);
// Moves the events into PackKpiParams.
Bytes PackEvents(KpiEventList events);

// ---- Decoded messages ---------------------------------------------------------

// One decoded msgpack value whose root is an array, with its elements.
class NetCommonMessage {
 public:
  virtual ~NetCommonMessage() = default;

  // Decodes a complete body (trailing bytes are an error). On failure it
  // prints the line of the top of this file and keeps nothing.
  bool Unpack(const uint8_t* bytes, size_t length);
  const msgpack::object& Root() const { return handle_.get(); }
  const std::vector<msgpack::object>& Elements() const { return elements_; }
  int32_t Id() const { return id_; }

 private:
  int32_t id_ = 0;
  msgpack::object_handle handle_;
  std::vector<msgpack::object> elements_;
};

// A message: owns its decoded value.
class NetMessage {
 public:
  NetMessage() : common_(std::make_unique<NetCommonMessage>()) {}
  virtual ~NetMessage() = default;

  // "<<title>> ID:0" and one line "[i] : value" per root element.
  virtual std::string Dump(const std::string& title) const;
  // The title line, then " header" with "  key : value" per entry of
  // element 0 and " param" with "[i] : value" per element of element 1.
  virtual std::string DumpFull(const std::string& title) const;
  // The title line and the header lines only.
  virtual std::string DumpHeader(const std::string& title) const;

  NetCommonMessage& Common() { return *common_; }
  const NetCommonMessage& Common() const { return *common_; }

 private:
  std::unique_ptr<NetCommonMessage> common_;
};

// A request message of one API call.
class ProtocolMessage : public NetMessage {
 public:
  // Decodes packed parameters into the message.
  bool SetParams(const Bytes& params) { return Common().Unpack(params.data(), params.size()); }
  // Fills the message with sample parameters (a debugging aid).
  virtual void BuildParams() {}
  // Parses a response to this call and prints its dump; false when it
  // does not parse.
  virtual bool DumpResponse(const NetMessage& response) const;
  // Prints Dump of the message.
  void DumpMessage() const;
};

class AgreeKPI final : public ProtocolMessage {
 public:
  void BuildParams() override;
  bool DumpResponse(const NetMessage& response) const override;
};
class GetEnv final : public ProtocolMessage {
 public:
  void BuildParams() override;
  bool DumpResponse(const NetMessage& response) const override;
};
class KPI final : public ProtocolMessage {
 public:
  void BuildParams() override;
  bool DumpResponse(const NetMessage& response) const override;
};
class UserCreate final : public ProtocolMessage {
 public:
  void BuildParams() override;
  bool DumpResponse(const NetMessage& response) const override;
};
class UserLogin final : public ProtocolMessage {
 public:
  void BuildParams() override;
  bool DumpResponse(const NetMessage& response) const override;
};

// ---- Responses -------------------------------------------------------------------

// Header entries as debug texts (texts redacted).
using ResponseHeader = std::map<std::string, std::string>;

struct StatusResponse {
  ResponseHeader header;
  int64_t status = 0;
};
struct GetEnvResponse {
  ResponseHeader header;
  int64_t status = 0;
  std::string url;
};
struct UserResponse {
  ResponseHeader header;
  int64_t status = 0;
  std::string userId;
};

// Each reads a decoded response; false (with the line of the top of this
// file) for a response of the wrong shape.
bool ParseGetEnvResponse(const NetMessage& response, GetEnvResponse* out);
bool ParseUserResponse(const NetMessage& response, UserResponse* out);
bool ParseAgreeKpiResponse(const NetMessage& response, StatusResponse* out);

// A stored offline payload fit to upload: it decodes within the limits
// as [[event, ...]] with at least one event, each of the event shape and
// of the given interface id.
bool IsValidOfflinePayload(const Bytes& payload, int32_t interfaceId);

// A value as debug text, texts redacted.
std::string DescribeValue(const msgpack::object& value);

}  // namespace Kpi
