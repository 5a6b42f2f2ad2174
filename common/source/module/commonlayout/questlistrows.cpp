#include "common/source/module/commonlayout/questlistrows.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "common/source/system/language/fullwidthnumber.h"

namespace CommonLayout {
namespace {

constexpr int32_t kUnknownGroupTitle = 102710;
constexpr int32_t kUnknownStageTitle = 100922;
constexpr int32_t kUnknownSpecialTitle = 103292;
constexpr int32_t kAdditionalContentSuffix = 103289;
constexpr int32_t kRewardSeparator = 103288;
constexpr int32_t kCountValueText = 103222;

std::string Message(const QuestListTexts& texts, int32_t id) {
  return texts.message ? texts.message(id) : std::string();
}

int32_t Status(const QuestListTexts& texts, uint16_t id) {
  return texts.status ? texts.status(id) : 0;
}

bool IsSeries(const QuestListTexts& texts, int32_t place) {
  return texts.isSeries && texts.isSeries(place);
}

bool Masked(const QuestInfo& quest, const QuestListTexts& texts) {
  return quest.hidden == 2 && Status(texts, quest.id) != 2;
}

QuestRow TitleRow(std::string text) {
  QuestRow row;
  row.title = true;
  row.text = std::move(text);
  return row;
}

QuestRow QuestRowOf(const QuestInfo* quest, const QuestListTexts& texts) {
  QuestRow row;
  row.quest = quest;
  row.number = quest->number;
  row.text = DescribeQuest(*quest, texts).reward;
  row.isNew = texts.isNew && texts.isNew(quest->id);
  return row;
}

// Replaces the first "%d" of a message by the value (the messages are
// data, never used as a format string).
std::string WithNumber(std::string text, int value) {
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

std::vector<const QuestInfo*> ById(std::vector<const QuestInfo*> quests) {
  std::stable_sort(quests.begin(), quests.end(),
                   [](const QuestInfo* a, const QuestInfo* b) { return a->id < b->id; });
  return quests;
}

// Reward groups in their listed order; quests with several items or
// ability effects, and quests without a reward, come last.
int RewardGroup(const QuestInfo& q) {
  if (q.HasSeveralRewards()) return 5;
  if (!q.units.empty()) return 0;
  if (!q.characters.empty()) return 1;
  if (!q.items.empty()) return 2;
  if (q.countValue != 0) return 3;
  if (!q.abilityEffects.empty()) return 4;
  return 5;
}

int StatusGroup(int32_t status) { return status == 1 ? 0 : status == 2 ? 2 : 1; }

}  // namespace

std::string QuestStageTitle(const QuestInfo& quest, const QuestListTexts& texts) {
  if (Masked(quest, texts)) return kMaskedText;
  if (IsSeries(texts, quest.place)) {
    const int kind = texts.seriesKind ? texts.seriesKind(static_cast<uint32_t>(quest.place)) : 0;
    return kind >= 1 && kind <= 4 ? Message(texts, 109111 + kind) : std::string();
  }
  std::string title;
  if (!texts.stageTitle || !texts.stageTitle(quest.place, &title))
    return Message(texts,
                   quest.place == kSpecialStageId ? kUnknownSpecialTitle : kUnknownStageTitle);
  const bool opened = texts.stageOpened && texts.stageOpened(quest.place);
  if (Status(texts, quest.id) == 0 || !opened) return kMaskedText;
  return "ＳＴＡＧＥ" + Language::ToFullWidthNumber(quest.place % 1000 / 10, 2, true, false) +
         "： " + title;
}

QuestDetail DescribeQuest(const QuestInfo& quest, const QuestListTexts& texts) {
  QuestDetail detail;
  detail.rewardSwitch = quest.HasSeveralRewards() ? 9
                        : !quest.units.empty()    ? 1
                        : !quest.items.empty()    ? 2
                        : quest.countValue != 0   ? 3
                                                  : 0;
  if (Masked(quest, texts)) {
    detail.stageTitle = detail.condition = detail.reward = kMaskedText;
    return detail;
  }
  detail.stageTitle = QuestStageTitle(quest, texts);
  auto text = [&](uint16_t id) { return texts.stageText ? texts.stageText(id) : std::string(); };
  detail.condition = text(quest.conditionText);
  detail.reward = text(quest.rewardText);
  if (!detail.reward.empty()) return detail;
  if (!quest.characters.empty()) {
    std::string separator = Message(texts, kRewardSeparator);
    if (separator.empty()) separator = ",";
    for (size_t i = 0; i < quest.characters.size(); ++i) {
      if (i > 0) detail.reward += separator;
      if (texts.characterLongName) detail.reward += texts.characterLongName(quest.characters[i]);
    }
  } else if (!quest.units.empty()) {
    if (texts.unitName) detail.reward = texts.unitName(quest.units[0]);
  } else if (!quest.items.empty()) {
    const uint16_t item = quest.items[0];
    if (item >= 1 && item <= 3) {
      detail.reward = Message(texts, 103217 - item);
    } else if (texts.abilityName) {
      detail.reward = texts.abilityName(item);
    }
  } else if (quest.countValue != 0) {
    detail.reward = WithNumber(Message(texts, kCountValueText), quest.countValue);
  } else if (!quest.abilityEffects.empty() && texts.abilityName) {
    detail.reward = texts.abilityName(quest.abilityEffects[0]);
  }
  return detail;
}

std::string QuestRowName(const QuestInfo& quest, const QuestListTexts& texts) {
  if (Status(texts, quest.id) == 0) return kMaskedText;
  return texts.stageText ? texts.stageText(quest.nameText) : std::string();
}

std::vector<QuestRow> BuildQuestRows(const std::vector<const QuestInfo*>& quests, int32_t sort,
                                     const QuestListTexts& texts) {
  std::vector<const QuestInfo*> ordered = ById(quests);
  std::vector<QuestRow> rows;
  switch (sort) {
    case kSortByPlace: {
      struct Place {
        bool known;
        uint32_t series;
        int32_t stage;
      };
      auto placeOf = [&](const QuestInfo* q) {
        if (IsSeries(texts, q->place)) return Place{true, static_cast<uint32_t>(q->place), 0};
        uint32_t series = 0;
        const bool known = texts.seriesOfStage && texts.seriesOfStage(q->place, &series);
        return Place{known, known ? series : 0, q->place};
      };
      std::stable_sort(ordered.begin(), ordered.end(), [&](const QuestInfo* a, const QuestInfo* b) {
        const Place pa = placeOf(a), pb = placeOf(b);
        return std::make_tuple(!pa.known, pa.series, pa.stage) <
               std::make_tuple(!pb.known, pb.series, pb.stage);
      });
      std::optional<Place> previous;
      for (const QuestInfo* q : ordered) {
        const Place place = placeOf(q);
        bool seriesTitle = false;
        const bool newSeries =
            !previous || previous->known != place.known || previous->series != place.series;
        if (newSeries && place.stage != kSpecialStageId && place.known) {
          std::string name;
          if (texts.seriesName && texts.seriesName(place.series, &name)) {
            rows.push_back(TitleRow(name.empty() ? kMaskedText : name));
            seriesTitle = true;
          }
        }
        if ((!previous || previous->stage != place.stage) && !seriesTitle) {
          std::string title = QuestStageTitle(*q, texts);
          if (title == Message(texts, kUnknownStageTitle))
            title = Message(texts, kUnknownGroupTitle);
          rows.push_back(TitleRow(std::move(title)));
        }
        previous = place;
        rows.push_back(QuestRowOf(q, texts));
      }
      return rows;
    }
    case kSortByReward: {
      auto counts = [](const QuestInfo* q) {
        return std::make_tuple(q->units.size(), q->characters.size(), q->items.size(),
                               static_cast<int>(q->countValue), q->abilityEffects.size());
      };
      std::stable_sort(ordered.begin(), ordered.end(), [&](const QuestInfo* a, const QuestInfo* b) {
        if (RewardGroup(*a) != RewardGroup(*b)) return RewardGroup(*a) < RewardGroup(*b);
        return counts(a) > counts(b);
      });
      constexpr int32_t kTitles[] = {102530, 102560, 102570, 108517, 100880, kUnknownGroupTitle};
      int group = -1;
      for (const QuestInfo* q : ordered) {
        if (RewardGroup(*q) != group) {
          group = RewardGroup(*q);
          rows.push_back(TitleRow(Message(texts, kTitles[group])));
        }
        rows.push_back(QuestRowOf(q, texts));
      }
      return rows;
    }
    case kSortByStatus: {
      std::stable_sort(ordered.begin(), ordered.end(), [&](const QuestInfo* a, const QuestInfo* b) {
        return StatusGroup(Status(texts, a->id)) < StatusGroup(Status(texts, b->id));
      });
      constexpr int32_t kTitles[] = {103278, 103281, 103279};
      int group = -1;
      for (const QuestInfo* q : ordered) {
        const int g = StatusGroup(Status(texts, q->id));
        if (g != group) {
          group = g;
          rows.push_back(TitleRow(Message(texts, kTitles[group])));
        }
        rows.push_back(QuestRowOf(q, texts));
      }
      return rows;
    }
    default: {  // by series
      std::stable_sort(ordered.begin(), ordered.end(), [](const QuestInfo* a, const QuestInfo* b) {
        return a->series < b->series;
      });
      std::optional<uint32_t> series;
      for (const QuestInfo* q : ordered) {
        if (!series || *series != q->series) {
          series = q->series;
          std::string name;
          if (!texts.seriesName || !texts.seriesName(q->series, &name))
            name = Message(texts, kUnknownGroupTitle);
          rows.push_back(TitleRow(std::move(name)));
        }
        rows.push_back(QuestRowOf(q, texts));
      }
      return rows;
    }
  }
}

std::vector<const QuestInfo*> FilterStageQuests(const std::vector<const QuestInfo*>& quests,
                                                int32_t filter, const QuestListTexts& texts) {
  std::vector<const QuestInfo*> kept;
  for (const QuestInfo* q : quests) {
    const bool series = IsSeries(texts, q->place);
    const bool keep = filter == kStageStages    ? !series && q->place != kSpecialStageId
                      : filter == kStageSeries  ? series
                      : filter == kStageSpecial ? !series && q->place == kSpecialStageId
                                                : true;
    if (keep) kept.push_back(q);
  }
  return kept;
}

std::vector<QuestRow> BuildStageQuestRows(const std::vector<const QuestInfo*>& quests,
                                          int32_t filter, const QuestListTexts& texts) {
  std::vector<const QuestInfo*> ordered = ById(FilterStageQuests(quests, filter, texts));
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const QuestInfo* q) { return q->contentPack == 0; });
  std::vector<QuestRow> rows;
  if (ordered.empty()) return rows;
  std::optional<std::string> heading;
  if (filter == kStageStages) heading = QuestStageTitle(*ordered.front(), texts);
  if (filter == kStageAll) heading = Message(texts, kStageAll);
  if (filter == kStageSpecial) heading = Message(texts, 103277);
  if (heading && ordered.front()->contentPack == 0) rows.push_back(TitleRow(*heading));
  bool additional = false;
  for (const QuestInfo* q : ordered) {
    if (q->contentPack != 0 && !additional) {
      additional = true;
      rows.push_back(TitleRow(heading.value_or("") + Message(texts, kAdditionalContentSuffix)));
    }
    rows.push_back(QuestRowOf(q, texts));
  }
  return rows;
}

