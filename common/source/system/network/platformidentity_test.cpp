#include "common/source/system/network/platformidentity.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "native/client/clientuser.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace client = native::client;

namespace {

class PlatformIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override {
    client::Shutdown();
    unsetenv("TAVIS_CLIENT_BRANCH");
    unsetenv("TAVIS_CLIENT_LOGGED_ON");
    unsetenv("TAVIS_UI_LANGUAGE");
  }
  testsupport::TempDataHome home;
};

TEST_F(PlatformIdentityTest, IssueIdFollowsTheBranch) {
  struct Case {
    const char* branch;  // null: no beta branch
    uint16_t id;
    const char* printed;
  } cases[] = {
      {nullptr, 256, "[GetIssureId]\nBranch Name : \nBeta Branch : NO\nIssure ID : 256\n"},
      {"production-release", 256,
       "[GetIssureId]\nBranch Name : production-release\nBeta Branch : YES\nIssure ID : 256\n"},
      {"staging", 1, "[GetIssureId]\nBranch Name : staging\nBeta Branch : YES\nIssure ID : 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    if (c.branch)
      setenv("TAVIS_CLIENT_BRANCH", c.branch, 1);
    else
      unsetenv("TAVIS_CLIENT_BRANCH");
    native::testing::LogCapture logged;
    std::optional<uint16_t> id = Network::GetIssureId();
    EXPECT_EQ(logged.Text(), c.printed);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.id);
  }
}

TEST_F(PlatformIdentityTest, PlayerIdAndLoggedOnStateComeFromTheClient) {
  ASSERT_TRUE(Network::GetSteamId().has_value());
  EXPECT_EQ(*Network::GetSteamId(), client::User()->GetSteamID());
  EXPECT_TRUE(Network::IsSteamLoggedOn());
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  EXPECT_FALSE(Network::IsSteamLoggedOn());

  client::Shutdown();
  EXPECT_FALSE(Network::GetSteamId().has_value());
  EXPECT_FALSE(Network::IsSteamLoggedOn());
  EXPECT_FALSE(Network::GetPlatformLanguageIndex().has_value());
  native::testing::LogCapture logged;
  EXPECT_EQ(Network::GetIssureId(), std::optional<uint16_t>(256));
  ASSERT_TRUE(client::Init());
}

TEST_F(PlatformIdentityTest, PlatformLanguageNumbers) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"arabic", 0},
      {"bulgarian", 1},
      {"schinese", 2},
      {"tchinese", 3},
      {"czech", 5},
      {"danish", 6},
      {"dutch", 7},
      {"english", 8},
      {"finnish", 10},
      {"french", 11},
      {"german", 13},
      {"greek", 14},
      {"hungarian", 15},
      {"italian", 17},
      {"japanese", 18},
      {"koreana", 19},
      {"norwegian", 20},
      {"polish", 21},
      {"portuguese", 22},
      {"brazilian", 23},
      {"romanian", 24},
      {"russian", 25},
      {"spanish", 26},
      {"latam", 27},
      {"swedish", 28},
      {"thai", 29},
      {"turkish", 30},
      {"ukrainian", 31},
      {"vietnamese", 32},
      {"korean", std::nullopt},
      {"English", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, number] : cases)
    EXPECT_EQ(Network::PlatformLanguageNumber(name), number) << name;
  setenv("TAVIS_UI_LANGUAGE", "koreana", 1);
  EXPECT_EQ(Network::GetPlatformLanguageIndex(), std::optional<int>(19));
  setenv("TAVIS_UI_LANGUAGE", "klingon", 1);
  EXPECT_FALSE(Network::GetPlatformLanguageIndex().has_value());
}

}  // namespace
