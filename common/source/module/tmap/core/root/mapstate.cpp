// The map's state in a main save taken on the map, and its restoration
// once the stage of a loaded save is ready.
//
// The state is one sequence, little-endian: the stage number (s32), the
// version word, the root's fields (phase u8, score, experience total,
// random seed and the two battle counters s32, then each use-counter map
// as a u32 count and that many u16 key / u16 count pairs in key order),
// the music number (s32), the restoration buffer (its own form), the
// saved tasks (the stage, the unit information overlay's mode byte when
// the map has the overlay, then the dialogue log), the units (a u32 count,
// then per unit its member's owner pool u8, the member's index in that
// pool u16, its map's index u8 and the unit's own record).
//
// After restoring, the map plays its music again and gives up the pending
// quest rewards of quests the quest table no longer holds.
//
// Saves taken before the map kept more than its dialogue log hold the log's
// stored form alone; such a state brings back the log, and the stage starts
// as a fresh one.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/script/blinkaroundunit.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {
namespace {

// At most one unit per member record a pool can hold.
constexpr uint32_t kMapStateMaxUnits = 4 * 0x10000;
// Use counters are 16-bit keys: a map cannot hold more pairs.
constexpr uint32_t kMapStateMaxCounters = 0x10000;

void PlayRestoredMusic(int32_t number) {
  if (number < 0) return;
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = RootTask::kRestoredMusicFade;
  bgm.Play(number);
  bgm.PopParams();
}

bool FindMemberPlace(const Military::Member* member, uint8_t* owner, uint16_t* index) {
  for (uint8_t pool = 0; pool < 4; ++pool) {
    const Military::Buffers* buffers = Military::Buffers::get(pool);
    if (buffers == nullptr) continue;
    const uint16_t at = buffers->indexOfMember(member);
    if (at != 0xFFFF) {
      *owner = pool;
      *index = at;
      return true;
    }
  }
  return false;
}

}  // namespace

void RootTask::SerializeRootFields(SaveLoad::SaveStream& stream) {
  stream.SerializeValue(&phase_);
  stream.SerializeValue(&score_);
  stream.SerializeValue(&experienceTotal_);
  stream.SerializeValue(&randomSeed_);
  stream.SerializeValue(&battleCounts_[0]);
  stream.SerializeValue(&battleCounts_[1]);
  for (auto& counts : useCounts_) {
    uint32_t count = static_cast<uint32_t>(counts.size());
    stream.SerializeValue(&count);
    if (!stream.IsReading()) {
      for (const auto& pair : counts) {
        uint16_t key = pair.first;
        uint16_t uses = pair.second;
        stream.SerializeValue(&key);
        stream.SerializeValue(&uses);
      }
      continue;
    }
    counts.clear();
    // Each pair takes four bytes: a count the stream cannot hold is a lie.
    if (count > kMapStateMaxCounters || count > stream.GetRemaining() / 4) {
      stream.Skip(stream.GetRemaining() + 1);  // marks the stream overflowed
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t key = 0, uses = 0;
      stream.SerializeValue(&key);
      stream.SerializeValue(&uses);
      counts[key] = uses;
    }
  }
}

void RootTask::WriteMapState(SaveLoad::SaveStream& stream) {
  int32_t stageNumber = GetCurrentStageRecord().stageNumber;
  stream.SerializeValue(&stageNumber);
  uint32_t version = kMapStateVersion;
  stream.SerializeValue(&version);
  SerializeRootFields(stream);
  int32_t music = musicNumber_;
  stream.SerializeValue(&music);
  restoration_.Get().Write(stream);
  auto* stage = dynamic_cast<Stage*>(FindTask(TaskType::kStage));
  if (stage != nullptr) stage->Write(stream);
  // Unit information overlay
  auto* overlay =
      dynamic_cast<DisplayUnitInformation*>(FindTask(TaskType::kDisplayUnitInformation));
  if (overlay != nullptr) overlay->Write(stream);
  TMap::Backlog* log = Backlog::Find();
  if (log != nullptr) log->WriteState(stream);
  // Only units whose member sits in an owner pool can be found again.
  std::vector<const Unit*> units;
  if (stage != nullptr) {
    for (const auto& unit : stage->GetUnits()) {
      uint8_t owner = 0;
      uint16_t index = 0;
      if (FindMemberPlace(unit->GetMember(), &owner, &index)) units.push_back(unit.get());
    }
  }
  uint32_t count = static_cast<uint32_t>(units.size());
  stream.SerializeValue(&count);
  for (const Unit* unit : units) {
    uint8_t owner = 0;
    uint16_t index = 0;
    FindMemberPlace(unit->GetMember(), &owner, &index);
    const int32_t mapIndex = stage->GetMapIndex(unit->map);
    uint8_t mapByte = mapIndex >= 0 ? static_cast<uint8_t>(mapIndex) : 0xFF;
    stream.SerializeValue(&owner);
    stream.SerializeValue(&index);
    stream.SerializeValue(&mapByte);
    unit->SaveRecord(stream);
  }
  // The conditions' statuses, limits and progress, what the script keeps
  // with the map, then the stage script's own values close the state.
  stageConditions_.Serialize(stream);
  scriptBuffer_.Serialize(stream);
  if (auto* runner = dynamic_cast<StageScriptRunner*>(FindTask(TaskType::kEventScriptExecuter)))
    runner->SaveScriptState(stream);
}

