#include "middleware/mware/aura/lowlevel/mwaura_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

struct ListVisits {
  std::vector<intptr_t> items;
  MwAuraPtrList* list = nullptr;
  intptr_t remove = 0;  // the visit of this item removes it
};

void VisitItem(void* user, void* item) {
  auto* visits = static_cast<ListVisits*>(user);
  visits->items.push_back(reinterpret_cast<intptr_t>(item));
  if (visits->list != nullptr && reinterpret_cast<intptr_t>(item) == visits->remove)
    mwAuraPtrList_Remove(visits->list, item);
}

void* Item(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(AuraPtrListTest, AFullListRefusesWithTheRegistrationMessage) {
  alignas(8) uint8_t work[256];
  MwWorkArea area;
  mwWorkArea_Init(work + 1, sizeof(work) - 1, &area);  // a start off the alignment
  MwAuraPtrList* list = mwAuraPtrList_Create(3, &area);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % 8, 0u);
  EXPECT_LE(mwWorkArea_GetUsedSize(&area), static_cast<size_t>(mwAuraPtrList_CalculateWorkSize(3)));
  mwtest::ErrorCapture errors;
  for (intptr_t n = 1; n <= 3; ++n) ASSERT_EQ(mwAuraPtrList_Append(list, Item(n)), MW_RESULT_OK);
  EXPECT_TRUE(errors.Messages().empty());
  EXPECT_EQ(mwAuraPtrList_Append(list, Item(4)), MW_RESULT_NG);
  EXPECT_EQ(errors.Messages(),
            (std::vector<std::string>{"E2014062604:Registration of node item failed. (Increase "
                                      "max_virtual_voices of MwAuraExConfig.)"}));
  EXPECT_EQ(mwAuraPtrList_GetCount(list), 3);
  EXPECT_EQ(mwAuraPtrList_GetItem(list, 3), nullptr);
  EXPECT_EQ(mwAuraPtrList_GetItem(list, -1), nullptr);

  // A list too large for what is left of the area is refused.
  EXPECT_EQ(mwAuraPtrList_Create(1000, &area), nullptr);
  EXPECT_EQ(mwAuraPtrList_Create(-1, &area), nullptr);
  EXPECT_EQ(mwAuraPtrList_CalculateWorkSize(-1), -1);
}

TEST(AuraPtrListTest, RemoveTakesTheFirstEqualItemAndTheWalkSurvivesSelfRemoval) {
  alignas(8) uint8_t work[256];
  MwWorkArea area;
  mwWorkArea_Init(work, sizeof(work), &area);
  MwAuraPtrList* list = mwAuraPtrList_Create(8, &area);
  ASSERT_NE(list, nullptr);
  for (intptr_t n : {1, 2, 3, 2, 5}) ASSERT_EQ(mwAuraPtrList_Append(list, Item(n)), 0);
  ASSERT_EQ(mwAuraPtrList_Remove(list, Item(2)), MW_RESULT_OK);
  EXPECT_EQ(mwAuraPtrList_Remove(list, Item(9)), MW_RESULT_NG);
  ListVisits seen;
  mwAuraPtrList_ForEach(list, VisitItem, &seen);
  EXPECT_EQ(seen.items, (std::vector<intptr_t>{1, 3, 2, 5}));

  // Each item removes itself as it is visited: all are visited once.
  for (intptr_t remove : {1, 3, 5}) {
    ListVisits walk;
    walk.list = list;
    walk.remove = remove;
    const std::vector<intptr_t> before = [&] {
      ListVisits v;
      mwAuraPtrList_ForEach(list, VisitItem, &v);
      return v.items;
    }();
    mwAuraPtrList_ForEach(list, VisitItem, &walk);
    EXPECT_EQ(walk.items, before) << remove;
    EXPECT_EQ(mwAuraPtrList_Contains(list, Item(remove)), 0);
  }
  EXPECT_EQ(mwAuraPtrList_GetCount(list), 1);
  EXPECT_EQ(mwAuraPtrList_GetItem(list, 0), Item(2));

  ListVisits destroyed;
  mwAuraPtrList_Destroy(list, VisitItem, &destroyed);
  EXPECT_EQ(destroyed.items, (std::vector<intptr_t>{2}));
  EXPECT_EQ(mwAuraPtrList_GetCount(list), 0);
  EXPECT_EQ(mwAuraPtrList_Append(list, Item(7)), MW_RESULT_OK);
}

TEST(MwListTest, NodesInCallerMemoryAppendRemoveAndDestroyInOrder) {
  alignas(8) uint8_t record[MW_LIST_WORK_SIZE + 1];
  EXPECT_EQ(mwList_Create(record + 1, sizeof(MwList) - 1), nullptr);  // too small
  MwList* list = mwList_Create(record + 1, MW_LIST_WORK_SIZE);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % 8, 0u);

  alignas(8) uint8_t nodes[4][MW_LIST_NODE_WORK_SIZE + 1];
  MwListNode* made[4];
  for (int i = 0; i < 4; ++i) {
    made[i] = mwList_Append(list, Item(i + 1), nodes[i] + 1, MW_LIST_NODE_WORK_SIZE);
    ASSERT_NE(made[i], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made[i]) % 8, 0u);
  }
  EXPECT_EQ(mwList_Append(list, Item(9), nodes[0], 4), nullptr);
  EXPECT_EQ(mwList_GetCount(list), 4);

  // Middle, tail, then a node that is not on the list (any more).
  EXPECT_EQ(mwList_Remove(list, made[1]), Item(2));
  EXPECT_EQ(mwList_Remove(list, made[3]), Item(4));
  EXPECT_EQ(mwList_Remove(list, made[3]), nullptr);
  EXPECT_EQ(mwList_GetCount(list), 2);
  // The tail moved back: a new node follows item 3.
  alignas(8) uint8_t extra[MW_LIST_NODE_WORK_SIZE];
  ASSERT_NE(mwList_Append(list, Item(5), extra, sizeof(extra)), nullptr);
  ListVisits seen;
  mwList_ForEach(list, &seen, VisitItem);
  EXPECT_EQ(seen.items, (std::vector<intptr_t>{1, 3, 5}));

  ListVisits destroyed;
  mwList_Destroy(list, &destroyed, VisitItem);
  EXPECT_EQ(destroyed.items, (std::vector<intptr_t>{1, 3, 5}));
  EXPECT_EQ(mwList_GetCount(list), 0);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  // The head removed from a one-node list leaves it empty.
  MwListNode* only = mwList_Append(list, Item(8), nodes[0], sizeof(nodes[0]));
  EXPECT_EQ(mwList_Remove(list, only), Item(8));
  EXPECT_EQ(list->tail, nullptr);
}

}  // namespace
