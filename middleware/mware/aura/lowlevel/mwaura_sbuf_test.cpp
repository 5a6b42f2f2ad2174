#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A stream as the manager sees it: the sectors it holds, of which those in
// `busy` are being read into or played from and cannot be taken back.
struct SbufTestStream {
  std::vector<uint8_t*> held;
  std::set<uint8_t*> busy;
  int32_t budget = -1;
  MwAuraSbufStream* entry = nullptr;
};

void SbufTestAdd(void* user, uint8_t* sector) {
  static_cast<SbufTestStream*>(user)->held.push_back(sector);
}

uint8_t* SbufTestTakeFree(void* user) {
  SbufTestStream* s = static_cast<SbufTestStream*>(user);
  for (size_t i = s->held.size(); i-- > 0;) {
    uint8_t* sector = s->held[i];
    if (s->busy.count(sector) != 0) continue;
    s->held.erase(s->held.begin() + static_cast<std::ptrdiff_t>(i));
    return sector;
  }
  return nullptr;
}

void SbufTestGrant(void* user, int32_t budget) {
  static_cast<SbufTestStream*>(user)->budget = budget;
}

const MwAuraSbufStreamOps kSbufTestOps = {SbufTestAdd, SbufTestTakeFree, SbufTestGrant};

// The game's configuration: eight streams sharing one stereo 48 kHz HQA
// stream's rate, four securement sectors each.
MwAuraSbufConfig GameSbufConfig() {
  return MwAuraSbufConfig{0, 8, mwAura_CalculateHqaBitrate(2, 48000, 4), 0, 0, 4};
}

class AuraSbufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<mwtest::FakeAuraEngine>(60.0f, 8);
    ASSERT_TRUE(engine_->ok());
  }
  void TearDown() override {
    for (auto& s : streams_) {
      if (s->entry != nullptr) mwAuraSbuf_UnregisterStream(s->entry);
    }
    streams_.clear();
    if (id_ >= 0) {
      EXPECT_EQ(mwAuraSbuf_Destroy(id_), MW_RESULT_OK);
    }
    engine_.reset();
  }

  void Create(const MwAuraSbufConfig& config) {
    const int32_t size = mwAuraSbuf_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    work_.assign(static_cast<size_t>(size), 0);
    id_ = mwAuraSbuf_Create(&config, work_.data(), size);
    ASSERT_GE(id_, 0);
  }

  SbufTestStream* Register(float rate) {
    streams_.push_back(std::make_unique<SbufTestStream>());
    SbufTestStream* s = streams_.back().get();
    s->entry = mwAuraSbuf_RegisterStream(id_, &kSbufTestOps, s, rate, 1 << 20);
    return s;
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) mwAuraSbuf_ExecuteServer(id_);
  }

  std::unique_ptr<mwtest::FakeAuraEngine> engine_;
  std::vector<uint8_t> work_;
  int32_t id_ = -1;
  std::deque<std::unique_ptr<SbufTestStream>> streams_;
};

TEST(AuraSbufRates, HqaAndApxBitRatesAndTheirRefusals) {
  EXPECT_EQ(mwAura_CalculateHqaBitrate(2, 48000, 4), 384000);
  EXPECT_EQ(mwAura_CalculateHqaBitrate(1, 48000, 4), 192000);
  EXPECT_EQ(mwAura_CalculateApxBitrate(2, 48000), 432000);
  EXPECT_EQ(mwAura_CalculateApxBitrate(1, 44100), 198450);
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAura_CalculateApxBitrate(0, 48000), -1);
  EXPECT_EQ(mwAura_CalculateApxBitrate(2, 0), -1);
  EXPECT_EQ(mwAura_CalculateHqaBitrate(2, 48000, 5), -1);
  EXPECT_EQ(errors.Count("E2010092922"), 2);
  EXPECT_EQ(errors.Count("E2010092930"), 1);
}

