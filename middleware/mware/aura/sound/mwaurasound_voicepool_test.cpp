#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/testsupport/soundrig.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

constexpr int32_t kPoolHqaApx = MW_AURA_FORMAT_BIT_HQA | MW_AURA_FORMAT_BIT_APX;

// Who lost which voice, in order.
struct PoolLoss {
  std::vector<std::pair<int, MwAuraSoundVoiceEntry*>> lost;
};
struct PoolOwner {
  int id;
  PoolLoss* log;
};
void PoolTestRelease(void* owner, MwAuraSoundVoiceEntry* entry) {
  auto* o = static_cast<PoolOwner*>(owner);
  o->log->lost.emplace_back(o->id, entry);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetOwner(entry), owner);  // told before the entry is cleared
}

class VoicePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<mwtest::SoundRig>();
    ASSERT_TRUE(rig_->ok());
  }
  void TearDown() override { rig_.reset(); }

  // A request of owner `id` with priority and age (serial).
  MwAuraSoundVoiceRequest Request(int id, int32_t priority, uint32_t serial, int32_t limit_type = 0,
                                  int32_t identifier = 7) {
    owners_.push_back(std::make_unique<PoolOwner>(PoolOwner{id, &log_}));
    MwAuraSoundVoiceRequest r{};
    r.identifier = identifier;
    r.group_index = -1;
    r.priority = priority;
    r.serial = serial;
    r.limit_type = limit_type;
    r.format_bit = MW_AURA_FORMAT_BIT_HQA;
    r.spec = mwAuraSoundSpec_Pack(48000, 0, 2, 0);
    r.release = PoolTestRelease;
    r.owner = owners_.back().get();
    return r;
  }
  static int OwnerId(MwAuraSoundVoiceEntry* e) {
    return static_cast<PoolOwner*>(mwAuraSoundVoiceEntry_GetOwner(e))->id;
  }

  std::unique_ptr<mwtest::SoundRig> rig_;
  PoolLoss log_;
  std::vector<std::unique_ptr<PoolOwner>> owners_;
};

