#pragma once
// Test support: a quest table image from a few fields per quest, each
// list placed after the fixed records.

#include <string>
#include <vector>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"

namespace DatabaseTest {

inline constexpr size_t kQuestSize = 108;

struct QuestSpec {
  uint16_t id = 0;
  uint8_t kind = 0;
  std::vector<Database::SpecId> list1{};
  std::vector<uint16_t> rewards{};
  std::vector<Database::SpecId> machineRewards{};
  uint8_t items = 0;
  uint16_t afterQuest = 0;
  std::vector<int32_t> numbers{};
  std::vector<Database::SpecId> list2{};
  std::vector<Database::SpecId> list3{};
  int32_t target = 0;
};

inline std::string QuestTable(const std::vector<QuestSpec>& quests) {
  size_t extra = 0;
  for (const QuestSpec& q : quests)
    extra += 8 * (q.list1.size() + q.machineRewards.size() + q.list2.size() + q.list3.size()) +
             2 * q.rewards.size() + 4 * q.numbers.size() + 8;
  Image t = TableHeader(Database::kQuestList, 12 + kQuestSize * quests.size() + extra);
  t.S32(8, static_cast<int32_t>(quests.size()));
  size_t tail = 12 + kQuestSize * quests.size();
  for (size_t i = 0; i < quests.size(); ++i) {
    const QuestSpec& q = quests[i];
    const size_t at = 12 + kQuestSize * i;
    t.U8(at + 38, q.kind).U16(at + 92, q.id).U16(at + 102, q.afterQuest).U8(at + 105, q.items);
    t.S32(at + 24, q.target);
    // Each list: its offset (from the record) and count, then entries.
    auto list = [&](size_t field, size_t count, size_t size) {
      t.S32(at + field, static_cast<int32_t>(tail - at))
          .S32(at + field + 4, static_cast<int32_t>(count));
      const size_t start = tail;
      tail += count * size;
      return start;
    };
    auto ids = [&](size_t field, const std::vector<Database::SpecId>& v) {
      size_t p = list(field, v.size(), 8);
      for (const auto& id : v) t.Id(p, id), p += 8;
    };
    ids(0, q.list1);
    ids(8, q.list2);
    ids(16, q.list3);
    ids(64, q.machineRewards);
    size_t p = list(56, q.rewards.size(), 2);
    for (uint16_t r : q.rewards) t.U16(p, r), p += 2;
    p = list(28, q.numbers.size(), 4);
    for (int32_t n : q.numbers) t.S32(p, n), p += 4;
  }
  return t.Bytes();
}

}  // namespace DatabaseTest
