#include "common/source/system/network/platformidentity.h"

#include <cstring>

#include "native/client/clientapps.h"
#include "native/client/clientuser.h"
#include "native/client/platformclient.h"
#include "native/log.h"

namespace Network {

namespace {

struct LanguageNumber {
  const char* name;
  int number;
};

// Numbers 4, 9, 12 and 16 are not used.
constexpr LanguageNumber kLanguages[] = {
    {"arabic", 0},    {"bulgarian", 1},  {"schinese", 2},   {"tchinese", 3},    {"czech", 5},
    {"danish", 6},    {"dutch", 7},      {"english", 8},    {"finnish", 10},    {"french", 11},
    {"german", 13},   {"greek", 14},     {"hungarian", 15}, {"italian", 17},    {"japanese", 18},
    {"koreana", 19},  {"norwegian", 20}, {"polish", 21},    {"portuguese", 22}, {"brazilian", 23},
    {"romanian", 24}, {"russian", 25},   {"spanish", 26},   {"latam", 27},      {"swedish", 28},
    {"thai", 29},     {"turkish", 30},   {"ukrainian", 31}, {"vietnamese", 32},
};

}  // namespace

std::optional<uint64_t> GetSteamId() {
  native::client::UserInterface* user = native::client::User();
  if (!user) return std::nullopt;
  return user->GetSteamID();
}

bool IsSteamLoggedOn() {
  native::client::UserInterface* user = native::client::User();
  return user && user->BLoggedOn();
}

std::optional<uint16_t> GetIssureId() {
  char branch[256] = {};
  native::client::AppsInterface* apps = native::client::Apps();
  const bool beta = apps && apps->GetCurrentBetaName(branch, sizeof(branch));
  if (!beta) branch[0] = '\0';
  const uint16_t id =
      beta && std::strcmp(branch, kReleaseBranchName) != 0 ? kIssueIdBeta : kIssueIdRelease;
  native::Log("[GetIssureId]\n");
  native::Log("Branch Name : %s\n", branch);
  native::Log("Beta Branch : %s\n", beta ? "YES" : "NO");
  native::Log("Issure ID : %d\n", id);
  return id;
}

std::optional<int> PlatformLanguageNumber(const std::string& uiLanguage) {
  for (const LanguageNumber& language : kLanguages) {
    if (uiLanguage == language.name) return language.number;
  }
  return std::nullopt;
}

std::optional<int> GetPlatformLanguageIndex() {
  native::client::UtilsInterface* utils = native::client::Utils();
  if (!utils) return std::nullopt;
  return PlatformLanguageNumber(utils->GetSteamUILanguage());
}

}  // namespace Network
