#include "native/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace native {
namespace {

TEST(Log, MessagesReachTheSinkExactlyAsFormatted) {
  testing::LogCapture capture;
  Log("## File::Manager::Open - ファイルのオープンに失敗しました(%s)\n", "data/a.zip");
  Log(">> aura_ex work size=%d\n", 4096);
  ASSERT_EQ(capture.Messages().size(), 2u);
  EXPECT_EQ(capture.Messages()[0],
            "## File::Manager::Open - ファイルのオープンに失敗しました(data/a.zip)\n");
  EXPECT_EQ(capture.Messages()[1], ">> aura_ex work size=4096\n");
}

TEST(Log, LongMessagesAreNotCut) {
  testing::LogCapture capture;
  std::string longText(5000, 'x');
  Log("[%s]", longText.c_str());
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0], "[" + longText + "]");
}

TEST(Log, NestedCapturesRestoreTheOuterSink) {
  testing::LogCapture outer;
  {
    testing::LogCapture inner;
    Log("inner");
    EXPECT_EQ(inner.Text(), "inner");
  }
  Log("outer");
  EXPECT_EQ(outer.Text(), "outer");
}

TEST(Log, ConcurrentMessagesArriveWhole) {
  testing::LogCapture capture;
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Log("thread %d message %d\n", t, i);
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<std::string> messages = capture.Messages();
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kEach));
  for (const std::string& m : messages) {
    EXPECT_EQ(m.rfind("thread ", 0), 0u) << m;
    EXPECT_EQ(m.back(), '\n');
  }
}

}  // namespace
}  // namespace native
