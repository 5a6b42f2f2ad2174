#pragma once
// The tactical map's dialogue log: a task under the map's root task that
// owns the map's log (map view), takes the lines the opening talk logged,
// and is saved with the map. The map writes the log into its saved state
// and, when it starts from a loaded save, reads it back from there; the
// log's stored form bounds its entry count by what the stream still holds.

#include <cstdint>

#include "common/source/module/commonlayout/backlogtask.h"

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class Backlog final : public CommonLayout::BacklogTask {
 public:
  static constexpr const char* kTaskName = "TMap::Backlog";

  // Takes the entries the opening talk stashed; lines a cleared stage's
  // map handed on (for its closing talk) are dropped instead.
  explicit Backlog(CommonLayout::Backlog::MovieCallback movie = nullptr,
                   CommonLayout::Backlog::SecondCallback second = nullptr);

  // Hands the entries on to the scene after a cleared stage (the closing
  // talk continues them); the map's own entries stay as they are.
  void CarryOver() const;

  // The bytes WriteState writes: a 12-byte head and 32 bytes per entry.
  int32_t GetSaveSize() const;
  // The log's stored form at the stream's cursor.
  bool WriteState(SaveLoad::SaveStream& stream) const;
  // Replaces the entries by the stored ones; false, keeping the entries,
  // for a damaged image.
  bool LoadState(SaveLoad::SaveStream& stream);
};

}  // namespace TMap
