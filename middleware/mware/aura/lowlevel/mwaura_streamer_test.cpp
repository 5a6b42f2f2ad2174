#include "middleware/mware/aura/lowlevel/mwaura_streamer.h"
#include "native/testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"
#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/testsupport/bpkwriter.h"

namespace {

using StmBytes = std::vector<uint8_t>;

// What the server thread does with a streamer's blocks, as a player's
// decoder would: it collects their bytes and hands them back (or holds them
// while `hold` is set).
struct StmConsumer {
  MwAuraStdStreamer* streamer = nullptr;
  MwAuraBlockQueue queue{};
  StmBytes got;
  std::vector<int32_t> tags;
  bool hold = false;
  // A player that stops its stream hands every block back first and then
  // only waits: it takes nothing more from the ready queue.
  bool stopping = false;
  std::vector<MwAuraBlock*> held;
  // The stretches the end-of-file callback sets, one per call.
  std::vector<MwAuraStreamerFile> next;
  size_t next_index = 0;
  int32_t eof_calls = 0;
  std::function<void()> on_eof;
};

std::mutex g_stm_mutex;
std::vector<StmConsumer*> g_stm_consumers;

void StmEof(void* user, void* streamer) {
  StmConsumer* c = static_cast<StmConsumer*>(user);
  ++c->eof_calls;
  if (c->on_eof) c->on_eof();
  if (c->next_index < c->next.size())
    mwAuraStdStreamer_SetFile(static_cast<MwAuraStdStreamer*>(streamer), &c->next[c->next_index++]);
}

// The server function on the server manager's thread: one engine pass (the
// S-BUF grants and the scheduler), then the streamers and their consumers.
void StmServer() {
  mwAura_ExecuteMain();
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  for (StmConsumer* c : g_stm_consumers) {
    mwAuraStdStreamer_Execute(c->streamer);
    if (c->stopping) continue;
    while (MwAuraBlock* b = mwAuraBlockQueue_Take(&c->queue, MW_AURA_STREAMER_QUEUE_READY)) {
      c->got.insert(c->got.end(), b->data[0], b->data[0] + b->remaining);
      c->tags.push_back(b->tag);
      mwAuraBlock_Consume(b, b->remaining);
      c->held.push_back(b);
    }
    if (!c->hold) {
      for (MwAuraBlock* b : c->held) mwAuraBlock_HandBack(b);
      c->held.clear();
    }
  }
}

StmBytes StmPattern(size_t size, uint32_t seed) {
  StmBytes b(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    b[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

void StmWrite(const std::string& path, const StmBytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fclose(f);
}

StmBytes StmSlice(const StmBytes& b, size_t from, size_t to) {
  return StmBytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                  b.begin() + static_cast<std::ptrdiff_t>(std::min(to, b.size())));
}

// The engine as the game brings it up (thread model 0: the server manager's
// thread runs the passes, the file system reads on its device thread), with
// one S-BUF manager.
class AuraStreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MwAuraConfig config{};
    config.words[MW_AURA_CONFIG_THREAD_MODEL] = 0;
    config.words[MW_AURA_CONFIG_SERVER_FREQUENCY] = mwAura_FloatWord(60.0f);
    config.words[MW_AURA_CONFIG_VIRTUAL_VOICES] = 8;
    config.words[MW_AURA_CONFIG_VERSION_1] = MW_AURA_VERSION_1;
    config.words[MW_AURA_CONFIG_VERSION_2] = MW_AURA_VERSION_2;
    const int32_t size = mwAura_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    engine_work_.assign(static_cast<size_t>(size), 0);
    ASSERT_EQ(mwAura_Initialize(&config, engine_work_.data(), size), MW_RESULT_OK);
    ASSERT_EQ(mwSvm_RegisterServerFunction(StmServer, 3), MW_RESULT_OK);
    CreateSbuf(MwAuraSbufConfig{0, 8, 384000, 0, 0, 4});
    dir_ = temp_.Path() + "/";
  }

  void TearDown() override {
    mwSvm_RegisterServerFunction(nullptr, 3);  // the server function has stopped when it returns
    for (StmConsumer* c : g_stm_consumers) {
      for (MwAuraBlock* b : c->held) mwAuraBlock_HandBack(b);
      mwAuraStdStreamer_Destroy(c->streamer);
    }
    g_stm_consumers.clear();
    if (sbuf_ >= 0) mwAuraSbuf_Destroy(sbuf_);
    EXPECT_EQ(mwSbuf_GetNumStreams(0), 0);
    mwAura_Finalize();
  }

  void CreateSbuf(const MwAuraSbufConfig& config) {
    if (sbuf_ >= 0) mwAuraSbuf_Destroy(sbuf_);
    const int32_t size = mwAuraSbuf_CalculateWorkSize(&config);
    ASSERT_GT(size, 0);
    sbuf_work_.assign(static_cast<size_t>(size), 0);
    sbuf_ = mwAuraSbuf_Create(&config, sbuf_work_.data(), size);
    ASSERT_GE(sbuf_, 0);
  }

  // A consumer that holds its blocks (so the stream cannot finish), started
  // on the whole of `path` at `rate` bits per second.
  StmConsumer* StartHolding(const std::string& path, float rate) {
    StmConsumer* s = Make();
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    s->hold = true;
    const MwAuraStreamerFile file{nullptr, path.c_str(), 0, -1, -1, 0};
    mwAuraStdStreamer_SetFile(s->streamer, &file);
    mwAuraStdStreamer_SetBitRate(s->streamer, rate);
    mwAuraStdStreamer_Start(s->streamer);
    return s;
  }

  StmConsumer* Make() {
    consumers_.emplace_back(std::make_unique<StmConsumer>());
    StmConsumer* c = consumers_.back().get();
    works_.emplace_back(static_cast<size_t>(mwAuraStdStreamer_CalculateWorkSize(nullptr)));
    c->streamer = mwAuraStdStreamer_Create(nullptr, works_.back().data(),
                                           static_cast<int32_t>(works_.back().size()));
    EXPECT_NE(c->streamer, nullptr);
    mwAuraBlockQueue_Init(&c->queue);
    mwAuraStdStreamer_AttachQueue(c->streamer, &c->queue);
    mwAuraStdStreamer_SetEofCallback(c->streamer, StmEof, c);
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    g_stm_consumers.push_back(c);
    return c;
  }

  void Drop(StmConsumer* c) {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    g_stm_consumers.erase(std::find(g_stm_consumers.begin(), g_stm_consumers.end(), c));
    for (MwAuraBlock* b : c->held) mwAuraBlock_HandBack(b);
    c->held.clear();
    mwAuraStdStreamer_Destroy(c->streamer);
  }

  // Waits (bounded, far beyond what a loaded machine needs) for a condition
  // checked under the server function's lock.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> hold(g_stm_mutex);
        if (done()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Starts the streamer on a stretch at a given rate (a streamer at the
  // default rate keeps its last stretch until it is stopped) and waits until
  // it has ended (4) or failed (5).
  int32_t Run(StmConsumer* c, const MwAuraStreamerFile& file) {
    {
      std::lock_guard<std::mutex> hold(g_stm_mutex);
      mwAuraStdStreamer_SetFile(c->streamer, &file);
      mwAuraStdStreamer_SetBitRate(c->streamer, 384000.0f);
      mwAuraStdStreamer_Start(c->streamer);
    }
    int32_t status = -1;
    EXPECT_TRUE(WaitFor([&] {
      status = mwAuraStdStreamer_GetStatus(c->streamer);
      return status == MW_AURA_STREAMER_STATUS_END || status == MW_AURA_STREAMER_STATUS_ERROR;
    }));
    return status;
  }

  native::testsupport::TempFolder temp_;
  std::string dir_;
  std::vector<uint8_t> engine_work_;
  std::vector<uint8_t> sbuf_work_;
  int32_t sbuf_ = -1;
  std::vector<std::unique_ptr<StmConsumer>> consumers_;
  std::vector<std::vector<uint8_t>> works_;
};

TEST_F(AuraStreamerTest, StretchesOfRealFilesArriveExactlyInBlocks) {
  const StmBytes data = StmPattern(150000, 7);
  const std::string path = dir_ + "voice.bin";
  StmWrite(path, data);
  struct Case {
    const char* name;
    int64_t offset, size;
    size_t from, to;  // the bytes expected
  };
  const Case cases[] = {
      {"whole file", 0, -1, 0, 150000},
      {"unaligned region", 3000, 70000, 3000, 73000},  // read from 2048, 952 bytes skipped
      {"past the end", 140000, 50000, 140000, 150000},
      {"one byte", 149999, 1, 149999, 150000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StmConsumer* s = Make();
    const MwAuraStreamerFile file{nullptr, path.c_str(), c.offset, c.size, -1, 77};
    ASSERT_EQ(Run(s, file), MW_AURA_STREAMER_STATUS_END);
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    EXPECT_EQ(s->got, StmSlice(data, c.from, c.to));
    for (int32_t tag : s->tags) EXPECT_EQ(tag, 77);
    EXPECT_LE(mwAuraStdStreamer_GetBlockCount(s->streamer), 32);
    EXPECT_EQ(s->eof_calls, 1);                      // asked once for a next stretch
    EXPECT_EQ(mwAuraSbuf_GetStreamCount(sbuf_), 0);  // the sectors went back at the end
    EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), 32);
  }
}

TEST_F(AuraStreamerTest, MissingAndBadStretchesEndWithTheirDiagnostics) {
  const StmBytes data = StmPattern(40000, 3);
  const std::string path = dir_ + "short.bin";
  StmWrite(path, data);
  const std::string missing = dir_ + "missing.bin";
  struct Case {
    const char* name;
    std::string path;
    int64_t offset;
    const char* id;
  };
  const Case cases[] = {
      {"missing file", missing, 0, "W2007060101"},  // the file system's "Can not open file."
      {"offset at the end", path, 40000, "E09012006B"},
      {"offset past the end", path, 90000, "E09012006B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwtest::ErrorCapture errors;
    StmConsumer* s = Make();
    const MwAuraStreamerFile file{nullptr, c.path.c_str(), c.offset, -1, -1, 0};
    EXPECT_EQ(Run(s, file), MW_AURA_STREAMER_STATUS_ERROR);
    EXPECT_TRUE(errors.Has(c.id)) << errors.Dump();
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    EXPECT_TRUE(s->got.empty());
    EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), 32);
  }
  // Without a S-BUF manager a stream cannot start.
  mwAuraSbuf_Destroy(sbuf_);
  sbuf_ = -1;
  mwtest::ErrorCapture errors;
  StmConsumer* s = Make();
  const MwAuraStreamerFile file{nullptr, path.c_str(), 0, -1, -1, 0};
  EXPECT_EQ(Run(s, file), MW_AURA_STREAMER_STATUS_ERROR);
  EXPECT_TRUE(errors.Has("E2009062502")) << errors.Dump();
}

TEST_F(AuraStreamerTest, StartingTwiceOrReplacingTheFileWhileReadingIsRefused) {
  const StmBytes data = StmPattern(100000, 5);
  const std::string path = dir_ + "busy.bin";
  StmWrite(path, data);
  StmConsumer* s = Make();
  mwtest::ErrorCapture errors;
  const MwAuraStreamerFile file{nullptr, path.c_str(), 0, -1, -1, 0};
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    s->hold = true;  // the stream cannot finish while its blocks are held
    mwAuraStdStreamer_SetFile(s->streamer, &file);
    mwAuraStdStreamer_SetBitRate(s->streamer, 384000.0f);
    mwAuraStdStreamer_Start(s->streamer);
    mwAuraStdStreamer_Start(s->streamer);
  }
  EXPECT_EQ(errors.Count("E08122500B"), 1);
  ASSERT_TRUE(WaitFor([&] { return !s->got.empty(); }));
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    const MwAuraStreamerFile other{nullptr, path.c_str(), 10, 20, -1, 0};
    mwAuraStdStreamer_SetFile(s->streamer, &other);
    EXPECT_EQ(errors.Count("E09011602B"), 1);
    s->hold = false;
  }
  ASSERT_TRUE(WaitFor(
      [&] { return mwAuraStdStreamer_GetStatus(s->streamer) == MW_AURA_STREAMER_STATUS_END; }));
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  EXPECT_EQ(s->got, data);
}

