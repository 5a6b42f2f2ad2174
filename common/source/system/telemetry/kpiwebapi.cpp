#include "common/source/system/telemetry/kpiwebapi.h"

#include <cinttypes>
#include <cstdio>

#include "common/source/system/telemetry/kpisettings.h"
#include "native/log.h"

namespace Kpi {
namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Per-container caps of the decoder, on top of the byte check of
// ScanComplete: nesting deeper than any message of this protocol, and
// counts no message reaches.
constexpr size_t kMaxArrayElements = 65535;
constexpr size_t kMaxMapEntries = 4096;
constexpr size_t kMaxBytesValue = 16u * 1024u * 1024u;
constexpr size_t kMaxDepth = 32;

msgpack::unpack_limit Limits() {
  return msgpack::unpack_limit(kMaxArrayElements, kMaxMapEntries, kMaxBytesValue, kMaxBytesValue,
                               kMaxBytesValue, kMaxDepth);
}

uint64_t ReadBigEndian(const uint8_t* p, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

// Walks the encoded bytes without allocating: true when they hold exactly
// one complete value and no container announces more elements than bytes
// remain (every element takes at least one byte). The decoder sizes each
// container from its announced count before reading its elements, so
// this check bounds what decoding can allocate by the body's length.
bool ScanComplete(const uint8_t* bytes, size_t length) {
  size_t pos = 0;
  uint64_t pending = 1;  // values still to read
  while (pending > 0) {
    if (pos >= length) return false;
    const uint8_t b = bytes[pos++];
    --pending;
    size_t lengthField = 0;   // bytes of a length or count field after the type byte
    uint64_t fixed = 0;       // payload bytes that follow in any case
    bool sized = false;       // the length field counts payload bytes
    uint64_t perElement = 0;  // values per counted element: 1 array, 2 map
    uint64_t count = 0;       // elements of a fix container
    if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
      // fixint, nil, bool: nothing follows
    } else if (b <= 0x8f) {
      perElement = 2, count = b & 0x0fu;
    } else if (b <= 0x9f) {
      perElement = 1, count = b & 0x0fu;
    } else if (b <= 0xbf) {
      fixed = b & 0x1fu;
    } else if (b == 0xc4 || b == 0xd9) {
      lengthField = 1, sized = true;  // bin 8, str 8
    } else if (b == 0xc5 || b == 0xda) {
      lengthField = 2, sized = true;
    } else if (b == 0xc6 || b == 0xdb) {
      lengthField = 4, sized = true;
    } else if (b >= 0xc7 && b <= 0xc9) {
      lengthField = size_t{1} << (b - 0xc7), sized = true, fixed = 1;  // ext: and a type byte
    } else if (b == 0xca || b == 0xcb) {
      fixed = b == 0xca ? 4 : 8;  // floats
    } else if (b >= 0xcc && b <= 0xd3) {
      fixed = uint64_t{1} << ((b - 0xcc) & 3);  // unsigned and signed integers
    } else if (b >= 0xd4 && b <= 0xd8) {
      fixed = (uint64_t{1} << (b - 0xd4)) + 1;  // fixext: data and a type byte
    } else if (b == 0xdc || b == 0xdd) {
      lengthField = b == 0xdc ? 2 : 4, perElement = 1;
    } else if (b == 0xde || b == 0xdf) {
      lengthField = b == 0xde ? 2 : 4, perElement = 2;
    } else {
      return false;  // 0xc1 is never used
    }
    if (lengthField > length - pos) return false;
    const uint64_t field = ReadBigEndian(bytes + pos, lengthField);
    pos += lengthField;
    const uint64_t payload = fixed + (sized ? field : 0);
    if (payload > length - pos) return false;
    pos += static_cast<size_t>(payload);
    if (perElement > 0) {
      const uint64_t values = perElement * (lengthField > 0 ? field : count);
      const uint64_t left = length - pos;
      if (pending > left || values > left - pending) return false;
      pending += values;
    }
  }
  return pos == length;
}

void PackEvent(Packer& pk, const KpiNoColumnData& event) {
  pk.pack_array(3);
  pk.pack(event.interfaceId);
  pk.pack_array(static_cast<uint32_t>(event.columns.size()));
  for (const KpiColumn& c : event.columns) {
    pk.pack_array(2);
    pk.pack(c.name);
    pk.pack(c.type);
  }
  pk.pack_array(static_cast<uint32_t>(event.rows.size()));
  for (const std::vector<std::string>& row : event.rows) {
    pk.pack_array(static_cast<uint32_t>(row.size()));
    for (const std::string& text : row) pk.pack(text);
  }
}

Bytes ToBytes(const msgpack::sbuffer& buffer) {
  const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
  return Bytes(data, data + buffer.size());
}

// Runs a decoding step; msgpack's exceptions become the protocol's lines.
template <typename F>
bool Guarded(F&& step) {
  try {
    step();
    return true;
  } catch (const msgpack::type_error& e) {
    native::Log("type_error exception occurred. (%s)\n", e.what());
  } catch (...) {
    native::Log("unknown exception occurred.\n");
  }
  return false;
}

// Element 0 as a header map of string keys, element 1 as the parameter
// array; either may be missing.
const msgpack::object_array* ReadEnvelope(const NetMessage& response, ResponseHeader* header) {
  const std::vector<msgpack::object>& elements = response.Common().Elements();
  if (!elements.empty()) {
    const msgpack::object& map = elements[0];
    if (map.type != msgpack::type::MAP) throw msgpack::type_error();
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
      const msgpack::object_kv& kv = map.via.map.ptr[i];
      (*header)[kv.key.as<std::string>()] = DescribeValue(kv.val);
    }
  }
  if (elements.size() < 2) return nullptr;
  if (elements[1].type != msgpack::type::ARRAY) throw msgpack::type_error();
  return &elements[1].via.array;
}

