#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_mpvsys.h"
#include "middleware/mware/base/mw_sjold.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// Collects the old-generation hook's texts while alive.
class OldHookCapture {
 public:
  OldHookCapture() { mwMpv_SetErrorTextFunc(Collect, this, 0); }
  ~OldHookCapture() { mwMpv_SetErrorTextFunc(nullptr, nullptr, 0); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(texts_);
  }

 private:
  static void Collect(void* user, const char* text) {
    auto* self = static_cast<OldHookCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.emplace_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// Counts error callback calls by code.
struct CallbackLog {
  static void Record(void* user, int32_t code) {
    static_cast<CallbackLog*>(user)->codes.push_back(code);
  }
  std::vector<int32_t> codes;
};

class SjOldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SJRBF_Initialize();
    SJMEM_Initialize();
  }
  void TearDown() override {
    SJMEM_Finalize();
    SJRBF_Finalize();
  }

  // A ring over buffer_ with its own callback log.
  SjObj* MakeRing(int32_t buffer_size, int32_t extra_size) {
    work_.assign(SJRBF_WORK_SIZE, 0xAB);
    buffer_.assign(static_cast<size_t>(buffer_size + extra_size), 0);
    SjObj* sj = SJRBF_Create(work_.data(), static_cast<int32_t>(work_.size()));
    EXPECT_NE(sj, nullptr);
    SJRBF_SetBuffer(sj, buffer_.data(), buffer_size, extra_size);
    SJ_SetErrorCallback(sj, CallbackLog::Record, &log_);
    return sj;
  }

  std::vector<uint8_t> work_;
  std::vector<uint8_t> buffer_;
  CallbackLog log_;
};

void Pass(SjObj* sj, int32_t bytes) {
  SjOldChunk c;
  SJ_GetChunk(sj, 0, bytes, &c);
  SJ_PutChunk(sj, 1, &c);
  SJ_GetChunk(sj, 1, bytes, &c);
  SJ_PutChunk(sj, 0, &c);
}

TEST_F(SjOldTest, RingMirrorsDataAcrossTheEndAndReadsItInOnePiece) {
  SjObj* sj = MakeRing(1024, 64);
  EXPECT_EQ(memcmp(SJ_GetUuid(sj), SJRBF_UUID, 16), 0);
  EXPECT_EQ(SJRBF_UUID[0], 0x81);
  Pass(sj, 1000);
  SjOldChunk space;
  SJ_GetChunk(sj, 0, 80, &space);
  ASSERT_EQ(space.data, buffer_.data() + 1000);
  ASSERT_EQ(space.size, 80);
  for (int i = 0; i < 80; ++i) space.data[i] = static_cast<uint8_t>(i + 1);
  SJ_PutChunk(sj, 1, &space);
  for (int i = 0; i < 56; ++i) ASSERT_EQ(buffer_[i], i + 25) << i;
  SjOldChunk more;
  SJ_GetChunk(sj, 0, 8, &more);
  ASSERT_EQ(more.data, buffer_.data() + 56);
  memset(more.data, 0xEE, 8);
  SJ_PutChunk(sj, 1, &more);
  for (int i = 1080; i < 1088; ++i) ASSERT_EQ(buffer_[i], 0xEE) << i;
  int32_t can = 0;
  EXPECT_EQ(SJ_CanGetChunk(sj, 1, 88, &can), 1);
  EXPECT_EQ(can, 88);
  EXPECT_EQ(SJ_CanGetChunk(sj, 1, 89, &can), 0);
  EXPECT_EQ(can, 88);
  SjOldChunk data;
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &data);
  ASSERT_EQ(data.data, buffer_.data() + 1000);
  ASSERT_EQ(data.size, 88);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(data.data[i], i + 1) << i;
  // A take of 0 points at the position; giving it back does nothing.
  SjOldChunk none;
  SJ_GetChunk(sj, 1, 0, &none);
  EXPECT_EQ(none.data, buffer_.data() + 64);
  EXPECT_EQ(none.size, 0);
  SJ_UngetChunk(sj, 1, &none);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 0);
  EXPECT_TRUE(log_.codes.empty());
  SJ_Reset(sj);
  EXPECT_EQ(SJ_GetDataSize(sj, 0), 1024);
  SJ_Destroy(sj);
}

