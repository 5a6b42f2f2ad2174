#pragma once
// When achievements are earned. Game screens and rules call these hooks at
// the moments that can earn one; each hook reads the game state through
// GameRecords (or the members it is given) and unlocks every achievement
// whose condition holds through Network::StatsAndAchievements::Unlock.
// Unlocking twice is harmless, so the hooks keep no memory of what was
// unlocked. Every hook returns the numbers it unlocked, in order. Main
// thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Achievement {

using Unlocked = std::vector<int>;

struct ProfileCount {
  int32_t collected = 0;  // a negative count reads as 0
  int32_t total = 0;
};

// A master-data record that the completeness tests count: only records
// whose exclusion field is 0 are counted.
struct CountedRecord {
  uint16_t id = 0;
  uint16_t exclusion = 0;
};

struct SeriesRecord {
  std::string id;  // spec id text; its series part is the letter and four digits
  uint8_t group = 0;
  std::vector<uint32_t> stages;  // stage ids of the series
};

struct CharacterSpecFlags {
  bool scoutable = false;
  bool contentPack = false;  // belongs to a content pack
};

// What the rules read of the game database, the war record and the
// campaign; implemented over the game state by the game code.
class GameRecords {
 public:
  virtual ~GameRecords() = default;

  // War record.
  virtual int32_t BattleCount() const = 0;
  virtual int32_t HighestBattleValue() const = 0;
  virtual int64_t TotalCapitalEarned() const = 0;
  virtual int64_t CurrentCapital() const = 0;
  // Each recounts its war-record count, then answers it with its total.
  virtual ProfileCount CountUnitProfiles() = 0;
  virtual ProfileCount CountWarshipProfiles() = 0;
  virtual ProfileCount CountCharacterProfiles() = 0;
  // Recomputes the completion rates; answers the base game's, 0..100.
  virtual int32_t UpdateBaseCompleteRate() = 0;

  // Option parts: the ability records and the option-part production list.
  virtual size_t AbilityCount() const = 0;
  virtual CountedRecord Ability(size_t index) const = 0;
  virtual bool IsOptionPartRegistered(uint32_t id) const = 0;

  // Quests and the quest status list (2 = completed).
  virtual size_t QuestCount() const = 0;
  virtual CountedRecord Quest(size_t index) const = 0;
  virtual int QuestStatus(uint16_t questId) const = 0;

  // Stage records and the stage-clear list.
  virtual size_t StageCount() const = 0;
  virtual uint32_t StageId(size_t index) const = 0;
  // Cleared at any level.
  virtual bool IsStageCleared(uint32_t stageId) const = 0;

  virtual size_t SeriesCount() const = 0;
  virtual SeriesRecord Series(size_t index) const = 0;

  // The design list (the machine each entry designs, as a packed spec id)
  // and the unit production list.
  virtual size_t DesignCount() const = 0;
  virtual uint32_t DesignMachine(size_t index) const = 0;
  virtual bool IsMachineRegistered(uint32_t machine) const = 0;

  // Character specs, and the specs of the player's characters (empty when
  // a character's spec is not found).
  virtual size_t CharacterSpecCount() const = 0;
  virtual CharacterSpecFlags CharacterSpec(size_t index) const = 0;
  virtual size_t OwnedCharacterCount() const = 0;
  virtual std::optional<CharacterSpecFlags> OwnedCharacterSpec(size_t index) const = 0;
};

struct MachineLevel {
  bool isWarship = false;
  int32_t level = 0;
};

// A group member as the level checks see it.
struct MemberLevels {
  bool isWarship = false;
  std::optional<MachineLevel> machine;
  // Character levels by crew slot: all six for a warship member; slot 0
  // is the pilot of any other member. Empty slots hold nothing.
  std::array<std::optional<int32_t>, 6> characters;
};