int64_t StatusOf(const msgpack::object_array* params) {
  return params && params->size > 0 ? params->ptr[0].as<int64_t>() : 0;
}

std::string TextOf(const msgpack::object_array* params) {
  return params && params->size > 1 ? params->ptr[1].as<std::string>() : std::string();
}

const std::string kClosingLine(48, '=');

}  // namespace

// ---- Packing ------------------------------------------------------------------

Bytes PackGetEnvParams(int64_t issueId, const std::string& token) {
  msgpack::sbuffer buffer(kZoneChunkSize);
  Packer pk(buffer);
  pk.pack_array(2);
  pk.pack(issueId);
  pk.pack(token);
  return ToBytes(buffer);
}

Bytes PackUserLoginParams(const std::string& platformUserId, const std::string& token,
                          int64_t flag) {
  msgpack::sbuffer buffer(kZoneChunkSize);
  Packer pk(buffer);
  pk.pack_array(3);
  pk.pack(platformUserId);
  pk.pack(token);
  pk.pack(flag);
  return ToBytes(buffer);
}

Bytes PackUserCreateParams(const std::string& platformUserId, int64_t flag) {
  msgpack::sbuffer buffer(kZoneChunkSize);
  Packer pk(buffer);
  pk.pack_array(2);
  pk.pack(platformUserId);
  pk.pack(flag);
  return ToBytes(buffer);
}

Bytes PackAgreeKpiParams(int64_t consent) {
  msgpack::sbuffer buffer(kZoneChunkSize);
  Packer pk(buffer);
  pk.pack_array(1);
  pk.pack(consent);
  return ToBytes(buffer);
}

Bytes PackKpiParams(const KpiEventList& events) {
  msgpack::sbuffer buffer(kZoneChunkSize);
  Packer pk(buffer);
  pk.pack_array(1);
  pk.pack_array(static_cast<uint32_t>(events.size()));
  for (const KpiNoColumnData& event : events) PackEvent(pk, event);
  return ToBytes(buffer);
}

Bytes PackEvents(KpiEventList events) { return PackKpiParams(events); }

// ---- Decoded messages ---------------------------------------------------------

bool NetCommonMessage::Unpack(const uint8_t* bytes, size_t length) {
  handle_ = msgpack::object_handle();
  elements_.clear();
  return Guarded([&] {
    if (!bytes || !ScanComplete(bytes, length)) throw msgpack::parse_error("parse error");
    size_t offset = 0;
    msgpack::object_handle decoded = msgpack::unpack(reinterpret_cast<const char*>(bytes), length,
                                                     offset, nullptr, nullptr, Limits());
    const msgpack::object& root = decoded.get();
    if (root.type != msgpack::type::ARRAY) throw msgpack::type_error();
    std::vector<msgpack::object> elements(root.via.array.ptr,
                                          root.via.array.ptr + root.via.array.size);
    handle_ = std::move(decoded);
    elements_ = std::move(elements);
  });
}

std::string NetMessage::Dump(const std::string& title) const {
  std::string text = "<<" + title + ">> ID:" + std::to_string(common_->Id()) + "\n";
  const std::vector<msgpack::object>& elements = common_->Elements();
  for (size_t i = 0; i < elements.size(); ++i)
    text += "[" + std::to_string(i) + "] : " + DescribeValue(elements[i]) + "\n";
  return text;
}

