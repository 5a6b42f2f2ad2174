#include "middleware/mware/aura/auraex/mwauraex_param.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A block pool of its own and sets carved from test-owned work; both are
// taken down again so the next test finds no pool and no sets.
class ParamSetTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePool(64); }
  void TearDown() override {
    for (MwAuraExParameterSetHn s : sets_) mwAuraExParameterSet_Destroy(s);
    EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
    mwAuraExParameter_FinalizePool();
    mwAuraExParameterSet_SetCategoryResolver(nullptr);
  }
  void UsePool(int32_t blocks) {
    pool_.assign(static_cast<size_t>(mwAuraExParameter_CalculatePoolWorkSize(blocks)), 0);
    mwAuraExParameter_InitializePool(pool_.data(), static_cast<int64_t>(pool_.size()));
  }
  MwAuraExParameterSetHn NewSet(int32_t kind = 0, int32_t controls = 4) {
    const int64_t size = mwAuraExParameterSet_CalculateWorkSize(controls, 2);
    work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
    MwAuraExParameterSetHn s =
        mwAuraExParameterSet_Create(controls, 2, kind, work_.back().get(), size);
    if (s != nullptr) sets_.push_back(s);
    return s;
  }
  static float Get(MwAuraExParameterSetHn s, int32_t id) {
    float v = -999.0f;
    EXPECT_EQ(mwAuraExParameter_Get(s, id, &v), 1) << id;
    return v;
  }

  std::vector<uint8_t> pool_;
  std::vector<std::unique_ptr<uint8_t[]>> work_;
  std::vector<MwAuraExParameterSetHn> sets_;
};

