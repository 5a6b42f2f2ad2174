#pragma once
// The telemetry events that report a whole structure, one event with one
// row per record: the organisation of a group (at a stage's first clear,
// at every clear, at a dispatch) and the player's music settings. The
// builders read the game state and the music tables on the calling
// thread (the main thread) and print the start of their debug line; the
// send operations check their condition when the telemetry service runs
// the builder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/source/system/telemetry/kpievent.h"

namespace Military {
struct Group;
struct Machine;
struct Character;
}  // namespace Military

namespace Kpi {

inline constexpr int32_t kStageFirstClearOrganizationEventKey = 11;
inline constexpr int32_t kStageClearOrganizationEventKey = 12;
inline constexpr int32_t kMyCharacterEventKey = 13;
inline constexpr int32_t kEditBgmEventKey = 15;
inline constexpr int32_t kDispatchOrganizationEventKey = 18;

inline constexpr int32_t kStageFirstClearOrganizationInterface = 44;
inline constexpr int32_t kStageClearOrganizationInterface = 45;
inline constexpr int32_t kEditBgmInterface = 47;
inline constexpr int32_t kDispatchOrganizationInterface = 50;

// The event's own columns, and the values leading each row.
using ColumnSet = std::function<std::vector<KpiColumn>()>;
using RowPrefix = std::function<std::vector<std::string>()>;

// Column groups of an organisation record: group (5), unit (16) and
// character (19) columns.
void AddGroupColumns(std::vector<KpiColumn>* columns);
void AddUnitColumns(std::vector<KpiColumn>* columns);
void AddCharacterColumns(std::vector<KpiColumn>* columns);
void AddUnitValues(std::vector<std::string>* row, const Military::Machine& machine);
void AddCharacterValues(std::vector<std::string>* row, const Military::Character& character);

// Appends one event of `interfaceId` per organisation record of the
// group: warship, crew and master records (not for a raid group), then
// the members of every team slot (large machines once per slot they
// cover). Missing members, machines and characters are skipped.
void BuildOrganization(KpiEventList* out, int32_t interfaceId, int32_t groupNumber,
                       const Military::Group& group, const ColumnSet& columns,
                       const RowPrefix& prefix);

// Interfaces 44 and 45.
KpiEventList BuildStageFirstClearOrganization(const std::string& stageText,
                                              const std::string& seriesText, int32_t difficulty,
                                              int32_t clearCount, int32_t groupNumber,
                                              const Military::Group& group);
KpiEventList BuildStageClearOrganization(const std::string& stageText,
                                         const std::string& seriesText, int32_t difficulty,
                                         int32_t clearCount, int32_t groupNumber,
                                         const Military::Group& group);
// Interface 50 (group number 0).
KpiEventList BuildDispatchOrganization(int32_t dispatchNumber, int32_t count,
                                       const Military::Group& group);
// Interface 47: six events per counting character record (the 25 own
// characters' records while the own character exists, the others while
// the character is on the character list), one per series assignment,
// one per scene assignment.
KpiEventList BuildEditBgm();

// The organisation of the group at a stage's first clear (clear count
// exactly 1) and at any clear (at least 1); nothing for a stage without
// record, the "not cleared" lines otherwise.
void SendStageFirstClearOrganization(int32_t stageId, int32_t difficulty, int32_t groupNumber,
                                     const Military::Group& group);
void SendStageClearOrganization(int32_t stageId, int32_t difficulty, int32_t groupNumber,
                                const Military::Group& group);
// The organisation of a group sent on mission `missionId`, run `count`
// times.
void SendDispatchOrganizationList(int32_t missionId, int32_t count, const Military::Group& group);
// A group dispatch on mission `missionId`: the mission's dispatch count and
// the group's organisation, each sent only while the campaign keeps a status
// entry for the mission (the count is the entry's total number of
// dispatches); an id without entry sends nothing.
void SendDispatchCount(int32_t missionId);
void SendDispatchOrganization(int32_t missionId, const Military::Group& group);
// The player's music settings.
void SendEditBgmInfo();
// Own character `slot` (1..25; any other slot sends nothing).
void SendMyCharacter(int32_t slot);

}  // namespace Kpi