TEST_F(VoicePoolTest, RegistryAsksTheLeastCapablePoolFirst) {
  struct Spec {
    const char* name;
    int32_t channels;
    int32_t rate;
    int32_t streaming;
    int32_t mask;
  };
  // Expected order; registered in several orders.
  const Spec sorted[] = {
      {"mono 24k", 1, 24000, 0, MW_AURA_FORMAT_BIT_HQA},
      {"mono 48k", 1, 48000, 0, MW_AURA_FORMAT_BIT_HQA},
      {"stereo 48k hqa", 2, 48000, 0, MW_AURA_FORMAT_BIT_HQA},
      {"stereo 48k generic", 2, 48000, 0, kPoolHqaApx},
      {"stream mono", 1, 48000, 1, MW_AURA_FORMAT_BIT_HQA},
      {"stream stereo", 2, 48000, 1, MW_AURA_FORMAT_BIT_HQA},
  };
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {3, 5, 0, 4, 2, 1}, {4, 2, 5, 3, 1, 0}};
  for (const auto& order : orders) {
    rig_.reset();
    rig_ = std::make_unique<mwtest::SoundRig>();
    ASSERT_TRUE(rig_->ok());
    std::vector<MwAuraSoundVoicePoolHn> made(6);
    for (int i : order) {
      const Spec& s = sorted[i];
      made[static_cast<size_t>(i)] = rig_->MakePool(1, 7, s.mask, s.channels, s.rate, s.streaming);
      ASSERT_NE(made[static_cast<size_t>(i)], nullptr);
    }
    mwAuraSoundVoicePool_Register(made[0]);  // registering twice changes nothing
    MwAuraSoundVoicePoolHn p = mwAuraSoundVoicePool_GetFirst();
    for (const Spec& s : sorted) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p, made[static_cast<size_t>(&s - sorted)]) << s.name << " order " << order[0];
      p = mwAuraSoundVoicePool_GetNext(p);
    }
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(VoicePoolTest, SearchFailuresWarnWithTheHighestMismatch) {
  {
    mwtest::ErrorCapture errors;
    MwAuraSoundVoiceRequest r = Request(1, 0, 0);
    EXPECT_EQ(mwAuraSoundVoicePool_Acquire(&r), nullptr);
    EXPECT_EQ(errors.Count("W2010072217"), 1) << errors.Dump();  // empty registry
  }
  rig_->MakePool(1, 7, MW_AURA_FORMAT_BIT_HQA, 2, 48000, 0);
  rig_->MakePool(1, 9, kPoolHqaApx | MW_AURA_FORMAT_BIT_RAW_PCM, 8, 96000, 1);
  struct Case {
    const char* name;
    int32_t identifier;
    int32_t format;
    uint32_t spec;
    const char* warning;
  } cases[] = {
      // Pool 9 could play it, but the identifier rules first.
      {"identifier", 8, MW_AURA_FORMAT_BIT_HQA, mwAuraSoundSpec_Pack(48000, 0, 2, 0),
       "W2010072211"},
      {"format", 7, MW_AURA_FORMAT_BIT_APX, mwAuraSoundSpec_Pack(48000, 0, 2, 0), "W2010072212"},
      {"channels", 7, MW_AURA_FORMAT_BIT_HQA, mwAuraSoundSpec_Pack(48000, 0, 6, 0), "W2010072213"},
      {"rate", 7, MW_AURA_FORMAT_BIT_HQA, mwAuraSoundSpec_Pack(96000, 0, 2, 0), "W2010072214"},
      {"streamer", 7, MW_AURA_FORMAT_BIT_HQA, mwAuraSoundSpec_Pack(48000, 0, 2, 1), "W2010072215"},
      {"renderer", 7, MW_AURA_FORMAT_BIT_HQA, mwAuraSoundSpec_Pack(48000, 2, 2, 0), "W2012120601"},
  };
  for (const Case& c : cases) {
    mwtest::ErrorCapture errors;
    MwAuraSoundVoiceRequest r = Request(1, 0, 0, 0, c.identifier);
    r.format_bit = c.format;
    r.spec = c.spec;
    EXPECT_EQ(mwAuraSoundVoicePool_Acquire(&r), nullptr) << c.name;
    EXPECT_EQ(errors.Count(c.warning), 1) << c.name << ": " << errors.Dump();
    EXPECT_EQ(errors.Messages().size(), 1u) << c.name;
  }
  mwtest::ErrorCapture errors;
  MwAuraSoundVoiceRequest r = Request(1, 0, 0, 0, 7);
  r.format_bit = MW_AURA_FORMAT_BIT_APX;
  mwAuraSoundVoicePool_Acquire(&r);
  ASSERT_EQ(errors.Messages().size(), 1u);
  EXPECT_NE(errors.Messages()[0].find("'APX'"), std::string::npos) << errors.Dump();
  EXPECT_STREQ(mwAuraSoundVoicePool_FormatName(MW_AURA_FORMAT_BIT_SOUND_GENERATOR),
               "SoundGenerator");
  EXPECT_STREQ(mwAuraSoundVoicePool_FormatName(3), "Unknown");
}

TEST_F(VoicePoolTest, CreationLimitsAndRefusals) {
  MwAuraSoundVoicePoolConfig big{40000};
  MwAuraSoundVoicePoolConfig cap{32767};
  EXPECT_EQ(mwAuraSoundVoicePool_CalculateWorkSize(&big),
            mwAuraSoundVoicePool_CalculateWorkSize(&cap));
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraSoundVoicePool_CalculateWorkSize(&big)));
  MwAuraSoundVoicePoolHn pool =
      mwAuraSoundVoicePool_Create(&big, work.data() + 1, static_cast<int32_t>(work.size() - 1));
  EXPECT_EQ(pool, nullptr);  // misaligned start leaves less than the work size
  pool = mwAuraSoundVoicePool_Create(&big, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumVoices(pool), 32767);
  EXPECT_EQ(mwAuraSoundVoicePool_GetVoice(pool, 32767), nullptr);
  EXPECT_EQ(mwAuraSoundVoicePool_IsIdle(pool), 1);  // no voices yet

  mwtest::ErrorCapture errors;
  MwAuraSoundVoicePoolConfig zero{0};
  EXPECT_EQ(mwAuraSoundVoicePool_CalculateWorkSize(nullptr), -1);
  EXPECT_EQ(mwAuraSoundVoicePool_CalculateWorkSize(&zero), -1);
  EXPECT_EQ(mwAuraSoundVoicePool_Create(&zero, work.data(), 64), nullptr);
  EXPECT_EQ(mwAuraSoundVoicePool_Create(&cap, work.data(), 64), nullptr);
  for (const char* id : {"E2011020201", "E2010072201", "E2012111401", "E2011020202"}) {
    EXPECT_EQ(errors.Count(id), 1) << id << errors.Dump();
  }
  mwAuraSoundVoicePool_FinalizeRegistry();
  errors.Clear();
  EXPECT_EQ(mwAuraSoundVoicePool_Create(&cap, work.data(), static_cast<int32_t>(work.size())),
            nullptr);
  mwAuraSoundVoicePool_StopAll(pool);
  mwAuraSoundVoicePool_FreeVoices(pool);
  EXPECT_EQ(errors.Count("E2012020811"), 1) << errors.Dump();
  EXPECT_EQ(errors.Count("E2016010601"), 1);
  EXPECT_EQ(errors.Count("E2012020812"), 1);
  mwAuraSoundVoicePool_InitializeRegistry();  // the rig's reference again
}

