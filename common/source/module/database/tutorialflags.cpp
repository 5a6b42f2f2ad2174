#include "common/source/module/database/tutorialflags.h"

#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/misctables.h"

namespace Tutorials {
namespace {

// Table index of a tutorial id; -1 when absent.
int IndexOf(int32_t id) { return Database::GetTutorialIndex(Database::FindTutorial(id)); }

bool TestBit(int word, int index) {
  return (GameState::GetFlagWord(word + index / 32) >> (index % 32) & 1u) != 0;
}

void ChangeBit(int word, int index, bool value) {
  const int at = word + index / 32;
  const uint32_t bit = 1u << (index % 32);
  const uint32_t old = GameState::GetFlagWord(at);
  GameState::SetFlagWord(at, value ? old | bit : old & ~bit);
}

bool Test(int word, int32_t id) {
  const int index = IndexOf(id);
  return index >= 0 && index < kFlaggedCount && TestBit(word, index);
}

void Change(int word, int32_t id, bool value) {
  const int index = IndexOf(id);
  if (index >= 0 && index < kFlaggedCount) ChangeBit(word, index, value);
}

}  // namespace

bool IsSeen(int32_t id) { return Test(kSeenWord, id); }
void SetSeen(int32_t id, bool seen) { Change(kSeenWord, id, seen); }
bool IsAvailable(int32_t id) { return Test(kAvailableWord, id); }
void SetAvailable(int32_t id, bool available) { Change(kAvailableWord, id, available); }

void ResetFlags() {
  for (int word = kSeenWord; word < kAvailableWord + 3; ++word) GameState::SetFlagWord(word, 0);
  const int count = Database::GetTutorialCount();
  for (int i = 0; i < count && i < kFlaggedCount; ++i)
    ChangeBit(kAvailableWord, i, (Database::GetTutorial(i).GetFlags() & 1u) != 0);
}

}  // namespace Tutorials