// Every misuse calls the callback with -3 and leaves the ring as it was
// (a chunk passed on a bad line is emptied).
TEST_F(SjOldTest, RingMisuseCallsTheCallbackAndChangesNothing) {
  SjObj* sj = MakeRing(256, 16);
  auto* r = reinterpret_cast<SjRbfObj*>(sj);
  SjOldChunk taken;
  SJ_GetChunk(sj, 0, 100, &taken);
  uint8_t foreign[8];
  struct Case {
    const char* what;
    void (*call)(SjObj* sj, SjOldChunk taken, uint8_t* foreign);
    bool empties;
  };
  const Case cases[] = {
      {"get on line 2",
       [](SjObj* s, SjOldChunk, uint8_t*) {
         SjOldChunk c{nullptr, 0};
         SJ_GetChunk(s, 2, 10, &c);
       },
       false},
      {"unget of the head, not the tail",
       [](SjObj* s, SjOldChunk t, uint8_t*) {
         SjOldChunk head{t.data, 60};
         SJ_UngetChunk(s, 0, &head);
       },
       false},
      {"unget on line 3", [](SjObj* s, SjOldChunk t, uint8_t*) { SJ_UngetChunk(s, 3, &t); }, true},
      {"put on line -1", [](SjObj* s, SjOldChunk t, uint8_t*) { SJ_PutChunk(s, -1, &t); }, true},
      {"put of foreign memory",
       [](SjObj* s, SjOldChunk, uint8_t* f) {
         SjOldChunk c{f, 8};
         SJ_PutChunk(s, 1, &c);
       },
       false},
      {"put of more than the ring holds",
       [](SjObj* s, SjOldChunk t, uint8_t*) {
         SjOldChunk all{t.data, 200};
         SJ_PutChunk(s, 0, &all);
       },
       false},
      {"data size of line 2", [](SjObj* s, SjOldChunk, uint8_t*) { SJ_GetDataSize(s, 2); }, false},
      {"can-get on line 5",
       [](SjObj* s, SjOldChunk, uint8_t*) {
         int32_t out = 7;
         EXPECT_EQ(SJ_CanGetChunk(s, 5, 3, &out), 0);
         EXPECT_EQ(out, 0);
         EXPECT_EQ(SJ_CanGetChunk(s, 5, 0, &out), 1);
       },
       false},
  };
  auto state = [r] {
    return std::vector<int32_t>{r->data_amount, r->free_amount, r->free_position, r->data_position,
                                r->counters[0], r->counters[1], r->counters[2],   r->counters[3]};
  };
  const std::vector<int32_t> before = state();
  for (const Case& c : cases) {
    log_.codes.clear();
    c.call(sj, taken, foreign);
    EXPECT_FALSE(log_.codes.empty()) << c.what;
    for (int32_t code : log_.codes) EXPECT_EQ(code, SJ_ERR_PARAMETER) << c.what;
    EXPECT_EQ(state(), before) << c.what;
  }
  SjOldChunk chunk = taken;
  SJ_PutChunk(sj, 2, &chunk);
  EXPECT_EQ(chunk.data, nullptr);
  // The tail goes back; the default callback reports to the error module.
  log_.codes.clear();
  SjOldChunk tail{taken.data + 60, 40};
  SJ_UngetChunk(sj, 0, &tail);
  EXPECT_EQ(SJ_GetDataSize(sj, 0), 196);
  EXPECT_TRUE(log_.codes.empty());
  mwtest::ErrorCapture capture;
  SJ_SetErrorCallback(sj, nullptr, nullptr);
  SJ_GetDataSize(sj, 9);  // no callback: nothing
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  SJ_Destroy(sj);
  SjObj* fresh = SJRBF_Create(work_.data(), static_cast<int32_t>(work_.size()));
  SJ_GetDataSize(fresh, 9);
  SjMemObj* view = reinterpret_cast<SjMemObj*>(SJMEM_Create(buffer_.data(), 8));
  SJ_GetDataSize(&view->sj, 9);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"SJRBF Parameter Error", "SJMEM Error"}));
  SJ_Destroy(&view->sj);
  SJ_Destroy(fresh);
}

