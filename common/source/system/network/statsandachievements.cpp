#include "common/source/system/network/statsandachievements.h"

#include <cstring>

#include "native/client/clientuser.h"
#include "native/log.h"

namespace Network {

namespace {

namespace client = native::client;

AchievementEntry g_table[kAchievementCount] = {
    {0, kMasterAchievementName, {}, {}, false, 0}, {1, "ACHIEVEMENT_01", {}, {}, false, 0},
    {2, "ACHIEVEMENT_02", {}, {}, false, 0},       {3, "ACHIEVEMENT_03", {}, {}, false, 0},
    {4, "ACHIEVEMENT_04", {}, {}, false, 0},       {5, "ACHIEVEMENT_05", {}, {}, false, 0},
    {6, "ACHIEVEMENT_06", {}, {}, false, 0},       {7, "ACHIEVEMENT_07", {}, {}, false, 0},
    {8, "ACHIEVEMENT_08", {}, {}, false, 0},       {9, "ACHIEVEMENT_09", {}, {}, false, 0},
    {10, "ACHIEVEMENT_10", {}, {}, false, 0},      {11, "ACHIEVEMENT_11", {}, {}, false, 0},
    {12, "ACHIEVEMENT_12", {}, {}, false, 0},      {13, "ACHIEVEMENT_13", {}, {}, false, 0},
    {14, "ACHIEVEMENT_14", {}, {}, false, 0},      {15, "ACHIEVEMENT_15", {}, {}, false, 0},
    {16, "ACHIEVEMENT_16", {}, {}, false, 0},      {17, "ACHIEVEMENT_17", {}, {}, false, 0},
    {18, "ACHIEVEMENT_18", {}, {}, false, 0},      {19, "ACHIEVEMENT_19", {}, {}, false, 0},
    {20, "ACHIEVEMENT_20", {}, {}, false, 0},      {21, "ACHIEVEMENT_21", {}, {}, false, 0},
    {22, "ACHIEVEMENT_22", {}, {}, false, 0},      {23, "ACHIEVEMENT_23", {}, {}, false, 0},
    {24, "ACHIEVEMENT_24", {}, {}, false, 0},      {25, "ACHIEVEMENT_25", {}, {}, false, 0},
    {26, "ACHIEVEMENT_26", {}, {}, false, 0},      {27, "ACHIEVEMENT_27", {}, {}, false, 0},
    {28, "ACHIEVEMENT_28", {}, {}, false, 0},      {29, "ACHIEVEMENT_29", {}, {}, false, 0},
    {30, "ACHIEVEMENT_30", {}, {}, false, 0},      {31, "ACHIEVEMENT_31", {}, {}, false, 0},
    {32, "ACHIEVEMENT_32", {}, {}, false, 0},      {33, "ACHIEVEMENT_33", {}, {}, false, 0},
    {34, "ACHIEVEMENT_34", {}, {}, false, 0},      {35, "ACHIEVEMENT_35", {}, {}, false, 0},
    {36, "ACHIEVEMENT_36", {}, {}, false, 0},      {37, "ACHIEVEMENT_37", {}, {}, false, 0},
    {38, "ACHIEVEMENT_38", {}, {}, false, 0},
};

StatsAndAchievements* g_instance = nullptr;

// Copies at most size - 1 bytes and terminates.
void CopyCut(char* out, size_t size, const char* text, size_t textMax = static_cast<size_t>(-1)) {
  if (!text) text = "";
  size_t n = strnlen(text, textMax);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

StatsAndAchievements::StatsAndAchievements()
    : received_hook_(this), stored_hook_(this), achievement_hook_(this) {
  if (client::UtilsInterface* utils = client::Utils()) gameId_ = utils->GetAppID() & 0xFFFFFFu;
  for (AchievementEntry& entry : g_table) {
    entry.displayName[0] = '\0';
    entry.description[0] = '\0';
    entry.achieved = false;
    entry.reserved = 0;
  }
  client::RegisterCallback(&received_hook_, client::UserStatsReceived::kCallbackId);
  client::RegisterCallback(&stored_hook_, client::UserStatsStored::kCallbackId);
  client::RegisterCallback(&achievement_hook_, client::UserAchievementStored::kCallbackId);
}

StatsAndAchievements::~StatsAndAchievements() {
  client::UnregisterCallback(&received_hook_);
  client::UnregisterCallback(&stored_hook_);
  client::UnregisterCallback(&achievement_hook_);
}

bool StatsAndAchievements::Create() {
  if (!g_instance) g_instance = new StatsAndAchievements();
  return true;
}

void StatsAndAchievements::Release() {
  delete g_instance;
  g_instance = nullptr;
}

StatsAndAchievements* StatsAndAchievements::Get() { return g_instance; }

const AchievementEntry& StatsAndAchievements::Entry(int number) {
  if (number < 0 || number >= kAchievementCount) number = 0;
  return g_table[number];
}

void StatsAndAchievements::Service() {
  StatsAndAchievements* self = g_instance;
  if (!self) return;
  if (!self->requested_) {
    client::UserInterface* user = client::User();
    client::UserStatsInterface* stats = client::UserStats();
    if (!user || !stats) {
      self->requested_ = true;  // no platform statistics: never asked again
      return;
    }
    self->requested_ = stats->RequestCurrentStats();
  }
  if (self->received_ && self->storePending_) {
    client::UserStatsInterface* stats = client::UserStats();
    self->storePending_ = !(stats && stats->StoreStats());
  }
}

void StatsAndAchievements::Unlock(int number) {
  StatsAndAchievements* self = g_instance;
  if (!self || number <= 0 || number >= kAchievementCount) return;
  client::UserStatsInterface* stats = client::UserStats();
  AchievementEntry& entry = g_table[number];
  entry.achieved = true;
  entry.reserved = 0;
  const bool set = stats && stats->SetAchievement(entry.apiName);
  self->unlockedEarly_[number] = !set;

  bool allAchieved = true;
  for (int i = 1; i < kAchievementCount; ++i) allAchieved = allAchieved && g_table[i].achieved;
  if (allAchieved) {
    g_table[0].achieved = true;
    if (stats) stats->SetAchievement(kMasterAchievementName);
  }
  self->storePending_ = true;
}

void StatsAndAchievements::ReadAllEntries() {
  client::UserStatsInterface* stats = client::UserStats();
  if (!stats) return;
  for (AchievementEntry& entry : g_table) {
    bool achieved = false;
    stats->GetAchievement(entry.apiName, &achieved);
    entry.achieved = achieved;
    CopyCut(entry.displayName, sizeof(entry.displayName),
            stats->GetAchievementDisplayAttribute(entry.apiName, "name"));
    CopyCut(entry.description, sizeof(entry.description),
            stats->GetAchievementDisplayAttribute(entry.apiName, "desc"));
  }
}

void StatsAndAchievements::OnUserStatsReceived(const client::UserStatsReceived& data) {
  if (!client::UserStats() || data.gameId != gameId_) return;
  if (data.result != client::kResultOK) {
    native::Log("RequestStats - failed, %d\n", data.result);
    return;
  }
  native::Log("Received stats and achievements from Steam\n");
  received_ = true;
  ReadAllEntries();
  // Unlocks made before the stats arrived were refused by the platform;
  // make them again now, so they are not lost.
  for (int number = 1; number < kAchievementCount; ++number) {
    if (unlockedEarly_[number]) Unlock(number);
  }
}

void StatsAndAchievements::OnUserStatsStored(const client::UserStatsStored& data) {
  if (data.gameId != gameId_) return;
  if (data.result == client::kResultOK) {
    native::Log("StoreStats - success\n");
  } else if (data.result == client::kResultInvalidParam) {
    native::Log("StoreStats - some failed to validate\n");
    ReadAllEntries();
  } else {
    native::Log("StoreStats - failed, %d\n", data.result);
  }
}

void StatsAndAchievements::OnAchievementStored(const client::UserAchievementStored& data) {
  if (data.gameId != gameId_) return;
  char name[sizeof(data.achievementName) + 1];
  CopyCut(name, sizeof(name), data.achievementName, sizeof(data.achievementName));
  if (data.maxProgress != 0)
    native::Log("Achievement '%s' progress callback, (%d,%d)\n", name,
                static_cast<int>(data.curProgress), static_cast<int>(data.maxProgress));
  else
    native::Log("Achievement '%s' unlocked!\n", name);
}

}  // namespace Network
