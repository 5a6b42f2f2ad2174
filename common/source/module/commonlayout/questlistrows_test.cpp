#include "common/source/module/commonlayout/questlistrows.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace CommonLayout {
namespace {

// Series words are below 1000, stage ids above. Series 1 holds stages
// 1010 and 1020, series 2 stage 2010; series 3 has an empty name; series
// 9 and stage 3010 are unknown.
class QuestRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texts_.status = [this](uint16_t id) { return status_.count(id) ? status_[id] : 1; };
    texts_.isNew = [](uint16_t id) { return id == 2; };
    texts_.isSeries = [](int32_t place) { return place > 0 && place < 1000; };
    texts_.seriesOfStage = [](int32_t stage, uint32_t* series) {
      if (stage != 1010 && stage != 1020 && stage != 2010) return false;
      *series = static_cast<uint32_t>(stage / 1000);
      return true;
    };
    texts_.seriesName = [](uint32_t series, std::string* name) {
      static const std::map<uint32_t, std::string> names = {{1, "Alpha"}, {2, "Beta"}, {3, ""}};
      auto it = names.find(series);
      if (it == names.end()) return false;
      *name = it->second;
      return true;
    };
    texts_.seriesKind = [](uint32_t series) { return static_cast<int>(series); };
    texts_.stageTitle = [](int32_t stage, std::string* title) {
      static const std::map<int32_t, std::string> titles = {
          {1010, "Dawn"}, {1020, "Noon"}, {2010, "Dusk"}};
      auto it = titles.find(stage);
      if (it == titles.end()) return false;
      *title = it->second;
      return true;
    };
    texts_.stageOpened = [](int32_t stage) { return stage != 1020; };
    texts_.message = [](int32_t id) { return "m" + std::to_string(id); };
    texts_.stageText = [](uint16_t id) {
      return id == 0 ? std::string() : "t" + std::to_string(id);
    };
    texts_.characterLongName = [](const Database::SpecId& id) {
      return "C" + std::to_string(id.second);
    };
    texts_.unitName = [](const Database::SpecId& id) { return "U" + std::to_string(id.second); };
    texts_.abilityName = [](uint16_t id) { return "A" + std::to_string(id); };
  }

  QuestInfo& Add(uint16_t id, uint32_t series, int32_t place) {
    QuestInfo q;
    q.id = id;
    q.series = series;
    q.place = place;
    q.number = id;
    quests_.push_back(q);
    return quests_.back();
  }
  std::vector<const QuestInfo*> All() const {
    std::vector<const QuestInfo*> all;
    for (const QuestInfo& q : quests_) all.push_back(&q);
    return all;
  }
  // Rows as text: "#title" for a title row, the quest id for a quest row.
  static std::vector<std::string> Shape(const std::vector<QuestRow>& rows) {
    std::vector<std::string> shape;
    for (const QuestRow& r : rows)
      shape.push_back(r.title ? "#" + r.text : std::to_string(r.quest->id));
    return shape;
  }

  QuestListTexts texts_;
  std::map<uint16_t, int32_t> status_;
  std::deque<QuestInfo> quests_;
};

using Rows = std::vector<std::string>;

