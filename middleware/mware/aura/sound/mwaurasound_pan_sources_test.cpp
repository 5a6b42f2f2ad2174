#include "middleware/mware/aura/sound/mwaurasound_pan_sources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// Sources and lists in test-owned work; the module is up for each test and
// taken down at its end, which must leave the registry empty.
class ExtSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { mwAuraEx3dSource_InitializeModule(); }
  void TearDown() override {
    mwAuraEx3dSource_FinalizeModule();
    EXPECT_EQ(mwAuraEx3dSource_GetCount(), 0);
    EXPECT_EQ(mwAuraEx3dSourceList_GetCount(), 0);
  }
  MwAuraExExtSourceHn Source() {
    work_.emplace_back(static_cast<size_t>(mwAuraEx3dSource_CalculateWorkSize()));
    return mwAuraEx3dSource_Create(work_.back().data(), static_cast<int32_t>(work_.back().size()));
  }
  MwAuraExExtSourceListHn List() {
    work_.emplace_back(static_cast<size_t>(mwAuraEx3dSourceList_CalculateWorkSize()));
    return mwAuraEx3dSourceList_Create(work_.back().data(),
                                       static_cast<int32_t>(work_.back().size()));
  }
  static std::vector<MwAuraExExtSourceHn> Ring(MwAuraExExtSourceListHn l) {
    std::vector<MwAuraExExtSourceHn> out(8);
    out.resize(static_cast<size_t>(mwAuraEx3dSourceList_GetSources(l, out.data(), 8)));
    return out;
  }

  std::vector<std::vector<uint8_t>> work_;
};

TEST_F(ExtSourceTest, ListsAreRingsOfSources) {
  MwAuraExExtSourceListHn list = List();
  MwAuraExExtSourceListHn other = List();
  MwAuraExExtSourceHn a = Source();
  MwAuraExExtSourceHn b = Source();
  MwAuraExExtSourceHn c = Source();
  ASSERT_NE(c, nullptr);
  for (MwAuraExExtSourceHn s : {a, b, c}) ASSERT_EQ(mwAuraEx3dSourceList_Add(list, s), 1);
  EXPECT_EQ(Ring(list), (std::vector<MwAuraExExtSourceHn>{a, b, c}));
  ASSERT_EQ(mwAuraEx3dSourceList_Remove(list, b), 1);
  EXPECT_EQ(Ring(list), (std::vector<MwAuraExExtSourceHn>{a, c}));
  ASSERT_EQ(mwAuraEx3dSourceList_Add(other, a), 1);  // moves to the other list
  EXPECT_EQ(Ring(list), (std::vector<MwAuraExExtSourceHn>{c}));
  EXPECT_EQ(Ring(other), (std::vector<MwAuraExExtSourceHn>{a}));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraEx3dSourceList_Remove(list, b), 0);  // in no list
    EXPECT_EQ(mwAuraEx3dSourceList_Remove(list, a), 0);  // in the other list
    EXPECT_EQ(mwAuraEx3dSourceList_Remove(nullptr, a), 0);
    ASSERT_EQ(mwAuraEx3dSourceList_Remove(list, c), 1);
    EXPECT_TRUE(Ring(list).empty());
    EXPECT_EQ(mwAuraEx3dSourceList_Remove(list, c), 0);  // empty list
    for (const char* id : {"E2017022700", "E2017022322", "E2017022200", "E2017022321"})
      EXPECT_EQ(errors.Count(id), 1) << id << errors.Dump();
  }
  // A source a player uses cannot be destroyed; destroying a list leaves
  // its sources registered, in no list.
  mwAuraEx3dSource_AddPlayerUse(a, 1);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraEx3dSource_Destroy(a), 0);
    EXPECT_EQ(errors.Count("E2017031600"), 1) << errors.Dump();
    EXPECT_EQ(mwAuraEx3dSource_Destroy(nullptr), 0);
    EXPECT_EQ(mwAuraEx3dSourceList_Destroy(nullptr), 0);
    EXPECT_EQ(errors.Count("E2010112500"), 1);
    EXPECT_EQ(errors.Count("E2010112512"), 1);
  }
  mwAuraEx3dSource_AddPlayerUse(a, -1);
  ASSERT_EQ(mwAuraEx3dSourceList_Destroy(other), 1);
  EXPECT_EQ(mwAuraEx3dSource_GetCount(), 3);
  EXPECT_EQ(mwAuraEx3dSourceList_GetCount(), 1);
  EXPECT_EQ(mwAuraEx3dSource_Destroy(a), 1);
  EXPECT_EQ(mwAuraEx3dSource_GetCount(), 2);
  // Updated marks clear each frame; a change marks the source and its list.
  mwAuraEx3dSourceList_Add(list, b);
  mwAuraEx3dSource_ResetUpdateFlags();
  EXPECT_EQ(mwAuraEx3dSource_IsUpdated(b), 0);
  EXPECT_EQ(mwAuraEx3dSourceList_IsUpdated(list), 0);
  mwAuraEx3dSource_MarkUpdated(b);
  EXPECT_EQ(mwAuraEx3dSource_IsUpdated(b), 1);
  EXPECT_EQ(mwAuraEx3dSourceList_IsUpdated(list), 1);
  // The rest goes with the module's last reference (checked by TearDown),
  // not with an inner one.
  mwAuraEx3dSource_InitializeModule();
  mwAuraEx3dSource_FinalizeModule();
  EXPECT_EQ(mwAuraEx3dSource_GetCount(), 2);
}