// Destroying a streamer in the middle of its reads closes the file first
// and gives everything back.
TEST_F(AuraStreamerTest, DestroyingAReadingStreamerClosesItsFileAndGivesItAllBack) {
  const StmBytes data = StmPattern(300000, 19);
  const std::string path = dir_ + "destroy.bin";
  StmWrite(path, data);
  mwtest::ErrorCapture errors;
  StmConsumer* s = StartHolding(path, 384000.0f);
  ASSERT_TRUE(WaitFor([&] { return !s->got.empty(); }));
  Drop(s);
  EXPECT_EQ(errors.Count("W2010052701"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraSbuf_GetStreamCount(sbuf_), 0);
  EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), 32);
  EXPECT_EQ(mwSbuf_GetNumStreams(0), 0);
}

// A stop arriving while filled blocks wait for free records: the records
// the player gives back at its stop must not carry new blocks out again, or
// the stop would wait for them forever (the game's shutdown hung on this).
TEST_F(AuraStreamerTest, AStopWithFilledBlocksWaitingEndsOnceThePlayerHasGivenBack) {
  const StmBytes data = StmPattern(600000, 23);
  const std::string path = dir_ + "stop.bin";
  StmWrite(path, data);
  StmConsumer* s = StartHolding(path, 384000.0f);
  // Every record out and more read behind them.
  ASSERT_TRUE(WaitFor([&] {
    return s->held.size() == MW_AURA_STREAMER_RECORDS &&
           mwAuraStdStreamer_GetBufferedBytes(s->streamer) > 0;
  }));
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    s->stopping = true;
    for (MwAuraBlock* b : s->held) mwAuraBlock_HandBack(b);
    s->held.clear();
    mwAuraStdStreamer_Stop(s->streamer);
  }
  EXPECT_TRUE(WaitFor(
      [&] { return mwAuraStdStreamer_GetStatus(s->streamer) == MW_AURA_STREAMER_STATUS_STOP; }));
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&s->queue, MW_AURA_STREAMER_QUEUE_READY), 0);
  EXPECT_EQ(mwAuraSbuf_GetStreamCount(sbuf_), 0);
  EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), 32);
}

