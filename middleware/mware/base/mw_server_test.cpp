#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_calls{0};
std::atomic<uint32_t> g_caller{0};
std::atomic<bool> g_inside{false};
std::vector<int> g_order;

void CountingServer() {
  g_calls++;
  g_caller = mwThread_GetCurrentThreadId();
}

void SlowServer() {
  g_inside = true;
  g_calls++;
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  g_inside = false;
}

void Slot0() { g_order.push_back(0); }
void Slot3() { g_order.push_back(3); }
void Slot7() { g_order.push_back(7); }

void SelfRemoving() {
  g_calls++;
  mwSvm_RegisterServerFunction(nullptr, 2);
}

class MwSvmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mwSvm_IsInitialized(), 0);
    g_calls = 0;
    g_caller = 0;
    g_inside = false;
    g_order.clear();
  }
  void TearDown() override { EXPECT_EQ(mwSvm_IsInitialized(), 0); }

  static bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(MwSvmTest, TimerThreadCallsServerFunctionsSixtyTimesASecond) {
  mwtest::ErrorCapture capture;
  ASSERT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_TIMER), 0);
  MwServer* server = mwSvm_GetServerThread();
  ASSERT_NE(server, nullptr);
  EXPECT_STREQ(server->thread->name, "MW Server Manager");
  EXPECT_EQ(server->thread->com_flag, 1);
  EXPECT_EQ(mwThread_GetComInitialize(), 0);  // only set while the thread was made
  EXPECT_EQ(mwSvm_GetServerFrequency(), 60.0f);
  ASSERT_EQ(mwSvm_RegisterServerFunction(CountingServer, 4), 0);
  EXPECT_EQ(mwSvm_IsServerFunctionRegistered(4), 1);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int calls = g_calls.load();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // 60 per second, with room for a loaded machine.
  EXPECT_GE(calls, static_cast<int>(60 * seconds * 0.5)) << calls;
  EXPECT_LE(calls, static_cast<int>(60 * seconds * 1.3) + 2) << calls;
  EXPECT_EQ(g_caller.load(), mwServer_GetThreadId(server));
  EXPECT_NE(g_caller.load(), mwThread_GetCurrentThreadId());

  // Unregistering returns only when the function is no longer called.
  ASSERT_EQ(mwSvm_RegisterServerFunction(nullptr, 4), 0);
  const int after = g_calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(g_calls.load(), after);
  mwSvm_Finalize();
  EXPECT_EQ(mwSvm_GetServerThread(), nullptr);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST_F(MwSvmTest, UnregisterWaitsForARunningCallToEnd) {
  ASSERT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_FREE), 0);
  ASSERT_EQ(mwSvm_RegisterServerFunction(SlowServer, 0), 0);
  ASSERT_TRUE(WaitFor([] { return g_inside.load(); }, 60000));
  ASSERT_EQ(mwSvm_RegisterServerFunction(nullptr, 0), 0);
  EXPECT_FALSE(g_inside.load());
  const int after = g_calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_calls.load(), after);
  mwSvm_Finalize();
}

TEST_F(MwSvmTest, EventDrivenThreadRunsOnlyWhenExecuted) {
  ASSERT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_EVENT), 0);
  ASSERT_EQ(mwSvm_RegisterServerFunction(CountingServer, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_calls.load(), 0);
  for (int i = 1; i <= 3; ++i) {
    mwSvm_ExecuteServer();
    ASSERT_TRUE(WaitFor([i] { return g_calls.load() >= i; }, 60000)) << i;
  }
  EXPECT_EQ(g_caller.load(), mwServer_GetThreadId(mwSvm_GetServerThread()));
  ASSERT_EQ(mwSvm_RegisterServerFunction(nullptr, 1), 0);  // drives the event itself
  mwSvm_Finalize();
}

TEST_F(MwSvmTest, WithoutThreadTheCallerRunsTheSlotsInOrder) {
  ASSERT_EQ(mwSvm_Initialize(2, MW_SVM_DRIVE_TIMER), 0);
  EXPECT_EQ(mwSvm_GetServerThread(), nullptr);
  EXPECT_EQ(mwSvm_GetThreadModel(), 2);
  mwSvm_RegisterServerFunction(Slot7, 7);
  mwSvm_RegisterServerFunction(Slot0, 0);
  mwSvm_RegisterServerFunction(Slot3, 3);
  mwSvm_ExecuteServer();
  EXPECT_EQ(g_order, (std::vector<int>{0, 3, 7}));
  mwSvm_RegisterServerFunction(nullptr, 3);
  g_order.clear();
  mwSvm_ExecuteServer();
  EXPECT_EQ(g_order, (std::vector<int>{0, 7}));

  // A function that unregisters itself from inside a run returns at once.
  mwSvm_RegisterServerFunction(SelfRemoving, 2);
  mwSvm_ExecuteServer();
  mwSvm_ExecuteServer();
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(mwSvm_IsServerFunctionRegistered(2), 0);
  mwSvm_RegisterServerFunction(nullptr, 0);
  mwSvm_RegisterServerFunction(nullptr, 7);
  mwSvm_Finalize();
}