TEST(ParamRulesTest, CombineByIdRule) {
  const float unset = std::bit_cast<float>(MW_AURAEX_PARAMETER_UNSET);
  struct Case {
    int32_t id;
    float a;
    float x;
    float expected;
  } cases[] = {
      {0, 0.5f, 0.5f, 0.25f},                                // volume multiplies
      {144, 0.5f, 0.8f, 0.4f},                               // fade volume multiplies
      {40, 0.5f, 0.5f, 0.25f},                               // send matrix multiplies
      {105, 2.0f, 0.25f, 0.5f},                              // bus send level multiplies
      {3, 100.0f, 100.0f, 200.0f},                           // pitch adds
      {5, 30.0f, -10.0f, 20.0f},                             // pan angle adds
      {112, 1.0f, 2.0f, 3.0f},                               // bus send second value adds
      {167, 1.0f, 2.0f, 3.0f},     {79, 0.5f, 0.5f, 0.75f},  // 1 - (1 - x)(1 - a)
      {118, 4.0f, 7.0f, 4.0f},                               // an existing value stays
      {118, unset, 7.0f, 7.0f},    {143, 1.2f, 1.3f, 3.0f},  // add, rounded half away from zero
      {143, -1.2f, -1.3f, -3.0f},  {81, 2.0f, 5.0f, 5.0f},   // replace
      {98, 1.0f, 2.0f, 2.0f},      {122, 1.0f, 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(mwAuraExParameter_Combine(c.id, c.a, c.x), c.expected) << c.id;
  }
}

TEST(ParamRulesTest, DefaultsCutoffsAndCueNumbers) {
  struct Default {
    int32_t id;
    float value;
  } defaults[] = {{0, 1.0f},  {3, 0.0f},    {80, 1.0f},  {85, 3.14159265f}, {93, 65535.0f},
                  {97, 2.0f}, {150, -1.0f}, {158, 1.0f}, {1000, 0.0f},      {176, 1.0f}};
  for (const Default& d : defaults) {
    EXPECT_FLOAT_EQ(mwAuraExParameter_GetDefault(d.id), d.value) << d.id;
  }
  EXPECT_EQ(mwAuraExParameter_IsUnset(mwAuraExParameter_GetDefault(8)), 1);
  EXPECT_EQ(mwAuraExParameter_IsUnset(mwAuraExParameter_GetDefault(181)), 1);
  EXPECT_EQ(mwAuraExParameter_GetDefaultBits(150), 0xFFFFFFFFu);  // an int32 -1

  struct Cutoff {
    float x;
    float hz;
  } cutoffs[] = {{0.0f, 24.0f},           {1.0f / 65536.0f, 24.0f}, {0.5f, 758.946f},
                 {0.99998474f, 24000.0f}, {1.0f, 24000.0f},         {-3.0f, 24.0f}};
  for (const Cutoff& c : cutoffs) {
    EXPECT_NEAR(mwAuraExParameter_NormalizedToCutoff(c.x), c.hz, 0.05f) << c.x;
  }

  const int32_t cue[][2] = {{0, 0},    {1, 3},    {5, 98},      {8, 2},       {9, 102},
                            {16, 109}, {17, 79},  {28, 118},    {29, 0xFFFF}, {31, 143},
                            {33, 134}, {40, 141}, {41, 0xFFFF}, {-1, 0xFFFF}};
  for (const auto& c : cue) EXPECT_EQ(mwAuraExParameter_FromCueParameter(c[0]), c[1]) << c[0];
}

TEST(ParamRulesTest, RandomSpreadStaysInsideTheNarrowedRange) {
  const MwAuraExRandomSource* source = mwAuraEx_GetBuiltinRandomSource();
  std::vector<uint8_t> work(static_cast<size_t>(source->calculate_work_size()));
  MwAuraExRngHn rng = source->create(work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(rng, nullptr);
  float lowest = 100.0f;
  float highest = -100.0f;
  for (int i = 0; i < 400; ++i) {
    const float v = mwAuraExParameter_RandomSpread(rng, 10.0f, 5.0f, 8.0f, 100.0f);
    ASSERT_GE(v, 8.0f);
    ASSERT_LE(v, 15.0f);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_LT(lowest, 9.0f);  // spread over the range, not stuck at one end
  EXPECT_GT(highest, 14.0f);
  EXPECT_FLOAT_EQ(mwAuraExParameter_RandomSpread(rng, 120.0f, 0.0f, 0.0f, 100.0f), 100.0f);
  source->destroy(rng);
}

TEST_F(ParamSetTest, FreshReadsStoreTheDefaultInALazyBlock) {
  MwAuraExParameterSetHn s = NewSet();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 0);
  EXPECT_FLOAT_EQ(Get(s, 0), 1.0f);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 1);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(s, 0), std::bit_cast<uint32_t>(1.0f));
  // Another id of the basic group uses the same block.
  ASSERT_EQ(mwAuraExParameter_Set(s, 3, 50.0f), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 1);
  // The send matrix and the in-set words.
  ASSERT_EQ(mwAuraExParameter_Set(s, 15 + 2 * 8 + 1, 0.5f), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 2);
  uint32_t* word = nullptr;
  uint8_t* changed = nullptr;
  ASSERT_EQ(mwAuraExParameter_Locate(s, 93, &word, &changed), 1);  // a word of the set itself
  EXPECT_EQ(*word, MW_AURAEX_PARAMETER_UNSET);
  EXPECT_EQ(mwAuraExParameter_Locate(s, 105, &word, &changed), 0);  // bus sends live elsewhere
  EXPECT_EQ(word, nullptr);
  ASSERT_EQ(mwAuraExParameter_Set(s, 143, 2.5f), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 2);
  EXPECT_FLOAT_EQ(Get(s, 143), 3.0f);
  mwAuraExParameterSet_Reset(s);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 0);
  EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 0);
}

TEST_F(ParamSetTest, UnsupportedIdsAreIgnoredAndKindsRound) {
  MwAuraExParameterSetHn s = NewSet();
  for (int32_t id : {8, 122, 181, -1}) {
    EXPECT_EQ(mwAuraExParameter_Set(s, id, 3.0f), 0) << id;
    float v = 0.0f;
    EXPECT_EQ(mwAuraExParameter_Get(s, id, &v), 0) << id;
  }
  EXPECT_EQ(mwAuraExParameter_Set(s, 148, 3.0f), 1);  // accepted, not stored
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(s), 0);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(s), 0);

  struct Kind {
    int32_t id;
    float in;
    uint32_t stored;
  } kinds[] = {
      {145, 2.5f, 3u},  // integer, half away from zero
      {145, -2.5f, static_cast<uint32_t>(-3)},
      {179, 7.4f, 7u},
      {177, 2.5f, std::bit_cast<uint32_t>(3.0f)},  // float rounded
      {0, 0.3f, std::bit_cast<uint32_t>(0.3f)},    // float as given
  };
  for (const Kind& k : kinds) {
    ASSERT_EQ(mwAuraExParameter_Set(s, k.id, k.in), 1);
    EXPECT_EQ(mwAuraExParameter_GetStoredBits(s, k.id), k.stored) << k.id << " " << k.in;
  }
  EXPECT_EQ(mwAuraExParameter_GetInt(s, 145, 0), -3);
  EXPECT_EQ(mwAuraExParameter_GetInt(s, 146, 42), 42);  // unset
}