TEST_F(VoicePoolTest, StealingTakesTheOldestLowestPriorityVoice) {
  MwAuraSoundVoicePoolHn a = rig_->MakePool(2, 7, MW_AURA_FORMAT_BIT_HQA);
  MwAuraSoundVoicePoolHn b = rig_->MakePool(1, 7, MW_AURA_FORMAT_BIT_HQA, 2, 96000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Owners 1..3 (serials 10, 11, 12) fill all three voices; 1 has priority 5.
  MwAuraSoundVoiceRequest r1 = Request(1, 5, 10);
  MwAuraSoundVoiceRequest r2 = Request(2, 0, 11);
  MwAuraSoundVoiceRequest r3 = Request(3, 0, 12);
  MwAuraSoundVoiceEntry* e1 = mwAuraSoundVoicePool_Acquire(&r1);
  MwAuraSoundVoiceEntry* e2 = mwAuraSoundVoicePool_Acquire(&r2);
  MwAuraSoundVoiceEntry* e3 = mwAuraSoundVoicePool_Acquire(&r3);
  ASSERT_NE(e1, nullptr);
  ASSERT_NE(e2, nullptr);
  ASSERT_NE(e3, nullptr);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetPool(e1), a);  // the smaller pool is asked first
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetPool(e2), a);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetPool(e3), b);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(a), 2);

  struct Case {
    const char* name;
    int32_t priority;
    int32_t limit_type;
    int expected_victim;  // 0: none
  } cases[] = {
      {"equal priority, limit type 1 fails", 0, 1, 0},
      {"lower priority fails", -1, 0, 0},
      {"equal priority steals the oldest", 0, 0, 2},
  };
  uint32_t serial = 20;
  for (const Case& c : cases) {
    log_.lost.clear();
    const uint32_t age = serial++;
    MwAuraSoundVoiceRequest r = Request(100 + static_cast<int>(age), c.priority, age, c.limit_type);
    MwAuraSoundVoiceEntry* e = mwAuraSoundVoicePool_Acquire(&r);
    if (c.expected_victim == 0) {
      EXPECT_EQ(e, nullptr) << c.name;
      EXPECT_TRUE(log_.lost.empty()) << c.name;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.name;
    ASSERT_EQ(log_.lost.size(), 1u) << c.name;
    EXPECT_EQ(log_.lost[0].first, c.expected_victim) << c.name;
    EXPECT_EQ(log_.lost[0].second, e) << c.name;
    EXPECT_EQ(OwnerId(e), 100 + static_cast<int>(serial - 1)) << c.name;
  }
  // A stopping voice (priority -32768) goes before any other.
  mwAuraSoundVoiceEntry_SetPriority(e1, -32768);
  log_.lost.clear();
  MwAuraSoundVoiceRequest r = Request(50, 0, 40, 1);
  EXPECT_EQ(mwAuraSoundVoicePool_Acquire(&r), e1);
  ASSERT_EQ(log_.lost.size(), 1u);
  EXPECT_EQ(log_.lost[0].first, 1);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(a), 2);
}