// A group as CheckGroupLevels walks it.
struct GroupMembers {
  bool isRaid = false;  // a raid group has no warship or master member
  std::optional<MemberLevels> warship;
  std::optional<MemberLevels> master;
  // Per team, slots 0 to 3; a slot covered by a larger machine holds that
  // machine's member again, an empty slot nothing.
  std::vector<std::array<std::optional<MemberLevels>, 4>> teams;
};

// The two fixed maps of the series achievements.
struct SeriesAchievement {
  const char* seriesId;
  int achievement;
};
inline constexpr SeriesAchievement kSeriesAchievements[] = {
    {"G0880U00000", 1},  {"G0890U00000", 2},  {"G0920U00000", 3},  {"G0980U00000", 4},
    {"G1000U00000", 5},  {"G1030U00000", 6},  {"G1040U00000", 7},  {"G1080U00000", 8},
    {"G1140U00000", 9},  {"G1170U00000", 10}, {"G1220U00000", 11}, {"G1300U00000", 12},
    {"G1310U00000", 13},
};
struct GroupAchievement {
  uint8_t group;
  int achievement;
};
inline constexpr GroupAchievement kGroupAchievements[] = {{1, 14}, {2, 15}, {3, 16}, {4, 17}};

// A stage talk whose talk number ends in 3 is set up: 1-17 for every
// series (and series group) whose stages are all cleared.
Unlocked CheckSeriesCleared(const GameRecords& game);
// The stage-clear screen: 18 when every stage is cleared.
Unlocked OnStageClear(const GameRecords& game);
// Quests were marked achieved: 19; 37 when every quest is completed.
Unlocked OnQuestAchieved(const GameRecords& game);
// A machine was developed: 20, then the unit, warship and completion checks.
Unlocked OnDevelop(GameRecords& game);
// A designed machine was newly registered for production: 21, then the
// same checks.
Unlocked OnDesignRegistered(GameRecords& game);
// A design result was dismissed: 21 when every designable machine is
// registered for production.
Unlocked CheckAllProductionRegistered(const GameRecords& game);
// A machine was exchanged: 22, then the same checks as OnDevelop.
Unlocked OnExchange(GameRecords& game);
// The character production screen confirmed: 23; 35 when the character
// profiles are complete; 38 at a completion rate of 100.
Unlocked OnCharacterProduced(GameRecords& game);
// An own character was confirmed: 24; 23 when every scoutable character is
// scouted.
Unlocked CheckAllScouted(const GameRecords& game);
// An option part was added to the production list: 25; 36 when every
// option part is registered.
Unlocked OnOptionPartRegistered(const GameRecords& game);
// A group dispatch started: 26.
Unlocked OnGroupDispatch();
// After a map battle with the members that fought: 31 at 4,000 battles, 27
// for a single battle value over 99,999, then the level checks.
Unlocked OnBattleEnd(const GameRecords& game, std::span<const MemberLevels> members);
// A stage was cleared or a dispatch returned: the level checks over the
// groups' members.
Unlocked CheckGroupLevels(std::span<const GroupMembers> groups);
// The capital went down: 32 when more than 1,499,999 of the capital ever
// earned has been spent.
Unlocked OnCapitalSpent(const GameRecords& game);
// The same from the two figures (the campaign's capital setter, which has
// them at hand).
Unlocked OnCapitalSpent(int64_t earned, int64_t capital);
// Entering the top menu with its pending checks: the collection checks
// (33, 34, 35, 36, 38); the full check adds 19 and 37 when every quest is
// completed and 25 when every option part is registered.
Unlocked CheckCollection(GameRecords& game);
Unlocked CheckCollectionFull(GameRecords& game);

// The completeness tests on their own.
bool AllOptionPartsRegistered(const GameRecords& game);
bool AllQuestsCompleted(const GameRecords& game);
bool AllStagesCleared(const GameRecords& game);      // false without stages
bool AllDesignsRegistered(const GameRecords& game);  // false without entries
bool AllScoutableScouted(const GameRecords& game);
// The level checks over a list of members: 29, 28 and 30, each at most once.
Unlocked LevelChecks(std::span<const MemberLevels> members);

}  // namespace Achievement