TEST_F(ParamSetTest, ChangeFlagsFollowRealChanges) {
  MwAuraExParameterSetHn a = NewSet();
  MwAuraExParameterSetHn b = NewSet();
  mwAuraExParameter_Set(a, 0, 0.5f);
  mwAuraExParameter_Set(b, 1001, 0.25f);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(a), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(b), 2);
  EXPECT_EQ(mwAuraExParameter_IsChanged(a, 0), 1);
  mwAuraExParameterSet_ClearAllChangeFlags();
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(a), 0);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(b), 0);
  EXPECT_EQ(mwAuraExParameter_IsChanged(a, 0), 0);
  mwAuraExParameter_Set(a, 0, 0.5f);  // the same value
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(a), 0);
  mwAuraExParameter_Set(a, 0, 0.6f);
  EXPECT_EQ(mwAuraExParameterSet_GetChangeFlags(a), 1);
  EXPECT_FLOAT_EQ(Get(b, 1001), 0.25f);
  EXPECT_FLOAT_EQ(Get(b, 1002), 0.0f);  // a control never written
}

TEST_F(ParamSetTest, AddingContributions) {
  MwAuraExParameterSetHn s = NewSet();
  mwAuraExParameter_Add(s, 3, 100.0f);  // unset: taken
  mwAuraExParameter_Add(s, 3, 50.0f);   // set: added
  EXPECT_FLOAT_EQ(Get(s, 3), 150.0f);
  mwAuraExParameter_Add(s, 9, 0.5f);  // 9..12 stay unset
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(s, 9), MW_AURAEX_PARAMETER_UNSET);
  mwAuraExParameter_Add(s, 0, 0.5f);
  mwAuraExParameter_Add(s, 0, 0.5f);
  EXPECT_FLOAT_EQ(Get(s, 0), 0.25f);
  mwAuraExParameter_Add(s, 102, 0.5f);  // a bus send starts at its default level 1.0
  EXPECT_FLOAT_EQ(Get(s, 102), 0.5f);
  EXPECT_FLOAT_EQ(Get(s, 103), 0.0f);  // an absent bus send reads its default
}

TEST_F(ParamSetTest, PoolExhaustionLeavesTheValueUnset) {
  UsePool(2);
  MwAuraExParameterSetHn s = NewSet();
  ASSERT_EQ(mwAuraExParameter_GetNumBlocks(), 2);
  ASSERT_EQ(mwAuraExParameter_Set(s, 0, 0.5f), 1);   // basic
  ASSERT_EQ(mwAuraExParameter_Set(s, 79, 0.5f), 1);  // filter
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExParameter_Set(s, 142, 10.0f), 0);  // extended: no block left
  EXPECT_EQ(errors.Count("E2013102377"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(s, 142), MW_AURAEX_PARAMETER_UNSET);
  EXPECT_FLOAT_EQ(Get(s, 0), 0.5f);
  mwAuraExParameterSet_Reset(s);
  EXPECT_EQ(mwAuraExParameter_Set(s, 142, 10.0f), 1);  // blocks came back
}