TEST_F(AuraSbufTest, ConfigurationsAreCheckedAndSizesAbove2GBAreRefused) {
  struct Case {
    const char* name;
    MwAuraSbufConfig config;
    const char* id;
  };
  const Case cases[] = {
      {"no streams", {0, 0, 384000, 0, 0, 4}, "E2014072301"},
      {"no rate", {0, 8, 0, 0, 0, 4}, "E2014072301"},
      {"negative movie streams", {0, 8, 384000, -1, 0, 4}, "E2014073101"},
      {"movie rate without streams", {0, 8, 384000, 0, 1000, 4}, "E2014073102"},
      {"movie streams without a rate", {0, 8, 384000, 2, 0, 4}, "E2014073103"},
      {"every stream a movie", {0, 8, 384000, 8, 1000, 4}, "E2014073104"},
      {"movie rate the whole rate", {0, 8, 384000, 2, 384000, 4}, "E2014073105"},
      // 8 x 8200 sectors x 32 KiB: about 2.15 GB, only countable in 64 bits.
      {"above 2 GB", {0, 8, 384000, 0, 0, 8200}, "E2010060104"},
      // Eight streams share at most 65.06 Mbit/s of the device.
      {"above the device's bandwidth", {0, 8, 66000000, 0, 0, 4}, "E2010052705"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraSbuf_CalculateWorkSize(&c.config), -1);
    EXPECT_EQ(mwAuraSbuf_Create(&c.config, nullptr, 0), -1);
    EXPECT_TRUE(errors.Has(c.id)) << errors.Dump();
  }
  EXPECT_EQ(mwAuraSbuf_GetCount(), 0);

  // Just below 2 GB is a size, sectors at a 512-byte boundary included.
  const MwAuraSbufConfig large{0, 8, 384000, 0, 0, 8000};
  const int64_t sectors = 8 * 8000;
  const int32_t size = mwAuraSbuf_CalculateWorkSize(&large);
  EXPECT_GE(size, 512 * (sectors * 64 + 1));
  EXPECT_LT(size, 512 * (sectors * 64 + 1) + 16 * sectors + 64 * 1024);  // + the sector records
}

TEST_F(AuraSbufTest, GameManagerSharesItsSectorsAndRefusesANinthStream) {
  Create(GameSbufConfig());
  ASSERT_EQ(mwAuraSbuf_GetTotalSectors(id_), 32);
  // The first stream holds every sector.
  SbufTestStream* a = Register(384000.0f);
  ASSERT_NE(a->entry, nullptr);
  EXPECT_EQ(a->held.size(), 32u);
  EXPECT_EQ(mwAuraSbuf_GetFreeSectors(id_), 0);
  // A second of the same rate gets half, as the first's sectors become free.
  for (uint8_t* s : a->held) a->busy.insert(s);
  SbufTestStream* b = Register(384000.0f);
  ASSERT_NE(b->entry, nullptr);
  Steps(2);
  EXPECT_EQ(b->held.size(), 0u);  // everything the first holds is in use
  a->busy.clear();
  Steps(1);
  EXPECT_EQ(a->held.size(), 16u);
  EXPECT_EQ(b->held.size(), 16u);
  EXPECT_EQ(a->budget, 16 * 32768);  // each step grants what a stream holds
  // Every sector is distinct and 512-byte aligned.
  std::set<uint8_t*> all(a->held.begin(), a->held.end());
  all.insert(b->held.begin(), b->held.end());
  EXPECT_EQ(all.size(), 32u);
  for (uint8_t* s : all) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 512, 0u);
  }

  for (int i = 2; i < 8; ++i) ASSERT_NE(Register(384000.0f)->entry, nullptr);
  Steps(2);
  for (auto& s : streams_) {
    EXPECT_EQ(s->held.size(), 4u);
  }
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwAuraSbuf_Destroy(id_), MW_RESULT_NG);  // its sectors are in use
  EXPECT_EQ(errors.Count("E2024121209"), 1);
  SbufTestStream* ninth = Register(384000.0f);
  EXPECT_EQ(ninth->entry, nullptr);
  EXPECT_EQ(errors.Count("E09022032B"), 1) << errors.Dump();
  // Leaving gives the sectors back to the others.
  for (int i = 1; i < 8; ++i) {
    mwAuraSbuf_UnregisterStream(streams_[static_cast<size_t>(i)]->entry);
    streams_[static_cast<size_t>(i)]->entry = nullptr;
  }
  Steps(1);
  EXPECT_EQ(a->held.size(), 32u);
  mwAuraSbuf_UnregisterStream(a->entry);
  a->entry = nullptr;
  EXPECT_EQ(mwAuraSbuf_GetFreeSectors(id_), 32);
}

