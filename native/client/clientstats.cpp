#include "native/client/clientstats.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "native/client/clientfiles.h"
#include "native/client/clientinternal.h"
#include "native/client/clientpayload.h"
#include "native/client/clientuser.h"
#include "native/client/platformclient.h"
#include "native/log.h"

namespace native::client {

namespace {

// Store file, little-endian:
//   "TVAC", u32 version 1, u32 count,
//   count x (u8 name length 1..127, name bytes)   -- the achieved ones
//   u32 FNV-1a of every byte before it.
constexpr uint8_t kMagic[4] = {'T', 'V', 'A', 'C'};
constexpr uint32_t kVersion = 1;

struct Entry {
  bool achieved = false;
  bool stored = false;  // achieved in the store file
};

struct StatsState {
  std::mutex mutex;
  bool received = false;
  std::map<std::string, Entry> entries;
  // Set order of the achievements not yet stored, for their callbacks.
  std::vector<std::string> unlockOrder;
  UserStatsInterface stats;
};

StatsState& T() {
  static StatsState state;
  return state;
}

std::string StorePath() { return ClientDataFolder() + "/" + kAchievementFileName; }

uint64_t GameId() {
  UtilsInterface* utils = Utils();
  return utils ? (utils->GetAppID() & 0xFFFFFFu) : 0;
}

bool ValidName(const char* name) {
  if (!name || name[0] == '\0') return false;
  return std::strlen(name) <= kMaxAchievementNameLength;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ParseStore(const std::vector<uint8_t>& bytes, std::vector<std::string>* names) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  const size_t end = bytes.size() - 4;
  if (GetU32(bytes.data() + end) != Fnv1a32(bytes.data(), end)) return false;
  if (GetU32(bytes.data() + 4) != kVersion) return false;
  const uint32_t count = GetU32(bytes.data() + 8);
  size_t pos = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos >= end) return false;
    const size_t length = bytes[pos++];
    if (length == 0 || length > kMaxAchievementNameLength || length > end - pos) return false;
    std::string name(reinterpret_cast<const char*>(bytes.data() + pos), length);
    if (name.find('\0') != std::string::npos) return false;
    names->push_back(std::move(name));
    pos += length;
  }
  return pos == end;
}

std::vector<uint8_t> BuildStore(const std::map<std::string, Entry>& entries) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(&out, kVersion);
  uint32_t count = 0;
  for (const auto& [name, entry] : entries) count += entry.achieved ? 1 : 0;
  PutU32(&out, count);
  for (const auto& [name, entry] : entries) {
    if (!entry.achieved) continue;
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  PutU32(&out, Fnv1a32(out.data(), out.size()));
  return out;
}

// Fills the entries from the store file; caller holds the lock.
void LoadStore() {
  T().entries.clear();
  T().unlockOrder.clear();
  const std::string path = StorePath();
  std::vector<uint8_t> bytes;
  ReadResult read = ReadWholeFile(path, &bytes);
  if (read == ReadResult::kMissing) return;
  std::vector<std::string> names;
  if (read == ReadResult::kOk && ParseStore(bytes, &names)) {
    for (const std::string& name : names) T().entries[name] = Entry{true, true};
    return;
  }
  native::Log(
      "## native::client::UserStats - achievement store %s is damaged or unreadable; starting "
      "empty\n",
      path.c_str());
  if (read == ReadResult::kOk) std::rename(path.c_str(), (path + ".damaged").c_str());
}

}  // namespace

bool UserStatsInterface::RequestCurrentStats() {
  if (!IsInitialized()) return false;
  {
    std::lock_guard<std::mutex> lock(T().mutex);
    if (!T().received) {
      LoadStore();
      T().received = true;
    }
  }
  UserInterface* user = User();
  UserStatsReceived record{};
  record.gameId = GameId();
  record.result = kResultOK;
  record.steamId = user ? user->GetSteamID() : 0;
  PostCallback(UserStatsReceived::kCallbackId, ToPayload(record));
  return true;
}

bool UserStatsInterface::GetAchievement(const char* name, bool* achieved) {
  if (!ValidName(name)) return false;
  std::lock_guard<std::mutex> lock(T().mutex);
  if (!T().received) return false;
  auto it = T().entries.find(name);
  if (achieved) *achieved = it != T().entries.end() && it->second.achieved;
  return true;
}

bool UserStatsInterface::SetAchievement(const char* name) {
  if (!ValidName(name)) return false;
  std::lock_guard<std::mutex> lock(T().mutex);
  if (!T().received) return false;
  Entry& entry = T().entries[name];
  if (!entry.achieved) {
    entry.achieved = true;
    if (!entry.stored) T().unlockOrder.push_back(name);
  }
  return true;
}

bool UserStatsInterface::ClearAchievement(const char* name) {
  if (!ValidName(name)) return false;
  std::lock_guard<std::mutex> lock(T().mutex);
  if (!T().received) return false;
  auto it = T().entries.find(name);
  if (it != T().entries.end()) it->second.achieved = false;
  return true;
}

const char* UserStatsInterface::GetAchievementDisplayAttribute(const char* name, const char* key) {
  if (!ValidName(name) || !key) return "";
  std::lock_guard<std::mutex> lock(T().mutex);
  if (!T().received) return "";
  // The map node keeps the name's text alive for the caller.
  auto it = T().entries.try_emplace(name).first;
  if (std::strcmp(key, "name") == 0) return it->first.c_str();
  if (std::strcmp(key, "hidden") == 0) return "0";
  return "";
}

bool UserStatsInterface::StoreStats() {
  std::vector<std::string> newlyStored;
  bool written;
  {
    std::lock_guard<std::mutex> lock(T().mutex);
    if (!IsInitialized() || !T().received) return false;
    written = ReplaceFile(StorePath(), BuildStore(T().entries));
    if (written) {
      for (const std::string& name : T().unlockOrder) {
        Entry& entry = T().entries[name];
        if (entry.achieved && !entry.stored) {
          newlyStored.push_back(name);
          entry.stored = true;  // once, even when set, cleared and set again
        }
      }
      T().unlockOrder.clear();
      for (auto& [name, entry] : T().entries) entry.stored = entry.achieved;
    } else {
      native::Log("## native::client::UserStats - cannot write %s\n", StorePath().c_str());
    }
  }
  const uint64_t gameId = GameId();
  PostCallback(UserStatsStored::kCallbackId,
               ToPayload(UserStatsStored{gameId, written ? kResultOK : kResultFail}));
  for (const std::string& name : newlyStored) {
    UserAchievementStored record{};
    record.gameId = gameId;
    std::memcpy(record.achievementName, name.c_str(), name.size() + 1);
    PostCallback(UserAchievementStored::kCallbackId, ToPayload(record));
  }
  return true;
}

UserStatsInterface* UserStats() { return IsInitialized() ? &T().stats : nullptr; }

namespace internal {

void ShutdownUserStats() {
  std::lock_guard<std::mutex> lock(T().mutex);
  // Unlocks the game never stored (or whose store failed) are kept, as a
  // client that outlives the game would.
  bool unstored = false;
  for (const auto& [name, entry] : T().entries)
    unstored = unstored || entry.achieved != entry.stored;
  if (T().received && unstored && !ReplaceFile(StorePath(), BuildStore(T().entries)))
    native::Log("## native::client::UserStats - cannot write %s\n", StorePath().c_str());
  T().received = false;
  T().entries.clear();
  T().unlockOrder.clear();
}

}  // namespace internal

}  // namespace native::client
