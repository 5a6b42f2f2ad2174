#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A stream as the manager sees it through its ten operations; the test sets
// the figures and reads back the request the manager gave.
struct BwFakeStream {
  int32_t active = 1;
  int32_t buffered = 0;
  int32_t capacity = 16 * 32768;
  float rate = 1000000.0f;
  int32_t min_read = 32768;
  int32_t request = -1;  // -1: never set
  int32_t reading = 0;
  int32_t at_end = 0;
  int32_t playing = 0;
  int32_t room = 0;
  MwSbufStreamEntry entry{};
};

BwFakeStream* BwOf(void* h) { return static_cast<BwFakeStream*>(h); }

const MwSbufStreamInterface kBwFakeOps = {
    [](void* h) { return BwOf(h)->active; },
    [](void* h) { return BwOf(h)->buffered; },
    [](void* h) { return BwOf(h)->capacity; },
    [](void* h) { return BwOf(h)->rate; },
    [](void* h) { return BwOf(h)->min_read; },
    [](void* h, int32_t bytes) { BwOf(h)->request = bytes; },
    [](void* h) { return BwOf(h)->reading; },
    [](void* h) { return BwOf(h)->at_end; },
    [](void* h) { return BwOf(h)->playing; },
    [](void* h) { return BwOf(h)->room; },
};

class BandwidthManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.assign(static_cast<size_t>(mwSbuf_CalculateWorkSize()), 0);
    ASSERT_LE(mwSbuf_CalculateWorkSize(), MW_SBUF_WORK_SIZE);
    ASSERT_EQ(mwSbuf_IsInitialized(), 0);
    ASSERT_EQ(mwSbuf_Initialize(work_.data()), 1);
  }
  void TearDown() override {
    // Every test takes its streams back (the entries live in the test body).
    EXPECT_EQ(mwSbuf_GetNumStreams(0), 0);
    mwSbuf_Finalize();
    EXPECT_EQ(mwSbuf_IsInitialized(), 0);
  }
  void Register(BwFakeStream* s, int32_t manager = 0) {
    s->entry = MwSbufStreamEntry{0.0f, &kBwFakeOps, s, nullptr};
    ASSERT_EQ(mwSbuf_RegisterStream(&s->entry, manager), 1);
  }
  std::vector<uint8_t> work_;
};

TEST(BandwidthFormulas, DeviceLimitsAndBufferingTimeFollowTheDeviceProfile) {
  const MwSbufDeviceProfile* p = mwSbuf_GetDeviceProfile(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->read_unit, 1048576u);
  EXPECT_FLOAT_EQ(p->device_bps, 80000000.0f);
  EXPECT_EQ(mwSbuf_GetDeviceProfile(3), nullptr);
  // Access times of the profile: 0.6654096 s among several streams.
  EXPECT_NEAR(mwSbuf_CalculateLimit(p, 8, 0.6654096f), 65064056.8f, 8.0f);
  EXPECT_NEAR(mwSbuf_CalculateLimit(p, 1, 0.8054096f), 77376166.8f, 8.0f);

  mwtest::ErrorCapture errors;
  const float limit = mwSbuf_CalculateLimit(p, 8, 0.6654096f);
  // At the limit the time is still computed (32.18 s); one step above, refused.
  EXPECT_NEAR(mwSbuf_CalculateBufferingTime(limit, 8), 32.18f, 0.05f);
  EXPECT_FALSE(errors.Has("E2010052705")) << errors.Dump();
  EXPECT_FLOAT_EQ(mwSbuf_CalculateBufferingTime(std::nextafter(limit, 1e10f), 8), -1.0f);
  ASSERT_EQ(errors.Count("E2010052705"), 1) << errors.Dump();
  EXPECT_NE(errors.Messages()[0].find("under 6506405"), std::string::npos) << errors.Dump();
  // A light load: (n + 1) T R / (R - B) + 8 U / R + 1 ms.
  EXPECT_NEAR(mwSbuf_CalculateBufferingTime(3000000.0f, 2), 2.17986f, 1e-4f);
}

