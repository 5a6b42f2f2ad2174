#include "middleware/mware/aura/auraex/mwauraex_aisac.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A small cue table of AISACs: each has a control id, a random range and
// graphs that are straight lines y = a + b x (a graph with b = 99 fails
// to evaluate).
struct AisacTestGraph {
  int32_t type;
  float a;
  float b;
};
struct AisacTestAisac {
  int32_t control;
  float random_range;
  std::vector<AisacTestGraph> graphs;
};
struct AisacTestTable {
  std::vector<AisacTestAisac> aisacs;
};
const AisacTestAisac& AisacOf(const void* t, int32_t i) {
  return static_cast<const AisacTestTable*>(t)->aisacs[static_cast<size_t>(i)];
}
const MwAuraExAisacTableOperations kAisacTestOps = {
    [](const void* t, int32_t i) { return AisacOf(t, i).control; },
    [](const void* t, int32_t i) { return static_cast<int32_t>(AisacOf(t, i).graphs.size()); },
    [](const void* t, int32_t i, int32_t g) {
      return AisacOf(t, i).graphs[static_cast<size_t>(g)].type;
    },
    [](const void* t, int32_t i) { return AisacOf(t, i).random_range; },
    [](const void* t, int32_t i, int32_t g, float x, float* out) {
      const AisacTestGraph& graph = AisacOf(t, i).graphs[static_cast<size_t>(g)];
      if (graph.b == 99.0f) return 0;
      *out = graph.a + graph.b * x;
      return 1;
    },
};

class AisacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_.assign(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(64)), 0);
    mwAuraExParameter_InitializePool(pool_.data(), static_cast<int64_t>(pool_.size()));
    mwAuraExAisac_SetTableOperations(&kAisacTestOps);
  }
  void TearDown() override {
    for (MwAuraExParameterSetHn s : sets_) mwAuraExParameterSet_Destroy(s);
    EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
    mwAuraExParameter_FinalizePool();
    mwAuraExAisac_SetTableOperations(nullptr);
  }
  MwAuraExParameterSetHn NewSet(int32_t kind = 0, int32_t controls = 4, int32_t groups = 2) {
    const int64_t size = mwAuraExParameterSet_CalculateWorkSize(controls, groups);
    work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
    MwAuraExParameterSetHn s =
        mwAuraExParameterSet_Create(controls, groups, kind, work_.back().get(), size);
    if (s != nullptr) sets_.push_back(s);
    return s;
  }
  static float Value(MwAuraExParameterSetHn s, int32_t id) {
    float v = -999.0f;
    EXPECT_EQ(mwAuraExParameter_Get(s, id, &v), 1) << id;
    return v;
  }

  std::vector<uint8_t> pool_;
  std::vector<std::unique_ptr<uint8_t[]>> work_;
  std::vector<MwAuraExParameterSetHn> sets_;
};

TEST_F(AisacTest, ControlIdsAndGraphTypes) {
  EXPECT_EQ(mwAuraExAisac_ControlReferenceToId(5), 3005);
  EXPECT_EQ(mwAuraExAisac_ControlReferenceToId(0x8000 | 0x4000 | 7), 7 + 35768);
  EXPECT_EQ(mwAuraExAisac_ControlReferenceToId(0x4000 | 7), (3007) | 0x4000);
  struct {
    int32_t type;
    int32_t id;
  } const cases[] = {{1, 0},     {2, 3},    {7, 102},  {14, 109}, {15, 5},   {19, 10}, {20, 1000},
                     {35, 1015}, {36, 143}, {43, 158}, {44, 167}, {51, 174}, {52, 101}};
  for (const auto& c : cases) {
    EXPECT_EQ(mwAuraExAisac_GraphTypeToParameter(c.type), c.id) << c.type;
    EXPECT_EQ(mwAuraExAisac_ParameterToGraphType(c.id), c.type) << c.id;
  }
  EXPECT_EQ(mwAuraExAisac_GraphTypeToParameter(0), MW_AURAEX_PARAMETER_NONE);
  EXPECT_EQ(mwAuraExAisac_GraphTypeToParameter(53), MW_AURAEX_PARAMETER_NONE);
  EXPECT_EQ(mwAuraExAisac_ParameterToGraphType(1016), -1);
}

