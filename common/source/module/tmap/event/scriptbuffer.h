#pragma once
// The map state a stage script changes that must outlive the script's own
// variables and go into a saved map: the music per phase, 256 numbered
// battle flags, which armies are enemies of which, the music freeze and
// the blink marks the script put around units. The map's root task holds
// one; the map's start-up resets it.
//
// Saved block (little-endian): five s32 phase music numbers, eight u32
// flag words, six hostility rows (bit b of row a: armies a and b are
// enemies), the freeze byte, a mark count byte, then per mark the unit id
// (u32), red, green, blue, alpha (each the colour times 255, one byte) and
// the blink byte. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class ScriptBuffer {
 public:
  static constexpr int kPhaseCount = 5;
  static constexpr int kFlagCount = 256;
  static constexpr int kArmyCount = 6;
  // The count byte holds at most this many marks.
  static constexpr size_t kMaxMarks = 255;
  // A phase's music number that means "the stage's own".
  static constexpr int32_t kStageMusic = -1;

  struct Mark {
    uint32_t unitId = 0;
    std::array<float, 4> rgba{};
    uint8_t blink = 0;
  };

  ScriptBuffer() { Reset(); }

  // Every phase plays the stage's music, no flag is set, the armies stand
  // as the campaign begins (the player's side against the three enemy
  // armies, the two enemy armies against each other), the music is free
  // and there are no marks.
  void Reset();

  // -1 (the stage's own) for a phase outside 0..4.
  int32_t GetPhaseMusic(int32_t phase) const;
  void SetPhaseMusic(int32_t phase, int32_t music);
  // False for a flag outside 0..255; setting one does nothing.
  bool GetFlag(int32_t flag) const;
  void SetFlag(int32_t flag, bool on);
  // Armies outside 0..5 are never hostile; setting keeps the matrix
  // symmetric.
  bool IsHostile(int32_t a, int32_t b) const;
  void SetHostile(int32_t a, int32_t b, bool on);
  // Row a: bit b set while armies a and b are enemies. The map's rules of
  // who may attack whom read these rows while the map runs.
  const std::array<uint8_t, kArmyCount>& GetHostilityRows() const { return hostility_; }
  bool IsMusicFrozen() const { return musicFrozen_ != 0; }
  void SetMusicFrozen(bool on) { musicFrozen_ = on ? 1 : 0; }

  // Appends a mark; false (one diagnostic) when the list holds kMaxMarks
  // already: the saved count byte could not count it.
  bool AddMark(const Mark& mark);
  // Every mark of the unit goes.
  void RemoveMarks(uint32_t unitId);
  const std::vector<Mark>& GetMarks() const { return marks_; }

  // Writes the block, or reads it back as the stream goes; a block that
  // ends early leaves the buffer as it was and the stream overflowed.
  void Serialize(SaveLoad::SaveStream& stream);

 private:
  std::array<int32_t, kPhaseCount> phaseMusic_{};
  std::array<uint32_t, kFlagCount / 32> flags_{};
  std::array<uint8_t, kArmyCount> hostility_{};
  uint8_t musicFrozen_ = 0;
  std::vector<Mark> marks_;
};

}  // namespace TMap
