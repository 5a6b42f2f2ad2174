#pragma once
// What the game-state records use of the tactical map and of the campaign
// progress, as interfaces: the map and the game flow sit above the game
// database, so they implement these and hand them down.
//
// A member of an owner pool is linked both ways to its live unit while a
// stage runs (GameState::MapUnit); the records ask the unit for the
// values the map keeps (tension, overrides, per-turn counts). The
// environment answers the campaign progress words, whether a tactical
// map is running and the current stage. Without an installed environment
// every word reads 0 and no map is running.

#include <cstdint>

#include "common/source/module/database/specid.h"

namespace Military {
struct Member;
}

namespace GameState {

// The live unit of a member on the tactical map.
class MapUnit {
 public:
  virtual ~MapUnit() = default;

  // The back link to the member; set and cleared only by the member.
  virtual Military::Member* GetMember() const = 0;
  virtual void SetMember(Military::Member* member) = 0;

  // The pilot's tension, 0..400.
  virtual int16_t GetTension() const = 0;
  // Units destroyed in the current stage.
  virtual int32_t GetStageDestroyCount() const = 0;
  // A command value that replaces the computed one (0: none).
  virtual uint8_t GetCommandOverride() const = 0;
  // The unit's flag word (bit 5: tension level 5 at full tension).
  virtual uint32_t GetFlags() const = 0;
  // 1 when the unit carries the sortie mark.
  virtual uint8_t GetSortieMark() const = 0;
  // Music number that replaces the character's (positive: set).
  virtual int16_t GetMusicOverride() const = 0;
  // Picture overrides (all-zero: none): the pilot's, the second one, and
  // the one of a crew slot.
  virtual Database::SpecId GetPilotPictureOverride() const = 0;
  virtual Database::SpecId GetSecondPictureOverride() const = 0;
  virtual Database::SpecId GetCrewPictureOverride(int crewSlot) const = 0;
  // Whether innate skill 0..2 is switched off for the crew slot.
  virtual bool IsInnateSkillSuppressed(int crewSlot, int skill) const = 0;
  // The name the map gives the unit's pilot; null for none.
  virtual const char* GetPilotNameOverride() const = 0;
  // The state that suppresses the team leader's command value.
  virtual bool SuppressesCommand() const = 0;
  // The exclusion test of the group command value.
  virtual bool IsExcludedFromGroupCommand() const = 0;
  // The per-turn count: the current one, and the one the unit would have
  // now.
  virtual int16_t GetPerTurnCount() const = 0;
  virtual void SetPerTurnCount(int16_t count) = 0;
  virtual int16_t CalcPerTurnCount() const = 0;
};

// The campaign progress words and the running map.
class Environment {
 public:
  virtual ~Environment() = default;
  // Progress word 0..255 of the campaign flags.
  virtual uint32_t GetFlagWord(int index) const = 0;
  // True while a tactical map runs (its root task exists).
  virtual bool IsMapRunning() const = 0;
  // The current stage id (stage group x 10 + variant), 0 without a stage.
  virtual int32_t GetStageId() const = 0;
  // The stage's music number.
  virtual int16_t GetStageBgmNo() const = 0;
};

// Installs the environment (null: none); the caller keeps it alive.
void SetEnvironment(const Environment* environment);
// The progress word (0 without an environment).
uint32_t GetFlagWord(int index);
bool IsMapRunning();
int32_t GetStageId();
int16_t GetStageBgmNo();

}  // namespace GameState