TEST_F(VoicePoolTest, FullGroupGivesUpItsOwnVictim) {
  MwAuraSoundVoicePoolHn pool = rig_->MakePool(3, 7, MW_AURA_FORMAT_BIT_HQA);
  ASSERT_NE(pool, nullptr);
  int table = 0;  // stands for a group table
  auto grouped = [&](int id, int32_t priority, uint32_t serial, int32_t group) {
    MwAuraSoundVoiceRequest r = Request(id, priority, serial);
    r.group_index = group;
    r.group_table = &table;
    return r;
  };
  MwAuraSoundVoiceRequest g1 = grouped(1, 3, 1, 0);
  MwAuraSoundVoiceRequest g2 = grouped(2, 1, 2, 0);
  MwAuraSoundVoiceRequest o3 = grouped(3, -5, 3, 1);  // another group, lowest priority
  ASSERT_NE(mwAuraSoundVoicePool_Acquire(&g1), nullptr);
  MwAuraSoundVoiceEntry* e2 = mwAuraSoundVoicePool_Acquire(&g2);
  ASSERT_NE(e2, nullptr);
  // One voice is still free: the group's victim is stopped anyway (14).
  MwAuraSoundVoiceRequest g4 = grouped(4, 1, 4, 0);
  g4.group_full = 1;
  MwAuraSoundVoiceEntry* e4 = mwAuraSoundVoicePool_Acquire(&g4);
  ASSERT_NE(e4, nullptr);
  EXPECT_NE(e4, e2);
  ASSERT_EQ(log_.lost.size(), 1u);
  EXPECT_EQ(log_.lost[0].first, 2);  // lowest priority of group 0
  ASSERT_NE(mwAuraSoundVoicePool_Acquire(&o3), nullptr);
  // All voices taken: the group's victim itself is taken over, not the
  // lower-priority voice of the other group.
  log_.lost.clear();
  MwAuraSoundVoiceRequest g5 = grouped(5, 1, 5, 0);
  g5.group_full = 1;
  MwAuraSoundVoiceEntry* e5 = mwAuraSoundVoicePool_Acquire(&g5);
  ASSERT_EQ(e5, e4);  // owner 4 (priority 1) is the victim before owner 1 (3)
  ASSERT_EQ(log_.lost.size(), 1u);
  EXPECT_EQ(log_.lost[0].first, 4);
  // A full group without a qualifying victim fails.
  log_.lost.clear();
  MwAuraSoundVoiceRequest g6 = grouped(6, 0, 6, 0);
  g6.group_full = 1;
  EXPECT_EQ(mwAuraSoundVoicePool_Acquire(&g6), nullptr);
  EXPECT_TRUE(log_.lost.empty());
}

TEST_F(VoicePoolTest, FreeVoicesThatStillPlayAreTakenLast) {
  MwAuraSoundVoicePoolHn pool = rig_->MakePool(2, 7, MW_AURA_FORMAT_BIT_HQA);
  ASSERT_NE(pool, nullptr);
  const std::vector<uint8_t> tone = mwtest::SoundRig::Tone(2, 48000);
  MwAuraPlayer* busy = mwAuraSoundVoicePool_GetVoice(pool, 0);
  mwAuraPlayer_SetData(busy, tone.data(), static_cast<int32_t>(tone.size()));
  mwAuraPlayer_Start(busy);
  ASSERT_TRUE(rig_->Pass());
  ASSERT_NE(mwAuraPlayer_GetStateStatus(busy), MW_AURA_PLAYER_STATUS_STOP);
  EXPECT_EQ(mwAuraSoundVoicePool_IsIdle(pool), 0);

  MwAuraSoundVoiceRequest r1 = Request(1, 0, 1);
  MwAuraSoundVoiceEntry* first = mwAuraSoundVoicePool_Acquire(&r1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetVoice(first), mwAuraSoundVoicePool_GetVoice(pool, 1));
  MwAuraSoundVoiceRequest r2 = Request(2, 0, 2);
  MwAuraSoundVoiceEntry* second = mwAuraSoundVoicePool_Acquire(&r2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetVoice(second), busy);

  // Stopping the pool releases both owners and stops every voice.
  mwAuraSoundVoicePool_StopAll(pool);
  EXPECT_EQ(log_.lost.size(), 2u);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(pool), 0);
  for (int i = 0; i < 5 && mwAuraSoundVoicePool_IsIdle(pool) == 0; ++i) ASSERT_TRUE(rig_->Pass());
  EXPECT_EQ(mwAuraSoundVoicePool_IsIdle(pool), 1);
}

