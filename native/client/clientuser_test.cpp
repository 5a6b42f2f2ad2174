#include "native/client/clientuser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "native/client/clientapps.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace client = native::client;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ClientUserTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override {
    client::Shutdown();
    unsetenv("TAVIS_CLIENT_LOGGED_ON");
    unsetenv("TAVIS_CLIENT_BRANCH");
  }
  void Restart() {
    client::Shutdown();
    ASSERT_TRUE(client::Init());
  }
  testsupport::TempDataHome home;
};

TEST_F(ClientUserTest, UserIdIsMadeOnceKeptAcrossRestartsAndRemadeWhenDamaged) {
  const uint64_t id = client::User()->GetSteamID();
  EXPECT_EQ(id >> 32, 0x01100001u);  // individual account
  EXPECT_NE(id & 0xFFFFFFFFu, 0u);
  const std::string path = home.ClientFolder() + "/" + client::kUserIdFileName;
  char expected[18];
  std::snprintf(expected, sizeof(expected), "%016llx\n", static_cast<unsigned long long>(id));
  EXPECT_EQ(ReadText(path), expected);

  Restart();
  EXPECT_EQ(client::User()->GetSteamID(), id);

  for (const char* damaged : {"", "0000000000000000\n", "zz10000100000001\n", "0110000100000001"}) {
    SCOPED_TRACE(damaged);
    std::ofstream(path, std::ios::trunc) << damaged;
    Restart();
    native::testing::LogCapture logged;
    const uint64_t fresh = client::User()->GetSteamID();
    EXPECT_NE(logged.Text().find("damaged"), std::string::npos);
    EXPECT_NE(fresh, 0u);
    Restart();
    EXPECT_EQ(client::User()->GetSteamID(), fresh);  // the new id was kept
  }
}

TEST_F(ClientUserTest, LoggedOnStateAndBetaBranchFollowTheSettings) {
  EXPECT_TRUE(client::User()->BLoggedOn());
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  EXPECT_FALSE(client::User()->BLoggedOn());

  char name[8] = "junk";
  EXPECT_FALSE(client::Apps()->GetCurrentBetaName(name, sizeof(name)));
  EXPECT_STREQ(name, "");
  setenv("TAVIS_CLIENT_BRANCH", "production-release", 1);
  EXPECT_TRUE(client::Apps()->GetCurrentBetaName(name, sizeof(name)));
  EXPECT_STREQ(name, "product");  // cut to the buffer, terminated

  client::Shutdown();
  EXPECT_EQ(client::User(), nullptr);
  EXPECT_EQ(client::Apps(), nullptr);
  ASSERT_TRUE(client::Init());
}

}  // namespace
