#pragma once
// What the game flow needs of the tactical map, which sits above it: the
// map's root task installs itself here while it runs (scene 8), and the
// main save reads the running stage and turn and has the map write its
// state. The map state of a loaded save waits here until the map starts
// and restores itself from it.
//
// Main thread; a save job's worker reads the installed map while the
// screen that started the save keeps the map from changing.

#include <cstdint>
#include <vector>

#include "common/source/system/save/savestream.h"

namespace GameFlow {

class RunningMap {
 public:
  virtual ~RunningMap() = default;
  // The number of the stage the map runs.
  virtual int32_t GetStageNumber() const = 0;
  // The turn counter of the map's stage task; false while it has none.
  virtual bool GetTurnCounter(int32_t* turn) const = 0;
  // The stage's music number.
  virtual int16_t GetStageBgmNo() const = 0;
  // Writes the map's whole state at the cursor of a writing stream.
  virtual void WriteState(SaveLoad::SaveStream& stream) = 0;
};

// Installs the running map (null: no map runs); the caller keeps it
// alive while installed.
void SetRunningMap(RunningMap* map);
RunningMap* GetRunningMap();
bool IsMapRunning();

// The map's part of the main save: a 32-bit length L, then L bytes of
// map state. Saving writes the map's state behind a length placeholder
// and fills the placeholder with the bytes the map wrote; without a
// running map L is 0. False when the state does not fit the stream.
bool SaveMapState(SaveLoad::SaveStream& stream);
// Reads L and keeps a copy of the L bytes for the map (a load without
// map state leaves nothing kept). False, keeping nothing, when L runs past
// the stream's capacity.
bool LoadMapState(SaveLoad::SaveStream& stream);
// The kept map state, handed over once (empty when none).
std::vector<uint8_t> TakeLoadedMapState();
bool HasLoadedMapState();

}  // namespace GameFlow