// A long stream whose player is slow (it holds its blocks) reads only its
// buffering time ahead, so a second stream starting beside it gets its half
// of the sectors at once and plays through while the first still waits.
TEST_F(AuraStreamerTest, ASecondStreamGetsItsSectorsWhileTheFirstHoldsItsBlocks) {
  const StmBytes long_data = StmPattern(1500000, 29);
  const StmBytes short_data = StmPattern(200000, 31);
  const std::string long_path = dir_ + "bgm.bin";
  const std::string short_path = dir_ + "voice.bin";
  StmWrite(long_path, long_data);
  StmWrite(short_path, short_data);
  StmConsumer* a = Make();
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    a->hold = true;
    const MwAuraStreamerFile file{nullptr, long_path.c_str(), 0, -1, -1, 0};
    mwAuraStdStreamer_SetFile(a->streamer, &file);
    mwAuraStdStreamer_SetBitRate(a->streamer, 384000.0f);
    mwAuraStdStreamer_Start(a->streamer);
  }
  // Four blocks handed out (and used), then read ahead for the bandwidth
  // manager's required time: one stream of 384 kbit/s on the device needs
  // 1.7244 s, three blocks.
  ASSERT_TRUE(WaitFor([&] {
    return a->got.size() == 4 * 32768u &&
           mwAuraStdStreamer_GetBufferedBytes(a->streamer) == 3 * 32768;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    EXPECT_NEAR(mwSbuf_GetRequiredTime(0), 1.72445f, 1e-4f);
    EXPECT_EQ(mwAuraStdStreamer_GetBufferedBytes(a->streamer), 3 * 32768);  // no further
    EXPECT_EQ(mwAuraSbuf_GetFreeSectors(sbuf_), 0);  // the first stream holds them all
  }
  StmConsumer* b = Make();
  const MwAuraStreamerFile file{nullptr, short_path.c_str(), 0, -1, -1, 0};
  ASSERT_EQ(Run(b, file), MW_AURA_STREAMER_STATUS_END);
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  EXPECT_EQ(b->got, short_data);
  EXPECT_EQ(a->got.size(), 4 * 32768u);                         // the first is still held
  EXPECT_EQ(mwAuraStdStreamer_GetBlockCount(a->streamer), 32);  // the sectors came back to it
  a->hold = false;
}

// A loop as the players make it: the end-of-file callback sets the loop
// region again. Each pass starts afresh (its reads and the grant in hand),
// so the region is read exactly once per pass, with no byte missing, and the
// stream neither restarts a pass nor waits for one.
TEST_F(AuraStreamerTest, LoopRegionsFollowEachOtherWithoutAGapOrARepeat) {
  const StmBytes data = StmPattern(80000, 11);
  const std::string path = dir_ + "loop.bin";
  StmWrite(path, data);
  StmConsumer* s = Make();
  const MwAuraStreamerFile first{nullptr, path.c_str(), 0, 60000, -1, 0};
  const MwAuraStreamerFile loop{nullptr, path.c_str(), 10000, 50000, -1, 1};
  s->next = {loop, loop, loop};
  ASSERT_EQ(Run(s, first), MW_AURA_STREAMER_STATUS_END);
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  StmBytes want = StmSlice(data, 0, 60000);
  for (int i = 0; i < 3; ++i) {
    const StmBytes region = StmSlice(data, 10000, 60000);
    want.insert(want.end(), region.begin(), region.end());
  }
  EXPECT_EQ(s->got, want);
  EXPECT_EQ(s->eof_calls, 4);  // three loops, then nothing follows
  // Two reads a pass: [0, 32768) and [32768, 60000); then [8192, 40960)
  // (1808 bytes skipped) and [40960, 60000) for each loop.
  EXPECT_EQ(mwAuraStdStreamer_GetReadCount(s->streamer), 8);
}

// A file cut short while it streams: the short read is reported and the
// stream ends with the bytes the file still had.
TEST_F(AuraStreamerTest, FileTruncatedWhileStreamingEndsTheStream) {
  CreateSbuf(MwAuraSbufConfig{0, 1, 8000, 0, 0, 2});  // two sectors: reads wait for the consumer
  const StmBytes data = StmPattern(200000, 13);
  const std::string path = dir_ + "cut.bin";
  StmWrite(path, data);
  mwtest::ErrorCapture errors;
  StmConsumer* s = StartHolding(path, 8000.0f);
  ASSERT_TRUE(WaitFor([&] { return s->got.size() == 65536; }));
  std::filesystem::resize_file(path, 70000);
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    s->hold = false;
  }
  ASSERT_TRUE(WaitFor([&] {
    const int32_t st = mwAuraStdStreamer_GetStatus(s->streamer);
    return st == MW_AURA_STREAMER_STATUS_END || st == MW_AURA_STREAMER_STATUS_ERROR;
  }));
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  EXPECT_EQ(mwAuraStdStreamer_GetStatus(s->streamer), MW_AURA_STREAMER_STATUS_END);
  EXPECT_TRUE(errors.Has("W2015112003")) << errors.Dump();
  EXPECT_EQ(s->got, StmSlice(data, 0, 70000));
}