int32_t FindCursorRow(const std::vector<QuestRow>& rows, const QuestInfo* quest) {
  int32_t first = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].title) continue;
    if (rows[i].quest == quest && quest != nullptr) return static_cast<int32_t>(i);
    if (first < 0) first = static_cast<int32_t>(i);
  }
  return std::max(first, 0);
}

int32_t PlaceTopRow(int32_t cursor, int32_t rowCount, int32_t visible) {
  if (cursor < visible) return 0;
  return std::max(0, std::min(cursor, rowCount - visible));
}

int32_t JumpGroup(const std::vector<QuestRow>& rows, int32_t cursor, int direction) {
  std::vector<int32_t> titles;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].title) titles.push_back(static_cast<int32_t>(i));
  const int count = static_cast<int>(titles.size());
  if (count < 2) return cursor;
  int group = count - 1;
  for (int g = 0; g < count; ++g) {
    if (titles[g] < cursor && (g + 1 == count || titles[g + 1] > cursor)) {
      group = g;
      break;
    }
  }
  const int target = (group + (direction < 0 ? -1 : 1) + count) % count;
  for (size_t i = static_cast<size_t>(titles[target]) + 1; i < rows.size(); ++i)
    if (!rows[i].title) return static_cast<int32_t>(i);
  return cursor;
}

}  // namespace CommonLayout