std::string NetMessage::DumpHeader(const std::string& title) const {
  std::string text = "<<" + title + ">>\n";
  const std::vector<msgpack::object>& elements = common_->Elements();
  if (elements.empty()) return text;
  text += " header\n";
  if (elements[0].type == msgpack::type::MAP) {
    const msgpack::object_map& map = elements[0].via.map;
    for (uint32_t i = 0; i < map.size; ++i) {
      const msgpack::object& key = map.ptr[i].key;
      const std::string name = key.type == msgpack::type::STR
                                   ? std::string(key.via.str.ptr, key.via.str.size)
                                   : DescribeValue(key);
      text += "  " + name + " : " + DescribeValue(map.ptr[i].val) + "\n";
    }
  }
  return text;
}

std::string NetMessage::DumpFull(const std::string& title) const {
  std::string text = DumpHeader(title);
  const std::vector<msgpack::object>& elements = common_->Elements();
  if (elements.size() < 2) return text;
  text += " param\n";
  if (elements[1].type == msgpack::type::ARRAY) {
    const msgpack::object_array& params = elements[1].via.array;
    for (uint32_t i = 0; i < params.size; ++i)
      text += "[" + std::to_string(i) + "] : " + DescribeValue(params.ptr[i]) + "\n";
  }
  return text;
}

bool ProtocolMessage::DumpResponse(const NetMessage& response) const {
  native::Log("%s", response.DumpFull("Http Receive").c_str());
  return true;
}

void ProtocolMessage::DumpMessage() const { native::Log("%s", Dump("Http Send").c_str()); }

void AgreeKPI::BuildParams() { SetParams(PackAgreeKpiParams(1)); }

bool AgreeKPI::DumpResponse(const NetMessage& response) const {
  StatusResponse parsed;
  if (!ParseAgreeKpiResponse(response, &parsed)) return false;
  native::Log("AgreeKPIResponse ==================================\n");
  native::Log("status : %" PRId64 "\n", parsed.status);
  native::Log("%s\n", kClosingLine.c_str());
  return true;
}

void GetEnv::BuildParams() { SetParams(PackGetEnvParams(1, "")); }

bool GetEnv::DumpResponse(const NetMessage& response) const {
  GetEnvResponse parsed;
  if (!ParseGetEnvResponse(response, &parsed)) return false;
  native::Log("GetEnvResponse ==================================\n");
  native::Log("status : %" PRId64 "\n", parsed.status);
  native::Log("url : %s\n", kRedacted);
  native::Log("%s\n", kClosingLine.c_str());
  return true;
}

void KPI::BuildParams() {
  KpiNoColumnData sample;
  sample.interfaceId = 16;
  sample.columns = {{"mode", kColumnText}, {"c1", kColumnNumeric}, {"c2", kColumnText}};
  sample.rows = {{"mode1", "d1", "d1-1"}, {"mode2", "d2", "d2-1"}, {"mode3", "d3", "d3-1"}};
  SetParams(PackKpiParams({sample}));
}

bool KPI::DumpResponse(const NetMessage& response) const {
  StatusResponse parsed;
  if (!ParseAgreeKpiResponse(response, &parsed)) return false;
  native::Log("KPIResponse ==================================\n");
  native::Log("status : %" PRId64 "\n", parsed.status);
  native::Log("%s\n", kClosingLine.c_str());
  return true;
}

void UserCreate::BuildParams() { SetParams(PackUserCreateParams("P123456789", 0)); }

bool UserCreate::DumpResponse(const NetMessage& response) const {
  UserResponse parsed;
  if (!ParseUserResponse(response, &parsed)) return false;
  native::Log("UserCreateResponse ==================================\n");
  native::Log("status : %" PRId64 "\n", parsed.status);
  native::Log("userId : %s\n", kRedacted);
  native::Log("%s\n", kClosingLine.c_str());
  return true;
}

void UserLogin::BuildParams() { SetParams(PackUserLoginParams("P123456789", "ABCDE", 0)); }

bool UserLogin::DumpResponse(const NetMessage& response) const {
  UserResponse parsed;
  if (!ParseUserResponse(response, &parsed)) return false;
  native::Log("UserLoginResponse ==================================\n");
  native::Log("status : %" PRId64 "\n", parsed.status);
  native::Log("userId : %s\n", kRedacted);
  native::Log("%s\n", kClosingLine.c_str());
  return true;
}

// ---- Responses -------------------------------------------------------------------