TEST_F(AuraSbufTest, SectorsAreSharedByBitRateForTheSamePlayingTime) {
  Create(GameSbufConfig());
  struct Case {
    float rate_a, rate_b;
    size_t held_a, held_b;
  };
  // Beyond four each, the 24 spare sectors go 1:3 for rates 1:3.
  for (const Case c : {Case{96000.0f, 288000.0f, 10, 22}, Case{192000.0f, 192000.0f, 16, 16},
                       Case{48000.0f, 336000.0f, 7, 25}}) {
    SCOPED_TRACE(c.rate_a);
    SbufTestStream* a = Register(c.rate_a);
    SbufTestStream* b = Register(c.rate_b);
    ASSERT_NE(b->entry, nullptr);
    Steps(2);
    EXPECT_EQ(a->held.size(), c.held_a);
    EXPECT_EQ(b->held.size(), c.held_b);
    EXPECT_EQ(mwAuraSbuf_GetWantedSectors(a->entry), static_cast<int32_t>(c.held_a));
    // A new rate moves the sectors at the next steps.
    mwAuraSbuf_UpdateBitRate(a->entry, c.rate_b);
    mwAuraSbuf_UpdateBitRate(b->entry, c.rate_a);
    Steps(2);
    EXPECT_EQ(a->held.size(), c.held_b);
    EXPECT_EQ(b->held.size(), c.held_a);
    for (auto& s : streams_) {
      mwAuraSbuf_UnregisterStream(s->entry);
      s->entry = nullptr;
    }
    streams_.clear();
    EXPECT_EQ(mwAuraSbuf_GetFreeSectors(id_), 32);
  }
}

TEST_F(AuraSbufTest, SecurementBelowTwoWarnsAndKeepsTwo) {
  mwtest::ErrorCapture errors;
  Create(MwAuraSbufConfig{0, 2, 8000, 0, 0, 1});
  EXPECT_EQ(errors.Count("W2015091503"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraSbuf_GetTotalSectors(id_), 4);  // two streams of two
  SbufTestStream* a = Register(8000.0f);
  SbufTestStream* b = Register(8000.0f);
  Steps(2);
  EXPECT_EQ(a->held.size(), 2u);
  EXPECT_EQ(mwAuraSbuf_GetSecurement(b->entry), 2);
  EXPECT_EQ(b->held.size(), 2u);
}

TEST_F(AuraSbufTest, ManagersTakeTheFourSlotsAndAStreamNeedsOne) {
  mwtest::ErrorCapture errors;
  int32_t unused = 0;
  EXPECT_EQ(mwAuraSbuf_RegisterStream(0, &kSbufTestOps, &unused, 1000.0f, 8), nullptr);
  EXPECT_TRUE(errors.Has("E2009062502"));
  const MwAuraSbufConfig small{0, 1, 8000, 0, 0, 2};
  const int32_t live = engine_->LiveAllocations();
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(mwAuraSbuf_Create(&small, nullptr, 0));
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(mwAuraSbuf_Create(&small, nullptr, 0), -1);
  EXPECT_EQ(mwAuraSbuf_GetFirstId(), 0);
  EXPECT_EQ(mwAuraSbuf_Destroy(0), MW_RESULT_OK);
  EXPECT_EQ(mwAuraSbuf_GetFirstId(), 1);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(mwAuraSbuf_Destroy(i), MW_RESULT_OK);
  }
  EXPECT_EQ(mwAuraSbuf_GetCount(), 0);
  EXPECT_EQ(engine_->LiveAllocations(), live);  // the managers' own work went back
}

}  // namespace