TEST_F(MwSvmTest, UseCountParametersAndFrequencyRules) {
  mwtest::ErrorCapture capture;
  EXPECT_EQ(mwSvm_RegisterServerFunction(CountingServer, 0), MW_RESULT_NG);
  EXPECT_TRUE(
      capture.Has("E2012051810:Failed to register server function. (SVM is not initialized or is "
                  "already finalized.)"));
  EXPECT_EQ(mwSvm_GetServerFrequency(), 60.0f);
  EXPECT_EQ(mwSvm_GetPrioritySetting(), 2);
  EXPECT_EQ(mwSvm_GetAffinitySetting(), 0u);

  ASSERT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_TIMER), 0);
  MwServer* first = mwSvm_GetServerThread();
  ASSERT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_TIMER), 0);
  EXPECT_EQ(mwSvm_GetServerThread(), first);  // same thread, use count 2
  capture.Clear();
  EXPECT_EQ(mwSvm_Initialize(2, MW_SVM_DRIVE_TIMER), MW_RESULT_NG);
  EXPECT_EQ(mwSvm_Initialize(MW_SVM_THREAD_MODEL_THREAD, MW_SVM_DRIVE_EVENT), MW_RESULT_NG);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{
                "E2010021001:Thread model are different from previous initialization.",
                "E2010021002:Server drive type are different from previous initialization."}));
  EXPECT_EQ(mwSvm_RegisterServerFunction(CountingServer, 8), MW_RESULT_INVALID_PARAMETER);

  capture.Clear();
  EXPECT_EQ(mwSvm_SetServerFrequency(120.0f), 0);
  EXPECT_EQ(mwSvm_IsFrequencySet(), 1);
  EXPECT_EQ(mwSvm_SetServerFrequency(30.0f), MW_RESULT_NG);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"E2010042609:Server frequency has already been set."});
  EXPECT_EQ(mwSvm_GetServerFrequency(), 120.0f);

  mwSvm_Finalize();
  EXPECT_EQ(mwSvm_IsInitialized(), 1);
  EXPECT_EQ(mwSvm_GetServerThread(), first);
  mwSvm_Finalize();
  EXPECT_EQ(mwSvm_IsInitialized(), 0);
  EXPECT_EQ(mwSvm_GetServerThread(), nullptr);
  EXPECT_EQ(mwSvm_GetServerFrequency(), 60.0f);
  EXPECT_EQ(mwSvm_IsFrequencySet(), 0);
  mwSvm_Finalize();  // one too many: ignored
  EXPECT_EQ(mwSvm_IsInitialized(), 0);
}

// A server object driven by an event: execute results of 1 run again at
// once; destroy stops and joins the thread.
struct EventServer {
  alignas(8) unsigned char event_memory[MW_EVENT_WORK_SIZE];
  MwEvent* event = nullptr;
  std::atomic<int> executes{0};
  std::atomic<int> pending{0};  // jobs: each execute takes one, 1 while more remain
  std::atomic<uint32_t> start_thread{0};
  std::atomic<uint32_t> end_thread{0};
};

TEST(MwServerTest, RunsAgainWithoutWaitingWhileExecuteAsksAndStopsOnDestroy) {
  EventServer s;
  s.event = mwEvent_Create(s.event_memory, sizeof s.event_memory);
  ASSERT_NE(s.event, nullptr);
  MwServerParams p{};
  p.start = [](void* v) {
    static_cast<EventServer*>(v)->start_thread = mwThread_GetCurrentThreadId();
  };
  p.end = [](void* v) { static_cast<EventServer*>(v)->end_thread = mwThread_GetCurrentThreadId(); };
  p.hook_value = &s;
  p.execute = [](void* v) -> int32_t {
    auto* s = static_cast<EventServer*>(v);
    s->executes++;
    if (s->pending.load() == 0) return 0;
    return s->pending.fetch_sub(1) > 1 ? 1 : 0;
  };
  p.execute_value = &s;
  p.wait = [](void* v) { mwEvent_Wait(static_cast<MwEvent*>(v)); };
  p.wait_value = s.event;
  p.wake = [](void* v) { mwEvent_Signal(static_cast<MwEvent*>(v)); };
  p.wake_value = s.event;
  p.name = "MW Test Server";
  alignas(8) unsigned char memory[MW_SERVER_WORK_SIZE];
  MwServer* server = mwServer_Create(memory, sizeof memory, &p);
  ASSERT_NE(server, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(s.executes.load(), 0);  // waiting
  s.pending = 5;
  mwServer_Signal(server);
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (s.pending.load() > 0 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(s.pending.load(), 0);
  EXPECT_EQ(s.executes.load(), 5);  // one signal, five executes in a row
  const uint32_t tid = mwServer_GetThreadId(server);
  EXPECT_EQ(s.start_thread.load(), tid);
  mwServer_Destroy(server);
  EXPECT_EQ(s.end_thread.load(), tid);
  mwEvent_Destroy(s.event);
}

}  // namespace