// Null and destroyed handles are reported with each operation's ids.
TEST_F(SjOldTest, NullAndDestroyedHandlesAreReportedPerOperation) {
  struct Op {
    const char* name;
    void (*call)(const SjInterface* t, SjObj* sj);
  };
  const Op ops[] = {
      {"Destroy", [](const SjInterface* t, SjObj* s) { t->destroy(s); }},
      {"GetUuid", [](const SjInterface* t, SjObj* s) { EXPECT_EQ(t->get_uuid(s), nullptr); }},
      {"SetErrorCallback",
       [](const SjInterface* t, SjObj* s) { t->set_error_callback(s, nullptr, nullptr); }},
      {"Reset", [](const SjInterface* t, SjObj* s) { t->reset(s); }},
      {"GetDataSize", [](const SjInterface* t, SjObj* s) { EXPECT_EQ(t->get_data_size(s, 1), 0); }},
      {"GetChunk",
       [](const SjInterface* t, SjObj* s) {
         SjOldChunk c{reinterpret_cast<uint8_t*>(8), 8};
         t->get_chunk(s, 1, 8, &c);
         EXPECT_EQ(c.size, 0);
       }},
      {"PutChunk",
       [](const SjInterface* t, SjObj* s) {
         SjOldChunk c{nullptr, 0};
         t->put_chunk(s, 1, &c);
       }},
      {"UngetChunk",
       [](const SjInterface* t, SjObj* s) {
         SjOldChunk c{nullptr, 0};
         t->unget_chunk(s, 1, &c);
       }},
      {"CanGetChunk",
       [](const SjInterface* t, SjObj* s) {
         int32_t out = 5;
         EXPECT_EQ(t->can_get_chunk(s, 1, 4, &out), 0);
         EXPECT_EQ(out, 0);
       }},
  };
  uint8_t block[16] = {};
  SjObj* ring = MakeRing(64, 0);
  SJ_Destroy(ring);
  SjObj* view = SJMEM_Create(block, sizeof block);
  SJ_Destroy(view);
  struct Kind {
    const SjInterface* table;
    SjObj* destroyed;
    int first_id;
  };
  const Kind kinds[] = {{SJRBF_GetInterface(), ring, 1}, {SJMEM_GetInterface(), view, 31}};
  mwtest::ErrorCapture capture;
  for (const Kind& k : kinds) {
    for (size_t i = 0; i < std::size(ops); ++i) {
      const int id = k.first_id + 2 * static_cast<int>(i);
      char null_text[64], invalid_text[64];
      snprintf(null_text, sizeof null_text, "E20040902%02d : NULL pointer is passed.", id);
      snprintf(invalid_text, sizeof invalid_text, "E20040902%02d : Specified handle is invalid.",
               id + 1);
      capture.Clear();
      ops[i].call(k.table, nullptr);
      ops[i].call(k.table, k.destroyed);
      EXPECT_EQ(capture.Messages(), (std::vector<std::string>{null_text, invalid_text}))
          << ops[i].name;
    }
  }
}