TEST_F(ExtSourceTest, CreationNeedsTheModuleAndRoom) {
  mwtest::ErrorCapture errors;
  uint8_t small[8];
  EXPECT_EQ(mwAuraEx3dSource_Create(small, sizeof(small)), nullptr);
  EXPECT_EQ(mwAuraEx3dSourceList_Create(nullptr, 64), nullptr);
  mwAuraEx3dSource_FinalizeModule();
  EXPECT_EQ(Source(), nullptr);
  EXPECT_EQ(errors.Count("E2017022101"), 1) << errors.Dump();
  mwAuraEx3dSource_InitializeModule();
}

// Players on other threads change lists while the server clears the marks.
TEST_F(ExtSourceTest, ListsChangeSafelyFromSeveralThreads) {
  constexpr int32_t kThreads = 3;
  std::vector<MwAuraExExtSourceListHn> lists;
  std::vector<std::vector<MwAuraExExtSourceHn>> sources(kThreads);
  for (int32_t t = 0; t < kThreads; ++t) {
    lists.push_back(List());
    for (int32_t i = 0; i < 4; ++i) sources[static_cast<size_t>(t)].push_back(Source());
  }
  std::atomic<bool> stop{false};
  std::thread server([&stop] {
    while (!stop.load()) mwAuraEx3dSource_ResetUpdateFlags();
  });
  std::vector<std::thread> players;
  for (int32_t t = 0; t < kThreads; ++t) {
    players.emplace_back([&, t] {
      const auto& mine = sources[static_cast<size_t>(t)];
      // Each thread moves its sources between its own list and the next
      // thread's list.
      MwAuraExExtSourceListHn own = lists[static_cast<size_t>(t)];
      MwAuraExExtSourceListHn next = lists[static_cast<size_t>((t + 1) % kThreads)];
      for (int32_t round = 0; round < 300; ++round) {
        for (MwAuraExExtSourceHn s : mine) mwAuraEx3dSourceList_Add(round % 2 ? own : next, s);
        mwAuraEx3dSourceList_GetSources(own, nullptr, 0);
      }
      for (MwAuraExExtSourceHn s : mine) mwAuraEx3dSourceList_Add(own, s);
    });
  }
  for (std::thread& p : players) p.join();
  stop.store(true);
  server.join();
  for (int32_t t = 0; t < kThreads; ++t) EXPECT_EQ(Ring(lists[static_cast<size_t>(t)]).size(), 4u);
}

}  // namespace
