#pragma once
// What a stage changes in the campaign, kept so that a retry or a give-up
// can put the campaign back as it was when the stage began: the player's
// machines and crews at stage start, the capture list, the quests achieved
// and updated during the stage, the get-gauge points before their first
// change, the abilities added to the stock, the start score, one stage
// condition flag and the dialogue log of the map's start. The map's root
// owns one for the life of the map (installed for the map's rules through
// SetRestorationBuffer) and saves it in the map's state.
//
// Saved form (little-endian; Write and Serialize move the same bytes):
// u32 machine count + 64 bytes each; u32 character count + 20 bytes
// each; u32 1600 + the capture list's 200 spec ids (the length word is
// not trusted on reading); u32 count + u16 per achieved quest; the same
// for the updated quests; u32 count + 12 bytes per gauge snapshot; u32
// count + {u16 ability id, u16 count} per stock entry; s32 start score;
// u8 condition flag; u32 log size and, when it is not 0, u32 length + the
// log's bytes. Reading checks every count against the bytes left and a
// maximum; a damaged form changes nothing and marks the load failed.
// Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/system/save/savestream.h"

namespace Military {
struct Member;
}  // namespace Military

namespace TMap {

class BriefingRestorationBuffer final : public SaveLoad::Serializable {
 public:
  static constexpr size_t kCaptureEntries = 200;
  // Reading refuses lists longer than these (far above what a campaign
  // holds: pool 0 has 0x10000 records at most, quests have 16-bit ids).
  static constexpr uint32_t kMaxRecords = 0x10000;
  static constexpr uint32_t kMaxLogSize = 1u << 20;

  struct MachineSnapshot {
    uint16_t machineIndex = 0xFFFF;
    Database::SpecId spec;
    int32_t level = 0;
    int32_t experience = 0;
    int32_t getPoint = 0;
    int32_t hp = 0;
    int32_t en = 0;
    std::array<int32_t, 3> values{};
    std::array<int32_t, 5> growth{};
    friend bool operator==(const MachineSnapshot&, const MachineSnapshot&) = default;
  };
  struct CharacterSnapshot {
    uint16_t characterIndex = 0xFFFF;
    uint16_t level = 0;
    int32_t experience = 0;
    std::array<uint16_t, 6> abilities{};
    friend bool operator==(const CharacterSnapshot&, const CharacterSnapshot&) = default;
  };
  struct GaugeSnapshot {
    Database::SpecId spec;
    int32_t points = 0;
    friend bool operator==(const GaugeSnapshot&, const GaugeSnapshot&) = default;
  };
  struct StockEntry {
    uint16_t abilityId = 0;
    uint16_t count = 0;
    friend bool operator==(const StockEntry&, const StockEntry&) = default;
  };

  // Both move the saved form; on a reading stream Write only moves past
  // it (as the map's other records do).
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;
  // Serialize's outcome: false (one "[TMapRestorationBuffer]" line) when a
  // read met a cut or lying form; the buffer was then left as it was.
  bool IsLoadFailed() const { return loadFailed_; }

  // The stage begins: the machines of the given members of the player's
  // pool (0) and their crews (six slots of a warship, else the pilot)
  // become the snapshot, characters by index; the stage's quest and gauge
  // notes start empty; the score and the stage-condition flag are kept.
  // Members of other pools are passed over.
  void TakeStageStartSnapshot(const std::vector<Military::Member*>& members, int32_t score,
                              bool flag);
  // The capture list's ids and new bytes as the stage begins, and back.
  void KeepCaptureList();
  void RestoreCaptureList() const;
  // Puts the player's machines and crews back as the snapshot has them
  // (records gone from the pool are passed over) and takes back the
  // abilities the stage added to the stock; with `full` also the quests'
  // progress and the gauge points. Empties what it used and answers the
  // score the map takes back (the start score, at most kMaxScore).
  int32_t Restore(bool full);
  static constexpr int32_t kMaxScore = 99999999;

  // The quest check achieved a quest, or opened one (its progress
  // changed): the id is noted once, when its record (for an opened quest
  // the record of the quest that opened it) exists and is of a kind the
  // check follows.
  void AddAchievedQuest(uint16_t questId);
  void AddUpdatedQuest(uint16_t questId);
  // Removes every occurrence of a quest id from the achieved and updated
  // quest lists.
  void RemoveId(uint16_t questId);
  // Notes a spec's gauge points before their first change in the stage;
  // later notes of the same spec change nothing.
  void KeepGaugePoint(const Database::SpecId& spec, int32_t points);
  // One more ability of that id added to the stock in this stage.
  void CountAbilityStock(uint16_t abilityId);

  std::vector<MachineSnapshot> machines;
  std::vector<CharacterSnapshot> characters;
  std::array<Database::SpecId, kCaptureEntries> captureSpecIds{};
  // Not saved: a loaded map gives the capture list zero bytes back.
  std::array<uint8_t, kCaptureEntries> captureFlags{};
  std::vector<uint16_t> achievedQuests;
  std::vector<uint16_t> updatedQuests;
  std::vector<GaugeSnapshot> gaugePoints;
  std::vector<StockEntry> abilityStock;
  int32_t startScore = 0;
  bool conditionFlag = false;
  std::vector<uint8_t> backlogImage;

 private:
  bool loadFailed_ = false;
};

// The running map's buffer (null outside the map); the map's root
// installs and removes it.
BriefingRestorationBuffer* GetRestorationBuffer();
void SetRestorationBuffer(BriefingRestorationBuffer* buffer);

// A buffer installed for its whole life (the map root's member): the
// latest one made is the running map's; it removes itself only when it is
// still the installed one.
class InstalledRestorationBuffer {
 public:
  InstalledRestorationBuffer() { SetRestorationBuffer(&buffer_); }
  ~InstalledRestorationBuffer() {
    if (GetRestorationBuffer() == &buffer_) SetRestorationBuffer(nullptr);
  }
  InstalledRestorationBuffer(const InstalledRestorationBuffer&) = delete;
  InstalledRestorationBuffer& operator=(const InstalledRestorationBuffer&) = delete;
  BriefingRestorationBuffer& Get() { return buffer_; }
  const BriefingRestorationBuffer& Get() const { return buffer_; }

 private:
  BriefingRestorationBuffer buffer_;
};

}  // namespace TMap