TEST_F(SjOldTest, CreationAndBufferSizesAreChecked) {
  mwtest::ErrorCapture capture;
  std::vector<uint8_t> work(SJRBF_WORK_SIZE);
  const int32_t size = static_cast<int32_t>(work.size());
  EXPECT_EQ(SJRBF_Create(nullptr, size), nullptr);
  EXPECT_EQ(SJRBF_Create(work.data(), size - 1), nullptr);
  SjObj* sj = SJRBF_Create(work.data(), size);
  ASSERT_NE(sj, nullptr);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E2005120201 : NULL pointer is passed.",
                                      "E2005120202 : Work area size is too short."}));
  // Without a buffer the ring has size 0.
  capture.Clear();
  SjOldChunk c{nullptr, 0};
  SJ_GetChunk(sj, 0, 4, &c);
  SJ_UngetChunk(sj, 0, &c);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"E2004090219 : Illegal buffer size.",
                                                          "E2004090220 : Illegal buffer size."}));
  struct Case {
    int32_t buffer, extra;
  };
  const Case refused[] = {{-1, 0}, {64, -1}, {64, 65}, {0x7FFFFFF0, 0x20}};
  uint8_t buffer[128];
  for (const Case& k : refused) {
    capture.Clear();
    SJRBF_SetBuffer(sj, buffer, k.buffer, k.extra);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2005120206 : Illegal buffer size."})
        << k.buffer << " " << k.extra;
    EXPECT_EQ(SJ_GetDataSize(sj, 0), 0);
  }
  capture.Clear();
  SJRBF_SetBuffer(sj, nullptr, 64, 0);
  SJRBF_SetBuffer(nullptr, buffer, 64, 0);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E2005120203 : NULL pointer is passed.",
                                      "E2005120204 : NULL pointer is passed."}));
  SJRBF_SetBuffer(sj, buffer, 64, 64);
  EXPECT_EQ(SJ_GetDataSize(sj, 0), 64);
  SJ_Destroy(sj);
  capture.Clear();
  SJRBF_SetBuffer(sj, buffer, 64, 0);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"E2005120205 : Specified handle is invalid."});
}

TEST_F(SjOldTest, MemoryViewsReadTheirBlockAndComeFromAPoolOf128) {
  uint8_t block[100];
  for (int i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>(i);
  SjObj* sj = SJMEM_Create(block, sizeof block);
  ASSERT_NE(sj, nullptr);
  CallbackLog log;
  SJ_SetErrorCallback(sj, CallbackLog::Record, &log);
  EXPECT_EQ(memcmp(SJ_GetUuid(sj), SJMEM_UUID, 16), 0);
  SjOldChunk c;
  SJ_GetChunk(sj, 0, 10, &c);
  EXPECT_EQ(c.data, nullptr);  // no free space in a view
  SJ_GetChunk(sj, 1, 30, &c);
  EXPECT_EQ(c.data, block);
  EXPECT_EQ(c.size, 30);
  SjOldChunk tail{block + 20, 10};
  SJ_UngetChunk(sj, 1, &tail);
  EXPECT_TRUE(log.codes.empty());
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 80);
  SjOldChunk wrong{block + 50, 5};  // not the last read: told, offsets moved
  SJ_UngetChunk(sj, 1, &wrong);
  EXPECT_EQ(log.codes, std::vector<int32_t>{SJ_ERR_PARAMETER});
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 85);
  int32_t out = 0;
  EXPECT_EQ(SJ_CanGetChunk(sj, 1, 100, &out), 0);
  EXPECT_EQ(out, 85);
  EXPECT_EQ(SJ_CanGetChunk(sj, 0, 0, &out), 1);
  SJ_PutChunk(sj, 1, &c);  // nothing happens
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &c);
  EXPECT_EQ(c.data, block + 15);
  EXPECT_EQ(c.size, 85);
  SJ_Reset(sj);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 100);

  // The pool: 127 more fit, the next one does not (and is not reported).
  mwtest::ErrorCapture capture;
  std::vector<SjObj*> views{sj};
  for (int i = 1; i < SJMEM_POOL_SIZE; ++i) {
    views.push_back(SJMEM_Create(block, i));
    ASSERT_NE(views.back(), nullptr) << i;
  }
  EXPECT_EQ(SJMEM_Create(block, 1), nullptr);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  SJ_Destroy(views[5]);
  EXPECT_EQ(SJMEM_Create(block, 3), views[5]);
  EXPECT_EQ(SJMEM_Create(nullptr, 3), nullptr);
  EXPECT_EQ(SJMEM_Create(block, -1), nullptr);
  EXPECT_EQ(capture.Count("E2005120211"), 2);
  for (SjObj* v : views) SJ_Destroy(v);
}