TEST_F(AuraStreamerTest, StreamingCacheReplaysAStretchWithoutFileReads) {
  const StmBytes data = StmPattern(100000, 17);
  const std::string path = dir_ + "cached.bin";
  StmWrite(path, data);
  struct Case {
    const char* name;
    int64_t cache_bytes;
    bool replays;
  };
  for (const Case c :
       {Case{"large enough", 4 * 32768, true}, Case{"too small", 2 * 32768, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> work(
        static_cast<size_t>(mwAuraStreamingCache_CalculateWorkSize(4, c.cache_bytes)));
    MwAuraStreamingCache* cache = mwAuraStreamingCache_Create(4, c.cache_bytes, work.data(),
                                                              static_cast<int32_t>(work.size()));
    ASSERT_NE(cache, nullptr);
    int64_t reads[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
      StmConsumer* s = Make();
      mwAuraStdStreamer_SetStreamingCache(s->streamer, cache);
      const MwAuraStreamerFile file{nullptr, path.c_str(), 1000, 90000, -1, 0};
      ASSERT_EQ(Run(s, file), MW_AURA_STREAMER_STATUS_END);
      std::lock_guard<std::mutex> hold(g_stm_mutex);
      EXPECT_EQ(s->got, StmSlice(data, 1000, 91000));
      reads[pass] = mwAuraStdStreamer_GetReadCount(s->streamer);
    }
    EXPECT_GT(reads[0], 0);
    EXPECT_EQ(reads[1] == 0, c.replays);
    EXPECT_EQ(mwAuraStreamingCache_GetEntryCount(cache), c.replays ? 1 : 0);
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    for (StmConsumer* s : std::vector<StmConsumer*>(g_stm_consumers)) {
      g_stm_consumers.erase(std::find(g_stm_consumers.begin(), g_stm_consumers.end(), s));
      mwAuraStdStreamer_Destroy(s->streamer);
    }
    mwAuraStreamingCache_Destroy(cache);
  }
}

// Streams read from the device only on the bandwidth manager's requests, and
// a rate the device cannot take is refused without changing its books.
TEST_F(AuraStreamerTest, StreamsReadOnTheBandwidthManagersRequestsWithinItsLimit) {
  const StmBytes data = StmPattern(100000, 41);
  const std::string path = dir_ + "sfx.bin";
  StmWrite(path, data);
  ASSERT_EQ(mwAura_SetServerStage(MW_AURA_STAGE_STREAM_IO, nullptr), MW_RESULT_OK);
  StmConsumer* c = Make();
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    const MwAuraStreamerFile file{nullptr, path.c_str(), 0, -1, -1, 0};
    mwAuraStdStreamer_SetFile(c->streamer, &file);
    mwAuraStdStreamer_SetBitRate(c->streamer, 384000.0f);
    mwAuraStdStreamer_Start(c->streamer);
  }
  EXPECT_TRUE(WaitFor([&] { return mwSbuf_GetNumStreams(0) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    EXPECT_EQ(mwAuraStdStreamer_GetReadCount(c->streamer), 0);  // no request, no read
    EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 384000.0f);
    mwtest::ErrorCapture errors;
    mwAuraStdStreamer_SetBitRate(c->streamer, 90000000.0f);  // one stream: 77.4 Mbit/s at most
    EXPECT_EQ(errors.Count("E10092103B"), 1) << errors.Dump();
    EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 384000.0f);
    mwAuraStdStreamer_SetBitRate(c->streamer, 500000.0f);
    EXPECT_FLOAT_EQ(mwSbuf_GetTotalBitRate(0), 500000.0f);
  }
  ASSERT_EQ(mwAura_SetServerStage(MW_AURA_STAGE_STREAM_IO, mwSbuf_ExecuteAll), MW_RESULT_OK);
  EXPECT_TRUE(WaitFor([&] { return c->got.size() == data.size(); }));
  std::lock_guard<std::mutex> hold(g_stm_mutex);
  EXPECT_EQ(c->got, data);
  mwAuraStdStreamer_Stop(c->streamer);
}

// A streamer core made through the standard streamer's table streams a real
// file; the wrapper's refusals leave nothing made.
TEST_F(AuraStreamerTest, StreamerCoresAreMadeThroughTheCallersTable) {
  const StmBytes data = StmPattern(70000, 43);
  const std::string path = dir_ + "core.bin";
  StmWrite(path, data);
  const MwStreamerCoreInterface* table = mwAuraStdStreamer_GetCoreInterface();
  const int32_t size = mwStreamerCore_CalculateWorkSize(table, nullptr);
  ASSERT_EQ(size, mwAuraStdStreamer_CalculateWorkSize(nullptr) + MW_STREAMER_CORE_HEADER_SIZE);
  std::vector<uint8_t> object(static_cast<size_t>(size));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwStreamerCore_Create(nullptr, nullptr, object.data(), size), nullptr);
    EXPECT_EQ(mwStreamerCore_Create(table, nullptr, nullptr, size), nullptr);
    EXPECT_EQ(mwStreamerCore_Create(table, nullptr, object.data(), size - 1), nullptr);
    const MwStreamerCoreInterface refusing = {
        [](const void*) { return 64; },
        [](void*, int32_t, const void*) -> void* { return nullptr; }, [](void*) {},
        []() -> uintptr_t { return 1; }};
    EXPECT_EQ(mwStreamerCore_Create(&refusing, nullptr, object.data(), size), nullptr);
    mwStreamerCore_Destroy(nullptr, nullptr);
    mwStreamerCore_Destroy(table, nullptr);
    for (const char* id :
         {"E2010041621", "E2010041622", "E2010041623", "E2010041604", "E2010041625", "E2010041606"})
      EXPECT_EQ(errors.Count(id), 1) << id << errors.Dump();
  }
  MwStreamerCore* core = mwStreamerCore_Create(table, nullptr, object.data(), size);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->identity, MW_AURA_STD_STREAMER_IDENTITY);
  EXPECT_EQ(core->self, core);
  consumers_.emplace_back(std::make_unique<StmConsumer>());
  StmConsumer* c = consumers_.back().get();
  c->streamer = static_cast<MwAuraStdStreamer*>(core->core);
  mwAuraBlockQueue_Init(&c->queue);
  mwAuraStdStreamer_AttachQueue(c->streamer, &c->queue);
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    g_stm_consumers.push_back(c);
  }
  ASSERT_EQ(Run(c, MwAuraStreamerFile{nullptr, path.c_str(), 0, -1, -1, 5}),
            MW_AURA_STREAMER_STATUS_END);
  {
    std::lock_guard<std::mutex> hold(g_stm_mutex);
    EXPECT_EQ(c->got, data);
    g_stm_consumers.pop_back();
    for (MwAuraBlock* b : c->held) mwAuraBlock_HandBack(b);
    c->held.clear();
  }
  mwStreamerCore_Destroy(table, core);
  EXPECT_EQ(core->core, nullptr);
  mwStreamerCore_Destroy(table, core);  // a second destroy finds nothing to destroy
}