TEST_F(AisacTest, ControlsAreStoredAndTheLaterSetOfAChainWins) {
  MwAuraExParameterSetHn player = NewSet(0, 2);
  MwAuraExParameterSetHn playback = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK, 2);
  EXPECT_EQ(mwAuraExAisacControl_Set(player, 1000, 0.25f, 0), 0);
  EXPECT_EQ(mwAuraExAisacControl_Set(player, 1000, 0.5f, 0), 0);  // kept without overwrite
  EXPECT_FLOAT_EQ(Value(player, 1000), 0.25f);
  EXPECT_EQ(mwAuraExAisacControl_Set(player, 1000, 0.5f, 1), 0);
  EXPECT_FLOAT_EQ(Value(player, 1000), 0.5f);
  // Reading an absent control adds it with 0; a full list is refused.
  EXPECT_FLOAT_EQ(Value(player, 1005), 0.0f);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExAisacControl_Set(player, 1006, 1.0f, 1), -1);
    EXPECT_EQ(errors.Count("E2013091001"), 1) << errors.Dump();
  }
  mwAuraExAisacControl_Set(playback, 1000, 0.75f, 1);
  mwAuraExParameterSet_SetUpper(playback, player);
  MwAuraExParameterChain chain{};
  mwAuraExParameterSet_BuildChain(playback, &chain);
  ASSERT_EQ(chain.sets[0], player);
  float v = 0.0f;
  ASSERT_EQ(mwAuraExAisacControl_GetValue(player, 1000, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.75f);  // the playback set comes later in the chain
  ASSERT_EQ(mwAuraExAisacControl_GetValue(player, 1005, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(mwAuraExAisacControl_GetValue(playback, 1001, &v), 0);
}

TEST_F(AisacTest, GraphsDriveParametersBusSendsAndOtherControls) {
  // AISAC 0, driven by control 0, supplies control 1 (graph type 21: y =
  // 0.5 x); AISAC 1, driven by control 1, drives the volume (type 1:
  // y = 1 - x), the level of bus 1 (type 8: y = 2 x) and the pitch (type 2).
  AisacTestTable table{{{1000, 0, {{21, 0, 0.5f}}},
                        {1001, 0, {{1, 1, -1}, {8, 0, 2}, {2, 100, 0}}},
                        {1002, 0, {{21, 0, 99}}}}};
  MwAuraExParameterSetHn source = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  ASSERT_EQ(mwAuraExAisac_Attach(source, 0, &table), 1);
  ASSERT_EQ(mwAuraExAisac_Attach(source, 1, &table), 1);
  ASSERT_EQ(mwAuraExAisac_Attach(source, 1, &table), 1);  // already attached
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(source, 1), 1);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(source, 2), 0xFFFF);
  mwAuraExAisacControl_Set(source, 1000, 0.5f, 1);
  float v = 0.0f;
  ASSERT_EQ(mwAuraExAisacControl_GetValue(source, 1001, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(mwAuraExAisac_IsControlUsed(source, 1001), 1);
  EXPECT_EQ(mwAuraExAisac_IsControlUsed(source, 1003), 0);

  MwAuraExParameterSetHn target = NewSet();
  mwAuraExParameter_Set(target, MW_AURAEX_PARAM_VOLUME, 0.5f);
  mwAuraExParameter_Set(target, MW_AURAEX_PARAM_PITCH, 50.0f);
  mwAuraExBusSend_Set(target, 1, 1, 0, 0.25f, 0, 0.0f);
  mwAuraExAisac_ApplyAll(target, source);
  EXPECT_FLOAT_EQ(Value(target, MW_AURAEX_PARAM_VOLUME), 0.5f * 0.75f);  // volumes multiply
  EXPECT_FLOAT_EQ(Value(target, MW_AURAEX_PARAM_PITCH), 150.0f);         // pitches add
  EXPECT_FLOAT_EQ(Value(target, MW_AURAEX_PARAM_BUS_SEND + 1), 0.25f * 0.5f);
  ASSERT_EQ(mwAuraExAisacControl_GetValue(target, 1001, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.25f);

  // A graph that fails to evaluate gives the control 0, reported.
  MwAuraExParameterSetHn broken = NewSet();
  mwAuraExAisac_Attach(broken, 2, &table);
  mwAuraExAisacControl_Set(broken, 1002, 0.5f, 1);
  mwtest::ErrorCapture errors;
  ASSERT_EQ(mwAuraExAisacControl_GetValue(broken, 1001, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(errors.Count("E2014010730"), 1) << errors.Dump();
}

TEST_F(AisacTest, MergingAChainAppliesItsAisacs) {
  // The player's AISAC is driven by a control the playback sets.
  AisacTestTable table{{{1003, 0, {{1, 0, 1}}}}};
  MwAuraExParameterSetHn player = NewSet();
  MwAuraExParameterSetHn playback = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  MwAuraExParameterSetHn merged = NewSet();
  mwAuraExAisac_Attach(player, 0, &table);
  mwAuraExParameter_Set(player, MW_AURAEX_PARAM_VOLUME, 0.5f);
  mwAuraExParameter_Set(playback, 1003, 0.5f);
  mwAuraExParameterSet_SetUpper(playback, player);
  MwAuraExParameterChain chain{};
  mwAuraExParameterSet_BuildChain(playback, &chain);
  ASSERT_EQ(mwAuraExParameterSet_MergeChain(merged, &chain, playback), 1);
  EXPECT_FLOAT_EQ(Value(merged, MW_AURAEX_PARAM_VOLUME), 0.25f);
}

TEST_F(AisacTest, RandomisedAisacsSpreadTheControlValue) {
  AisacTestTable table{{{1000, 0.25f, {{1, 0, 1}}}, {1001, 0, {{2, 0, 100}}}}};
  MwAuraExParameterSetHn head = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  mwAuraExAisac_Attach(head, 0, &table);
  mwAuraExAisac_Attach(head, 1, &table);  // no random range: not applied
  mwAuraExAisacControl_Set(head, 1000, 0.9f, 1);
  mwAuraExAisacControl_Set(head, 1001, 1.0f, 1);
  const MwAuraExRandomSource* random = mwAuraEx_GetBuiltinRandomSource();
  std::vector<uint8_t> rng_work(static_cast<size_t>(random->calculate_work_size()) * 2);
  MwAuraExRngHn rng = random->create(rng_work.data(), random->calculate_work_size());
  MwAuraExRngHn twin = random->create(rng_work.data() + random->calculate_work_size(),
                                      random->calculate_work_size());
  for (uint32_t seed : {1u, 7u, 12345u}) {
    random->set_seed(rng, seed);
    random->set_seed(twin, seed);
    MwAuraExParameterSetHn target = NewSet();
    mwAuraExAisac_ApplyRandomized(target, head, rng);
    // 0.9 spread by 0.25 within 0..1: uniform over 0.65 .. 1.0.
    const double n = random->random_range(twin, 0, 0x7FFFFFFF);
    EXPECT_NEAR(Value(target, MW_AURAEX_PARAM_VOLUME), 0.65 + n * 0.35 / 2147483648.0, 1e-5);
    EXPECT_EQ(mwAuraExParameter_GetStoredBits(target, MW_AURAEX_PARAM_PITCH),
              MW_AURAEX_PARAMETER_UNSET);
  }
  random->destroy(rng);
  random->destroy(twin);
}

TEST_F(AisacTest, BusSendsStaySortedAndMerge) {
  MwAuraExParameterSetHn s = NewSet();
  for (int32_t bus : {5, 1, 3}) ASSERT_EQ(mwAuraExBusSend_Set(s, bus, 1, 0, 0.5f, 0, 0.0f), 1);
  MwAuraExBusSend b{};
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(mwAuraExBusSend_GetAt(s, i, &b), 1);
    EXPECT_EQ(b.bus, 1 + 2 * i);
  }
  // Parameter ids reach the same records: 102 + bus the level, 110 + bus
  // the offset; an absent bus reads its default.
  EXPECT_EQ(mwAuraExParameter_Set(s, MW_AURAEX_PARAM_BUS_SEND_B + 3, 2.0f), 1);
  ASSERT_EQ(mwAuraExBusSend_Find(s, 3, &b), 1);
  EXPECT_EQ(b.flags, MW_AURAEX_BUS_SEND_LEVEL_SET | MW_AURAEX_BUS_SEND_OFFSET_SET);
  EXPECT_FLOAT_EQ(b.offset, 2.0f);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_BUS_SEND + 3), 0.5f);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_BUS_SEND + 0), 1.0f);
  EXPECT_FLOAT_EQ(Value(s, MW_AURAEX_PARAM_BUS_SEND + 2), 0.0f);
  mwAuraExBusSend_Set(s, 5, 1, 1, 0.5f, 0, 0.0f);  // multiply
  ASSERT_EQ(mwAuraExBusSend_Find(s, 5, &b), 1);
  EXPECT_FLOAT_EQ(b.level, 0.25f);
  for (int32_t bus : {0, 2, 4, 6, 7})
    ASSERT_EQ(mwAuraExBusSend_Set(s, bus, 1, 0, 1.0f, 0, 0.0f), 1);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExBusSend_Set(s, 8, 1, 0, 1.0f, 0, 0.0f), 0);
    EXPECT_EQ(errors.Count("E2014080131"), 1) << errors.Dump();
  }
  EXPECT_EQ(mwAuraExBusSend_GetCount(s), 8);

  // Merging: shared buses multiply, the others are taken over, in order.
  MwAuraExParameterSetHn a = NewSet();
  MwAuraExParameterSetHn parent = NewSet();
  mwAuraExBusSend_Set(a, 2, 1, 0, 0.5f, 1, 3.0f);
  mwAuraExBusSend_Set(a, 6, 1, 0, 0.5f, 0, 0.0f);
  mwAuraExBusSend_Set(parent, 2, 1, 0, 0.5f, 1, 2.0f);
  mwAuraExBusSend_Set(parent, 4, 0, 0, 0.0f, 1, 1.5f);
  ASSERT_EQ(mwAuraExBusSend_Merge(a, parent), 1);
  ASSERT_EQ(mwAuraExBusSend_GetCount(a), 3);
  mwAuraExBusSend_GetAt(a, 0, &b);
  EXPECT_EQ(b.bus, 2);
  EXPECT_FLOAT_EQ(b.level, 0.25f);
  EXPECT_FLOAT_EQ(b.offset, 6.0f);
  mwAuraExBusSend_GetAt(a, 1, &b);
  EXPECT_EQ(b.bus, 4);
  EXPECT_EQ(b.flags, MW_AURAEX_BUS_SEND_OFFSET_SET);
  mwAuraExBusSend_GetAt(a, 2, &b);
  EXPECT_EQ(b.bus, 6);
  // A set without bus sends copies the parent's; more than eight fail.
  MwAuraExParameterSetHn empty = NewSet();
  ASSERT_EQ(mwAuraExBusSend_Merge(empty, parent), 1);
  EXPECT_EQ(mwAuraExBusSend_GetCount(empty), 2);
  // The report names the merge step at which the ninth bus came: both
  // lists still going, only the set's, only the parent's.
  struct {
    std::vector<int32_t> mine;
    std::vector<int32_t> theirs;
    const char* code;
  } const overflows[] = {
      {{0, 2, 4, 6, 8}, {1, 3, 5, 7, 9}, "E2014080431"},
      {{10, 11, 12, 13, 14, 15}, {2, 4, 6}, "E2014080432"},
      {{1, 2, 3, 4, 5, 6}, {7, 8, 9}, "E2014080433"},
  };
  for (const auto& c : overflows) {
    MwAuraExParameterSetHn mine = NewSet();
    MwAuraExParameterSetHn theirs = NewSet();
    for (int32_t bus : c.mine) mwAuraExBusSend_Set(mine, bus, 1, 0, 1.0f, 0, 0.0f);
    for (int32_t bus : c.theirs) mwAuraExBusSend_Set(theirs, bus, 1, 0, 1.0f, 0, 0.0f);
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExBusSend_Merge(mine, theirs), 0) << c.code;
    EXPECT_EQ(errors.Count(c.code), 1) << errors.Dump();
    EXPECT_EQ(mwAuraExBusSend_GetCount(mine), 8);
    // Reset empties the list.
    mwAuraExParameterSet_Reset(mine);
    EXPECT_EQ(mwAuraExBusSend_GetCount(mine), 0);
  }
}