bool ParseGetEnvResponse(const NetMessage& response, GetEnvResponse* out) {
  GetEnvResponse parsed;
  if (!Guarded([&] {
        const msgpack::object_array* params = ReadEnvelope(response, &parsed.header);
        parsed.status = StatusOf(params);
        parsed.url = TextOf(params);
      }))
    return false;
  *out = std::move(parsed);
  return true;
}

bool ParseUserResponse(const NetMessage& response, UserResponse* out) {
  UserResponse parsed;
  if (!Guarded([&] {
        const msgpack::object_array* params = ReadEnvelope(response, &parsed.header);
        parsed.status = StatusOf(params);
        parsed.userId = TextOf(params);
      }))
    return false;
  *out = std::move(parsed);
  return true;
}

bool ParseAgreeKpiResponse(const NetMessage& response, StatusResponse* out) {
  StatusResponse parsed;
  if (!Guarded([&] {
        const msgpack::object_array* params = ReadEnvelope(response, &parsed.header);
        parsed.status = StatusOf(params);
      }))
    return false;
  *out = std::move(parsed);
  return true;
}

bool IsValidOfflinePayload(const Bytes& payload, int32_t interfaceId) {
  NetCommonMessage message;
  if (!message.Unpack(payload.data(), payload.size())) return false;
  const std::vector<msgpack::object>& root = message.Elements();
  if (root.size() != 1 || root[0].type != msgpack::type::ARRAY) return false;
  const msgpack::object_array& events = root[0].via.array;
  if (events.size == 0) return false;
  auto isArray = [](const msgpack::object& o, uint32_t size) {
    return o.type == msgpack::type::ARRAY && (size == 0 || o.via.array.size == size);
  };
  auto isInteger = [](const msgpack::object& o) {
    return o.type == msgpack::type::POSITIVE_INTEGER || o.type == msgpack::type::NEGATIVE_INTEGER;
  };
  for (uint32_t e = 0; e < events.size; ++e) {
    const msgpack::object& event = events.ptr[e];
    if (!isArray(event, 3)) return false;
    const msgpack::object* parts = event.via.array.ptr;
    if (parts[0].type != msgpack::type::POSITIVE_INTEGER ||
        parts[0].via.u64 != static_cast<uint64_t>(interfaceId))
      return false;
    if (!isArray(parts[1], 0) || !isArray(parts[2], 0)) return false;
    const msgpack::object_array& columns = parts[1].via.array;
    for (uint32_t c = 0; c < columns.size; ++c) {
      const msgpack::object& column = columns.ptr[c];
      if (!isArray(column, 2) || column.via.array.ptr[0].type != msgpack::type::STR ||
          !isInteger(column.via.array.ptr[1]))
        return false;
    }
    const msgpack::object_array& rows = parts[2].via.array;
    for (uint32_t r = 0; r < rows.size; ++r) {
      const msgpack::object& row = rows.ptr[r];
      if (row.type != msgpack::type::ARRAY || row.via.array.size != columns.size) return false;
      for (uint32_t v = 0; v < row.via.array.size; ++v) {
        if (row.via.array.ptr[v].type != msgpack::type::STR) return false;
      }
    }
  }
  return true;
}

std::string DescribeValue(const msgpack::object& value) {
  char text[64];
  switch (value.type) {
    case msgpack::type::NIL:
      return "nil";
    case msgpack::type::BOOLEAN:
      return value.via.boolean ? "true" : "false";
    case msgpack::type::POSITIVE_INTEGER:
      std::snprintf(text, sizeof(text), "%" PRIu64, value.via.u64);
      return text;
    case msgpack::type::NEGATIVE_INTEGER:
      std::snprintf(text, sizeof(text), "%" PRId64, value.via.i64);
      return text;
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
      std::snprintf(text, sizeof(text), "%g", value.via.f64);
      return text;
    case msgpack::type::STR:
      return kRedacted;
    case msgpack::type::BIN:
      return "(" + std::to_string(value.via.bin.size) + " bytes)";
    case msgpack::type::ARRAY: {
      std::string out = "[";
      for (uint32_t i = 0; i < value.via.array.size; ++i)
        out += (i ? ", " : "") + DescribeValue(value.via.array.ptr[i]);
      return out + "]";
    }
    case msgpack::type::MAP: {
      std::string out = "{";
      for (uint32_t i = 0; i < value.via.map.size; ++i) {
        const msgpack::object& key = value.via.map.ptr[i].key;
        out += (i ? ", " : "");
        out += key.type == msgpack::type::STR ? std::string(key.via.str.ptr, key.via.str.size)
                                              : DescribeValue(key);
        out += " : " + DescribeValue(value.via.map.ptr[i].val);
      }
      return out + "}";
    }
    default:
      return "(ext)";
  }
}

}  // namespace Kpi