TEST(AuraStreamingCache, EntriesFillTheRingAndTheOldestUnusedMakeRoom) {
  std::vector<uint8_t> work(
      static_cast<size_t>(mwAuraStreamingCache_CalculateWorkSize(8, 4 * 32768)));
  MwAuraStreamingCache* cache =
      mwAuraStreamingCache_Create(8, 4 * 32768, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(mwAuraStreamingCache_Allocate(cache, 5 * 32768), nullptr);  // larger than the cache
  struct Step {
    int64_t size;
    int32_t entries_after;
    int64_t free_after;
  };
  const Step steps[] = {
      {40000, 1, 2 * 32768},  // two units
      {32768, 2, 32768},      // one unit
      {1, 3, 0},              // one unit: full
      {2 * 32768, 3, 0},      // the oldest goes to make room at the start of the ring
      {3 * 32768, 1, 32768},  // everything older goes
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    EXPECT_NE(mwAuraStreamingCache_Allocate(cache, s.size), nullptr);
    EXPECT_EQ(mwAuraStreamingCache_GetEntryCount(cache), s.entries_after);
    EXPECT_EQ(mwAuraStreamingCache_GetFreeBytes(cache), s.free_after);
  }
  // An entry is found only once it holds its whole stretch.
  EXPECT_EQ(mwAuraStreamingCache_Find(cache, nullptr, "x", -1, 0, 10), nullptr);
  mwAuraStreamingCache_Destroy(cache);
}

TEST(AuraBpkHeader, AnArchivesHeaderGivesItsContentCount) {
  mwfstest::BpkWriter writer;
  for (int i = 0; i < 5; ++i) {
    mwfstest::BpkFile file;
    file.name = "se" + std::to_string(i) + ".hqa";
    file.stored = StmPattern(100 + static_cast<size_t>(i), static_cast<uint32_t>(i));
    file.id = i;
    writer.Add(file);
  }
  std::vector<uint8_t> bpk = writer.Build();
  bpk.resize(std::max<size_t>(bpk.size(), 2048));
  MwBpkHeader header{};
  EXPECT_EQ(mwAuraBpkHeader_Read(&header, bpk.data()), 5);
  EXPECT_GT(header.toc_size, 0u);
  // Bytes that are no archive, and no bytes.
  const StmBytes noise = StmPattern(2048, 23);
  EXPECT_EQ(mwAuraBpkHeader_Read(&header, noise.data()), -1);
  EXPECT_EQ(mwAuraBpkHeader_Read(&header, nullptr), -1);
}

}  // namespace
