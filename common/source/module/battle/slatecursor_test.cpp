#include "common/source/module/battle/slatecursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/voicekey.h"

namespace Btl {
namespace {

// A record with the given file names, staged from `side`.
std::unique_ptr<Scene::SceneRecord> CursorRecord(std::vector<const char*> names, uint32_t side = 0,
                                                 uint32_t kind = 2) {
  auto record = std::make_unique<Scene::SceneRecord>();
  for (size_t i = 0; i < names.size(); ++i) {
    std::snprintf(record->files[i].name, sizeof(record->files[i].name), "%s", names[i]);
  }
  record->side = side;
  record->sceneKind = kind;
  return record;
}

// (record, entry) of every scene on screen, in play order.
std::vector<std::pair<size_t, size_t>> CursorWalk(const Slate& slate, SlateCursor* cursor) {
  std::vector<std::pair<size_t, size_t>> played;
  cursor->Reset(slate);
  while (!cursor->NoMoreScenes(slate) && played.size() < 20) {
    cursor->Advance(slate);
    played.emplace_back(cursor->currentRecord, cursor->currentEntry);
  }
  return played;
}

TEST(SlateCursorTest, WalksEachRecordsFilesInOrderUpToTheFirstEmptyName) {
  Slate slate;
  slate.records.push_back(CursorRecord({"a1", "a2", "a3"}));
  slate.records.push_back(CursorRecord({"b1", "", "b3"}));  // an empty name ends the record
  slate.records.push_back(CursorRecord({"c1", "c2", "c3", "c4", "c5", "c6"}));
  SlateCursor cursor;
  EXPECT_EQ(CursorWalk(slate, &cursor),
            (std::vector<std::pair<size_t, size_t>>{
                {0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
  EXPECT_EQ(cursor.NextRecord(slate), nullptr);

  Slate empty;
  EXPECT_TRUE(CursorWalk(empty, &cursor).empty());
  EXPECT_EQ(cursor.NextRecord(empty), nullptr);
}

TEST(SlateCursorTest, TheCounterStartsWithTheFirstLaterSideOneSceneThatIsNoResult) {
  const struct {
    const char* what;
    bool counterFlag;
    std::vector<std::pair<uint32_t, uint32_t>> sidesAndKinds;
    int counter;  // -1: none
  } cases[] = {
      {"the defender answers", true, {{1, 2}, {0, 4}, {1, 11}, {1, 2}, {1, 3}}, 3},
      {"the opening record does not count", true, {{1, 2}, {0, 11}}, -1},
      {"no counter in the slate", false, {{0, 2}, {1, 2}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Slate slate;
    slate.counterFlag = c.counterFlag;
    for (const auto& [side, kind] : c.sidesAndKinds)
      slate.records.push_back(CursorRecord({"x"}, side, kind));
    SlateCursor cursor;
    cursor.Reset(slate);
    EXPECT_EQ(cursor.counterRecord, c.counter < 0 ? nullptr : slate.records[c.counter].get());
    std::vector<size_t> startsCounter;
    for (; !cursor.NoMoreScenes(slate); cursor.Advance(slate)) {
      if (cursor.NextStartsCounter(slate)) startsCounter.push_back(cursor.nextRecord);
    }
    EXPECT_EQ(startsCounter, c.counter < 0 ? std::vector<size_t>{}
                                           : std::vector<size_t>{static_cast<size_t>(c.counter)});
  }
}

uint32_t CursorPacked(const char* specId) {
  Database::PackedSpecId id;
  EXPECT_TRUE(id.Parse(specId));
  return id.value;
}

TEST(SlateCursorTest, SceneFilesLiveInTheFolderTheirNameAndTargetChoose) {
  Slate slate;
  slate.requests[1].resize(2);
  slate.requests[1][1].sceneUnitId = CursorPacked("G1300U00100");
  slate.requests[0].resize(1);
  slate.requests[0][0].sceneUnitId = CursorPacked("G1300W00100");
  const std::set<std::string> files = {
      "data/battle/scene/ms/G1300U00100_r",
      "data/battle/scene/general/b100_g.asp",
      "data/battle/scene/ms/G1300U00100_r/u100_g.asp",
      "data/battle/scene/ca/c100_g.asp",
  };
  const auto exists = [&](const std::string& path) { return files.count(path) != 0; };
  const struct {
    const char* name;
    uint32_t targetSide, isReaction, targetIndex, requestIndex;
    uint8_t enemySide;
    uint32_t terrain;
    const char* path;  // null: none
  } cases[] = {
      {"c100", 1, 0, 0, 1, 0, 2, "data/battle/scene/ca/c100.asp"},  // no "_g" for 'c'
      {"g100", 1, 0, 0, 1, 0, 0, "data/battle/scene/ga/g100.asp"},
      {"r12_win", 1, 0, 0, 1, 0, 2, "data/battle/scene/custom/r12/r12_win.asp"},
      {"b100", 1, 0, 0, 1, 0, 0, "data/battle/scene/general/b100.asp"},
      {"b100", 1, 0, 0, 1, 0, 16, "data/battle/scene/general/b100_g.asp"},
      {"b100", 1, 0, 0, 1, 0, 4, "data/battle/scene/general/b100.asp"},  // not a ground kind
      {"b200", 1, 0, 0, 1, 0, 2, "data/battle/scene/general/b200.asp"},  // no "_g" file
      {"u100", 1, 0, 0, 1, 0, 0, "data/battle/scene/ms/G1300U00100/u100.asp"},
      {"u100", 1, 0, 0, 1, 1, 1024, "data/battle/scene/ms/G1300U00100_r/u100_g.asp"},
      // A reaction looks at entry 10 + target; a warship uses "ws/", and
      // its "_r" folder does not exist.
      {"w100", 0, 1, 2, 0, 1, 0, "data/battle/scene/ws/G1300W00100/w100.asp"},
      {"u100", 1, 0, 0, 2, 0, 0, nullptr},   // no such request
      {"u100", 2, 0, 0, 0, 0, 0, nullptr},   // no such side
      {"u100", 1, 0, 25, 1, 0, 0, nullptr},  // no such unit entry
      {"", 1, 0, 0, 1, 0, 0, nullptr},
      {"../b100", 1, 0, 0, 1, 0, 0, nullptr},
      {"b1/00", 1, 0, 0, 1, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " terrain " << c.terrain);
    Scene::SceneRecord record;
    record.targetSide = c.targetSide;
    record.isReaction = c.isReaction;
    record.targetIndex = c.targetIndex;
    if (c.isReaction * 10 + c.targetIndex < 20)
      record.units[c.isReaction * 10 + c.targetIndex].requestIndex =
          static_cast<int32_t>(c.requestIndex);
    record.isEnemySide = c.enemySide;
    record.terrainFlags = c.terrain;
    const std::optional<std::string> path = SceneFilePath(c.name, record, slate, exists);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value()) << *path;
    } else {
      EXPECT_EQ(path.value_or("(none)"), c.path);
    }
  }
  // A name that fills its field without a terminator is refused too.
  Scene::SceneRecord record;
  std::memset(record.files[0].name, 'b', sizeof(record.files[0].name));
  EXPECT_FALSE(SceneFilePath(record.files[0].name, record, slate, exists).has_value());
}

}  // namespace
}  // namespace Btl