TEST_F(AisacTest, CategorySlotsAndGroups) {
  MwAuraExParameterSetHn s = NewSet(0, 2, 2);
  EXPECT_EQ(mwAuraExCategory_SetSlot(s, 2, 3), 1);
  EXPECT_EQ(mwAuraExCategory_SetSlot(s, 2, 7), 1);  // the same group is replaced
  EXPECT_EQ(mwAuraExParameterSet_GetCategory(s, 0), (2u << 16) | 7u);
  EXPECT_EQ(mwAuraExParameterSet_GetCategory(s, 1), 0xFFFFFFFFu);
  EXPECT_EQ(mwAuraExCategory_Matches(s, (2u << 16) | 9u, 0), 1);
  EXPECT_EQ(mwAuraExCategory_Matches(s, (2u << 16) | 9u, 1), 0);
  EXPECT_EQ(mwAuraExCategory_Matches(s, (2u << 16) | 7u, 1), 1);
  EXPECT_EQ(mwAuraExCategory_Matches(s, (3u << 16) | 7u, 0), 0);
  EXPECT_EQ(mwAuraExCategory_Matches(s, 0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(mwAuraExCategory_SetSlot(s, 2, 0xFFFF), 1);  // cleared
  EXPECT_EQ(mwAuraExParameterSet_GetCategory(s, 0), 0xFFFFFFFFu);
  for (int32_t g = 0; g < 8; ++g) EXPECT_EQ(mwAuraExCategory_SetSlot(s, 10 + g, 1), 1);
  EXPECT_EQ(mwAuraExCategory_SetSlot(s, 20, 1), 0);  // no free slot

  uint32_t list[2] = {};
  int32_t count = 0;
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 4, 1, 2), 1);
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 4, 1, 2), 1);  // same entry
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 5, 1, 1), 1);  // kept
  EXPECT_EQ(list[0], (4u << 16) | 1u);
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 5, 1, 0), 1);  // replaced
  EXPECT_EQ(list[0], (5u << 16) | 1u);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 6, 1, 2), 0);
    EXPECT_EQ(errors.Count("E2013102177"), 1) << errors.Dump();
  }
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 1, 2, 2), 1);
  EXPECT_EQ(mwAuraExCategory_SetGroup(list, 2, &count, 1, 3, 2), 0);  // full
  EXPECT_EQ(count, 2);
  // The set's own list flags the set when it grows.
  mwAuraExParameterSet_ClearChangeFlags(s);
  EXPECT_EQ(mwAuraExCategory_AddGroup(s, 1, 9), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(s) & 2, 2);
  EXPECT_EQ(mwAuraExCategory_GetGroupCount(s), 1);
}

}  // namespace
