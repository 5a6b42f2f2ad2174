#pragma once
// The player as the platform client knows them. The offline client has one
// local user whose 64-bit id is made once and kept in the client's data
// folder (clientfiles.h), so it stays the same across runs. Settings:
//   TAVIS_CLIENT_LOGGED_ON  "0" reports the user as not logged on.

#include <cstdint>

namespace native::client {

class UserInterface {
 public:
  bool BLoggedOn() const;
  // Never 0. Made on first use: an individual-account id (universe 1,
  // account type 1, instance 1) with a random 32-bit account number.
  uint64_t GetSteamID() const;
};

// Null before Init and after Shutdown.
UserInterface* User();

// The file the id is kept in.
inline constexpr const char* kUserIdFileName = "user.dat";

}  // namespace native::client
