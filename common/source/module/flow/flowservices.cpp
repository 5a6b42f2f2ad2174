#include "common/source/module/flow/flowservices.h"

#include <atomic>

#include "common/source/module/database/misctables.h"
#include "common/source/module/flow/gameflags.h"

namespace GameFlow {
namespace {
uint8_t g_statsAvailable = 0;
std::atomic<bool> g_staffRollRunning{false};
}  // namespace

void SetStatsAvailable(uint8_t available) { g_statsAvailable = available; }
uint8_t GetStatsAvailable() { return g_statsAvailable; }

void SetStaffRollRunning(bool running) { g_staffRollRunning.store(running); }
bool IsStaffRollRunning() { return g_staffRollRunning.load(); }

}  // namespace GameFlow

namespace Tutorials {
namespace {

// Table index of a tutorial id; -1 when absent.
int IndexOf(int32_t id) { return Database::GetTutorialIndex(Database::FindTutorial(id)); }

int BitOf(int word, int index) { return (word + index / 32) * 32 + index % 32; }

bool Test(int word, int32_t id) {
  const int index = IndexOf(id);
  return index >= 0 && index < kFlaggedCount && GameFlags::TestBit(BitOf(word, index));
}

void Change(int word, int32_t id, bool value) {
  const int index = IndexOf(id);
  if (index >= 0 && index < kFlaggedCount) GameFlags::SetBit(BitOf(word, index), value);
}

}  // namespace

bool IsSeen(int32_t id) { return Test(kSeenWord, id); }
void SetSeen(int32_t id, bool seen) { Change(kSeenWord, id, seen); }
bool IsAvailable(int32_t id) { return Test(kAvailableWord, id); }
void SetAvailable(int32_t id, bool available) { Change(kAvailableWord, id, available); }

void ResetFlags() {
  for (int word = kSeenWord; word < kAvailableWord + 3; ++word) GameFlags::SetWord(word, 0);
  const int count = Database::GetTutorialCount();
  for (int i = 0; i < count && i < kFlaggedCount; ++i) {
    GameFlags::SetBit(BitOf(kAvailableWord, i), (Database::GetTutorial(i).GetFlags() & 1u) != 0);
  }
}

}  // namespace Tutorials