TEST_F(BandwidthManagerTest, RegisteringAboveTheLimitWarnsButAStartAboveItIsRefused) {
  mwtest::ErrorCapture errors;
  BwFakeStream a, b;
  a.rate = 40000000.0f;
  b.rate = 40000000.0f;
  Register(&a);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  Register(&b);  // 80 Mbit/s over two streams: above 75.66 Mbit/s
  EXPECT_EQ(errors.Count("W2014080102"), 1) << errors.Dump();
  ASSERT_EQ(errors.Count("W2014080103"), 1) << errors.Dump();
  EXPECT_NE(errors.Dump().find("Start streaming BPS is 40000000. Total BPS before playback begins "
                               "is 80000000."),
            std::string::npos)
      << errors.Dump();
  EXPECT_EQ(mwSbuf_GetNumStreams(0), 2);
  EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 80000000.0f);

  // Lowering one rate is accepted; raising it again past the limit is refused
  // and leaves the total as it was.
  errors.Clear();
  EXPECT_EQ(mwSbuf_CheckStartStreaming(0, 40000000.0f, 20000000.0f), 1);
  EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 60000000.0f);
  EXPECT_EQ(mwSbuf_CheckStartStreaming(0, 20000000.0f, 40000000.0f), 0);
  EXPECT_EQ(errors.Count("E10092103B"), 1) << errors.Dump();
  EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 60000000.0f);

  // Unregistering takes the stream's current rate back; a stranger's entry
  // and other managers change nothing.
  a.rate = 20000000.0f;
  BwFakeStream stranger;
  stranger.entry = MwSbufStreamEntry{0.0f, &kBwFakeOps, &stranger, nullptr};
  mwSbuf_UnregisterStream(&stranger.entry, 0);
  mwSbuf_UnregisterStream(&a.entry, 1);
  EXPECT_EQ(mwSbuf_GetNumStreams(0), 2);
  mwSbuf_UnregisterStream(&a.entry, 0);
  EXPECT_EQ(mwSbuf_GetNumStreams(0), 1);
  EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 40000000.0f);
  EXPECT_EQ(mwSbuf_RegisterStream(&a.entry, 8), 0);
  EXPECT_EQ(mwSbuf_RegisterStream(nullptr, 0), 0);
  mwSbuf_UnregisterStream(&b.entry, 0);
  EXPECT_EQ(mwSbuf_GetTotalBitRate(0), 0.0f);
}

// One execution, case by case: which streams get a read request and how
// large. Two streams of 1 and 2 Mbit/s share the device: t = 2.17986 s.
TEST_F(BandwidthManagerTest, AnExecutionServesStarvingThenWaitingThenFillableStreams) {
  struct Case {
    const char* name;
    BwFakeStream a;          // 1 Mbit/s
    BwFakeStream b;          // 2 Mbit/s
    int32_t want_a, want_b;  // -1: no request given
  };
  auto stream = [](float rate, int32_t buffered, int32_t playing, int32_t at_end, int32_t room,
                   int32_t reading = 0) {
    BwFakeStream s;
    s.rate = rate;
    s.buffered = buffered;
    s.playing = playing;
    s.at_end = at_end;
    s.room = room;
    s.reading = reading;
    return s;
  };
  // Short of data and playing: a seek's worth (5,550,000 bytes) + t of data.
  const int32_t starving_a = 5550000 + 272482;
  const Case cases[] = {
      {"a starving player gets a seek plus the required time; pass 1 ends it",
       stream(1e6f, 1000, 1, 0, 1), stream(2e6f, 0, 0, 0, 1), starving_a, -1},
      {"starving but not yet playing: served by the waiting pass", stream(1e6f, 1000, 0, 0, 1),
       stream(2e6f, 0, 0, 0, 1), 272482, 544965},
      {"enough data and at the end: its request is cancelled", stream(1e6f, 400000, 1, 1, 0),
       stream(2e6f, 0, 0, 0, 0), 0, 544965},
      {"a reading stream is left alone", stream(1e6f, 0, 0, 0, 1, 1), stream(2e6f, 0, 0, 0, 1), -1,
       544965},
      {"playing with enough data: only streams with room fill", stream(1e6f, 400000, 1, 0, 0),
       stream(2e6f, 800000, 1, 0, 1), -1, 544965},
      {"inactive streams take no part", stream(1e6f, 0, 0, 0, 1), stream(2e6f, 800000, 1, 0, 0),
       272482, -1},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).find("inactive") != std::string::npos) c.b.active = 0;
    Register(&c.a);
    Register(&c.b);
    mwSbuf_ExecuteAll();
    EXPECT_NEAR(mwSbuf_GetRequiredTime(0), 2.17986f, 1e-4f);
    EXPECT_NEAR(c.a.request, c.want_a, 2);
    EXPECT_NEAR(c.b.request, c.want_b, 2);
    mwSbuf_UnregisterStream(&c.a.entry, 0);
    mwSbuf_UnregisterStream(&c.b.entry, 0);
  }
}