// Raw-PCM pools for movie sound: sized for their voices, built in one work
// area (given, or allocated from the engine and freed with the pool), and
// registered only once every player was made.
TEST_F(VoicePoolTest, RawPcmPoolsAreSizedBuiltAndRegistered) {
  // The default players play through renderer 2: give it an output.
  mwAuraVoiceOutput_Register(2, rig_->capture().Interface());
  constexpr int64_t align = 8;
  auto up = [](int64_t v) { return (v + align - 1) / align * align; };
  const MwAuraSoundVoicePoolConfig eight{8};
  const MwAuraRawPcmPlayerConfig stereo{0, 2, 48000, 2, 0};
  EXPECT_EQ(mwAuraSoundVoicePool_CalculateRawPcmWorkSize(nullptr),
            up(mwAuraSoundVoicePool_CalculateWorkSize(&eight)) +
                8 * up(mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(&stereo)));

  MwAuraSoundRawPcmPoolConfig c{};
  mwAuraSoundVoicePool_SetDefaultRawPcmConfig(&c);
  c.identifier = 0x10000000;
  c.num_voices = 3;
  c.player = MwAuraRawPcmPlayerConfig{1, 2, 48000, mwtest::SoundRig::kRenderer, 0};
  const int32_t size = mwAuraSoundVoicePool_CalculateRawPcmWorkSize(&c);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraSoundVoicePool_AllocateRawPcm(&c, nullptr, size), nullptr);
    EXPECT_EQ(mwAuraSoundVoicePool_CreateRawPcm(&c, work.data(), size - 1), nullptr);
    EXPECT_EQ(errors.Count("E2013062840"), 1) << errors.Dump();
    EXPECT_EQ(errors.Count("E2010031222"), 1) << errors.Dump();
    EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), nullptr);
  }

  // From the engine's allocator: registered with its identity, the block
  // freed again with the pool.
  const int32_t live = rig_->engine().LiveAllocations();
  const int32_t players = mwAura_GetPlayerCount();
  MwAuraSoundVoicePoolHn pool = mwAuraSoundVoicePool_AllocateRawPcm(&c, nullptr, 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(rig_->engine().LiveAllocations(), live + 1);
  EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), pool);
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumVoices(pool), 3);
  EXPECT_EQ(mwAura_GetPlayerCount(), players + 3);
  MwAuraSoundVoiceRequest r = Request(1, 0, 1, 0, c.identifier);
  r.format_bit = MW_AURA_FORMAT_BIT_RAW_PCM;
  r.spec = mwAuraSoundSpec_Pack(48000, mwtest::SoundRig::kRenderer, 2, 0);
  mwAuraEx_Lock();
  MwAuraSoundVoiceEntry* entry = mwAuraSoundVoicePool_Acquire(&r);
  mwAuraEx_Unlock();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(mwAuraSoundVoiceEntry_GetPool(entry), pool);
  mwAuraSoundVoicePool_DestroyRawPcm(pool);
  EXPECT_EQ(log_.lost.size(), 1u);  // the owner was told
  EXPECT_EQ(rig_->engine().LiveAllocations(), live);
  EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), nullptr);
  EXPECT_EQ(mwAura_GetPlayerCount(), players);

  // Room for two more players only: the third fails, the two made are
  // destroyed, nothing is registered and the block goes back.
  while (mwAura_GetPlayerCount() < 16 - 2) ASSERT_NE(rig_->MakePlayer(), nullptr);
  const int32_t full = mwAura_GetPlayerCount();
  const int32_t live_full = rig_->engine().LiveAllocations();
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraSoundVoicePool_AllocateRawPcm(&c, nullptr, 0), nullptr);
    EXPECT_TRUE(errors.Has("E2014062604")) << errors.Dump();
  }
  EXPECT_EQ(mwAura_GetPlayerCount(), full);
  EXPECT_EQ(mwAuraSoundVoicePool_GetFirst(), nullptr);
  EXPECT_EQ(rig_->engine().LiveAllocations(), live_full);
}

}  // namespace
