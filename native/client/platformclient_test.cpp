#include "native/client/platformclient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "native/client/clientinternal.h"

namespace client = native::client;

namespace {

struct Recorder : client::CallbackBase {
  Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void Run(const void* data, size_t size, bool ioFailure) override {
    std::string payload(static_cast<const char*>(data), size);
    log->push_back(name + ":" + payload + (ioFailure ? "!" : ""));
    if (onRun) onRun();
  }
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> onRun;
};

std::vector<uint8_t> Bytes(const char* s) {
  return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}

class PlatformClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override { client::Shutdown(); }
};

TEST_F(PlatformClientTest, CallbacksRunOnlyInRunCallbacksInPostingOrder) {
  std::vector<std::string> log;
  Recorder a(&log, "a"), b(&log, "b"), r(&log, "r");
  client::RegisterCallback(&a, 1101);
  client::RegisterCallback(&b, 1102);
  client::CallHandle h = client::NewCallHandle();
  client::RegisterCallResult(&r, h);

  std::thread poster([&] {
    client::PostCallback(1102, Bytes("x"));
    client::PostCallResult(h, Bytes("y"), true);
    client::PostCallback(1101, Bytes("z"));
    client::PostCallback(714, Bytes("nobody"));
  });
  poster.join();
  EXPECT_TRUE(log.empty());  // nothing runs on the posting thread

  client::RunCallbacks();
  EXPECT_EQ(log, (std::vector<std::string>{"b:x", "r:y!", "a:z"}));

  // A call result runs once; a second post with the same handle finds no handler.
  client::PostCallResult(h, Bytes("again"), false);
  client::RunCallbacks();
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(PlatformClientTest, HandlerMayUnregisterAnotherAndPostForNextRound) {
  std::vector<std::string> log;
  Recorder first(&log, "first"), second(&log, "second");
  first.onRun = [&] {
    client::UnregisterCallback(&second);
    client::PostCallback(1101, Bytes("later"));
  };
  client::RegisterCallback(&first, 1101);
  client::RegisterCallback(&second, 1101);
  client::PostCallback(1101, Bytes("now"));
  client::RunCallbacks();
  EXPECT_EQ(log, (std::vector<std::string>{"first:now"}));
  first.onRun = nullptr;
  client::RunCallbacks();
  EXPECT_EQ(log, (std::vector<std::string>{"first:now", "first:later"}));
}

TEST_F(PlatformClientTest, InterfacesExistOnlyWhileInitialised) {
  ASSERT_NE(client::Input(), nullptr);
  EXPECT_TRUE(client::Input()->Init());
  EXPECT_NE(client::Utils(), nullptr);
  client::Shutdown();
  EXPECT_EQ(client::Input(), nullptr);
  EXPECT_EQ(client::Utils(), nullptr);
  ASSERT_TRUE(client::Init());
}

TEST(PlatformClientSettingsTest, AbsentClientFailsInitialisation) {
  setenv("TAVIS_CLIENT_AVAILABLE", "0", 1);
  EXPECT_FALSE(client::Init());
  EXPECT_FALSE(client::IsInitialized());
  unsetenv("TAVIS_CLIENT_AVAILABLE");
  EXPECT_TRUE(client::Init());
  client::Shutdown();
}

TEST(PlatformClientSettingsTest, UiLanguageFromLocale) {
  struct Case {
    const char* locale;
    const char* word;
  } cases[] = {{"ja_JP.UTF-8", "japanese"},
               {"zh_TW.UTF-8", "tchinese"},
               {"zh_HK", "tchinese"},
               {"zh_CN.UTF-8", "schinese"},
               {"ko_KR.UTF-8", "koreana"},
               {"en_US.UTF-8", "english"},
               {"C", "english"},
               {"", "english"}};
  for (const Case& c : cases)
    EXPECT_EQ(client::internal::LanguageFromLocale(c.locale), c.word) << c.locale;
}

}  // namespace
