#pragma once
// The rows of the quest list: the campaign's quests grouped under title
// rows by the chosen sort (series, place, reward or status), or the quests
// of the current stage filtered by kind, with the cursor placement, the
// group jumps and the detail texts of the selected quest. The list screens
// (the map's quest window and the top menu's quest list scene) draw these
// rows; this part holds no layout and reads the game only through the
// QuestListTexts callbacks, so the grouping rules can be checked alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"

namespace CommonLayout {

// Sort types of the full list and filters of the stage mode; each is also
// the message id of its name.
enum QuestSort : int32_t {
  kSortBySeries = 103272,
  kSortByPlace = 103286,
  kSortByReward = 103273,
  kSortByStatus = 103213,
  kStageAll = 102520,
  kStageStages = 100094,
  kStageSeries = 103291,
  kStageSpecial = 103590,
};

// The stage id that stands for the special stages.
inline constexpr int32_t kSpecialStageId = 999990;

// What the list reads of one quest.
struct QuestInfo {
  uint16_t id = 0;
  uint16_t contentPack = 0;  // 0: main game
  uint32_t series = 0;       // series the quest is listed under
  int32_t place = 0;         // a series word or a stage id
  std::vector<uint16_t> items;
  std::vector<Database::SpecId> units;
  std::vector<Database::SpecId> characters;
  std::vector<uint16_t> abilityEffects;
  int8_t countValue = 0;
  uint16_t nameText = 0;
  uint16_t rewardText = 0;
  uint16_t conditionText = 0;
  uint8_t hidden = 0;  // 2: texts masked until cleared
  // 1-based position in the main or additional-content list.
  int32_t number = 0;

  bool HasSeveralRewards() const { return items.size() > 1 || abilityEffects.size() > 1; }
};

// The game's answers the rows need.
struct QuestListTexts {
  // Status 0 not revealed, 1 open, 2 cleared; and the new mark.
  std::function<int32_t(uint16_t id)> status;
  std::function<bool(uint16_t id)> isNew;
  // Whether a place number names a series.
  std::function<bool(int32_t place)> isSeries;
  // The series of a stage; false when the stage is unknown.
  std::function<bool(int32_t stage, uint32_t* series)> seriesOfStage;
  // The series' name; false when the series is unknown.
  std::function<bool(uint32_t series, std::string* name)> seriesName;
  // The series' kind (1..4 give a heading), 0 when unknown.
  std::function<int(uint32_t series)> seriesKind;
  // The stage's title; false when the stage is unknown.
  std::function<bool(int32_t stage, std::string* title)> stageTitle;
  // Whether the stage has been opened at any level.
  std::function<bool(int32_t stage)> stageOpened;
  std::function<std::string(int32_t id)> message;
  std::function<std::string(uint16_t id)> stageText;
  std::function<std::string(const Database::SpecId& id)> characterLongName;
  std::function<std::string(const Database::SpecId& id)> unitName;
  std::function<std::string(uint16_t ability)> abilityName;
};

struct QuestRow {
  const QuestInfo* quest = nullptr;  // null for a title row
  int32_t number = 0;
  std::string text;
  bool title = false;
  bool isNew = false;
};

// The detail area of the selected quest.
struct QuestDetail {
  std::string stageTitle;
  std::string condition;
  std::string reward;
  int rewardSwitch = 0;
};

inline constexpr const char* kMaskedText = "？？？";

// The rows of a full list (the quests of the main game or of additional
// content) under one of the four sorts.
std::vector<QuestRow> BuildQuestRows(const std::vector<const QuestInfo*>& quests, int32_t sort,
                                     const QuestListTexts& texts);
// The rows of the stage mode: the stage's quests filtered by the sort type,
// with the heading rows.
std::vector<QuestRow> BuildStageQuestRows(const std::vector<const QuestInfo*>& quests,
                                          int32_t filter, const QuestListTexts& texts);
// Only the quests the stage filter keeps.
std::vector<const QuestInfo*> FilterStageQuests(const std::vector<const QuestInfo*>& quests,
                                                int32_t filter, const QuestListTexts& texts);

// The row of the quest, else the first quest row, else 0.
int32_t FindCursorRow(const std::vector<QuestRow>& rows, const QuestInfo* quest);
// The top row that shows the cursor: 0 on the first page, else
// min(cursor, rows - visible), not below 0.
int32_t PlaceTopRow(int32_t cursor, int32_t rowCount, int32_t visible);
// The first quest row of the previous (-1) or next (+1) group, wrapping;
// the cursor itself when the list has fewer than two title rows.
int32_t JumpGroup(const std::vector<QuestRow>& rows, int32_t cursor, int direction);

// The selected quest's stage or series heading: "ＳＴＡＧＥ%s： %s", a series
// heading, the unknown-stage messages, or the mask.
std::string QuestStageTitle(const QuestInfo& quest, const QuestListTexts& texts);
QuestDetail DescribeQuest(const QuestInfo& quest, const QuestListTexts& texts);
// The quest's name on its row: the mask while it is not revealed.
std::string QuestRowName(const QuestInfo& quest, const QuestListTexts& texts);

}  // namespace CommonLayout