bool RootTask::IsLogOnlyMapState(const std::vector<uint8_t>& image) {
  // The log's stored form: top, selected and entry count (s32 each), then
  // the entries; nothing else follows it, and its second word is never the
  // version word of a whole state.
  using Log = CommonLayout::Backlog;
  const auto word = [&image](size_t at) {
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
  };
  if (image.size() < Log::kSavedHeaderSize || word(4) == kMapStateVersion) return false;
  const uint32_t count = word(8);
  return count <= (image.size() - Log::kSavedHeaderSize) / Log::kEntrySize &&
         Log::kSavedHeaderSize + count * Log::kEntrySize == image.size();
}

bool RootTask::RestoreMapState(const std::vector<uint8_t>& image) {
  auto refuse = [](const char* why, size_t at) {
    native::Log("## [TMap::RootTask] the saved map state cannot be restored: %s (offset %zu)\n",
                why, at);
    return false;
  };
  if (image.size() > static_cast<size_t>(SaveLoad::kMainDataCapacity))
    return refuse("the state is larger than a save", 0);
  TMap::Backlog* log = Backlog::Find();
  if (IsLogOnlyMapState(image)) {
    if (log == nullptr) return refuse("the dialogue log could not start", 0);
    SaveLoad::SaveBuffer buffer = SaveLoad::MakeSaveBuffer(SaveLoad::kMainDataCapacity);
    std::copy(image.begin(), image.end(), buffer.get());
    SaveLoad::SaveStream stream;
    stream.Begin(std::move(buffer), SaveLoad::kSaveTypeMap);
    stream.SetReadableLength(image.size());
    stream.SetReading(true);
    if (!log->LoadState(stream)) return refuse("the dialogue log is damaged", 0);
    native::Log(
        ">> [TMap::RootTask] an earlier save's map state: its dialogue log is back, the "
        "stage starts afresh\n");
    return true;
  }
  auto* stage = dynamic_cast<Stage*>(FindTask(TaskType::kStage));
  if (stage == nullptr || !stage->IsReady()) return refuse("the stage did not load", 0);
  // A stream of a save's capacity over a copy; only the image's bytes are
  // readable.
  SaveLoad::SaveBuffer buffer = SaveLoad::MakeSaveBuffer(SaveLoad::kMainDataCapacity);
  std::copy(image.begin(), image.end(), buffer.get());
  SaveLoad::SaveStream stream;
  stream.Begin(std::move(buffer), SaveLoad::kSaveTypeMap);
  stream.SetReadableLength(image.size());
  stream.SetReading(true);

  int32_t stageNumber = 0;
  uint32_t version = 0;
  stream.SerializeValue(&stageNumber);
  stream.SerializeValue(&version);
  if (stream.HasOverflowed()) return refuse("the state ends early", stream.GetUsed());
  if (version != kMapStateVersion) return refuse("another version", 4);
  SerializeRootFields(stream);
  stream.SerializeValue(&musicNumber_);
  if (stream.HasOverflowed()) return refuse("the state ends early", stream.GetUsed());
  // The buffer names its own damage.
  restoration_.Get().Serialize(stream);
  if (restoration_.Get().IsLoadFailed()) return false;
  stage->Serialize(stream);
  // The stage and the units name their own damage.
  if (stage->IsLoadFailed()) return false;
  if (stream.HasOverflowed()) return refuse("the state ends early", stream.GetUsed());
  // Unit information overlay
  // Its mode byte is there whenever the map that wrote the state had one.
  auto* overlay =
      dynamic_cast<DisplayUnitInformation*>(FindTask(TaskType::kDisplayUnitInformation));
  if (overlay != nullptr) overlay->Serialize(stream);
  if (stream.HasOverflowed()) return refuse("the state ends early", stream.GetUsed());
  // The state holds a log whenever the placeholder that wrote it had one.
  if (placeholder_ != nullptr && log == nullptr)
    return refuse("the dialogue log could not start", stream.GetUsed());
  if (log != nullptr && !log->LoadState(stream))
    return refuse("the dialogue log is damaged", stream.GetUsed());
  PlayRestoredMusic(ChooseRestoredMusic());

  uint32_t count = 0;
  stream.SerializeValue(&count);
  // Every unit entry takes more than four bytes.
  if (stream.HasOverflowed() || count > kMapStateMaxUnits || count > stream.GetRemaining() / 4)
    return refuse("the unit count is more than the state holds", stream.GetUsed());
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = stream.GetUsed();
    uint8_t owner = 0, mapByte = 0;
    uint16_t index = 0;
    stream.SerializeValue(&owner);
    stream.SerializeValue(&index);
    stream.SerializeValue(&mapByte);
    if (stream.HasOverflowed()) return refuse("the state ends early", at);
    const Military::Buffers* pool = Military::Buffers::get(owner);
    if (pool == nullptr) return refuse("a unit's owner pool does not exist", at);
    Military::Member* member = pool->getMember(index);
    if (member == nullptr || (member->flags & Military::kInUse) == 0)
      return refuse("a unit's member does not exist", at);
    auto unit = std::make_unique<Unit>(member);
    Map* map = stage->GetMap(mapByte);
    unit->SetMap(map);
    if (!unit->LoadRecord(stream)) return false;
    Unit* placed = stage->AdoptUnit(std::move(unit));
    if (map != nullptr && placed->cell.x >= 0 && placed->cell.y >= 0 &&
        placed->placement == Unit::kPlaced) {
      // The record says where it stood; the grid learns it again.
      const CellPos cell = placed->cell;
      const uint8_t layer = placed->terrainLayer;
      placed->placement = Unit::kNotPlaced;
      placed->cell = CellPos::None();
      if (!map->PlaceUnitNear(placed, cell, false))
        return refuse("a unit cannot stand where it stood", at);
      // Placing picks a layer for the cell; the unit keeps the one it had.
      SetUnitTerrainLayer(*placed, layer, true);
    }
  }
  for (int32_t m = 0; m < stage->GetMapCount(); ++m) stage->GetMap(m)->ComputeVisibleBounds();
  stageConditions_.Serialize(stream);
  scriptBuffer_.Serialize(stream);
  if (stream.HasOverflowed()) {
    return refuse("the conditions' or the script's block ends early", stream.GetUsed());
  }
  // The frames the script had put around units blink again; a mark whose
  // unit is not in the list stays kept and shows nothing.
  for (const ScriptBuffer::Mark& mark : scriptBuffer_.GetMarks()) {
    const auto& units = stage->GetUnits();
    if (mark.unitId >= units.size() || units[mark.unitId] == nullptr) continue;
    AddTask(new BlinkAroundUnitClass(units[mark.unitId].get(), mark.blink,
                                     {mark.rgba[0], mark.rgba[1], mark.rgba[2]}),
            Task::kPriorityLast);
  }
  // The script's values, when the map that wrote the state had a script
  // (the script takes them back with its "LoadScriptTable"); the runner
  // names its own damage.
  if (auto* runner = dynamic_cast<StageScriptRunner*>(FindTask(TaskType::kEventScriptExecuter));
      runner != nullptr && stream.GetRemaining() > 0 && !runner->LoadScriptState(stream)) {
    return false;
  }
  // Rewards waiting for a quest the quest table no longer holds can never
  // be explained to the player: they go, and a retry does not bring the
  // quest back either.
  for (uint16_t quest :
       Briefing::ClearPendingQuestRewards([](uint16_t id) { return Database::QuestExists(id); })) {
    restoration_.Get().RemoveId(quest);
    native::Log(">> [TMap::RootTask] quest %u no longer exists: its waiting reward is removed\n",
                static_cast<unsigned>(quest));
  }
  return true;
}

int32_t RootTask::ChooseRestoredMusic() const {
  // The saved music when the database knows the number.
  if (musicNumber_ >= 0 && musicNumber_ <= INT16_MAX &&
      Database::FindMyCharaPartsEntry(static_cast<int16_t>(musicNumber_)))
    return musicNumber_;
  const int32_t number = GetCurrentStageRecord().stageNumber;
  return GetStageBgmNo(Database::FindStage(number, true), number, phase_, false);
}

}  // namespace TMap