TEST_F(ParamSetTest, ChainOfPlayerCategoryAndPlayback) {
  MwAuraExParameterSetHn player = NewSet(1);
  MwAuraExParameterSetHn playback = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  MwAuraExParameterSetHn category = NewSet(3);
  MwAuraExParameterSetHn parent_category = NewSet(3);
  MwAuraExParameterSetHn merged = NewSet(0);
  mwAuraExParameterSet_SetUpper(playback, player);
  mwAuraExParameterSet_SetUpper(category, parent_category);
  static MwAuraExParameterSetHn resolved;
  resolved = category;
  mwAuraExParameterSet_SetCategoryResolver(
      [](uint32_t entry) { return entry == 7 ? resolved : nullptr; });
  mwAuraExParameterSet_SetCategory(player, 0, 7);

  mwAuraExParameter_Set(player, 0, 0.5f);
  mwAuraExParameter_Set(player, 3, 100.0f);
  mwAuraExParameter_Set(category, 0, 0.5f);
  mwAuraExParameter_Set(category, 3, 100.0f);
  mwAuraExParameter_Set(parent_category, 0, 0.5f);
  mwAuraExParameter_Set(playback, 145, 12.0f);
  mwAuraExParameter_Set(playback, 81, 3.0f);  // the playback's own filter
  mwAuraExParameter_Set(category, 81, 4.0f);
  mwAuraExParameterSet_SetScale(player, 0.5f);

  MwAuraExParameterChain chain;
  mwAuraExParameterSet_BuildChain(playback, &chain);
  ASSERT_EQ(chain.count, 4);
  EXPECT_EQ(chain.sets[0], player);
  EXPECT_EQ(chain.sets[1], playback);  // once, although it holds its own settings
  EXPECT_EQ(chain.sets[2], category);
  EXPECT_EQ(chain.sets[3], parent_category);
  EXPECT_EQ(chain.change_flags & 1, 1);

  ASSERT_EQ(mwAuraExParameterSet_MergeChain(merged, &chain, playback), 1);
  EXPECT_FLOAT_EQ(Get(merged, 0), 0.125f);
  EXPECT_FLOAT_EQ(Get(merged, 3), 200.0f);
  EXPECT_EQ(mwAuraExParameter_GetInt(merged, 145, 0), 12);
  EXPECT_EQ(mwAuraExParameter_GetInt(merged, 81, 0), 3);  // own filter combined last
  EXPECT_FLOAT_EQ(mwAuraExParameter_GetVolume(merged, nullptr), 0.0625f);
  EXPECT_FLOAT_EQ(mwAuraExParameter_GetFrequencyFactor(merged, 0.0f, nullptr),
                  std::exp2(200.0f / 1200.0f));
}

TEST_F(ParamSetTest, MergeSpecialRules) {
  MwAuraExParameterSetHn plain_parent = NewSet(1);
  MwAuraExParameterSetHn playback_parent = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
  MwAuraExParameterSetHn filter_parent = NewSet(1);

  // Effect values: a playback-kind parent replaces, another only fills.
  MwAuraExParameterSetHn s = NewSet();
  mwAuraExParameter_Set(s, 123, 1.0f);
  mwAuraExParameter_Set(plain_parent, 123, 2.0f);
  mwAuraExParameter_Set(plain_parent, 124, 5.0f);
  mwAuraExParameter_Merge(s, plain_parent);
  EXPECT_FLOAT_EQ(Get(s, 123), 1.0f);
  EXPECT_FLOAT_EQ(Get(s, 124), 5.0f);
  mwAuraExParameter_Set(playback_parent, 123, 3.0f);
  mwAuraExParameter_Merge(s, playback_parent);
  EXPECT_FLOAT_EQ(Get(s, 123), 3.0f);

  // 146 and 175 become 1 when the parent's is 1 and otherwise stay.
  mwAuraExParameter_Set(s, 146, 2.0f);
  mwAuraExParameter_Set(plain_parent, 146, 0.0f);
  mwAuraExParameter_Merge(s, plain_parent);
  EXPECT_EQ(mwAuraExParameter_GetInt(s, 146, -1), 2);
  mwAuraExParameter_Set(plain_parent, 146, 1.0f);
  mwAuraExParameter_Merge(s, plain_parent);
  EXPECT_EQ(mwAuraExParameter_GetInt(s, 146, -1), 1);

  // A copied filter block of biquad type 0 loses the biquad values.
  MwAuraExParameterSetHn f = NewSet();
  mwAuraExParameter_Set(filter_parent, 81, 0.0f);
  mwAuraExParameter_Set(filter_parent, 82, 0.5f);
  mwAuraExParameter_Set(filter_parent, 79, 0.25f);
  mwAuraExParameter_Merge(f, filter_parent);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(f, 82), MW_AURAEX_PARAMETER_UNSET);
  EXPECT_FLOAT_EQ(Get(f, 79), 0.25f);
  // Merged onto an existing block, the rules apply (79: 1 - (1-x)(1-a)).
  mwAuraExParameter_Merge(f, filter_parent);
  EXPECT_FLOAT_EQ(Get(f, 79), 1.0f - 0.75f * 0.75f);

  // The float scale multiplies.
  mwAuraExParameterSet_SetScale(plain_parent, 0.5f);
  mwAuraExParameterSet_SetScale(f, 0.5f);
  mwAuraExParameter_Merge(f, plain_parent);
  EXPECT_FLOAT_EQ(mwAuraExParameterSet_GetScale(f), 0.25f);
}