TEST(SjOldLibraryTest, TheLibraryLockLivesWhileEitherPartIsStarted) {
  OldHookCapture hook;
  std::vector<uint8_t> work(SJRBF_WORK_SIZE);
  const int32_t size = static_cast<int32_t>(work.size());
  const std::vector<std::string> unlocked = {
      "E2006022403 : The function has been executed before initialization (or after "
      "finalization).",
      "E2006022404 : The function has been executed before initialization (or after "
      "finalization)."};
  // Before a start: reported, and the work is done all the same.
  SjObj* sj = SJRBF_Create(work.data(), size);
  ASSERT_NE(sj, nullptr);
  EXPECT_EQ(hook.Take(), unlocked);
  SJ_Destroy(sj);
  EXPECT_EQ(hook.Take(), unlocked);

  SJRBF_Initialize();
  SJMEM_Initialize();
  SJRBF_Finalize();  // SJMEM still holds the lock
  uint8_t block[4];
  sj = SJMEM_Create(block, 4);
  SJ_Destroy(sj);
  EXPECT_TRUE(hook.Take().empty());
  SJMEM_Finalize();
  SJMEM_Finalize();  // one end too many changes nothing
  sj = SJRBF_Create(work.data(), size);
  EXPECT_EQ(hook.Take(), unlocked);
  SJ_Destroy(sj);
  hook.Take();
}

// With the lock flag, one producer and one consumer thread share a ring
// through the library lock.
TEST_F(SjOldTest, LockedRingPassesAStreamBetweenThreads) {
  SjObj* sj = MakeRing(4096, 512);
  SJRBF_SetLockFlag(sj, 1);
  constexpr int32_t kTotal = 1 << 19;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::thread producer([&] {
    int32_t written = 0;
    int32_t piece = 1;
    while (written < kTotal && std::chrono::steady_clock::now() < deadline) {
      piece = piece % 509 + 7;
      const int32_t wanted = std::min(piece, kTotal - written);
      int32_t can = 0;
      SJ_CanGetChunk(sj, 0, wanted, &can);
      if (can == 0) {
        std::this_thread::yield();
        continue;
      }
      SjOldChunk space;
      SJ_GetChunk(sj, 0, wanted, &space);
      for (int32_t i = 0; i < space.size; ++i) space.data[i] = static_cast<uint8_t>(written + i);
      written += space.size;
      SJ_PutChunk(sj, 1, &space);
    }
  });
  int32_t read = 0;
  int32_t piece = 3;
  bool intact = true;
  while (read < kTotal && std::chrono::steady_clock::now() < deadline) {
    piece = piece % 777 + 5;
    SjOldChunk data;
    SJ_GetChunk(sj, 1, piece, &data);
    if (data.size == 0) {
      std::this_thread::yield();
      continue;
    }
    for (int32_t i = 0; i < data.size; ++i) {
      intact = intact && data.data[i] == static_cast<uint8_t>(read + i);
    }
    read += data.size;
    SJ_PutChunk(sj, 0, &data);
  }
  producer.join();
  EXPECT_EQ(read, kTotal);
  EXPECT_TRUE(intact);
  EXPECT_TRUE(log_.codes.empty());
  EXPECT_EQ(reinterpret_cast<SjRbfObj*>(sj)->counters[3], kTotal);
  SJ_Destroy(sj);
}

}  // namespace