TEST_F(BandwidthManagerTest, OneStreamUsesTheSingleAccessTimeAndTheCurrentStreamKeepsReading) {
  mwSbuf_ExecuteAll();
  EXPECT_EQ(mwSbuf_GetRequiredTime(0), 0.0f);  // no streams
  BwFakeStream s;
  s.rate = 384000.0f;
  s.playing = 1;
  s.buffered = 200000;  // 4.2 s: not starving
  s.room = 1;
  Register(&s);
  mwSbuf_ExecuteAll();
  EXPECT_NEAR(mwSbuf_GetRequiredTime(0), 1.72445f, 1e-4f);
  EXPECT_NEAR(s.entry.required_time, 1.72445f, 1e-4f);
  EXPECT_NEAR(s.request, 82773, 2);  // pass 3: rate x t / 8
  // Full now: the current stream is asked again while the request fits its
  // free room, then dropped.
  s.room = 0;
  s.request = -1;
  s.buffered = s.capacity - 100000;
  mwSbuf_ExecuteAll();
  EXPECT_NEAR(s.request, 82773, 2);
  s.request = -1;
  s.buffered = s.capacity - 50000;
  mwSbuf_ExecuteAll();
  EXPECT_NEAR(s.request, 82773, 2);  // asked, but no longer current
  s.request = -1;
  mwSbuf_ExecuteAll();
  EXPECT_EQ(s.request, -1);
  mwSbuf_UnregisterStream(&s.entry, 0);
}

// Streams come and go on their own threads while the server thread runs the
// managers: the books balance at the end.
TEST_F(BandwidthManagerTest, RegistrationsFromManyThreadsBesideTheExecutionBalance) {
  std::atomic<bool> run{true};
  std::thread server([&] {
    while (run.load()) mwSbuf_ExecuteAll();
  });
  std::vector<std::thread> starters;
  for (int32_t t = 0; t < 4; ++t) {
    starters.emplace_back([t] {
      for (int32_t i = 0; i < 300; ++i) {
        BwFakeStream s;
        s.rate = 100000.0f * (t + 1);
        s.room = 1;
        s.entry = MwSbufStreamEntry{0.0f, &kBwFakeOps, &s, nullptr};
        const int32_t manager = (t + i) % 2;
        mwSbuf_RegisterStream(&s.entry, manager);
        mwSbuf_CheckStartStreaming(manager, s.rate, s.rate);
        mwSbuf_UnregisterStream(&s.entry, manager);
      }
    });
  }
  for (std::thread& t : starters) t.join();
  run.store(false);
  server.join();
  for (int32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(mwSbuf_GetNumStreams(m), 0);
    EXPECT_EQ(mwSbuf_GetTotalBitRate(m), 0.0f);
  }
}

TEST(BandwidthManagers, InitialisationIsCountedAndAShortWorkAreaMakesNoManager) {
  std::vector<uint8_t> work(static_cast<size_t>(mwSbuf_CalculateWorkSize()));
  EXPECT_EQ(mwSbuf_Initialize(nullptr), 0);
  ASSERT_EQ(mwSbuf_Initialize(work.data()), 1);
  ASSERT_EQ(mwSbuf_Initialize(nullptr), 1);  // counted only
  mwSbuf_Finalize();
  EXPECT_EQ(mwSbuf_IsInitialized(), 1);
  mwSbuf_Finalize();
  EXPECT_EQ(mwSbuf_IsInitialized(), 0);
  EXPECT_EQ(mwSbuf_GetRequiredTime(0), 0.0f);
  BwFakeStream s;
  s.entry = MwSbufStreamEntry{0.0f, &kBwFakeOps, &s, nullptr};
  EXPECT_EQ(mwSbuf_RegisterStream(&s.entry, 0), 0);  // not initialised

  std::vector<uint8_t> one(static_cast<size_t>(mwSbuf_CalculateManagerWorkSize()));
  EXPECT_EQ(mwSbuf_CreateManager(mwSbuf_GetDeviceProfile(1), one.data(),
                                 mwSbuf_CalculateManagerWorkSize() - 1),
            nullptr);
  MwSbufManager* m = mwSbuf_CreateManager(mwSbuf_GetDeviceProfile(1), one.data(),
                                          mwSbuf_CalculateManagerWorkSize());
  EXPECT_NE(m, nullptr);
  mwSbuf_DestroyManager(m);
}

}  // namespace