TEST_F(ParamSetTest, CopyMatchesBlocksAndValues) {
  MwAuraExParameterSetHn a = NewSet();
  MwAuraExParameterSetHn b = NewSet();
  mwAuraExParameter_Set(a, 0, 0.5f);
  mwAuraExParameter_Set(a, 20, 0.25f);
  mwAuraExParameter_Set(a, 1003, 0.75f);
  mwAuraExParameter_Set(b, 142, 9.0f);  // a block a does not have
  ASSERT_EQ(mwAuraExParameterSet_Copy(b, a), 1);
  EXPECT_EQ(mwAuraExParameterSet_GetNumBlocks(b), 2);
  EXPECT_FLOAT_EQ(Get(b, 0), 0.5f);
  EXPECT_FLOAT_EQ(Get(b, 20), 0.25f);
  EXPECT_FLOAT_EQ(Get(b, 1003), 0.75f);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(b, 142), MW_AURAEX_PARAMETER_UNSET);
  mwAuraExParameter_Set(a, 0, 0.1f);  // independent storage
  EXPECT_FLOAT_EQ(Get(b, 0), 0.5f);
  EXPECT_EQ(mwAuraExParameter_GetNumUsedBlocks(), 4);
}

TEST_F(ParamSetTest, FilterReads) {
  MwAuraExParameterSetHn s = NewSet();
  float low = 0.0f;
  float high = 0.0f;
  EXPECT_EQ(mwAuraExParameter_GetBandPass(s, &low, &high, nullptr), 0);
  EXPECT_FLOAT_EQ(low, 24.0f);
  EXPECT_FLOAT_EQ(high, 24000.0f);
  mwAuraExParameter_Set(s, 79, 0.5f);
  uint8_t changed = 0;
  EXPECT_EQ(mwAuraExParameter_GetBandPass(s, &low, &high, &changed), 1);
  EXPECT_NEAR(low, 758.9f, 0.1f);
  EXPECT_EQ(changed, 1);

  int32_t type = -1;
  float freq = 0.0f;
  float v1 = 0.0f;
  float v2 = 0.0f;
  EXPECT_EQ(mwAuraExParameter_GetBiquad(s, 0, &type, &freq, &v1, &v2), 0);
  EXPECT_EQ(mwAuraExParameter_GetBiquad(s, 1, &type, &freq, &v1, &v2), 1);
  EXPECT_EQ(type, 0);
  EXPECT_FLOAT_EQ(freq, 24000.0f);
  EXPECT_FLOAT_EQ(v1, 1.0f);
  mwAuraExParameter_Set(s, 81, 2.0f);
  EXPECT_EQ(mwAuraExParameter_GetBiquad(s, 0, &type, &freq, &v1, &v2), 1);
  EXPECT_EQ(type, 2);
  mwAuraExParameterSet_ClearChangeFlags(s);
  EXPECT_EQ(mwAuraExParameter_GetBiquad(s, 0, &type, &freq, &v1, &v2), 0);  // set, not changed
}

TEST_F(ParamSetTest, CreationRefusals) {
  mwtest::ErrorCapture errors;
  uint8_t small[16];
  EXPECT_EQ(mwAuraExParameterSet_Create(4, 2, 0, small, sizeof(small)), nullptr);
  EXPECT_EQ(mwAuraExParameterSet_Create(4, 2, 0, nullptr, 4096), nullptr);
  EXPECT_EQ(mwAuraExParameterSet_Create(-1, 2, 0, small, sizeof(small)), nullptr);
  EXPECT_EQ(errors.Messages().size(), 3u) << errors.Dump();
  // The control array is bounded by its capacity.
  MwAuraExParameterSetHn s = NewSet(0, 1);
  EXPECT_EQ(mwAuraExParameter_Set(s, 1000, 1.0f), 1);
  EXPECT_EQ(mwAuraExParameter_Set(s, 1001, 1.0f), 0);
}

}  // namespace

