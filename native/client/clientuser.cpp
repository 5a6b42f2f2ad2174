#include "native/client/clientuser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "native/client/clientfiles.h"
#include "native/client/clientinternal.h"
#include "native/client/platformclient.h"
#include "native/log.h"

namespace native::client {

namespace {

constexpr uint64_t kIndividualAccountBits = 0x0110000100000000ull;

struct UserState {
  std::mutex mutex;
  uint64_t id = 0;
  UserInterface user;
};

UserState& U() {
  static UserState state;
  return state;
}

// The file holds the id as 16 lower-case hex digits and a newline.
bool ParseId(const std::vector<uint8_t>& bytes, uint64_t* id) {
  if (bytes.size() != 17 || bytes[16] != '\n') return false;
  uint64_t value = 0;
  for (int i = 0; i < 16; ++i) {
    uint8_t c = bytes[static_cast<size_t>(i)];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (value == 0) return false;
  *id = value;
  return true;
}

uint64_t MakeId() {
  std::random_device random;
  uint32_t account = 0;
  while (account == 0) account = random();
  return kIndividualAccountBits | account;
}

uint64_t LoadOrMakeId() {
  const std::string path = ClientDataFolder() + "/" + kUserIdFileName;
  std::vector<uint8_t> bytes;
  ReadResult read = ReadWholeFile(path, &bytes);
  uint64_t id = 0;
  if (read == ReadResult::kOk && ParseId(bytes, &id)) return id;
  if (read != ReadResult::kMissing)
    native::Log(
        "## native::client::User - user id file %s is damaged or unreadable; a new id is made\n",
        path.c_str());
  id = MakeId();
  char text[18];
  std::snprintf(text, sizeof(text), "%016llx\n", static_cast<unsigned long long>(id));
  if (!ReplaceFile(path, std::vector<uint8_t>(text, text + 17)))
    native::Log("## native::client::User - cannot write %s; the id holds for this run only\n",
                path.c_str());
  return id;
}

}  // namespace

bool UserInterface::BLoggedOn() const {
  const char* v = std::getenv("TAVIS_CLIENT_LOGGED_ON");
  return !(v && std::strcmp(v, "0") == 0);
}

uint64_t UserInterface::GetSteamID() const {
  std::lock_guard<std::mutex> lock(U().mutex);
  if (U().id == 0) U().id = LoadOrMakeId();
  return U().id;
}

UserInterface* User() { return IsInitialized() ? &U().user : nullptr; }

namespace internal {

void ShutdownUser() {
  std::lock_guard<std::mutex> lock(U().mutex);
  U().id = 0;
}

}  // namespace internal

}  // namespace native::client
