#include "common/source/system/telemetry/kpiwebapi.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/nethttp.h"
#include "native/testsupport/logcapture.h"

namespace {

using Kpi::Bytes;

// A msgpack fixstr (texts shorter than 32 bytes).
std::string S(const std::string& text) {
  return std::string(1, static_cast<char>(0xa0 | text.size())) + text;
}

// A byte string literal, zero bytes included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes Raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The header map of every request, keys in byte order.
std::string Header(const std::string& userId) {
  return "\x84" + S("platform") + "\x03" + S("session") + S("") + S("titleCd") + S("817497") +
         S("userId") + S(userId);
}

Kpi::KpiNoColumnData Event() {
  Kpi::KpiNoColumnData e;
  e.interfaceId = 14;
  e.columns = {{"mode", Kpi::kColumnText}, {"n", Kpi::kColumnNumeric}};
  e.rows = {{"start", "12"}};
  return e;
}

TEST(KpiWireFormat, RequestBodiesPackHeaderAndParametersExactly) {
  struct Case {
    const char* name;
    Bytes params;
    const char* userId;
    std::string expected;
  };
  const std::string event = std::string("\x93\x0e\x92\x92") + S("mode") + "\x02\x92" + S("n") +
                            "\x01\x91\x92" + S("start") + S("12");
  const Case cases[] = {
      {"sys/get_env", Kpi::PackGetEnvParams(256, ""), "",
       "\x92" + Header("") + B("\x92\xcd\x01\x00") + S("")},
      {"user/login", Kpi::PackUserLoginParams("76561198000000001", "", 0), "",
       "\x92" + Header("") + "\x93" + S("76561198000000001") + S("") + std::string(1, '\0')},
      {"user/create", Kpi::PackUserCreateParams("7", 0), "",
       "\x92" + Header("") + "\x92" + S("7") + std::string(1, '\0')},
      {"sys/agree_kpi", Kpi::PackAgreeKpiParams(1), "U-1", "\x92" + Header("U-1") + "\x91\x01"},
      {"sys/kpi", Kpi::PackKpiParams({Event()}), "U-1",
       "\x92" + Header("U-1") + "\x91\x91" + event},
      {"issue id 1 and a negative value", Kpi::PackGetEnvParams(-40, "t"), "",
       "\x92" + Header("") + "\x92\xd0\xd8" + S("t")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kpi::ProtocolMessage message;
    ASSERT_TRUE(message.SetParams(c.params));
    Kpi::NetHttp http;
    http.SetHeader("817497", c.userId, "", 3);
    EXPECT_EQ(Text(http.PackRequest(message)), c.expected);
  }

  // Strings take the shortest form for their length.
  Kpi::KpiNoColumnData wide = Event();
  wide.rows = {{std::string(31, 'a'), std::string(32, 'b')}, {std::string(256, 'c'), ""}};
  const std::string packed = Text(Kpi::PackKpiParams({wide}));
  EXPECT_NE(packed.find("\xbf" + std::string(31, 'a')), std::string::npos);
  EXPECT_NE(packed.find("\xd9\x20" + std::string(32, 'b')), std::string::npos);
  EXPECT_NE(packed.find(B("\xda\x01\x00") + std::string(256, 'c')), std::string::npos);
}

TEST(KpiWireFormat, ResponsesParseByPosition) {
  auto decode = [](const std::string& body, Kpi::NetMessage* message) {
    return message->Common().Unpack(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  };
  Kpi::NetMessage full, statusOnly, headerOnly, empty;
  ASSERT_TRUE(decode("\x92\x81" + S("k") + B("\x01\x92\x00") + S("https://e/"), &full));
  ASSERT_TRUE(decode("\x92\x80\x91\xcc\xc9", &statusOnly));
  ASSERT_TRUE(decode("\x91\x80", &headerOnly));
  ASSERT_TRUE(decode("\x90", &empty));

  Kpi::GetEnvResponse env;
  ASSERT_TRUE(Kpi::ParseGetEnvResponse(full, &env));
  EXPECT_EQ(env.status, 0);
  EXPECT_EQ(env.url, "https://e/");
  EXPECT_EQ(env.header.at("k"), "1");
  ASSERT_TRUE(Kpi::ParseGetEnvResponse(statusOnly, &env));
  EXPECT_EQ(env.status, 201);
  EXPECT_EQ(env.url, "");
  Kpi::UserResponse user;
  ASSERT_TRUE(Kpi::ParseUserResponse(headerOnly, &user));
  EXPECT_EQ(user.status, 0);
  EXPECT_EQ(user.userId, "");
  Kpi::StatusResponse status;
  ASSERT_TRUE(Kpi::ParseAgreeKpiResponse(empty, &status));
  EXPECT_EQ(status.status, 0);
}

// Damaged and hostile bodies fail with the protocol's lines; none makes
// the decoder allocate beyond a small multiple of the body.
TEST(KpiWireFormat, DamagedAndHostileBodiesAreRefused) {
  const std::string typeError = "type_error exception occurred. (std::bad_cast)\n";
  const std::string unknown = "unknown exception occurred.\n";
  struct Case {
    const char* name;
    std::string body;
    bool decodes;
    std::string printed;  // of decoding, or else of parsing a get_env answer
  };
  const Case cases[] = {
      {"nil", "\xc0", false, typeError},
      {"empty", "", false, unknown},
      {"cut short", B("\x92\x80\x92\x00"), false, unknown},
      {"trailing bytes", B("\x91\x80\x00"), false, unknown},
      {"never-used byte", "\x91\xc1", false, unknown},
      {"array announcing 4 billion elements", "\xdd\xff\xff\xff\xff", false, unknown},
      {"map announcing 65535 entries", B("\x91\xde\xff\xff\x00"), false, unknown},
      {"str announcing 4 GiB",
       "\x91\xdb\xff\xff\xff\xff"
       "abc",
       false, unknown},
      {"nesting 40 deep", std::string(40, '\x91') + '\x00', false, unknown},
      {")header not a map", "\x92\x01\x90", true, typeError},
      {"parameters not an array", "\x92\x80\x01", true, typeError},
      {"status a text", "\x92\x80\x91" + S("0"), true, typeError},
      {"url a number", B("\x92\x80\x92\x00\x05"), true, typeError},
      {"header key a number", "\x91\x81\x01\x01", true, typeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    Kpi::NetMessage message;
    const bool decoded =
        message.Common().Unpack(reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size());
    ASSERT_EQ(decoded, c.decodes);
    if (decoded) {
      Kpi::GetEnvResponse env;
      EXPECT_FALSE(Kpi::ParseGetEnvResponse(message, &env));
    } else {
      EXPECT_TRUE(message.Common().Elements().empty());
    }
    EXPECT_EQ(logged.Text(), c.printed);
  }
}

TEST(KpiWireFormat, OfflinePayloadsAreCheckedBeforeUpload) {
  Kpi::KpiNoColumnData stamped = Event();
  Kpi::StampEvent(stamped, "2024-01-01 00:00:00.000");
  Kpi::KpiNoColumnData ragged = Event();
  ragged.rows[0].pop_back();
  Kpi::KpiNoColumnData other = Event();
  other.interfaceId = 7;
  struct Case {
    const char* name;
    Bytes payload;
    bool valid;
  };
  const Case cases[] = {
      {"stamped batch", Kpi::PackKpiParams({stamped, stamped}), true},
      {"no events", Kpi::PackKpiParams({}), false},
      {"row shorter than the columns", Kpi::PackKpiParams({ragged}), false},
      {"another interface in the batch", Kpi::PackKpiParams({stamped, other}), false},
      {"parameters of another call", Kpi::PackAgreeKpiParams(1), false},
      {"not msgpack", Raw("\xc1garbage"), false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture quiet;
    EXPECT_EQ(Kpi::IsValidOfflinePayload(c.payload, 14), c.valid);
  }
}

// Debug dumps show the shape of a message, never its texts.
TEST(KpiWireFormat, DumpsRedactTexts) {
  Kpi::NetHttp http;
  http.SetHeader("817497", "U-SECRET-ID", "", 3);
  Kpi::UserLogin login;
  login.BuildParams();
  const Bytes body = http.PackRequest(login);
  Kpi::NetMessage sent;
  ASSERT_TRUE(sent.Common().Unpack(body.data(), body.size()));
  EXPECT_EQ(sent.DumpFull("Http Send"),
            "<<Http Send>>\n header\n  platform : 3\n  session : (redacted)\n  titleCd : "
            "(redacted)\n  userId : (redacted)\n param\n[0] : (redacted)\n[1] : (redacted)\n[2] : "
            "0\n");
  EXPECT_EQ(sent.Dump("Http Send").find("U-SECRET-ID"), std::string::npos);
  EXPECT_EQ(sent.Dump("Http Send").find("P123456789"), std::string::npos);

  Kpi::NetMessage reply;
  const std::string answer = B("\x92\x80\x92\x00") + S("U-SECRET-ID");
  ASSERT_TRUE(
      reply.Common().Unpack(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
  native::testing::LogCapture logged;
  ASSERT_TRUE(login.DumpResponse(reply));
  EXPECT_EQ(logged.Text(),
            "UserLoginResponse ==================================\nstatus : 0\nuserId : "
            "(redacted)\n================================================\n");
}

TEST(KpiSettings, AddressRules) {
  Kpi::Settings settings;
  settings.baseUrl = "https://Telemetry.Example:8443/000000/api/";
  Kpi::SetSettings(settings);
  struct Case {
    const char* url;
    bool permitted;
    bool environment;  // as an environment URL of that base
  };
  const Case cases[] = {
      {"https://telemetry.example/env/", true, true},
      {"https://TELEMETRY.example:9000/env/", true, true},
      {"https://telemetry.example/env", true, false},  // API paths could not follow it
      {"https://other.example/env/", true, false},
      {"https://telemetry.example.evil/", true, false},
      {"http://telemetry.example/env/", false, false},
      {"https://user@telemetry.example/", false, false},
      {"https://telemetry.example/a b/", false, false},
      {"https:///env/", false, false},
      {"https://telemetry.example:/env/", false, false},
      {"ftp://telemetry.example/", false, false},
      {"", false, false},
      {"telemetry.example/env/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Kpi::IsPermittedUrl(c.url), c.permitted);
    EXPECT_EQ(Kpi::IsPermittedEnvironmentUrl(c.url), c.environment);
  }
  settings.allowPlainHttp = true;
  Kpi::SetSettings(settings);
  EXPECT_TRUE(Kpi::IsPermittedUrl("http://telemetry.example/env/"));
  EXPECT_TRUE(Kpi::IsPermittedEnvironmentUrl("http://telemetry.example/env/"));
  Kpi::SetSettings(Kpi::Settings{});

  EXPECT_EQ(Kpi::RedactUrl("https://telemetry.example/000000/api/sys/kpi"),
            "https://(redacted)/sys/kpi");
  EXPECT_EQ(Kpi::RedactUrl("http://127.0.0.1:80/"), "http://(redacted)/");
  EXPECT_EQ(Kpi::RedactUrl("no scheme"), "(redacted)");
}

TEST(KpiSettings, EnvironmentGivesTheSettingsAndTelemetryIsOffByDefault) {
  Kpi::LoadSettingsFromEnvironment();
  EXPECT_FALSE(Kpi::IsTelemetryConfigured());
  EXPECT_EQ(Kpi::GetSettings().titleCode, "817497");
  EXPECT_EQ(Kpi::GetSettings().platform, 3);

  setenv("TAVIS_KPI_BASE_URL", "https://kpi.example/000000/api/", 1);
  setenv("TAVIS_KPI_TITLE_CODE", "123456", 1);
  setenv("TAVIS_KPI_PLATFORM", "5", 1);
  Kpi::LoadSettingsFromEnvironment();
  EXPECT_TRUE(Kpi::IsTelemetryConfigured());
  EXPECT_EQ(Kpi::GetSettings().baseUrl, "https://kpi.example/000000/api/");
  EXPECT_EQ(Kpi::GetSettings().titleCode, "123456");
  EXPECT_EQ(Kpi::GetSettings().platform, 5);
  EXPECT_FALSE(Kpi::GetSettings().allowPlainHttp);

  for (const char* refused : {"http://kpi.example/000000/api/", "https://kpi.example/api"}) {
    setenv("TAVIS_KPI_BASE_URL", refused, 1);
    native::testing::LogCapture logged;
    Kpi::LoadSettingsFromEnvironment();
    EXPECT_FALSE(Kpi::IsTelemetryConfigured()) << refused;
    EXPECT_EQ(logged.Text(),
              "## Kpi::LoadSettingsFromEnvironment - the base URL is not an https address ending "
              "with \"/\"; telemetry stays off\n");
  }
  unsetenv("TAVIS_KPI_BASE_URL");
  unsetenv("TAVIS_KPI_TITLE_CODE");
  unsetenv("TAVIS_KPI_PLATFORM");
  Kpi::SetSettings(Kpi::Settings{});
}

}  // namespace