namespace {

// Integer ids keep every bit through writes, merges, contributions and
// copies; a float write of the same values would lose the low bits above
// 2^24 (the movie engine's voice-pool identifiers start at 0x10000000).
TEST_F(ParamSetTest, IntegerIdsStayExactThroughWritesMergesAndCopies) {
  struct Case {
    int32_t id;
    int32_t upper;     // written on the upper set
    int32_t own;       // written on the lower set
    int32_t expected;  // merged upper then own
  } cases[] = {
      {179, 0x10000001, 0x10000003, 0x10000003},  // the later set replaces
      {179, 0x11111111, 0x7FFFFFFE, 0x7FFFFFFE}, {145, -0x10000001, 0x10000005, 0x10000005},
      {118, 0x10000007, 0x10000009, 0x10000007},  // the first value set stays
      {95, 0x01000001, 0x01000003, 0x01000003},   // stored in the set record
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    MwAuraExParameterSetHn upper = NewSet();
    MwAuraExParameterSetHn own = NewSet(MW_AURAEX_PARAMETER_SET_KIND_PLAYBACK);
    ASSERT_EQ(mwAuraExParameter_SetInt(upper, k.id, k.upper), 1);
    ASSERT_EQ(mwAuraExParameter_SetInt(own, k.id, k.own), 1);
    EXPECT_EQ(mwAuraExParameter_GetInt(upper, k.id, 0), k.upper);
    EXPECT_EQ(mwAuraExParameter_GetStoredBits(own, k.id), static_cast<uint32_t>(k.own));
    EXPECT_EQ(mwAuraExParameter_IsChanged(own, k.id), 1);

    MwAuraExParameterSetHn merged = NewSet();
    mwAuraExParameter_Merge(merged, upper);
    EXPECT_EQ(mwAuraExParameter_GetInt(merged, k.id, 0), k.upper);  // taken over unset
    mwAuraExParameter_Merge(merged, own);
    EXPECT_EQ(mwAuraExParameter_GetInt(merged, k.id, 0), k.expected);

    MwAuraExParameterSetHn copy = NewSet();
    ASSERT_EQ(mwAuraExParameterSet_Copy(copy, merged), 1);
    EXPECT_EQ(mwAuraExParameter_GetInt(copy, k.id, 0), k.expected);
    // A contribution onto a set value follows the rule without losing bits.
    mwAuraExParameter_Add(copy, k.id, 3.0f);
    EXPECT_EQ(mwAuraExParameter_GetInt(copy, k.id, 0), k.id == 118 ? k.expected : 3);
  }
  // The float path still rounds to float precision first (so two pools
  // would read alike), which is why identifiers take the integer path.
  MwAuraExParameterSetHn s = NewSet();
  ASSERT_EQ(mwAuraExParameter_Set(s, MW_AURAEX_PARAM_VOICE_POOL, static_cast<float>(0x10000001)),
            1);
  EXPECT_EQ(mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_VOICE_POOL, 0), 0x10000000);
  // Float ids take SetInt as a float; the unset word and a null set are refused.
  ASSERT_EQ(mwAuraExParameter_SetInt(s, MW_AURAEX_PARAM_VOLUME, 2), 1);
  EXPECT_EQ(Get(s, MW_AURAEX_PARAM_VOLUME), 2.0f);
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraExParameter_SetInt(s, MW_AURAEX_PARAM_VOICE_POOL, 0x7FFFFFFF), 0);
  EXPECT_EQ(mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_VOICE_POOL, 0), 0x10000000);
  EXPECT_EQ(mwAuraExParameter_SetInt(nullptr, MW_AURAEX_PARAM_VOICE_POOL, 1), 0);
  EXPECT_EQ(errors.Count("E2026121561:Invalid parameter."), 2) << errors.Dump();
}

}  // namespace