TEST_F(QuestRowsTest, TheFourSortsGroupTheQuestsUnderTheirTitleRows) {
  Add(5, 2, 2010).units = {{0, 7}};
  Add(1, 1, 1020).characters = {{0, 3}};
  Add(3, 9, 3010).countValue = 4;
  Add(2, 1, 1010).items = {1, 2};
  Add(4, 1, 1).abilityEffects = {12};
  Add(6, 0, kSpecialStageId).items = {2};
  status_ = {{1, 2}, {3, 0}};
  struct Case {
    int32_t sort;
    Rows rows;
  };
  const Case cases[] = {
      {kSortBySeries, {"#m102710", "6", "#Alpha", "1", "2", "4", "#Beta", "5", "#m102710", "3"}},
      // Series titles start a series; a stage row follows only on a later
      // change of stage. The special stage and unknown places get no
      // series row; an unknown stage reads the unknown-group title.
      {kSortByPlace,
       {"#Alpha", "4", "#ＳＴＡＧＥ０１： Dawn", "2", "#？？？", "1", "#Beta", "5", "#m102710", "3",
        "#m103292", "6"}},
      {kSortByReward,
       {"#m102530", "5", "#m102560", "1", "#m102570", "6", "#m108517", "3", "#m100880", "4",
        "#m102710", "2"}},
      {kSortByStatus, {"#m103278", "2", "4", "5", "6", "#m103281", "3", "#m103279", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    const std::vector<QuestRow> rows = BuildQuestRows(All(), c.sort, texts_);
    EXPECT_EQ(Shape(rows), c.rows);
    for (const QuestRow& r : rows) {
      EXPECT_EQ(r.isNew, !r.title && r.quest->id == 2);
    }
  }
  EXPECT_TRUE(BuildQuestRows({}, kSortByStatus, texts_).empty());
}

TEST_F(QuestRowsTest, TheStageModeFiltersByKindAndHeadsTheAdditionalContent) {
  Add(1, 1, 1010);
  Add(7, 1, 1);
  Add(3, 0, kSpecialStageId);
  Add(2, 1, 1010).contentPack = 1;
  Add(9, 1, 4).contentPack = 1;
  struct Case {
    int32_t filter;
    Rows rows;
  };
  const Case cases[] = {
      {kStageAll, {"#m102520", "1", "3", "7", "#m102520m103289", "2", "9"}},
      {kStageStages, {"#ＳＴＡＧＥ０１： Dawn", "1", "#ＳＴＡＧＥ０１： Dawnm103289", "2"}},
      {kStageSeries, {"7", "#m103289", "9"}},
      {kStageSpecial, {"#m103277", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(Shape(BuildStageQuestRows(All(), c.filter, texts_)), c.rows);
  }
  Add(20, 2, 2010).contentPack = 2;
  std::vector<const QuestInfo*> onlyAdditional = {&quests_.back()};
  EXPECT_EQ(Shape(BuildStageQuestRows(onlyAdditional, kStageAll, texts_)),
            (Rows{"#m102520m103289", "20"}));
  EXPECT_TRUE(BuildStageQuestRows({}, kStageAll, texts_).empty());
}

TEST_F(QuestRowsTest, DetailTextsMaskHiddenAndUnrevealedQuests) {
  QuestInfo& open = Add(1, 1, 1010);
  open.conditionText = 40;
  open.nameText = 41;
  open.characters = {{0, 1}, {0, 2}};
  QuestInfo& hidden = Add(2, 1, 1010);
  hidden.hidden = 2;
  hidden.nameText = 42;
  hidden.units = {{0, 5}};
  QuestInfo& unopenedStage = Add(3, 1, 1020);
  unopenedStage.countValue = -3;
  QuestInfo& series = Add(4, 2, 2);
  series.items = {3};
  QuestInfo& unknownStage = Add(5, 1, 3010);
  unknownStage.items = {44};
  unknownStage.rewardText = 45;
  texts_.message = [](int32_t id) {
    return id == 103222 ? std::string("x%d more") : "m" + std::to_string(id);
  };
  status_ = {{2, 0}};
  struct Case {
    const QuestInfo* quest;
    QuestDetail detail;
    std::string name;
  };
  const Case cases[] = {
      {&open, {"ＳＴＡＧＥ０１： Dawn", "t40", "C1m103288C2", 0}, "t41"},
      {&hidden, {"？？？", "？？？", "？？？", 1}, "？？？"},
      {&unopenedStage, {"？？？", "", "x-3 more", 3}, ""},
      {&series, {"m109113", "", "m103214", 2}, ""},
      {&unknownStage, {"m100922", "", "t45", 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quest->id);
    const QuestDetail d = DescribeQuest(*c.quest, texts_);
    EXPECT_EQ(d.stageTitle, c.detail.stageTitle);
    EXPECT_EQ(d.condition, c.detail.condition);
    EXPECT_EQ(d.reward, c.detail.reward);
    EXPECT_EQ(d.rewardSwitch, c.detail.rewardSwitch);
    EXPECT_EQ(QuestRowName(*c.quest, texts_), c.name);
  }
  // Once revealed, the hidden quest's name shows while its texts stay
  // masked until it is cleared.
  status_[2] = 1;
  EXPECT_EQ(QuestRowName(hidden, texts_), "t42");
  EXPECT_EQ(DescribeQuest(hidden, texts_).reward, "？？？");
  status_[2] = 2;
  EXPECT_EQ(DescribeQuest(hidden, texts_).reward, "U5");
  hidden.items = {1, 2};
  EXPECT_EQ(DescribeQuest(hidden, texts_).rewardSwitch, 9);
}

TEST_F(QuestRowsTest, TheCursorKeepsItsQuestAcrossSortsAndGroupJumpsWrap) {
  for (uint16_t id = 1; id <= 6; ++id) Add(id, id <= 3 ? 1 : 2, 1010);
  status_ = {{2, 2}, {5, 2}};
  const std::vector<QuestRow> bySeries = BuildQuestRows(All(), kSortBySeries, texts_);
  ASSERT_EQ(Shape(bySeries), (Rows{"#Alpha", "1", "2", "3", "#Beta", "4", "5", "6"}));
  const std::vector<QuestRow> byStatus = BuildQuestRows(All(), kSortByStatus, texts_);
  const int32_t cursor = FindCursorRow(byStatus, bySeries[6].quest);
  ASSERT_FALSE(byStatus[static_cast<size_t>(cursor)].title);
  EXPECT_EQ(byStatus[static_cast<size_t>(cursor)].quest->id, 5);
  QuestInfo elsewhere;
  EXPECT_EQ(FindCursorRow(bySeries, &elsewhere), 1)
      << "an unlisted quest starts on the first quest row";
  EXPECT_EQ(FindCursorRow({}, &elsewhere), 0);

  struct Jump {
    int32_t cursor;
    int direction;
    int32_t to;
  };
  const Jump jumps[] = {{2, +1, 5}, {6, +1, 1}, {1, -1, 5}, {7, -1, 1}};
  for (const Jump& j : jumps)
    EXPECT_EQ(JumpGroup(bySeries, j.cursor, j.direction), j.to) << j.cursor;
  const std::vector<QuestRow> single = BuildQuestRows(All(), kSortByReward, texts_);
  ASSERT_EQ(single.size(), 7u);
  EXPECT_EQ(JumpGroup(single, 3, +1), 3) << "one title row: no jump";

  struct Top {
    int32_t cursor, rows, visible, top;
  };
  const Top tops[] = {{3, 20, 7, 0}, {7, 20, 7, 7}, {18, 20, 7, 13}, {9, 8, 10, 0}};
  for (const Top& t : tops)
    EXPECT_EQ(PlaceTopRow(t.cursor, t.rows, t.visible), t.top) << t.cursor << "/" << t.rows;
}

}  // namespace
}  // namespace CommonLayout
